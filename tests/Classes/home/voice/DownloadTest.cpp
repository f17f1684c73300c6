// The voice-pack download end to end against the in-process service: the offer by version,
// a download that installs the pack, and broken downloads that leave nothing behind.
#include "ClientTestSupport.h"
#include "DownLoadingViewController.h"
#include "VoiceTestSupport.h"
#include "yuyinModel.h"

#include "Globals.h"
#include "AVAudioPlayer.h"
#include "NSUserDefaults.h"
#include "WeatherSpeaker.h"
#include "setting.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace voicetest;

namespace {

// Stands for a caller: stores the version on success, as the two callers do.
struct Outcome {
    // The counts let a test see a callback that came twice, and their sum tells download() that
    // one of the two came.
    int finished = 0, failed = 0;
};
class CallerDelegate : public NSObject, public DownLoadingViewControllerDelegate {
public:
    CallerDelegate(std::shared_ptr<Outcome> outcome, Ref<yuyinModel> model) : m_outcome(std::move(outcome)), m_model(std::move(model)) {}
    void downLoadFinish() override {
        ++m_outcome->finished;
        // downLoadFailed leaves this key alone, so a null storedVersion() after a failure shows
        // that no success was reported.
        NSUserDefaults::standardUserDefaults()->setObject_forKey(m_model->version(), yuyinModel::kVersionKey);
    }
    void downLoadFailed() override { ++m_outcome->failed; }

private:
    // Shared with the test, which reads the counts even if the downloader has already let the
    // delegate go.
    std::shared_ptr<Outcome> m_outcome;
    Ref<yuyinModel> m_model;
};

class VoicePackTest : public ClientTest {
protected:
    VoicePackTest() {
        // The downloader is one shared object, so a delegate, model or size limit left by an
        // earlier test would otherwise carry over.
        DownLoadingViewController::resetSharedForTests();
        obtainClientKey();
        // Must come before a descriptor is fetched: the first test expects file_URL() to begin
        // with this base.
        setting::sharedSetting()->setFs(service->fileServerBase());
    }
    // This body runs before ClientTest is torn down, so the downloader is reset while the base
    // fixture still exists.
    ~VoicePackTest() override { DownLoadingViewController::resetSharedForTests(); }

    // The descriptor from the "yuyin" reply, as the callers fill it.
    Ref<yuyinModel> fetchDescriptor() {
        auto d = delegate("yuyin");
        ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
            gServiceUrl, Json{{"h", {{"pt", "yuyin"}, {"p", setting::sharedSetting()->app()}, {"dt", "1"}, {"n", "0"}}}, {"b", Json::object()}},
            d, 963);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // model.
        EXPECT_TRUE(waitFor([&] { return !events->empty(); }));
        auto model = make<yuyinModel>();
        // A timeout leaves events empty, and back() needs an element; the caller then gets an
        // unfilled model.
        if (!events->empty()) model->fillWithReply(events->back().data["b"]["yuyin"]);
        return model;
    }

    // Runs the callers' sequence and waits for the outcome.
    std::shared_ptr<Outcome> download(const Ref<yuyinModel>& model) {
        auto outcome = std::make_shared<Outcome>();
        auto dl = DownLoadingViewController::shareDownLoadingVC();
        // While a download runs, viewDidLoad keeps the old connection, so a leftover one would
        // mean this call starts nothing new.
        EXPECT_FALSE(dl->isLoading());
        // Model and delegate go in before viewDidLoad, which starts the download; a failure
        // reported inside that call is then still counted.
        dl->setYuyin(model);
        dl->setDelegate(make<CallerDelegate>(outcome, model)); // held by the downloader only
        dl->viewDidLoad();
        // Waits for either callback; waiting for finished alone would use up the whole limit of
        // 120 on each failure.
        EXPECT_TRUE(waitFor([&] { return outcome->finished + outcome->failed > 0; }, 120));
        EXPECT_FALSE(dl->isLoading());
        return outcome;
    }

    std::string docs(const std::string& name) const { return home.documents() + "/" + name; }
    bool exists(const std::string& path) const {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link also counts as something left
        // behind. A missing path gives false and no exception.
        return fs::exists(fs::symlink_status(path, ec));
    }
    int filesIn(const std::string& folder) const {
        int n = 0;
        std::error_code ec;
        // For a missing folder the constructor sets ec and the loop is not entered, so the result
        // is 0. Directories are walked but not counted, so an empty pack folder gives 0 too.
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            n += it->is_regular_file() ? 1 : 0;
        return n;
    }
    Json storedVersion() const { return NSUserDefaults::standardUserDefaults()->objectForKey(yuyinModel::kVersionKey); }
};

} // namespace

