// Players finish on the clock; the headless output holds the clips in playing order.
#include "AVAudioPlayer.h"
#include "UIFixture.h"

#include <sndfile.h>

#include <filesystem>

namespace {

std::string writeClip(const std::string& path, float level, double seconds, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> s(size_t(seconds * rate), level);
    sf_writef_float(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
    return path;
}

std::vector<float> readAll(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> s(size_t(info.frames));
    sf_readf_float(f, s.data(), info.frames);
    sf_close(f);
    return s;
}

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
        dir = std::filesystem::temp_directory_path() / ("qingyu-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        AudioOutput::resetForTests();
    }
    void TearDown() override {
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
        auto p = AVAudioPlayer::playerWithContentsOfFile_error(writeClip((dir / (std::to_string(rate) + ".wav")).string(), level, 0.5, rate), &err);
        ASSERT_TRUE(p) << err;
        p->setDelegate(chain);
        chain->queue.push_back(p);
    }
    EXPECT_NEAR(chain->queue[1]->duration(), 0.5, 0.01);
    chain->queue[0]->play();
    RunLoop::main().advance(0.49);
    EXPECT_EQ(chain->finished, 0);
    RunLoop::main().advance(0.6);
    EXPECT_EQ(chain->finished, 2);

    auto s = readAll(out);
    ASSERT_NEAR(double(s.size()), AudioOutput::kRate * 1.0, 50);
    EXPECT_NEAR(s[size_t(AudioOutput::kRate * 0.25)], 0.5, 0.01);
    EXPECT_NEAR(s[size_t(AudioOutput::kRate * 0.75)], -0.5, 0.01);
}

TEST_F(AudioTest, UnreadableFilesGiveNoPlayer) {
    std::string err;
    EXPECT_FALSE(AVAudioPlayer::playerWithContentsOfFile_error((dir / "missing.wav").string(), &err));
    EXPECT_FALSE(err.empty());
    std::string junk = (dir / "junk.mp3").string();
    FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("not audio at all", f);
    std::fclose(f);
    EXPECT_FALSE(AVAudioPlayer::playerWithContentsOfFile_error(junk, &err));
}

} // namespace
