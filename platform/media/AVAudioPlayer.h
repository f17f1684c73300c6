#pragma once
// Audio: the session (category, active) and players of WAV or MP3 files. A player's finished
// callback comes on the run loop once the clip's length has passed on its clock. What plays
// goes to the audio output: in headless runs a WAV file (setOutputFile) holding the clips in
// the order and at the times they were played.
#include "NSObject.h"
#include "RunLoop.h"

#include <mutex>
#include <string>
#include <vector>

extern const char* const AVAudioSessionCategoryPlayback;
extern const char* const AVAudioSessionCategoryAmbient;
extern const char* const AVAudioSessionCategorySoloAmbient;

class AVAudioSession : public NSObject {
public:
    static Ref<AVAudioSession> sharedInstance();
    bool setCategory_error(const std::string& category, std::string* error = nullptr) { m_category = category; return true; }
    const std::string& category() const { return m_category; }
    bool setActive_error(bool active, std::string* error = nullptr) { m_active = active; return true; }
    bool isActive() const { return m_active; }

private:
    std::string m_category = "AVAudioSessionCategorySoloAmbient";
    bool m_active = false;
};

// The mix of everything played, at kRate samples a second, one channel.
class AudioOutput {
public:
    static constexpr int kRate = 22050;
    // Headless: every clip played from now on is written to path (rewritten as clips end).
    static void setOutputFile(const std::string& path);
    static const std::string& outputFile();
    // Adds a clip starting at startTime (the run loop's time); returns the clip's id.
    static unsigned long addClip(const std::vector<float>& samples, double startTime, float volume);
    // Cuts what is left of the clip after `until` (a stopped player); other clips keep their sound.
    static void cutClip(unsigned long clip, double until);
    static bool flush();
    static void resetForTests();

    // Window front end: what plays also goes to the desktop's sound device through SDL audio,
    // the players mixed. False (and a log line) when no device opens; playing goes on on the
    // clock either way. Tests run without a device (or with SDL_AUDIODRIVER=dummy).
    // The device itself is open only while clips sound and a moment after (an open device's
    // thread wakes for every block, silent or not); a clip that starts opens it again.
    static bool openDevice();
    static void closeDevice();
    // Whether the window's sound output is on (openDevice succeeded, closeDevice not called).
    static bool isDeviceOpen();
    // Whether the device itself is open now.
    static bool isDeviceSounding();
    // The live mix: clips started while it is on are mixed by mixLive, which the device's
    // callback calls for each block (tests may call it without a device).
    static void enableLiveMix(bool on);
    static void mixLive(float* out, int frames);
    static size_t liveClipCount();
};

class AVAudioPlayer;
class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying_successfully(AVAudioPlayer*, bool flag) {}
    virtual void audioPlayerDecodeErrorDidOccur_error(AVAudioPlayer*, const std::string& error) {}
};

class AVAudioPlayer : public NSObject {
public:
    // Null (and *error set) when the file cannot be read or decoded.
    static Ref<AVAudioPlayer> playerWithContentsOfFile_error(const std::string& path, std::string* error);
    static Ref<AVAudioPlayer> playerWithData_error(const std::string& bytes, std::string* error);
    ~AVAudioPlayer() override;

    Ref<AVAudioPlayerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<AVAudioPlayerDelegate>& d) { m_delegate = d; }
    float volume() const { return m_volume; }
    void setVolume(float v) { m_volume = v < 0 ? 0 : v > 1 ? 1 : v; }
    int numberOfLoops() const { return m_loops; }
    void setNumberOfLoops(int n) { m_loops = n; }
    double duration() const { return double(m_samples.size()) / AudioOutput::kRate; }
    bool prepareToPlay() { return true; }
    bool play();
    void stop();
    void pause() { stop(); }
    bool isPlaying() const { return m_timer != 0; }
    const std::vector<float>& samples() const { return m_samples; }

private:
    std::vector<float> m_samples; // mono, AudioOutput::kRate
    Weak<AVAudioPlayerDelegate> m_delegate;
    float m_volume = 1;
    int m_loops = 0;
    RunLoop::TimerId m_timer = 0;
    double m_startedAt = 0;
    unsigned long m_clip = 0;
};