TEST_F(VoicePackTest, OfferedWhenTheStoredVersionIsAbsentOrLower) {
    service->replies().setVoicePackVersion("10");
    const Ref<yuyinModel> model = fetchDescriptor();
    EXPECT_EQ(model->file_name(), "yy_ios.zip");
    EXPECT_EQ(model->file_URL(), service->fileServerBase() + "/yuyin/yy_ios.zip");
    EXPECT_EQ(model->version(), "10");

    // The stored value is Json so that a row can hold null, text or a number. Compared as text,
    // "2" would rank above "10" and the offer would be missed. Text that is no number, such as
    // "abc", has to count as lower.
    const struct {
        Json stored;
        bool offered;
    } cases[] = {
        {nullptr, true}, {"9", true}, {"2", true} /* whole numbers, not text */, {"abc", true},
        {"10", false},   {"11", false}, {10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        NSUserDefaults::standardUserDefaults()->setObject_forKey(c.stored, yuyinModel::kVersionKey);
        EXPECT_EQ(model->isNewPack(), c.offered);
    }
}

TEST_F(VoicePackTest, DownloadInstallsThePackAndTheVersion) {
    // An earlier pack: its archive and one clip of the same name are replaced, a clip the
    // new pack lacks stays.
    fs::create_directories(packFolder());
    writeFileAtomically(docs("yy_ios.zip"), "old archive");
    writeFileAtomically(packFolder() + "/晴.wav", "old clip");
    writeFileAtomically(packFolder() + "/旧.wav", "old clip");

    const Ref<yuyinModel> model = fetchDescriptor();
    // The name climbs out of Documents, so a path built from it would end beside that folder,
    // where the check for outside.zip looks. The address is already in the model and still leads
    // to the real archive.
    model->setFile_name("../outside.zip"); // the service's name never chooses the path

    // The steps of download() are written out here because the test has to look at the downloader
    // between start and finish.
    auto dl = DownLoadingViewController::shareDownLoadingVC();
    auto outcome = std::make_shared<Outcome>();
    dl->setYuyin(model);
    dl->setDelegate(make<CallerDelegate>(outcome, model));
    dl->viewDidLoad();
    ASSERT_TRUE(dl->isLoading());
    // Holding the reference keeps the first connection alive, so a new one could not reuse its
    // address and pass for the same.
    const Ref<NSURLConnection> first = dl->connection();
    dl->viewDidLoad();
    EXPECT_EQ(dl->connection(), first) << "no second download while one runs";
    ASSERT_TRUE(waitFor([&] { return outcome->finished + outcome->failed > 0; }, 120));
    EXPECT_EQ(outcome->finished, 1);
    EXPECT_EQ(outcome->failed, 0);
    EXPECT_FALSE(dl->isLoading());
    EXPECT_TRUE(panels.alerts.empty());

    httplib::Client files("127.0.0.1", service->port());
    // Fetches the archive again, directly, as the reference for the saved file's bytes and length.
    const auto served = files.Get("/files/yuyin/yy_ios.zip");
    ASSERT_TRUE(served);
    EXPECT_EQ(readFileContents(docs("yy_ios.zip")).value_or(""), served->body);
    EXPECT_EQ(dl->appFile(), docs("yy_ios.zip"));
    // The body went to its file as it came: never more than one chunk of it was held.
    EXPECT_EQ(dl->receivedBytes(), served->body.size());
    // A counter that was never updated would stay at 0 and pass the upper bound below.
    EXPECT_GT(dl->peakHeldBytes(), 0u);
    // For a body of 1,000,000 bytes the bound is 250,000; from 2 MiB upwards it stays at 524,288.
    EXPECT_LE(dl->peakHeldBytes(), std::min<std::size_t>(served->body.size() / 4, 512 * 1024));
    EXPECT_FALSE(exists(home.documents() + "/../outside.zip"));
    // The names cover long text, digits, hyphens and a lone space, each of which must come out of
    // the archive unchanged.
    for (const char* clip : {"晴屿为您播报最新天气预报.wav", "40摄氏度.wav", "11-12级.wav", "到.wav", "点.wav", " .wav", WeatherSpeaker::kBackgroundTrack}) {
        SCOPED_TRACE(clip);
        EXPECT_TRUE(fs::is_regular_file(packFolder() + "/" + clip));
    }
    EXPECT_NE(readFileContents(packFolder() + "/晴.wav"), "old clip");
    EXPECT_EQ(readFileContents(packFolder() + "/旧.wav"), "old clip");
    // 297 rows less the two shared files give 295, and the two extras bring the folder to 297. An
    // exact count shows a lost clip as well as a stray file.
    EXPECT_EQ(filesIn(packFolder()), 295 /* clips: 297 rows, "福州" twice, "到" for "-" and "到" */ + 1 /* background */ + 1 /* 旧 */);
    EXPECT_EQ(storedVersion(), model->version());
    // Nothing of the unpacking is left behind.
    EXPECT_FALSE(exists(docs("yy_ios.zip.download")));
    EXPECT_FALSE(exists(docs(".yy_ios.staging")));
}

TEST_F(VoicePackTest, BrokenDownloadsLeaveNoPackAndNoVersion) {
    // 0.1 s at 22050 Hz is 2205 frames of two bytes, 4454 bytes with the 44-byte header.
    const std::string clip = wavBytes(0.1, 0.1);
    const struct {
        const char* name;
        // A std::function, since one of the lambdas captures clip and could not become a plain
        // function pointer.
        std::function<void(WeatherService&)> arrange;
        // The last row leaves the service alone and lowers this limit instead, so the ordinary
        // pack is what exceeds it.
        std::uint64_t limit;
    } cases[] = {
        {"HTTP error page", [](WeatherService& s) { s.failNextFiles(1, "yuyin/yy_ios.zip"); }, DownLoadingViewController::kDefaultMaxDownloadBytes},
        {"truncated archive", [](WeatherService& s) { s.truncateNextFiles(1, "yuyin/yy_ios.zip"); }, DownLoadingViewController::kDefaultMaxDownloadBytes},
        {"entry ../x", [&](WeatherService& s) { s.replaceNextFiles(zipBytes({{"晴.wav", clip}, {"../x", "escaped"}}), 1, "yuyin/yy_ios.zip"); },
         DownLoadingViewController::kDefaultMaxDownloadBytes},
        {"a page with status 200", [](WeatherService& s) { s.replaceNextFiles("<html><body>busy</body></html>", 1, "yuyin/yy_ios.zip"); },
         DownLoadingViewController::kDefaultMaxDownloadBytes},
        {"an archive without clips", [](WeatherService& s) { s.replaceNextFiles(zipBytes({{"readme.txt", "hello"}}), 1, "yuyin/yy_ios.zip"); },
         DownLoadingViewController::kDefaultMaxDownloadBytes},
        {"larger than the limit", [](WeatherService&) {}, 100000},
    };
    const Ref<yuyinModel> model = fetchDescriptor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one alert can be expected every time.
        panels.alerts.clear();
        c.arrange(*service);
        // Set on each pass because the shared downloader outlives the case.
        DownLoadingViewController::shareDownLoadingVC()->setMaxDownloadBytes(c.limit);
        const auto outcome = download(model);
        EXPECT_EQ(outcome->failed, 1);
        EXPECT_EQ(outcome->finished, 0);
        // ASSERT, because the lines below index the first alert.
        ASSERT_EQ(panels.alerts.size(), 1u);
        EXPECT_EQ(panels.alerts[0].title, "晴屿");
        EXPECT_EQ(panels.alerts[0].message, "下载失败了,请重新尝试!");
        EXPECT_EQ(panels.alerts[0].cancel, "确定");
        EXPECT_FALSE(exists(docs("yy_ios.zip")));
        EXPECT_EQ(filesIn(packFolder()), 0);
        EXPECT_TRUE(storedVersion().is_null());
        // Seen from Documents/yy_ios, the entry ../x would land at Documents/x.
        EXPECT_FALSE(exists(docs("x")));
        EXPECT_FALSE(exists(home.path() + "/x"));
        EXPECT_FALSE(exists(docs("yy_ios.zip.download")));
        EXPECT_FALSE(exists(docs(".yy_ios.staging")));
    }

    // Nothing is left loading: the next try may start at once and succeeds.
    DownLoadingViewController::shareDownLoadingVC()->setMaxDownloadBytes(DownLoadingViewController::kDefaultMaxDownloadBytes);
    // A small pack of known content, so the installed clip can be compared byte for byte.
    service->replaceNextFiles(zipBytes({{"晴.wav", clip}, {WeatherSpeaker::kBackgroundTrack, clip}}), 1, "yuyin/yy_ios.zip");
    const auto outcome = download(model);
    EXPECT_EQ(outcome->finished, 1);
    EXPECT_EQ(readFileContents(packFolder() + "/晴.wav"), clip);
    EXPECT_EQ(storedVersion(), model->version());
}

