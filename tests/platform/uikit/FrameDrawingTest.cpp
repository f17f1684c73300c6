// What a frame costs without changing what it shows: labels keep their text's layout between
// frames, views wholly outside the visible area are skipped, and the screen's pixel buffer is
// used again only when no one still holds the last frame.
#include "CGContext.h"
#include "KeptPixels.h"
#include "NSPaths.h"
#include "RunLoop.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include <functional>

namespace {

class FrameDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        UIApplication::resetForTests();
        UIScreen::configure(480, 1);
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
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

TEST_F(FrameDrawingTest, KeptPixelsGoWhenScreensChangeAndComeBackOnTheNextDraws) {
    UIScreen::configure(480, 2);
    auto text = label(CGRectMake(0, 10, 320, 50), "一行文字", 1);
    window->addSubview(text);
    auto view = make<UIImageView>(CGRectMake(20, 100, 30, 30));
    view->setImage(translucentPicture(90, 90));
    window->addSubview(view);
    for (int i = 0; i < 2; ++i) SimScreen::render(2);
    ASSERT_GT(UILabel::textCacheBytes(), 0u);
    ASSERT_GT(CGContextResampledBytes(), 0u);
    const std::size_t textBudget = UILabel::textCacheBudget(), pictureBudget = CGContextResampledBudget();
    UIApplication::releaseUnusedMemory();
    EXPECT_EQ(UILabel::textCacheBytes(), 0u);
    EXPECT_EQ(CGContextResampledBytes(), 0u);
    EXPECT_EQ(UILabel::textCacheBudget(), textBudget);
    EXPECT_EQ(CGContextResampledBudget(), pictureBudget);
    for (int i = 0; i < 2; ++i) SimScreen::render(2);
    EXPECT_GT(UILabel::textCacheBytes(), 0u);
    EXPECT_GT(CGContextResampledBytes(), 0u);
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

} // namespace
