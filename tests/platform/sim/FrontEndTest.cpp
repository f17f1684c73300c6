// The front ends' hooks: launch options from due local notifications, push payloads, the audio
// output file, the device position, SMS answers and typing in scripts, and the live mix.
#include "AVAudioPlayer.h"
#include "UIFixture.h"
#include "HeadlessDriver.h"
#include "LocalNotificationCenter.h"
#include "NSPaths.h"
#include "NSTimer.h"
#include "SdlLibrary.h"
#include "SimApp.h"
#include "SimScreen.h"
#include "CALayer.h"
#include "UILabel.h"
#include "UIView.h"
#include "UITextField.h"

#include "WavClips.h"

#include <cstdlib>
#include <dlfcn.h>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string writeClip(const std::string& path, float level, double seconds) {
    return ::writeClip(path, level, seconds, AudioOutput::kRate);
}

// Plays its clips one after another from launch, and records what the system hands it.
struct RecordingApp : NSObject, UIApplicationDelegate, AVAudioPlayerDelegate {
    Json launchOptions;
    std::vector<Json> remote, local;
    std::vector<std::string> clips;
    std::vector<Ref<AVAudioPlayer>> players;
    size_t next = 0;
    bool application_didFinishLaunchingWithOptions(UIApplication*, const Json& options) override {
        launchOptions = options;
        for (auto& c : clips) players.push_back(AVAudioPlayer::playerWithContentsOfFile_error(c, nullptr));
        playNext();
        return true;
    }
    void playNext() {
        if (next >= players.size()) return;
        players[next]->setDelegate(std::static_pointer_cast<AVAudioPlayerDelegate>(selfRef<RecordingApp>()));
        players[next++]->play();
    }
    void audioPlayerDidFinishPlaying_successfully(AVAudioPlayer*, bool) override { playNext(); }
    void application_didReceiveRemoteNotification(UIApplication*, const Json& p) override { remote.push_back(p); }
    void application_didReceiveLocalNotification(UIApplication*, const Json& n) override { local.push_back(n); }
};

class FrontEndTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        dir = std::filesystem::temp_directory_path() / ("qingyu-frontend-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "home");
        setAppHome((dir / "home").string());
        LocalNotificationCenter::shared()->resetForTests();
        AudioOutput::resetForTests();
    }
    void TearDown() override {
        LocalNotificationCenter::shared()->resetForTests();
        AudioOutput::resetForTests();
        UIFixture::TearDown();
        setAppHome("");
        std::filesystem::remove_all(dir);
    }
    int runApp(const Ref<RecordingApp>& app, const std::string& script, std::vector<std::string> extra = {}) {
        std::string scriptPath = (dir / "script.txt").string();
        writeFileAtomically(scriptPath, script);
        std::vector<std::string> args = {"qingyu", "--headless", "--manual-clock", "--screen", "480", "--scale", "1",
                                         "--home", (dir / "home").string(), "--out", (dir / "out").string(),
                                         "--script", scriptPath};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return SimAppMain(int(argv.size()), argv.data(), [app] { return app; }, "");
    }
    std::filesystem::path dir;
};

TEST_F(FrontEndTest, LaunchOptionsPushAudioAndLocationThroughTheAppMain) {
    // A daily notification that falls due an hour before this launch, while the app is not
    // running.
    auto n = make<UILocalNotification>();
    n->fireDate = NSDate::dateWithTimeIntervalSinceNow(60);
    n->alertBody = "早上好";
    n->repeatInterval = NSDayCalendarUnit;
    LocalNotificationCenter::shared()->scheduleLocalNotification(n);
    LocalNotificationCenter::shared()->resetForTests(); // as if the app had quit
    RunLoop::main().advance(3660);

    auto app = make<RecordingApp>();
    app->clips = {writeClip((dir / "a.wav").string(), 0.25f, 0.5), writeClip((dir / "b.wav").string(), -0.5f, 0.5)};
    std::string wav = (dir / "spoken.wav").string();
    int rc = runApp(app, "wait 2\npush {\"aps\": {\"alert\": \"台风 \\\"蓝色\\\" 预警\"}, \"id\": 7}\nquit\n",
                    {"--audio-out", wav, "--location", "39.9,116.4"});
    ASSERT_EQ(rc, 0);

    ASSERT_TRUE(app->launchOptions.contains(UIApplicationLaunchOptionsLocalNotificationKey)) << app->launchOptions.dump();
    EXPECT_EQ(app->launchOptions[UIApplicationLaunchOptionsLocalNotificationKey]["alertBody"], "早上好");
    ASSERT_EQ(app->remote.size(), 1u);
    EXPECT_EQ(app->remote[0]["id"], 7);
    EXPECT_EQ(app->remote[0]["aps"]["alert"], "台风 \"蓝色\" 预警");
    EXPECT_DOUBLE_EQ(CLLocationManager::devicePosition().latitude, 39.9);
    EXPECT_DOUBLE_EQ(CLLocationManager::devicePosition().longitude, 116.4);

    auto s = readAll(wav);
    ASSERT_GE(s.size(), size_t(AudioOutput::kRate * 0.95));
    EXPECT_NEAR(s[size_t(AudioOutput::kRate * 0.25)], 0.25f, 0.01);
    EXPECT_NEAR(s[size_t(AudioOutput::kRate * 0.75)], -0.5f, 0.01);
}