TEST_F(VoicePackTest, ConnectionFailureAndNoAddress) {
    auto model = make<yuyinModel>();
    model->setFile_name("yy_ios.zip");
    // Gives the delegate a real version to store, so the null check below would notice a success
    // reported by mistake.
    model->setVersion("1");
    // No address: no connection can be made. A closed port: the connection fails.
    for (const std::string& url : {std::string(), std::string("http://127.0.0.1:1/files/yuyin/yy_ios.zip")}) {
        SCOPED_TRACE(url);
        panels.alerts.clear();
        model->setFile_URL(url);
        const auto outcome = download(model);
        EXPECT_EQ(outcome->failed, 1);
        EXPECT_EQ(panels.alerts.size(), 1u);
        EXPECT_FALSE(exists(docs("yy_ios.zip")));
        EXPECT_TRUE(storedVersion().is_null());
    }
}

// The downloaded pack speaks a forecast: the headless audio output holds the clips one after
// another over the background track, and lasts as long as the clips together.
TEST_F(VoicePackTest, DownloadedPackSpeaksIntoTheAudioOutput) {
    // The speaker skips missing clips without a pause, so going on without the pack would leave
    // little to compare.
    ASSERT_EQ(download(fetchDescriptor())->finished, 1);
    const std::string out = NSTemporaryDirectory() + "/speech.wav";
    AudioOutput::resetForTests();
    AudioOutput::setOutputFile(out);
    WeatherSpeaker::resetSharedForTests();
    auto speaker = WeatherSpeaker::shareWeatherSpeaker();
    // Kept in a local variable because the speaker holds its delegate weakly.
    auto finish = make<CountingSpeakerDelegate>();
    speaker->setDelegate(finish);

    // Takes in a decimal, a wind change and a range; 7-9℃, for one, is cut into 7, 到 and 9摄氏度.
    speaker->speakWeather("晴屿为您播报最新天气预报，福州，现在温度零下3.5℃，今天白天，多云转小雨，最高温度18℃，"
                          "西风3-4级转5-6级，明天白天，雷阵雨，7-9℃。");
    // A copy, since the shared speaker is reset before the clips are compared.
    const std::vector<std::string> clips = speaker->textArray();
    // At most 2000 steps of 0.05, 100 s on the test clock, so a speech that never ends fails the
    // next check and does not hang.
    for (int i = 0; i < 2000 && speaker->speaking(); ++i) clock.advance(0.05);
    EXPECT_FALSE(speaker->speaking());
    EXPECT_EQ(finish->finished, 1);
    // The recording is read back from disk below, so it is flushed first.
    AudioOutput::flush();
    AudioOutput::resetForTests();
    WeatherSpeaker::resetSharedForTests();

    // What was heard.
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f) << out;
    std::vector<float> heard(std::size_t(info.frames));
    sf_readf_float(f, heard.data(), info.frames);
    sf_close(f);
    // The comparison goes sample by sample, which makes sense only at the same rate.
    ASSERT_EQ(info.samplerate, AudioOutput::kRate);

    // What should have been heard: the clips back to back, the background under them.
    auto decode = [](const std::string& path) {
        std::string error;
        // Uses the app's own player class, so these samples have been through the same decoding as
        // the ones played. A file that does not load gives an empty vector.
        auto p = AVAudioPlayer::playerWithContentsOfFile_error(path, &error);
        return p ? p->samples() : std::vector<float>();
    };
    std::vector<std::vector<float>> parts;
    std::size_t total = 0;
    for (const auto& c : clips) {
        parts.push_back(decode(packFolder() + "/" + c + ".wav"));
        ASSERT_FALSE(parts.back().empty()) << c;
        total += parts.back().size();
    }
    const std::vector<float> bg = decode(packFolder() + "/" + WeatherSpeaker::kBackgroundTrack);
    ASSERT_GT(total, bg.size()) << "the text must outlast the background track";
    // Allows 20 ms of difference over the whole speech.
    EXPECT_NEAR(double(heard.size()), double(total), 0.02 * AudioOutput::kRate);

    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(clips[i]);
        const auto& clip = parts[i];
        double energy = 0;
        for (float v : clip) energy += double(v) * v;
        // The error is divided by the energy further down, so a nearly silent clip would give a
        // meaningless ratio.
        if (energy > 1e-3) {
            // The clip at its place (within a sample or two of rounding), under the background.
            double best = INFINITY;
            for (int shift = -2; shift <= 2; ++shift) {
                double err = 0;
                for (std::size_t k = 0; k < clip.size(); ++k) {
                    // Signed, because the first clip with shift -2 starts at position -2;
                    // positions outside the recording count as silence.
                    const long pos = long(at + k) + shift;
                    const float got = pos >= 0 && std::size_t(pos) < heard.size() ? heard[std::size_t(pos)] : 0;
                    const float b = std::size_t(pos) < bg.size() && pos >= 0 ? bg[std::size_t(pos)] : 0;
                    // The expected mix saturates: 0.8 + 0.4 gives 1.0, not 1.2.
                    const float want = std::clamp(clip[k] + b, -1.0f, 1.0f);
                    err += double(got - want) * (got - want);
                }
                best = std::min(best, err);
            }
            // The squared error must stay below 2% of the clip's energy. If only the background
            // were heard, the error would equal that energy and the ratio would be about 1.
            EXPECT_LT(best / energy, 0.02);
        }
        // Also runs for the quiet clips skipped above, or every later clip would be looked for too
        // early. After clips of 1000 and 500 samples the third starts at 1500.
        at += clip.size();
    }
}
