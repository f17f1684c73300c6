#pragma once
// The one clip speaker: cuts a forecast text into the phrases of a fixed table and plays the
// recorded clip of each, one after another, from Documents/"yy_ios"/<clip>.wav, over the
// background track Documents/"yy_ios"/"背景音-5.mp3" that starts with the first clip.
// Main thread only.
#include "AVAudioPlayer.h"
#include "Json.h"
#include "NSObject.h"

#include <string>
#include <vector>

// Told when a speech ends: it ran to its end, a clip failed, or a caller stopped it.
class WeatherSpeakerDelegate {
public:
    virtual ~WeatherSpeakerDelegate() = default;
    virtual void didPlayFinish() = 0;
};

class WeatherSpeaker : public NSObject, public AVAudioPlayerDelegate {
public:
    static constexpr const char* kBackgroundTrack = "背景音-5.mp3";

    // The one instance, created on first use.
    static Ref<WeatherSpeaker> shareWeatherSpeaker();
    // Tests: stops a speech without telling the delegate and forgets the instance.
    static void resetSharedForTests();

    // Builds the phrase table.
    WeatherSpeaker();
    ~WeatherSpeaker() override;

    // Starts a speech of the text; an empty text does nothing at all. When no clip of the
    // text can be played, the delegate hears didPlayFinish before this returns.
    void speakWeather(const std::string& text);
    void audioPlayerDidFinishPlaying_successfully(AVAudioPlayer* player, bool flag) override;
    // The playback step for position idx (the argument always equals idx).
    void speakTextWithIndex(int index);
    // Ends the speech: stops both players and tells the delegate.
    void stopSpeaking();
    bool speaking() const { return m_speaking; }

    Ref<WeatherSpeakerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Weak<WeatherSpeakerDelegate>& d) { m_delegate = d; }

    // The clip names of a text in speaking order (the cutting of speakWeather).
    std::vector<std::string> clipsForText(const std::string& text) const;
    // The phrase table: one-entry objects {key: clip}, in matching order.
    const Json& textLib() const { return m_textLib; }
    // The clips of the speech in progress (or the last one).
    const std::vector<std::string>& textArray() const { return m_textArray; }
    int idx() const { return m_idx; }
    const Ref<AVAudioPlayer>& player() const { return m_player; }
    const Ref<AVAudioPlayer>& playerBg() const { return m_playerBg; }

    std::string description() const override { return "<WeatherSpeaker>"; }

private:
    Json m_textLib = Json::array();
    std::vector<std::string> m_textArray;
    int m_idx = 0;
    Ref<AVAudioPlayer> m_player;
    Ref<AVAudioPlayer> m_playerBg;
    bool m_speaking = false;
    Weak<WeatherSpeakerDelegate> m_delegate;
};
