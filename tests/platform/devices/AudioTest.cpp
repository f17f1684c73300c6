// Players finish on the clock; the headless output holds the clips in playing order.
#include "AVAudioPlayer.h"
#include "UIFixture.h"

#include "WavClips.h"

#include <filesystem>

namespace {

// Plays a queue by starting the next clip from the finish callback. The counter goes up first, so
// it is the index of the next clip: after the first of two it is 1 and starts queue[1], after the
// second it equals the size and nothing more starts.
struct Chain : NSObject, AVAudioPlayerDelegate {
    std::vector<Ref<AVAudioPlayer>> queue;
    int finished = 0;
    void audioPlayerDidFinishPlaying_successfully(AVAudioPlayer*, bool) override {
        ++finished;
        if (size_t(finished) < queue.size()) queue[finished]->play();
    }
};

class AudioTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("qingyu-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        AudioOutput::resetForTests();
    }
    void TearDown() override {
        // The output is reset before the folder goes, as its file may lie in there.
        AudioOutput::resetForTests();
        std::filesystem::remove_all(dir);
        UIFixture::TearDown();
    }
    std::filesystem::path dir;
};

TEST_F(AudioTest, ClipsPlayedOneAfterAnotherLandInTheOutputInOrder) {
    std::string out = (dir / "out.wav").string();
    AudioOutput::setOutputFile(out);
    auto chain = make<Chain>();
    std::string err;
    // Different rates: both come out at the output's rate.
    for (auto [level, rate] : {std::pair{0.5f, 22050}, std::pair{-0.5f, 44100}}) {
        // The rate doubles as the file name, so the two clips do not overwrite each other.
        auto p = AVAudioPlayer::playerWithContentsOfFile_error(writeClip((dir / (std::to_string(rate) + ".wav")).string(), level, 0.5, rate), &err);
        ASSERT_TRUE(p) << err;
        p->setDelegate(chain);
        chain->queue.push_back(p);
    }
    EXPECT_NEAR(chain->queue[1]->duration(), 0.5, 0.01);
    chain->queue[0]->play();
    // 0.49 s is just short of the first clip's end. Another 0.6 s makes 1.09 s, past the end of
    // both.
    RunLoop::main().advance(0.49);
    EXPECT_EQ(chain->finished, 0);
    RunLoop::main().advance(0.6);
    EXPECT_EQ(chain->finished, 2);

    auto s = readAll(out);
    ASSERT_NEAR(double(s.size()), AudioOutput::kRate * 1.0, 50);
    // The samples are taken at 0.25 s and 0.75 s, the middle of each clip. The opposite levels
    // show which clip is where.
    EXPECT_NEAR(s[size_t(AudioOutput::kRate * 0.25)], 0.5, 0.01);
    EXPECT_NEAR(s[size_t(AudioOutput::kRate * 0.75)], -0.5, 0.01);
}

TEST_F(AudioTest, UnreadableFilesGiveNoPlayer) {
    std::string err;
    EXPECT_FALSE(AVAudioPlayer::playerWithContentsOfFile_error((dir / "missing.wav").string(), &err));
    EXPECT_FALSE(err.empty());
    std::string junk = (dir / "junk.mp3").string();
    // This file exists and opens but holds no audio, unlike the missing one above.
    FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("not audio at all", f);
    std::fclose(f);
    EXPECT_FALSE(AVAudioPlayer::playerWithContentsOfFile_error(junk, &err));
}

} // namespace
