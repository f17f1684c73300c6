// The clip speaker: cutting texts into the phrases of its table, and playing the clips one
// after another over the background track on the run loop's clock.
#include "ClientTestSupport.h"
#include "VoiceTestSupport.h"
#include "WeatherSpeaker.h"

#include "NSString.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include "TestDataDir.h"

using namespace voicetest;

namespace {

std::string joined(const std::vector<std::string>& clips) {
    std::string out;
    for (const auto& c : clips) out += (out.empty() ? "" : " · ") + c;
    return out;
}

class SpeakerTest : public ::testing::Test {
protected:
    SpeakerTest() {
        WeatherSpeaker::resetSharedForTests();
        speaker = WeatherSpeaker::shareWeatherSpeaker();
    }
    ~SpeakerTest() override { WeatherSpeaker::resetSharedForTests(); }

    // Advances the clock in small steps until the speech ends (or `limit` seconds pass).
    void runUntilSilent(double limit = 30) {
        for (double t = 0; t < limit && speaker->speaking(); t += 0.05) clock.advance(0.05);
    }

    TestHome home;
    ManualClock clock{chinaTimeOf(2026, 7, 15, 10)};
    Ref<WeatherSpeaker> speaker;
    Ref<CountingSpeakerDelegate> delegate = make<CountingSpeakerDelegate>();
};

} // namespace

TEST_F(SpeakerTest, CutsTextsIntoThePhrasesOfTheTable) {
    const struct {
        const char* text;
        const char* clips;
    } cases[] = {
        {"现在温度零下3.5℃，", "现在温度 · 零下 · 3 · 点 · 5摄氏度 · ，"},
        {"明天白天，多云转小雨，最高温度18℃，", "明天白天 · ， · 多云转 · 小雨 · ， · 最高温度 · 18摄氏度 · ，"},
        {"西风3-4级转5-6级", "西风3-4级转 · 5-6级"},
        {"7-9℃", "7 · 到 · 9摄氏度"},
        // Longer keys win over the shorter keys they begin with.
        {"40℃", "40摄氏度"},
        {"11-12级", "11-12级"},
        {"最高温度零下2℃", "最高温度零下 · 2摄氏度"},
        {"405", "40 · 5"},
        {"福州", "福州"},
        // Characters no key covers are dropped; a character outside the BMP counts two units.
        {"abc晴😀转", "晴 · 转"},
        {"xyz", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(joined(speaker->clipsForText(c.text)), c.clips);
    }
}

// The pack is generated from the same table: every key and clip, in order.
TEST_F(SpeakerTest, TableMatchesThePhraseListOfThePack) {
    std::filesystem::path root(QINGYU_TEST_DATA); // <root>/tests/Classes/home/voice/data
    for (int i = 0; i < 5; ++i) root = root.parent_path();
    std::ifstream in(root / "tools/voicepack/phrases.txt");
    ASSERT_TRUE(in) << "tools/voicepack/phrases.txt";
    const Json& lib = speaker->textLib();
    ASSERT_EQ(lib.size(), 297u);
    std::string line;
    std::size_t row = 0;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        ASSERT_LT(row, lib.size());
        SCOPED_TRACE("row " + std::to_string(row + 1));
        ASSERT_EQ(lib[row].size(), 1u);
        EXPECT_EQ(lib[row].begin().key(), line.substr(0, tab));
        EXPECT_EQ(lib[row].begin().value(), line.substr(tab + 1));
        ++row;
    }
    EXPECT_EQ(row, 297u);
}

TEST_F(SpeakerTest, PlaysTheClipsInOrderOverTheBackgroundThenFinishes) {
    putClip("多云转", 0.5);
    putClip("小雨", 0.25);
    putClip("，", 0.75);
    putBackground(0.6);
    speaker->setDelegate(delegate);

    speaker->speakWeather("多云转小雨，");
    ASSERT_TRUE(speaker->speaking());
    ASSERT_TRUE(speaker->playerBg());
    EXPECT_TRUE(speaker->playerBg()->isPlaying());
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryPlayback);
    EXPECT_TRUE(AVAudioSession::sharedInstance()->isActive());

    // Each clip starts when the one before ends; the player's length names the clip.
    const double lengths[] = {0.5, 0.25, 0.75};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(speaker->player());
        EXPECT_EQ(speaker->idx(), i);
        EXPECT_NEAR(speaker->player()->duration(), lengths[i], 0.001);
        EXPECT_EQ(delegate->finished, 0);
        clock.advance(lengths[i] - 0.01);
        EXPECT_EQ(speaker->idx(), i) << "no clip ends early";
        clock.advance(0.01);
        if (i == 1) {
            EXPECT_FALSE(speaker->playerBg()->isPlaying()) << "a shorter background ends by itself";
        }
    }
    EXPECT_FALSE(speaker->speaking());
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_FALSE(speaker->player());
    EXPECT_FALSE(speaker->playerBg());
}

