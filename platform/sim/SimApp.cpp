#include "SimApp.h"

#include <algorithm>
#include <cmath>

#include "AVAudioPlayer.h"
#include "AppIdentity.h"
#include "CALayer.h"
#include "CLLocationManager.h"
#include "LocalNotificationCenter.h"
#include "MFMessageComposeViewController.h"
#include "HeadlessDriver.h"
#include "NSDate.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "RunLoop.h"
#include "SdlLibrary.h"
#include "SimScreen.h"
#include "UIScreen.h"
#include "UIView.h"

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>

namespace {
// Messages start with the program's name.
const char* programName() { return appIdentity().programName.c_str(); }


struct Options {
    bool headless = false, manualClock = false;
    std::string script, out = "out", home, system = "6.1", audioOut, pushFile, timeZone;
    double height = 568, scale = 2;
    bool hasLocation = false, noSms = false;
    CLLocationCoordinate2D location;
};

// "lat,lon" in decimal degrees.
bool parseLocation(const std::string& text, CLLocationCoordinate2D& out) {
    auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    char* end = nullptr;
    std::string a = text.substr(0, comma), b = text.substr(comma + 1);
    out.latitude = std::strtod(a.c_str(), &end);
    if (a.empty() || *end) return false;
    out.longitude = std::strtod(b.c_str(), &end);
    if (b.empty() || *end) return false;
    return CLLocationCoordinate2DIsValid(out);
}

void deliverPushFile(const std::string& path) {
    if (path.empty()) {
        std::printf("%s: no --push-file given\n", programName());
        return;
    }
    auto text = readFileContents(path);
    if (!text) std::printf("%s: cannot read %s\n", programName(), path.c_str());
    else if (!PushCenter::shared()->deliverRemoteNotificationText(*text))
        std::printf("%s: %s does not hold a JSON object\n", programName(), path.c_str());
    else std::printf("%s: delivered the push payload of %s\n", programName(), path.c_str());
}

int runWindow(const Options& o) {
    std::string why;
    const SdlLibrary* sdl = SdlLibrary::load(&why);
    if (!sdl) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", programName(), why.c_str());
        return 1;
    }
    if (sdl->Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", programName(), sdl->GetError());
        return 1;
    }
    auto screen = UIScreen::mainScreen();
    double scale = screen->scale();
    int w = int(320 * scale), h = int(screen->bounds().size.height * scale);
    SDL_Window* win = sdl->CreateWindow(appIdentity().displayName.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Renderer* ren = win ? sdl->CreateRenderer(win, -1, 0) : nullptr;
    SDL_Texture* tex = ren ? sdl->CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
    if (!tex) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", programName(), sdl->GetError());
        sdl->Quit();
        return 1;
    }
    sdl->StartTextInput();
    auto app = UIApplication::sharedApplication();
    bool running = true, down = false;
    int shotNo = 0;
    AudioOutput::openDevice();
    std::printf("%s: mouse = finger; H = home (background), Return = back to the app, F12 = screenshot, "
                "F9 = deliver the --push-file payload\n",
                programName());
    auto handle = [&](const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT: running = false; break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                down = true;
                app->sendTouch(UITouchPhaseBegan, {e.button.x / scale, e.button.y / scale});
            }
            break;
        case SDL_MOUSEMOTION:
            if (down) app->sendTouch(UITouchPhaseMoved, {e.motion.x / scale, e.motion.y / scale});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && down) {
                down = false;
                app->sendTouch(UITouchPhaseEnded, {e.button.x / scale, e.button.y / scale});
            }
            break;
        case SDL_MOUSEWHEEL: {
            // Over a view that zooms (a map) the wheel pinches about the pointer.
            int mx = 0, my = 0;
            sdl->GetMouseState(&mx, &my);
            if (e.wheel.y != 0 && app->sendPinch({mx / scale, my / scale}, std::pow(1.25, e.wheel.y))) break;
            // Over a wheel of rows (the date picker) the wheel turns it.
            if (e.wheel.y != 0 && app->sendWheel({mx / scale, my / scale}, e.wheel.y)) break;
            // Elsewhere a wheel turn is a short drag in the middle of the screen.
            CGPoint c{160, screen->bounds().size.height / 2};
            app->sendTouch(UITouchPhaseBegan, c);
            app->sendTouch(UITouchPhaseMoved, {c.x - e.wheel.x * 40.0, c.y + e.wheel.y * 40.0});
            app->sendTouch(UITouchPhaseEnded, {c.x - e.wheel.x * 40.0, c.y + e.wheel.y * 40.0});
            break;
        }
        case SDL_TEXTINPUT:
            if (auto r = UIResponder::currentFirstResponder()) r->insertText(e.text.text);
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_BACKSPACE) {
                if (auto r = UIResponder::currentFirstResponder()) r->deleteBackward();
            } else if (e.key.keysym.sym == SDLK_h && !UIResponder::currentFirstResponder()) {
                app->enterBackground();
            } else if (e.key.keysym.sym == SDLK_RETURN) {
                app->enterForeground();
            } else if (e.key.keysym.sym == SDLK_F9) {
                deliverPushFile(o.pushFile);
            } else if (e.key.keysym.sym == SDLK_F12) {
                std::error_code ec;
                std::filesystem::create_directories(o.out, ec);
                std::string path = o.out + "/screenshot-" + std::to_string(++shotNo) + ".png";
                if (SimScreen::writePNG(path)) std::printf("%s: saved %s\n", programName(), path.c_str());
            }
            break;
        default: break;
        }
    };
    // Other threads' posts and timers wake the event wait through an event of our own.
    auto& loop = RunLoop::main();
    loop.setWakeHandler([sdl] {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        sdl->PushEvent(&wake);
    });
    while (running) {
        // What is due now, without waiting for a page process's answers: the window shows
        // what it has until they arrive.
        loop.runOnce(0);
        if (SimScreen::frameDue()) {
            auto img = SimScreen::render(scale);
            cairo_surface_t* s = img->surface();
            sdl->UpdateTexture(tex, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
            sdl->RenderClear(ren);
            sdl->RenderCopy(ren, tex, nullptr, nullptr);
            sdl->RenderPresent(ren);
        }
        // Sleep until the next timer, an input event or work from another thread (its wake
        // event), or until the status bar's clock turns; a running animation wants its next
        // frame, as does a view that asked for one while the last was drawn (a map with tiles
        // still to draw, a scroll view's indicators). Nothing else wakes an idle window.
        double wait = loop.waitBeforeNextWork(SimScreen::secondsUntilClockTurns());
        if (CALayer::anyAnimationRunning() || SimScreen::frameDue()) wait = std::min(wait, 1.0 / 60);
        SDL_Event e;
        if (sdl->WaitEventTimeout(&e, int(std::ceil(wait * 1000)))) {
            handle(e);
            while (running && sdl->PollEvent(&e)) handle(e);
        }
    }
    loop.setWakeHandler(nullptr);
    app->terminate();
    AudioOutput::flush();
    AudioOutput::closeDevice();
    sdl->DestroyTexture(tex);
    sdl->DestroyRenderer(ren);
    sdl->DestroyWindow(win);
    sdl->Quit();
    return 0;
}