// The simulated phone is in China whatever the machine's zone: its status-bar clock and every
// date the client reads follow Asia/Shanghai unless the option or the environment names
// another zone; a zone that does not exist stops the launch.
TEST_F(FrontEndTest, TheDeviceKeepsChinaTimeUnlessAnotherZoneIsChosen) {
    struct Restore {
        ~Restore() {
            NSTimeZone::setDefaultTimeZone(nullptr);
            unsetenv("QINGYU_TIME_ZONE");
        }
    } restore;
    RunLoop::main().useManualClock(1781655240); // 2026-06-17 00:14 UTC
    ASSERT_EQ(runApp(make<RecordingApp>(), "quit\n"), 0);
    EXPECT_EQ(NSTimeZone::defaultTimeZone()->secondsFromGMT(), 8 * 3600);
    EXPECT_EQ(SimScreen::clockText(), "08:14");
    setenv("QINGYU_TIME_ZONE", "UTC", 1);
    ASSERT_EQ(runApp(make<RecordingApp>(), "quit\n"), 0);
    EXPECT_EQ(SimScreen::clockText(), "00:14");
    ASSERT_EQ(runApp(make<RecordingApp>(), "quit\n", {"--time-zone", "Asia/Tokyo"}), 0);
    EXPECT_EQ(SimScreen::clockText(), "09:14");
    EXPECT_EQ(runApp(make<RecordingApp>(), "quit\n", {"--time-zone", "Mars/Olympus"}), 2);
}

// A second client on a home in use says so and exits without launching; the kernel lets go of
// the home when the first one ends, however it ends.
TEST_F(FrontEndTest, ASecondClientOnAHomeInUseExitsWithoutLaunching) {
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        const char took = lockAppHome() ? '1' : '0';
        if (::write(ready[1], &took, 1) != 1) std::_Exit(3);
        char c;
        while (::read(hold[0], &c, 1) < 0) {
        }
        std::_Exit(0);
    }
    char took = 0;
    ASSERT_EQ(::read(ready[0], &took, 1), 1);
    ASSERT_EQ(took, '1');
    auto second = make<RecordingApp>();
    second->launchOptions = "not launched";
    EXPECT_EQ(runApp(second, "quit\n"), 1);
    EXPECT_EQ(second->launchOptions, "not launched");
    std::string holder;
    EXPECT_FALSE(lockAppHome(&holder));
    EXPECT_EQ(holder, std::to_string(first));

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
    auto after = make<RecordingApp>();
    after->launchOptions = "not launched";
    EXPECT_EQ(runApp(after, "quit\n"), 0);
    EXPECT_NE(after->launchOptions, "not launched");
}

