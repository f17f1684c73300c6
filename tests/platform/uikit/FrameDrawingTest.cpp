// What a frame costs without changing what it shows: labels keep their text's layout between
// frames, views wholly outside the visible area are skipped, and the screen's pixel buffer is
// used again only when no one still holds the last frame.
#include "CGContext.h"
#include "KeptPixels.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "RunLoop.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "UISlider.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

class FrameDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        // The status bar's clock stays: frames drawn a minute apart would differ in it.
        RunLoop::main().useManualClock(1000);
        UIApplication::resetForTests();
        UIScreen::configure(480, 1);
        // These frames are drawn whole (the kept pixels are what is looked at); damage-only
        // frames are DamageDrawingTest's.
        SimScreen::setDamageDrawing(false);
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        SimScreen::setDamageDrawing(true);
        window.reset();
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    Ref<UIWindow> window;
};

// Counts its drawRect calls.
class CountingView : public UIView {
public:
    explicit CountingView(CGRect f) : UIView(f) {}
    void drawRect(CGRect) override { ++draws; }
    int draws = 0;
};

// Pixels that differ by more than `tolerance` in any channel.
int differingPixels(const UIImage& a, const UIImage& b, int tolerance = 0) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    int n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            auto p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance ||
                std::abs(p.a - q.a) > tolerance)
                ++n;
        }
    return n;
}

Ref<UILabel> label(CGRect f, const std::string& text, int lines = 1) {
    auto l = make<UILabel>(f);
    l->setText(text);
    l->setNumberOfLines(lines);
    l->setFont(UIFont::systemFontOfSize(15));
    return l;
}

TEST_F(FrameDrawingTest, ALabelLaysItsTextOutOnceUntilTheTextOrItsBoxChanges) {
    auto l = label(CGRectMake(10, 40, 200, 40), "福州 晴转多云 26°/18° a long line that is cut", 2);
    window->addSubview(l);
    SimScreen::render(1);
    const int first = l->textLayoutsMade();
    EXPECT_GT(first, 0);
    for (int i = 0; i < 3; ++i) SimScreen::render(1);
    l->sizeThatFits({200, 0});
    EXPECT_EQ(l->textLayoutsMade(), first + 1) << "three more frames laid nothing out; a new box measured once";

    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"text", [&] { l->setText("厦门 小雨"); }},
        {"font", [&] { l->setFont(UIFont::boldSystemFontOfSize(15)); }},
        {"bounds", [&] { l->setFrame(CGRectMake(10, 40, 120, 40)); }},
        {"line mode", [&] { l->setLineBreakMode(NSLineBreakByClipping); }},
        {"line count", [&] { l->setNumberOfLines(1); }},
        {"scale", [] { UIScreen::configure(480, 2); }},
    };
    for (auto& c : changes) {
        const int before = l->textLayoutsMade();
        c.apply();
        auto cached = SimScreen::render(0);
        EXPECT_GT(l->textLayoutsMade(), before) << c.what;
        // The same label made anew (nothing to reuse) draws the same pixels.
        auto fresh = label(l->frame(), l->text(), l->numberOfLines());
        fresh->setFont(l->font());
        fresh->setLineBreakMode(l->lineBreakMode());
        l->removeFromSuperview();
        window->addSubview(fresh);
        auto reference = SimScreen::render(0);
        EXPECT_EQ(differingPixels(*cached, *reference), 0) << c.what;
        fresh->removeFromSuperview();
        window->addSubview(l);
    }
    UIScreen::configure(480, 1);
    SimScreen::render(1); // back at scale 1: laid out again once
    // A colour change draws anew without laying out again.
    const int before = l->textLayoutsMade();
    l->setTextColor(UIColor::redColor());
    SimScreen::render(1);
    EXPECT_EQ(l->textLayoutsMade(), before);
}

TEST_F(FrameDrawingTest, ViewsOutsideTheVisibleAreaAreNotDrawnButWhatShowsOfThemIs) {
    auto scroller = make<UIView>(CGRectMake(0, 100, 320, 200));
    scroller->setClipsToBounds(true);
    window->addSubview(scroller);
    auto inside = make<CountingView>(CGRectMake(0, 0, 100, 50));
    auto partly = make<CountingView>(CGRectMake(0, 190, 100, 50));  // its top 10 points show
    auto below = make<CountingView>(CGRectMake(0, 260, 100, 50));   // clipped away by the scroller
    for (auto& v : {inside, partly, below}) scroller->addSubview(v);
    // A view off the screen that does not clip: its own drawing is skipped, its subview that
    // lies on the screen is drawn; one that clips takes its subviews with it.
    auto offOpen = make<CountingView>(CGRectMake(400, 0, 50, 50));
    auto reachingBack = make<CountingView>(CGRectMake(-380, 10, 40, 40));
    offOpen->addSubview(reachingBack);
    auto offClipping = make<CountingView>(CGRectMake(0, 600, 50, 50));
    offClipping->setClipsToBounds(true);
    auto hiddenChild = make<CountingView>(CGRectMake(0, -560, 40, 40));
    offClipping->addSubview(hiddenChild);
    window->addSubview(offOpen);
    window->addSubview(offClipping);

    SimScreen::render(1);
    EXPECT_EQ(inside->draws, 1);
    EXPECT_EQ(partly->draws, 1);
    EXPECT_EQ(below->draws, 0);
    EXPECT_EQ(offOpen->draws, 0);
    EXPECT_EQ(reachingBack->draws, 1);
    EXPECT_EQ(offClipping->draws, 0);
    EXPECT_EQ(hiddenChild->draws, 0);

    // A shadow that falls into view keeps its view drawn.
    auto shadowed = make<UIView>(CGRectMake(0, 480 + 30, 320, 40));
    shadowed->setBackgroundColor(UIColor::blueColor());
    shadowed->layer()->setShadowColor(UIColor::blackColor());
    shadowed->layer()->setShadowOpacity(1);
    shadowed->layer()->setShadowOffset({0, -40});
    window->addSubview(shadowed);
    auto shot = SimScreen::render(1);
    EXPECT_LT(shot->pixelAt(160, 475).r, 40) << "the shadow at the bottom edge";
}