int runHeadless(const Options& o, const std::string& defaultTour) {
    std::string script = defaultTour;
    if (!o.script.empty()) {
        auto text = readFileContents(o.script);
        if (!text) {
            std::fprintf(stderr, "%s: cannot read script %s\n", programName(), o.script.c_str());
            return 2;
        }
        script = *text;
    }
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    HeadlessDriver driver(o.manualClock);
    driver.setOutputDirectory(o.out);
    int rc = driver.runScript(script);
    if (rc != 0) std::fprintf(stderr, "%s: %s\n", programName(), driver.error().c_str());
    for (auto& s : driver.shots()) std::printf("%s: wrote %s\n", programName(), s.c_str());
    UIApplication::sharedApplication()->terminate();
    if (!AudioOutput::outputFile().empty() && !AudioOutput::flush())
        std::fprintf(stderr, "%s: cannot write %s\n", programName(), AudioOutput::outputFile().c_str());
    return rc;
}

} // namespace

int SimAppMain(int argc, char** argv, std::function<Ref<UIApplicationDelegate>()> makeDelegate,
                  const std::string& defaultTour) {
#ifdef __GLIBC__
    // Decoded pictures and pixel buffers (above 256 KB) get pages of their own that go back to
    // the system when freed, instead of leaving holes in the heap; and the few worker threads
    // share two heaps rather than keeping one each.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", programName(), a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--manual-clock") o.manualClock = true;
        else if (a == "--script") o.script = next();
        else if (a == "--out") o.out = next();
        else if (a == "--home") o.home = next();
        else if (a == "--system") o.system = next();
        else if (a == "--time-zone") o.timeZone = next();
        else if (a == "--screen") o.height = std::atof(next().c_str());
        else if (a == "--scale") o.scale = std::atof(next().c_str());
        else if (a == "--audio-out") o.audioOut = next();
        else if (a == "--push-file") o.pushFile = next();
        else if (a == "--no-sms") o.noSms = true;
        else if (a == "--location") {
            std::string v = next();
            if (!parseLocation(v, o.location)) {
                std::fprintf(stderr, "%s: --location needs LAT,LON in degrees, not %s\n", programName(), v.c_str());
                return 2;
            }
            o.hasLocation = true;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", programName(), a.c_str());
            return 2;
        }
    }
    if (o.system != "6.1" && o.system != "7.0") {
        std::fprintf(stderr, "%s: --system must be 6.1 or 7.0\n", programName());
        return 2;
    }
    // The simulated phone is in China unless the person running it names another zone.
    if (o.timeZone.empty())
        if (const std::string zone = appEnvironmentValue("TIME_ZONE"); !zone.empty()) o.timeZone = zone;
    Ref<NSTimeZone> zone;
    if (o.timeZone.empty()) {
        zone = NSTimeZone::timeZoneWithName("Asia/Shanghai");
        if (!zone) zone = NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600); // no zone files here
    } else if (!(zone = NSTimeZone::timeZoneWithName(o.timeZone))) {
        std::fprintf(stderr, "%s: --time-zone: no time zone named %s\n", programName(), o.timeZone.c_str());
        return 2;
    }
    NSTimeZone::setDefaultTimeZone(zone);
    const char* display = std::getenv("DISPLAY");
    bool window = !o.headless && display && *display;
    if (!o.home.empty()) setAppHome(o.home);
    // Two clients on one home would write over each other's stores.
    if (std::string holder; !lockAppHome(&holder)) {
        std::fprintf(stderr, "%s: the home %s is in use by another client%s%s; quitting\n", programName(), NSHomeDirectory().c_str(),
                     holder.empty() ? "" : " (process ", holder.empty() ? "" : (holder + ")").c_str());
        return 1;
    }
    UIScreen::configure(o.height, o.scale);
    UIDevice::currentDevice()->setSystemVersion(o.system);
    RunLoop::main().bindToCurrentThread();
    if (o.manualClock && !window) RunLoop::main().useManualClock(RunLoop::main().now());
    if (!o.audioOut.empty()) AudioOutput::setOutputFile(o.audioOut);
    if (o.hasLocation) CLLocationManager::setDevicePosition(o.location);
    if (o.noSms) MFMessageComposeViewController::setCanSendText(false);
    auto app = UIApplication::sharedApplication();
    app->setLaunchesOpener(window);
    app->setDelegate(makeDelegate());
    // A local notification that fell due while the app was not running becomes a launch
    // option; later ones are delivered while it runs.
    Json options = LocalNotificationCenter::shared()->start();
    app->launchWithOptions(options);
    RunLoop::main().runUntilIdle();
    return window ? runWindow(o) : runHeadless(o, defaultTour);
}