// The window and sound-device library is for the window front end: a headless run that shows
// screens and plays sound never loads it (nor what it pulls in).
TEST_F(FrontEndTest, AHeadlessRunLoadsNoWindowLibrary) {
    if (SdlLibrary::requested()) GTEST_SKIP() << "an earlier test in this process opened the sound device";
    auto app = make<RecordingApp>();
    app->clips = {writeClip((dir / "a.wav").string(), 0.25f, 0.2)};
    ASSERT_EQ(runApp(app, "wait 1\nshot a.png\nquit\n", {"--audio-out", (dir / "spoken.wav").string()}), 0);
    EXPECT_FALSE(readAll((dir / "spoken.wav").string()).empty());
    EXPECT_EQ(dlopen(SdlLibrary::fileName(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << SdlLibrary::fileName() << " is loaded";
}

TEST_F(FrontEndTest, ScriptCommandsForDevicesAndTheirErrors) {
    HeadlessDriver driver(true);
    struct Case {
        const char* line;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"push [1, 2]", false, "not a JSON object"},
        {"push", false, "push needs a JSON object"},
        {"push {\"a\":", false, "not a JSON object"},
        {"push \"{\\\"k\\\": 1}\"", true, ""},
        {"sms sent", false, "no message composer"},
        {"location 91 0", false, "LAT LON"},
        {"location 25.5 119.8", true, ""},
        {"type \"北京\"", false, "no field is focused"},
    };
    auto app = make<RecordingApp>();
    UIApplication::sharedApplication()->setDelegate(app);
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(driver.runCommand(c.line), c.ok);
        if (!c.ok) {
            EXPECT_NE(driver.error().find(c.error), std::string::npos) << driver.error();
        }
    }
    ASSERT_EQ(app->remote.size(), 1u);
    EXPECT_EQ(app->remote[0]["k"], 1);
    EXPECT_DOUBLE_EQ(CLLocationManager::devicePosition().latitude, 25.5);
}

// "until" waits as long as it takes a text to show, and no longer than its limit.
TEST_F(FrontEndTest, ScriptWaitsUntilATextIsOnScreen) {
    auto screen = make<UIViewController>();
    window->setRootViewController(screen);
    auto label = make<UILabel>(CGRectMake(10, 100, 300, 30));
    screen->view()->addSubview(label);
    performAfterDelay(label, 2.0, [label] { label->setText("首页"); });
    HeadlessDriver driver(true);
    const double start = RunLoop::main().now();
    ASSERT_TRUE(driver.runCommand("until \"首页\" 5")) << driver.error();
    EXPECT_GE(RunLoop::main().now() - start, 2.0);
    EXPECT_LT(RunLoop::main().now() - start, 2.5);

    const double before = RunLoop::main().now();
    EXPECT_FALSE(driver.runCommand("until \"设置\" 1"));
    EXPECT_NE(driver.error().find("until: no \"设置\""), std::string::npos) << driver.error();
    EXPECT_NEAR(RunLoop::main().now() - before, 1.0, 0.05);
    for (const char* bad : {"until", "until \"a\" -1", "until \"a\" x"}) {
        EXPECT_FALSE(driver.runCommand(bad)) << bad;
        EXPECT_NE(driver.error().find("until needs"), std::string::npos) << driver.error();
    }
    window->setRootViewController(nullptr);
}

TEST_F(FrontEndTest, ScriptAnswersTheComposerAndTypesChineseIntoTheFocusedField) {
    struct Presenter : UIViewController, MFMessageComposeViewControllerDelegate {
        std::vector<MessageComposeResult> results;
        void messageComposeViewController_didFinishWithResult(MFMessageComposeViewController*, MessageComposeResult r) override {
            results.push_back(r);
            dismissModalViewControllerAnimated(false);
        }
    };
    auto presenter = make<Presenter>();
    window->setRootViewController(presenter);
    HeadlessDriver driver(true);
    for (auto [word, result] : {std::pair{"failed", MessageComposeResultFailed}, {"cancelled", MessageComposeResultCancelled}}) {
        auto c = make<MFMessageComposeViewController>();
        c->setMessageComposeDelegate(presenter);
        presenter->presentModalViewController_animated(c, true);
        driver.wait(1);
        ASSERT_TRUE(driver.runCommand(std::string("sms ") + word)) << driver.error();
        EXPECT_EQ(presenter->results.back(), result);
    }
    EXPECT_FALSE(driver.runCommand("sms sent"));

    auto field = make<UITextField>(CGRectMake(10, 100, 300, 30));
    presenter->view()->addSubview(field);
    field->becomeFirstResponder();
    ASSERT_TRUE(driver.runCommand("type \"福州 晴\""));
    ASSERT_TRUE(driver.runCommand("type \"℃\""));
    EXPECT_EQ(field->text(), "福州 晴℃");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "福州 晴");
    field->resignFirstResponder();
    window->setRootViewController(nullptr);
}