TEST_F(FrameDrawingTest, TheFrameBufferIsReusedOnlyWhenNoOneHoldsTheLastFrame) {
    auto box = make<UIView>(CGRectMake(0, 100, 320, 100));
    box->setBackgroundColor(UIColor::redColor());
    window->addSubview(box);
    auto kept = SimScreen::render(1);
    box->setBackgroundColor(UIColor::greenColor());
    auto stripe = make<UIView>(CGRectMake(0, 280, 320, 40));
    stripe->setBackgroundColor(UIColor::blackColor());
    window->addSubview(stripe);
    auto next = SimScreen::render(1);
    EXPECT_EQ(kept->pixelAt(10, 150).r, 255) << "a frame held by its caller stays as it was drawn";
    EXPECT_EQ(next->pixelAt(10, 150).g, 255);
    const void* buffer = next->surface();
    next.reset();
    box->setBackgroundColor(UIColor::blueColor());
    stripe->removeFromSuperview();
    auto again = SimScreen::render(1);
    EXPECT_EQ(again->surface(), buffer) << "the released buffer is drawn into again";
    EXPECT_EQ(again->pixelAt(10, 150).b, 255);
    EXPECT_EQ(again->pixelAt(10, 300).r, 255) << "nothing of the last frame is left";
    // A screenshot (written at a fast zlib level) holds the same pixels as the default encoding,
    // the translucent ones of an image context included.
    const std::string path = NSTemporaryDirectory() + "/frame-drawing-shot.png";
    again.reset();
    auto veil = make<UIView>(CGRectMake(0, 0, 320, 480));
    veil->setBackgroundColor(UIColor::colorWithWhite_alpha(0.3, 0.5));
    window->addSubview(veil);
    ASSERT_TRUE(SimScreen::writePNG(path, 1));
    auto written = UIImage::imageWithData(*readFileContents(path));
    auto usual = UIImage::imageWithData(UIImagePNGRepresentation(SimScreen::render(1).get()));
    ASSERT_TRUE(written && usual);
    EXPECT_EQ(differingPixels(*written, *usual), 0);
    std::remove(path.c_str());
}

// Records when it is laid out and drawn, in one log shared by the views of a test.
class LoggingView : public UIView {
public:
    LoggingView(CGRect f, std::string name, std::vector<std::string>& log) : UIView(f), m_name(std::move(name)), m_log(log) {}
    void layoutSubviews() override { m_log.push_back(m_name + " laid out"); }
    void drawRect(CGRect) override {
        m_log.push_back(m_name + " drawn");
        if (onDraw) onDraw();
    }
    std::function<void()> onDraw;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

TEST_F(FrameDrawingTest, EveryViewIsLaidOutOnceAndBeforeItIsDrawn) {
    std::vector<std::string> log;
    // A chain of nested views, a hidden one among them, and a sibling drawn after them.
    auto a = make<LoggingView>(CGRectMake(0, 0, 300, 300), "a", log);
    auto b = make<LoggingView>(CGRectMake(0, 0, 200, 200), "b", log);
    auto c = make<LoggingView>(CGRectMake(0, 0, 100, 100), "c", log);
    auto hidden = make<LoggingView>(CGRectMake(0, 0, 50, 50), "hidden", log);
    auto later = make<LoggingView>(CGRectMake(0, 320, 100, 100), "later", log);
    hidden->setHidden(true);
    window->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);
    c->addSubview(hidden);
    window->addSubview(later);
    SimScreen::render(1);
    auto count = [&](const std::string& what) { return std::count(log.begin(), log.end(), what); };
    for (const char* v : {"a", "b", "c", "hidden", "later"}) EXPECT_EQ(count(std::string(v) + " laid out"), 1) << v;
    EXPECT_EQ(count("hidden drawn"), 0);

    // Nothing marked: the next frame lays nothing out; one marked deep inside (even hidden)
    // is laid out again, alone.
    log.clear();
    SimScreen::render(1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.find("laid out") != std::string::npos; }), 0);
    c->setNeedsLayout();
    hidden->setNeedsLayout();
    log.clear();
    SimScreen::render(1);
    EXPECT_EQ(count("c laid out"), 1);
    EXPECT_EQ(count("hidden laid out"), 1);
    EXPECT_EQ(count("a laid out") + count("b laid out") + count("later laid out"), 0);

    // A view marked while the frame is drawn (by a view drawn before it) is laid out before
    // it is drawn, in that frame.
    a->onDraw = [&] { later->setNeedsLayout(); c->setNeedsLayout(); };
    log.clear();
    SimScreen::render(1);
    auto at = [&](const std::string& what) { return std::find(log.begin(), log.end(), what) - log.begin(); };
    ASSERT_EQ(count("later laid out"), 1);
    ASSERT_EQ(count("c laid out"), 1);
    EXPECT_LT(at("later laid out"), at("later drawn"));
    EXPECT_LT(at("c laid out"), at("c drawn"));
}