TEST_F(SpeakerTest, MissingClipsAreSkippedWithoutAPause) {
    putClip("晴转", 0.5);
    putClip("小雨", 0.5);
    writeFileAtomically(packFolder() + "/多云.wav", "not audio"); // present but unplayable
    speaker->setDelegate(delegate);
    speaker->speakWeather("晴转多云小雨阴"); // 阴 has no clip
    clock.advance(0.5);
    ASSERT_TRUE(speaker->player());
    EXPECT_EQ(speaker->idx(), 2);
    clock.advance(0.5);
    EXPECT_FALSE(speaker->speaking());
    EXPECT_EQ(delegate->finished, 1);
}

TEST_F(SpeakerTest, StopEndsBothPlayersAndALaterSpeechStartsTheBackgroundAgain) {
    putClip("多云转", 1.0);
    putClip("小雨", 1.0);
    putBackground(5.0);
    speaker->setDelegate(delegate);
    speaker->speakWeather("多云转小雨");
    clock.advance(1.5);
    Ref<AVAudioPlayer> bg = speaker->playerBg();
    Ref<AVAudioPlayer> clip = speaker->player();
    ASSERT_TRUE(bg && clip);
    speaker->stopSpeaking();
    EXPECT_FALSE(speaker->speaking());
    EXPECT_FALSE(bg->isPlaying());
    EXPECT_FALSE(clip->isPlaying());
    EXPECT_FALSE(speaker->player());
    EXPECT_FALSE(speaker->playerBg());
    EXPECT_EQ(delegate->finished, 1);
    clock.advance(5);
    EXPECT_EQ(delegate->finished, 1) << "a stopped clip does not finish later";

    speaker->speakWeather("小雨");
    ASSERT_TRUE(speaker->playerBg());
    EXPECT_NE(speaker->playerBg(), bg);
    EXPECT_TRUE(speaker->playerBg()->isPlaying());
    // A background longer than the speech is cut when the last clip ends.
    clock.advance(1.0);
    EXPECT_FALSE(speaker->speaking());
    EXPECT_FALSE(speaker->playerBg());
    EXPECT_EQ(delegate->finished, 2);
}

TEST_F(SpeakerTest, EmptyAndUnmatchedTexts) {
    putClip("晴", 0.5);
    speaker->setDelegate(delegate);
    speaker->speakWeather("");
    EXPECT_EQ(delegate->finished, 0) << "an empty text does nothing at all";
    EXPECT_FALSE(speaker->speaking());

    // Nothing matches, or every matched clip is missing: the speech ends at once.
    for (const char* text : {"xyz", "多云"}) {
        SCOPED_TRACE(text);
        const int before = delegate->finished;
        speaker->speakWeather(text);
        EXPECT_EQ(delegate->finished, before + 1);
        EXPECT_FALSE(speaker->speaking());
        EXPECT_FALSE(speaker->player());
        EXPECT_FALSE(speaker->playerBg());
    }
}

TEST_F(SpeakerTest, SharedSpeakerHoldsItsDelegateWeakly) {
    putClip("晴", 0.5);
    EXPECT_EQ(WeatherSpeaker::shareWeatherSpeaker(), speaker);
    {
        auto gone = make<CountingSpeakerDelegate>();
        speaker->setDelegate(gone);
    }
    speaker->speakWeather("晴");
    clock.advance(1);
    EXPECT_FALSE(speaker->speaking()) << "a delegate that went away is not called";
}

TEST_F(SpeakerTest, AClipEndingUnsuccessfullyEndsTheSpeech) {
    putClip("多云转", 1.0);
    putClip("小雨", 1.0);
    putBackground(5.0);
    speaker->setDelegate(delegate);
    speaker->speakWeather("多云转小雨");
    ASSERT_TRUE(speaker->player());
    // The end of a player that is not the current clip changes nothing.
    speaker->audioPlayerDidFinishPlaying_successfully(speaker->playerBg().get(), false);
    EXPECT_TRUE(speaker->speaking());
    speaker->audioPlayerDidFinishPlaying_successfully(speaker->player().get(), false);
    EXPECT_FALSE(speaker->speaking());
    EXPECT_FALSE(speaker->player());
    EXPECT_FALSE(speaker->playerBg());
    EXPECT_EQ(delegate->finished, 1);
    clock.advance(3);
    EXPECT_EQ(delegate->finished, 1);
}