TEST_F(FrontEndTest, PlayersStartedTogetherMixAndStoppingOneKeepsTheOther) {
    std::string wav = (dir / "mix.wav").string();
    AudioOutput::setOutputFile(wav);
    AudioOutput::enableLiveMix(true);
    auto a = AVAudioPlayer::playerWithContentsOfFile_error(writeClip((dir / "a.wav").string(), 0.25f, 0.2), nullptr);
    auto b = AVAudioPlayer::playerWithContentsOfFile_error(writeClip((dir / "b.wav").string(), 0.5f, 0.2), nullptr);
    ASSERT_TRUE(a && b);
    a->play();
    b->setVolume(0.5f);
    b->play();
    EXPECT_EQ(AudioOutput::liveClipCount(), 2u);
    std::vector<float> block(256);
    AudioOutput::mixLive(block.data(), int(block.size()));
    EXPECT_NEAR(block[10], 0.25f + 0.25f, 0.01);
    RunLoop::main().advance(0.05);
    a->stop();
    AudioOutput::mixLive(block.data(), int(block.size()));
    EXPECT_NEAR(block[10], 0.25f, 0.01);
    std::vector<float> rest(AudioOutput::kRate);
    AudioOutput::mixLive(rest.data(), int(rest.size()));
    EXPECT_EQ(AudioOutput::liveClipCount(), 0u) << "a clip played to its end leaves the mix";
    AudioOutput::enableLiveMix(false);
    RunLoop::main().advance(0.3);
    auto file = readAll(wav);
    ASSERT_GE(file.size(), size_t(AudioOutput::kRate * 0.19));
    EXPECT_NEAR(file[size_t(AudioOutput::kRate * 0.02)], 0.5f, 0.01) << "both while both play";
    EXPECT_NEAR(file[size_t(AudioOutput::kRate * 0.1)], 0.25f, 0.01) << "the one left after the other stopped";
}

// An idle window sleeps until its next timer or the clock's next minute: the status bar asks
// for a frame only when its clock has turned, and an animation that has ended leaves nothing
// scheduled and nothing running.
TEST_F(FrontEndTest, AnIdleScreenIsDueNothingBeforeItsClockTurns) {
    struct Restore {
        ~Restore() { NSTimeZone::setDefaultTimeZone(nullptr); }
    } restore;
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Asia/Kolkata")); // half an hour off UTC
    auto& loop = RunLoop::main();
    loop.useManualClock(1781655240 + 30); // 05:44:30 there
    auto view = make<UIView>(CGRectMake(0, 100, 50, 50));
    window->addSubview(view);
    UIView::animateWithDuration_animations(0.3, [view] { view->setFrame(CGRectMake(100, 100, 50, 50)); });
    advance(1);
    EXPECT_FALSE(CALayer::anyAnimationRunning());
    SimScreen::render(1);
    EXPECT_EQ(SimScreen::clockText(), "05:44");
    EXPECT_FALSE(SimScreen::statusBarChanged());
    EXPECT_EQ(loop.timerCount(), 0u) << "a finished animation schedules nothing";
    EXPECT_NEAR(loop.waitBeforeNextWork(SimScreen::secondsUntilClockTurns()), 29, 0.01);
    advance(28.9);
    EXPECT_FALSE(SimScreen::statusBarChanged());
    advance(0.2);
    EXPECT_EQ(SimScreen::clockText(), "05:45");
    EXPECT_TRUE(SimScreen::statusBarChanged());
    SimScreen::render(1);
    EXPECT_FALSE(SimScreen::statusBarChanged());
    EXPECT_NEAR(SimScreen::secondsUntilClockTurns(), 59.9, 0.01);
}

// The device's thread wakes for every block, so the device is closed while nothing sounds and
// opened again for the next clip.
TEST_F(FrontEndTest, TheSoundDeviceOpensOnSDLsDummyDriverAndClosesWhileSilent) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(AudioOutput::openDevice());
    EXPECT_TRUE(AudioOutput::isDeviceOpen());
    EXPECT_TRUE(AudioOutput::isDeviceSounding());
    RunLoop::main().advance(3);
    EXPECT_FALSE(AudioOutput::isDeviceSounding()) << "closed after a silent moment";
    EXPECT_EQ(RunLoop::main().timerCount(), 0u) << "and nothing left to wake for";
    EXPECT_TRUE(AudioOutput::isDeviceOpen());

    // Long enough that the device's real-time thread cannot play it out during the test.
    auto a = AVAudioPlayer::playerWithContentsOfFile_error(writeClip((dir / "a.wav").string(), 0.25f, 20), nullptr);
    a->play();
    EXPECT_EQ(AudioOutput::liveClipCount(), 1u);
    EXPECT_TRUE(AudioOutput::isDeviceSounding()) << "a clip opens it again";
    RunLoop::main().advance(3);
    EXPECT_TRUE(AudioOutput::isDeviceSounding()) << "kept while the clip is in the mix";
    a->stop();
    RunLoop::main().advance(3);
    EXPECT_FALSE(AudioOutput::isDeviceSounding());
    AudioOutput::closeDevice();
    EXPECT_FALSE(AudioOutput::isDeviceOpen());
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