// A picture drawn pixel for pixel gives its own pixels and nothing past its rectangle; off
// the pixel grid it still fills its rectangle (its edges are padded, not faded).
TEST_F(FrameDrawingTest, PicturesDrawnPixelForPixelKeepTheirPixelsAndEdges) {
    CGContext src(CGSizeMake(4, 4), 1, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            src.setRGBFillColor(x / 3.0, y / 3.0, 0.5, 1);
            src.fillRect(CGRectMake(x, y, 1, 1));
        }
    cairo_surface_t* s = src.surface();
    cairo_surface_flush(s);
    cairo_surface_reference(s);
    auto picture = make<UIImage>(s, 2); // 2 x 2 points
    // Off the grid, the pixel half covered past the far edge takes half of the padded edge
    // pixel (opaque), not half of an edge faded into transparency.
    struct Case {
        double x, y;
        bool exact;
        int edgeX, edgeY; // that half covered pixel, from the first pixel touched
    } cases[] = {{3, 5, true, 0, 0}, {0, 0, true, 0, 0}, {3.25, 5, false, 4, 1}, {3, 5.75, false, 1, 4}};
    for (const auto& c : cases) {
        CGContext ctx(CGSizeMake(8, 8), 2, false);
        ctx.drawImage(CGRectMake(c.x, c.y, 2, 2), picture.get());
        cairo_surface_flush(ctx.surface());
        auto out = make<UIImage>(cairo_surface_reference(ctx.surface()), 2);
        const int px = int(std::floor(c.x * 2)), py = int(std::floor(c.y * 2));
        for (int y = -1; y <= 4; ++y)
            for (int x = -1; x <= 4; ++x) {
                auto got = out->pixelAt(px + x, py + y);
                const bool inside = x >= 0 && x < 4 && y >= 0 && y < 4;
                if (c.exact) {
                    auto want = inside ? picture->pixelAt(x, y) : RGBA8{};
                    EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
                        << c.x << "," << c.y << " pixel " << x << "," << y;
                } else if (inside && x > 0 && y > 0) {
                    EXPECT_EQ(got.a, 255) << c.x << "," << c.y << " pixel " << x << "," << y;
                }
            }
        if (!c.exact) {
            EXPECT_NEAR(out->pixelAt(px + c.edgeX, py + c.edgeY).a, 128, 8) << c.x << "," << c.y;
        }
    }
}

// A frame drawn with the labels' kept text and the resampled pictures, and the same frame
// drawn directly.
Ref<UIImage> renderDirect(double scale) {
    CGContextSetKeptPixelsBypassed(true);
    auto img = SimScreen::render(scale);
    CGContextSetKeptPixelsBypassed(false);
    return img;
}

// The largest difference of any channel of any pixel.
int maxDifference(const UIImage& a, const UIImage& b) {
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            auto p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        }
    return worst;
}

// A translucent picture of w x h pixels at scale 2: a gradient with a transparent corner.
Ref<UIImage> translucentPicture(int w, int h) {
    CGContext src(CGSizeMake(w, h), 1, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            src.setRGBFillColor(double(x) / w, double(y) / h, 0.6, x + y < 6 ? 0 : 0.4 + 0.6 * x / w);
            src.fillRect(CGRectMake(x, y, 1, 1));
        }
    cairo_surface_flush(src.surface());
    return make<UIImage>(cairo_surface_reference(src.surface()), 2);
}

TEST_F(FrameDrawingTest, ALabelsKeptTextDrawsAsDrawnDirectlyAndFollowsEveryChange) {
    UIScreen::configure(480, 2);
    // Over a translucent picture, so that how the text and its shadow blend shows.
    auto under = make<UIImageView>(CGRectMake(0, 30, 320, 80));
    under->setImage(translucentPicture(64, 16));
    window->addSubview(under);
    auto l = label(CGRectMake(10.5, 40, 220, 50), "福州 晴转多云 26°/18° 一行放不下的长文字", 2);
    l->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.2, 0.3, 0.9, 0.8));
    l->setShadowColor(UIColor::colorWithWhite_alpha(0, 0.6));
    l->setShadowOffset(CGSizeMake(1, 1));
    window->addSubview(l);
    for (int i = 0; i < 3; ++i) SimScreen::render(2);
    EXPECT_EQ(l->textCacheRenders(), 1) << "drawn directly once, then kept";
    EXPECT_GT(UILabel::textCacheBytes(), 0u);
    EXPECT_LE(maxDifference(*SimScreen::render(2), *renderDirect(2)), 2);

    // Moved by whole device pixels, the kept text is used again at its new place.
    l->setFrame(CGRectOffset(l->frame(), 3, 2.5));
    SimScreen::render(2);
    auto moved = SimScreen::render(2);
    EXPECT_EQ(l->textCacheRenders(), 1);
    EXPECT_LE(maxDifference(*moved, *renderDirect(2)), 2);

    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"text", [&] { l->setText("厦门 小雨"); }},
        {"text colour", [&] { l->setTextColor(UIColor::redColor()); }},
        {"shadow colour", [&] { l->setShadowColor(UIColor::colorWithWhite_alpha(1, 0.9)); }},
        {"shadow offset", [&] { l->setShadowOffset(CGSizeMake(0, -2)); }},
        {"font", [&] { l->setFont(UIFont::boldSystemFontOfSize(19)); }},
        {"alignment", [&] { l->setTextAlignment(NSTextAlignmentRight); }},
        {"bounds size", [&] { l->setFrame(CGRectMake(l->frame().origin.x, 40, 90, 50)); }},
        {"line count", [&] { l->setNumberOfLines(0); }},
        {"disabled", [&] { l->setEnabled(false); }},
        {"scale", [&] {
             UIScreen::configure(480, 1);
             l->setFrame(CGRectMake(14, 42, 90, 50)); // on whole pixels at scale 1 too
         }},
    };
    for (auto& c : changes) {
        const int before = l->textCacheRenders();
        c.apply();
        const double scale = UIScreen::mainScreen()->scale();
        SimScreen::render(scale);
        SimScreen::render(scale);
        auto kept = SimScreen::render(scale);
        EXPECT_EQ(l->textCacheRenders(), before + 1) << c.what;
        EXPECT_LE(maxDifference(*kept, *renderDirect(scale)), 2) << c.what;
    }
    // Off the device's pixel grid the text is drawn directly, never with pixels kept elsewhere.
    for (CGSize offset : {CGSizeMake(0.25, 0), CGSizeMake(0, 0.5), CGSizeMake(-0.25, -0.5)}) {
        l->setFrame(CGRectOffset(l->frame(), offset.width, offset.height));
        SimScreen::render(1);
        auto drawn = SimScreen::render(1);
        EXPECT_LE(maxDifference(*drawn, *renderDirect(1)), 2) << offset.width << "," << offset.height;
    }
    UIScreen::configure(480, 1);
}

TEST_F(FrameDrawingTest, KeptTextStaysWithinItsBudgetAndGoesWithItsLabel) {
    std::vector<Ref<UILabel>> labels;
    for (int i = 0; i < 8; ++i) {
        labels.push_back(label(CGRectMake(0, 10 + 50 * i, 320, 50), "第" + std::to_string(i) + "行 很长的一行文字", 1));
        labels.back()->setFont(UIFont::systemFontOfSize(36));
        window->addSubview(labels.back());
    }
    const std::size_t budget = UILabel::textCacheBudget();
    for (int i = 0; i < 2; ++i) SimScreen::render(1);
    const std::size_t all = UILabel::textCacheBytes();
    ASSERT_GT(all, 0u);
    // A budget for about half of them: the least recently drawn give theirs up.
    UILabel::setTextCacheBudget(all / 2);
    EXPECT_LE(UILabel::textCacheBytes(), all / 2);
    for (int i = 0; i < 3; ++i) SimScreen::render(1);
    EXPECT_LE(UILabel::textCacheBytes(), all / 2);
    EXPECT_LE(maxDifference(*SimScreen::render(1), *renderDirect(1)), 2);
    UILabel::setTextCacheBudget(budget);
    for (auto& l : labels) l->removeFromSuperview();
    labels.clear();
    EXPECT_EQ(UILabel::textCacheBytes(), 0u);
}

TEST_F(FrameDrawingTest, ScaledPicturesKeepTheirResampledPixelsUntilTheSizeOrPhaseChanges) {
    UIScreen::configure(480, 2);
    auto view = make<UIImageView>(CGRectMake(20, 20, 30, 30));
    view->setImage(translucentPicture(90, 90)); // 45 points, drawn smaller
    window->addSubview(view);
    struct Case {
        const char* what;
        CGRect frame;
        double alpha;
    } cases[] = {
        {"smaller", CGRectMake(20, 20, 30, 30), 1},
        {"moved by whole pixels", CGRectMake(23, 21.5, 30, 30), 1},
        {"at a fraction of a pixel", CGRectMake(23.25, 21.75, 30, 30), 1},
        {"larger and stretched", CGRectMake(10, 100, 120, 60), 1},
        {"translucent view", CGRectMake(10, 100, 120, 60), 0.5},
    };
    for (const auto& c : cases) {
        view->setFrame(c.frame);
        view->setAlpha(c.alpha);
        for (int i = 0; i < 2; ++i) SimScreen::render(2);
        EXPECT_GT(CGContextResampledBytes(), 0u) << c.what;
        EXPECT_LE(maxDifference(*SimScreen::render(2), *renderDirect(2)), 2) << c.what;
    }
    // The resampled pixels go with the picture.
    view->setImage(nullptr);
    EXPECT_EQ(CGContextResampledBytes(), 0u);
    UIScreen::configure(480, 1);
}

// A picture made in an image context (a marker's background stretched to its size, again and
// again at the same size) keeps what it drew; the context keeps no resampled copy beside it,
// which no frame would ever draw.
TEST_F(FrameDrawingTest, PicturesDrawnIntoAnImageContextKeepNoResampledPixels) {
    auto picture = translucentPicture(90, 90);
    for (int i = 0; i < 3; ++i) {
        UIGraphicsBeginImageContextWithOptions({60, 31}, false, 2);
        UIGraphicsGetCurrentContext()->drawImage(CGRectMake(0, 0, 60, 31), picture.get());
        auto made = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_TRUE(made);
    }
    EXPECT_EQ(CGContextResampledBytes(), 0u);
}

// After a screen change only the kept pixels the last frames did not draw go: the screen now
// shown keeps its own, the covered one makes them again when it is drawn.
TEST_F(FrameDrawingTest, ScreenChangesDropOnlyTheKeptPixelsTheLastFramesDidNotDraw) {
    UIScreen::configure(480, 2);
    auto makeScreen = [&](double y) {
        auto screen = make<UIView>(CGRectMake(0, 0, 320, 480));
        screen->addSubview(label(CGRectMake(0, y, 320, 50), "一行文字", 1));
        auto picture = make<UIImageView>(CGRectMake(20, y + 60, 30, 30));
        picture->setImage(translucentPicture(90, 90));
        screen->addSubview(picture);
        return screen;
    };
    auto shown = makeScreen(10), covered = makeScreen(200);
    window->addSubview(covered);
    window->addSubview(shown);
    for (int i = 0; i < 2; ++i) SimScreen::render(2);
    const std::size_t allText = UILabel::textCacheBytes(), allPictures = CGContextResampledBytes();
    ASSERT_GT(allText, 0u);
    ASSERT_GT(allPictures, 0u);

    UIApplication::releaseUnusedMemory();
    EXPECT_EQ(UILabel::textCacheBytes(), allText) << "everything was drawn in the last frame";
    EXPECT_EQ(CGContextResampledBytes(), allPictures);

    covered->removeFromSuperview();
    for (int i = 0; i < 3; ++i) SimScreen::render(2);
    const auto before = SimScreen::render(2);
    UIApplication::releaseUnusedMemory();
    EXPECT_GT(UILabel::textCacheBytes(), 0u);
    EXPECT_LT(UILabel::textCacheBytes(), allText);
    EXPECT_GT(CGContextResampledBytes(), 0u);
    EXPECT_LT(CGContextResampledBytes(), allPictures);
    const int renders = std::static_pointer_cast<UILabel>(shown->subviews()[0])->textCacheRenders();
    EXPECT_EQ(maxDifference(*SimScreen::render(2), *before), 0);
    EXPECT_EQ(std::static_pointer_cast<UILabel>(shown->subviews()[0])->textCacheRenders(), renders)
        << "the shown screen's text is drawn from what it kept";

    window->addSubview(covered);
    for (int i = 0; i < 2; ++i) SimScreen::render(2);
    EXPECT_EQ(UILabel::textCacheBytes(), allText);
    EXPECT_LE(maxDifference(*SimScreen::render(2), *renderDirect(2)), 2);
    UIScreen::configure(480, 1);
}

TEST_F(FrameDrawingTest, ImageViewsOutOfTheWindowHoldTheirPackagedPictureByNameOnly) {
    UIImage::setNamedCacheBudget(0); // only pictures in use are kept
    auto screen = make<UIView>(CGRectMake(0, 0, 320, 480));
    auto named = make<UIImageView>(CGRectMake(0, 0, 320, 240));
    named->setImage(UIImage::imageNamed("bg_more.jpg"));
    auto made = make<UIImageView>(CGRectMake(20, 260, 40, 40));
    made->setImage(translucentPicture(40, 40));
    auto stretched = make<UIImageView>(CGRectMake(0, 320, 320, 100));
    stretched->setImage(UIImage::imageNamed("bg_apply.jpg")->stretchableImageWithLeftCapWidth_topCapHeight(10, 10));
    for (auto& v : {named, made, stretched}) screen->addSubview(v);
    window->addSubview(screen);
    const auto before = SimScreen::render(1);
    Weak<UIImage> shown = named->image();
    const Ref<UIImage> madePicture = made->image(), stretchedPicture = stretched->image();

    screen->removeFromSuperview();
    UIImage::trimNamedCache();
    EXPECT_TRUE(shown.expired()) << "the packaged picture went back to the cache, and out of it";
    window->addSubview(screen);
    EXPECT_EQ(named->image(), UIImage::imageNamed("bg_more.jpg"));
    EXPECT_EQ(made->image(), madePicture) << "a picture made in memory stays";
    EXPECT_EQ(stretched->image(), stretchedPicture) << "a stretchable copy stays";
    EXPECT_LE(maxDifference(*SimScreen::render(1), *before), 0);

    // Read out of the window, the picture comes back; set out of the window, the new one holds.
    screen->removeFromSuperview();
    ASSERT_TRUE(named->image());
    EXPECT_EQ(named->image()->size(), UIImage::imageNamed("bg_more.jpg")->size());
    named->setImage(nullptr);
    window->addSubview(screen);
    EXPECT_FALSE(named->image());
    UIImage::setNamedCacheBudget(UIImage::kDefaultNamedCacheBytes);
}

// A packaged picture an image view lets go of (the legend's picture once it has closed) leaves
// the name cache then, not at the next picture loaded or screen change.
TEST_F(FrameDrawingTest, APackagedPictureLetGoOfLeavesTheNameCacheAtOnce) {
    UIImage::setNamedCacheBudget(0); // only pictures in use are kept
    auto view = make<UIImageView>(CGRectMake(0, 0, 320, 240));
    window->addSubview(view);
    view->setImage(UIImage::imageNamed("bg_more.jpg"));
    Weak<UIImage> first = view->image();
    view->setImage(UIImage::imageNamed("bg_apply.jpg"));
    EXPECT_TRUE(first.expired()) << "replaced";
    Weak<UIImage> second = view->image();
    ASSERT_FALSE(second.expired());
    view->setImage(view->image()); // the same picture again stays
    EXPECT_FALSE(second.expired());
    view->setImage(nullptr);
    EXPECT_TRUE(second.expired()) << "cleared";
    EXPECT_EQ(UIImage::namedCacheBytes(), 0u);
    view->removeFromSuperview();
    UIImage::setNamedCacheBudget(UIImage::kDefaultNamedCacheBytes);
}

// Pixels of the frame within a rectangle (in points) that differ from `background`.
int inkIn(const UIImage& frame, CGRect r, RGBA8 background) {
    const double k = frame.scale();
    int n = 0;
    for (int y = int(r.origin.y * k); y < int((r.origin.y + r.size.height) * k); ++y)
        for (int x = int(r.origin.x * k); x < int((r.origin.x + r.size.width) * k); ++x) {
            auto p = frame.pixelAt(x, y);
            n += std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) > 30;
        }
    return n;
}

// A slider's tracks at its ends leave a stretched picture a middle part of no width (its caps
// take all the room): the frame goes on past it, with everything drawn after it and the
// status bar, from the first frame and on those drawn from the kept pixels.
TEST_F(FrameDrawingTest, AStretchedPictureWithoutRoomForItsMiddleDoesNotStopTheFrame) {
    UIScreen::configure(480, 2);
    auto track = [](double white) {
        UIGraphicsBeginImageContextWithOptions({190, 20}, false, 2);
        UIGraphicsGetCurrentContext()->setRGBFillColor(white, 0.6, 0.9, 1);
        UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 6, 190, 8));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image->stretchableImageWithLeftCapWidth_topCapHeight(10, 0);
    };
    auto slider = make<UISlider>(CGRectMake(70, 300, 190, 20));
    slider->setMinimumTrackImage(track(0.2));
    slider->setMaximumTrackImage(track(0.8));
    slider->setMinimumValue(1);
    slider->setMaximumValue(5);
    window->addSubview(slider);
    auto after = label(CGRectMake(20, 400, 200, 30), "5/5");
    window->addSubview(after);
    for (float value : {5.0f, 1.0f}) {
        slider->setValue(value);
        for (int i = 0; i < 3; ++i) {
            auto frame = SimScreen::render(2);
            const auto white = frame->pixelAt(5, 600);
            EXPECT_GT(inkIn(*frame, CGRectMake(20, 400, 200, 30), white), 20) << value << " frame " << i;
            EXPECT_GT(inkIn(*frame, CGRectMake(288, 5, 24, 11), white), 20) << "the battery, " << value << " frame " << i;
            EXPECT_GT(inkIn(*frame, CGRectMake(90, 306, 150, 8), white), 600) << "the track, " << value << " frame " << i;
        }
    }
    UIScreen::configure(480, 1);
}

// Views that fail: one throws while drawing, one lies at a place that is not a number. Each is
// left out (what it drew so far stays), its siblings and the status bar are drawn, and each
// failure is logged once with the view's class.
class ThrowingView : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        ctx->setRGBFillColor(1, 0, 0, 1);
        ctx->fillRect(CGRectMake(0, 0, 20, 20));
        ctx->saveGState();
        ctx->translateCTM(500, 500); // left saved by the failure
        UIGraphicsBeginImageContextWithOptions({10, 10}, false, 1);
        throw std::runtime_error("no data");
    }
};

TEST_F(FrameDrawingTest, AViewWhoseDrawingFailsIsLeftOutAndTheRestOfTheFrameIsDrawn) {
    std::vector<std::string> logged;
    NSLogSetSink([&](const std::string& line) { logged.push_back(line); });
    auto throwing = make<ThrowingView>(CGRectMake(10, 40, 100, 40));
    auto lost = make<UIView>(CGRectMake(10, 90, 100, 40));
    lost->setBackgroundColor(UIColor::redColor());
    window->addSubview(throwing);
    window->addSubview(lost);
    lost->setCenter(CGPointMake(std::nan(""), 100));
    auto after = make<UIView>(CGRectMake(10, 200, 100, 40));
    after->setBackgroundColor(UIColor::blueColor());
    window->addSubview(after);
    for (int i = 0; i < 2; ++i) {
        auto frame = SimScreen::render(1);
        EXPECT_EQ(frame->pixelAt(15, 45).r, 255) << "what the failed view drew before it failed";
        EXPECT_EQ(frame->pixelAt(50, 220).b, 255) << "the view after it, at its place";
        EXPECT_GT(inkIn(*frame, CGRectMake(288, 5, 24, 11), frame->pixelAt(300, 470)), 20) << "the status bar";
    }
    EXPECT_FALSE(UIGraphicsGetCurrentContext()) << "the image context the failed drawing began is ended";
    NSLogSetSink(nullptr);
    auto mentions = [&](const char* what) {
        return std::count_if(logged.begin(), logged.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(mentions("ThrowingView"), 1) << "logged once";
    EXPECT_EQ(mentions("UIView failed in its geometry"), 1);
}

// Frames drawn from their damage: only what changed is drawn again, over the kept last frame,
// and the frame is the one a whole redraw gives (the damage check draws each frame both ways).
class DamageDrawingTest : public FrameDrawingTest {
protected:
    void SetUp() override {
        FrameDrawingTest::SetUp();
        SimScreen::setDamageDrawing(true);
        SimScreen::setDamageChecking(true);
        failures = SimScreen::damageCheckFailures();
    }
    void TearDown() override {
        SimScreen::setDamageChecking(false);
        FrameDrawingTest::TearDown();
    }
    // Pixels the next frame draws (the damage check compares it with the whole frame).
    long frame(double scale = 1) {
        SimScreen::render(scale);
        return SimScreen::lastFramePixelsDrawn();
    }
    int failures = 0;
};

TEST_F(DamageDrawingTest, OneLabelChangingDrawsOnlyItsRectangle) {
    std::vector<Ref<UILabel>> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(label(CGRectMake(10, 30 + 40 * i, 200, 30), "第" + std::to_string(i) + "行 福州 晴"));
        window->addSubview(rows.back());
    }
    EXPECT_EQ(frame(2), 640L * 960) << "a window shown is drawn whole";
    EXPECT_EQ(frame(2), 0) << "nothing changed";
    rows[3]->setText("厦门 小雨 24°/19°");
    EXPECT_EQ(frame(2), 400L * 60) << "the label's rectangle";
    rows[3]->setText("厦门");
    rows[7]->setTextColor(UIColor::redColor());
    EXPECT_EQ(frame(2), 2 * 400L * 60);
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures);
    // A frame held by its caller is not drawn over: the next is drawn into a copy of it.
    auto held = SimScreen::render(2);
    rows[0]->setText("泉州");
    auto next = SimScreen::render(2);
    EXPECT_NE(held->surface(), next->surface());
    EXPECT_EQ(SimScreen::lastFramePixelsDrawn(), 400L * 60);
    EXPECT_GT(differingPixels(*held, *next), 0);
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures);
}

// A view that draws what a shadow-casting neighbour's soft shadow falls on: the shadow drawn
// from beyond the damaged rectangle is whole within it.
class ShadowedPanel : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        ctx->setShadowWithColor(CGSizeMake(3, 4), 6, UIColor::colorWithWhite_alpha(0, 0.8));
        ctx->setFillColorWithColor(UIColor::blueColor());
        ctx->fillRect(CGRectMake(10, 10, bounds().size.width - 20, bounds().size.height - 20));
    }
};

TEST_F(DamageDrawingTest, EveryKindOfChangeDrawsAsTheWholeFrame) {
    auto container = make<UIView>(CGRectMake(20, 40, 200, 200));
    container->setBackgroundColor(UIColor::colorWithWhite_alpha(0.9, 1));
    auto box = make<UIView>(CGRectMake(10, 10, 60, 40));
    box->setBackgroundColor(UIColor::redColor());
    auto outside = make<UIView>(CGRectMake(180, 180, 60, 60)); // reaches past the container
    outside->setBackgroundColor(UIColor::greenColor());
    auto text = label(CGRectMake(10, 100, 180, 30), "福州 晴转多云");
    auto panel = make<ShadowedPanel>(CGRectMake(20, 300, 200, 80));
    auto overPanel = label(CGRectMake(40, 320, 100, 20), "阴影之上");
    overPanel->setBackgroundColor(UIColor::clearColor());
    for (auto& v : std::vector<Ref<UIView>>{box, outside, text}) container->addSubview(v);
    window->addSubview(container);
    window->addSubview(panel);
    window->addSubview(overPanel);
    frame();
    auto sub = CALayer::layer();
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"frame", [&] { box->setFrame(CGRectMake(30, 20, 60, 40)); }},
        {"centre", [&] { box->setCenter(CGPointMake(100, 60)); }},
        {"transform", [&] { box->setTransform(CGAffineTransformMakeRotation(0.3)); }},
        {"alpha", [&] { box->setAlpha(0.4); }},
        {"hidden", [&] { box->setHidden(true); }},
        {"shown", [&] { box->setHidden(false); }},
        {"background", [&] { box->setBackgroundColor(UIColor::blueColor()); }},
        {"layer border", [&] { box->layer()->setBorderWidth(3); box->layer()->setBorderColor(UIColor::blackColor()); }},
        {"layer corner", [&] { box->layer()->setCornerRadius(8); }},
        {"layer shadow", [&] {
             box->layer()->setShadowColor(UIColor::blackColor());
             box->layer()->setShadowOpacity(0.5);
             box->layer()->setShadowOffset(CGSizeMake(0, 12));
         }},
        {"sublayer added", [&] {
             sub->setFrame(CGRectMake(50, 30, 40, 40));
             sub->setBackgroundColor(UIColor::orangeColor());
             box->layer()->addSublayer(sub);
         }},
        {"sublayer moved", [&] { sub->setPosition(CGPointMake(-10, 70)); }},
        {"sublayer removed", [&] { sub->removeFromSuperlayer(); }},
        {"view past its superview moved", [&] { outside->setFrame(CGRectMake(190, 230, 60, 60)); }},
        {"superview moved", [&] { container->setFrame(CGRectMake(40, 50, 200, 200)); }},
        {"superview clips", [&] { container->setClipsToBounds(true); }},
        {"bounds origin", [&] { container->setBounds(CGRectMake(0, 15, 200, 200)); }},
        {"brought to front", [&] { container->bringSubviewToFront(box); }},
        {"sent to back", [&] { container->sendSubviewToBack(text); }},
        {"removed", [&] { box->removeFromSuperview(); }},
        {"added elsewhere", [&] { window->addSubview(box); }},
        {"moved into another view", [&] { container->addSubview(box); }},
        {"text", [&] { text->setText("厦门 小雨 一行放不下的长文字"); }},
        {"text beside a shadow", [&] { overPanel->setText("影"); }},
        {"shadowed view moved", [&] { panel->setFrame(CGRectMake(30, 310, 200, 80)); }},
        {"screen change", [&] { UIScreenSetNeedsFullRedraw(); }},
    };
    for (auto& c : changes) {
        c.apply();
        frame();
        EXPECT_EQ(SimScreen::damageCheckFailures(), failures) << c.what;
        failures = SimScreen::damageCheckFailures();
        EXPECT_EQ(frame(), 0) << "nothing more after " << c.what;
    }
}

// A scroll view's indicator shows while it is dragged and goes once the drag and the
// deceleration are over: each frame of it draws as the whole frame.
TEST_F(DamageDrawingTest, AScrollIndicatorShowsAndGoesInTheFramesDrawn) {
    auto scroll = make<UIScrollView>(CGRectMake(20, 40, 200, 200));
    scroll->setContentSize(CGSizeMake(200, 800));
    scroll->addSubview(label(CGRectMake(10, 10, 180, 30), "福州 晴"));
    window->addSubview(scroll);
    frame();
    auto frames = [&](const char* what) {
        for (int i = 0; i < 40; ++i) {
            RunLoop::main().advance(1.0 / 60);
            RunLoop::main().runUntilIdle();
            frame();
        }
        EXPECT_EQ(SimScreen::damageCheckFailures(), failures) << what;
        failures = SimScreen::damageCheckFailures();
    };
    scroll->dragBegan();
    frames("a drag begun, the content not moved yet");
    scroll->dragEnded(CGPointZero);
    frames("the drag ended where it began");
    scroll->dragBegan();
    scroll->dragMoved(CGPointMake(0, -120));
    scroll->dragEnded(CGPointMake(0, -600));
    frames("a drag that decelerates");
    EXPECT_GT(scroll->contentOffset().y, 120);
    EXPECT_EQ(frame(), 0) << "the indicator gone";
}

TEST_F(DamageDrawingTest, AnimationsDrawWhatTheyMoveInEveryFrame) {
    auto box = make<UIView>(CGRectMake(0, 40, 60, 60));
    box->setBackgroundColor(UIColor::redColor());
    window->addSubview(box);
    frame();
    UIView::animateWithDuration_animations(0.3, [&] {
        box->setFrame(CGRectMake(200, 300, 100, 60));
        box->setAlpha(0.5);
    });
    for (int i = 0; i < 5; ++i) {
        RunLoop::main().advance(0.05);
        RunLoop::main().runUntilIdle();
        EXPECT_GT(frame(), 0) << "frame " << i;
    }
    RunLoop::main().advance(0.1);
    RunLoop::main().runUntilIdle();
    EXPECT_GT(frame(), 0) << "the animation's end";
    EXPECT_EQ(frame(), 0) << "after it";
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures);
}

// Views that draw what does not tell them when it changes are drawn in every frame.
class ExternalStateView : public UIView {
public:
    ExternalStateView(CGRect f, const double& shade) : UIView(f), m_shade(shade) {}
    bool redrawsEveryFrame() const override { return true; }
    void drawRect(CGRect r) override {
        UIGraphicsGetCurrentContext()->setRGBFillColor(m_shade, 0.2, 0.2, 1);
        UIGraphicsGetCurrentContext()->fillRect(r);
    }

private:
    const double& m_shade;
};

TEST_F(DamageDrawingTest, ViewsDrawnFromStateOfTheirOwnAreDrawnInEveryFrame) {
    double shade = 0.1;
    auto v = make<ExternalStateView>(CGRectMake(10, 50, 100, 50), shade);
    window->addSubview(v);
    frame();
    shade = 0.9;
    EXPECT_EQ(frame(), 100L * 50);
    EXPECT_GT(SimScreen::render(1)->pixelAt(20, 60).r, 200);
    v->removeFromSuperview();
    frame();
    shade = 0.3;
    EXPECT_EQ(frame(), 0) << "not on the screen";
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures);
}

// The check sees a view that changed without saying so: drawn from its damage, the frame
// keeps the old pixels, and the whole frame is shown in its place.
class UntoldStateView : public ExternalStateView {
public:
    using ExternalStateView::ExternalStateView;
    bool redrawsEveryFrame() const override { return false; }
};

TEST_F(DamageDrawingTest, TheCheckSeesAViewThatChangedWithoutSayingSo) {
    std::vector<std::string> logged;
    NSLogSetSink([&](const std::string& line) { logged.push_back(line); });
    double shade = 0.1;
    auto v = make<UntoldStateView>(CGRectMake(10, 50, 100, 50), shade);
    auto other = label(CGRectMake(10, 200, 100, 30), "福州");
    window->addSubview(v);
    window->addSubview(other);
    frame();
    shade = 0.9;
    other->setText("厦门");
    frame();
    NSLogSetSink(nullptr);
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures + 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("damage check"), std::string::npos) << logged[0];
    EXPECT_GT(SimScreen::render(1)->pixelAt(20, 60).r, 200) << "the whole frame shown";
}

} // namespace

namespace {

// A view that takes a while to draw, as a frame of many views does (the real clock goes on).
class SlowView : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(25);
        while (std::chrono::steady_clock::now() < end) {
        }
    }
};

// A button turning on the real clock while the frame takes its time: the damage taken at the
// frame's start, the frame and the whole frame the check draws after it show the same turn.
TEST_F(DamageDrawingTest, ATurningViewIsDrawnAtTheMomentItsDamageWasTaken) {
    RunLoop::main().useRealClock();
    auto bar = make<UIView>(CGRectMake(0, 20, 320, 44));
    bar->setBackgroundColor(UIColor::blueColor());
    window->addSubview(bar);
    window->addSubview(make<SlowView>(CGRectMake(0, 100, 10, 10)));
    auto button = make<UIButton>(CGRectMake(276, 0, 44, 44));
    button->setBackgroundColor(UIColor::whiteColor());
    bar->addSubview(button);
    frame(2);
    auto turn = CABasicAnimation::animationWithKeyPath("transform.rotation");
    turn->setByValue(2 * M_PI);
    turn->setDuration(1);
    button->layer()->addAnimation_forKey(turn, "spin");
    for (int i = 0; i < 4; ++i) {
        RunLoop::main().runUntilIdle();
        frame(2);
    }
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures);
}

// Chained animations as a popup shows itself (alpha 0.5, 0.8, then 1), frames drawn only when
// one is due, as a window draws them: once the last step ends, the frame shown is the
// popup at rest.
TEST_F(DamageDrawingTest, TheEndOfAnAnimationDrawsItsLastFrame) {
    auto page = label(CGRectMake(10, 100, 300, 30), "多云转阴 19~12℃");
    window->addSubview(page);
    auto panel = make<UIView>(CGRectMake(20, 80, 280, 300));
    panel->setBackgroundColor(UIColor::whiteColor());
    panel->addSubview(label(CGRectMake(20, 10, 220, 40), "预警信息"));
    window->addSubview(panel);
    panel->setAlpha(0);
    panel->setTransform(CGAffineTransformMakeScale(0.3, 0.3));
    frame();
    std::function<void(int)> step = [&](int i) {
        static const double alpha[] = {0.5, 0.8, 1.0}, scale[] = {1.1, 0.9, 1.0};
        UIView::animateWithDuration_animations_completion(
            i == 0 ? 0.2 : 0.13,
            [&, i] {
                panel->setAlpha(alpha[i]);
                panel->setTransform(CGAffineTransformMakeScale(scale[i], scale[i]));
            },
            [&, i](bool) {
                if (i < 2) step(i + 1);
            });
    };
    step(0);
    int drawn = 0;
    for (int i = 0; i < 60; ++i) {
        RunLoop::main().advance(1.0 / 60);
        RunLoop::main().runUntilIdle();
        if (SimScreen::frameDue()) {
            frame(2);
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 20);
    EXPECT_FALSE(SimScreen::frameDue());
    EXPECT_TRUE(SimScreen::shownFrameIsCurrent()) << "the last frame shows the popup half-way";
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures);
}

} // namespace
