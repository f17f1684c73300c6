/*
 * Checks where background pictures are put in a view tree and what they do to the application's
 * own background. A picture is laid at subview position 1 of the root view, or of a view passed
 * in, and is later taken out through a weak reference. While a laid picture lies above the
 * application background, that background gives up its image and keeps only what to show next. The
 * last test compares the dimming layer's drawing with a plain view's, pixel by pixel.
 */
#include "RootScreen.h"
#include "WidgetFixture.h"

#include "CGContext.h"
#include "UIViewController.h"

#include <cairo.h>

namespace {
// Hands out the window through which RootScreen::view() reaches the root controller's view.
struct OneWindowDelegate : NSObject, UIApplicationDelegate {
    Ref<UIWindow> window() const override { return m_window; }
    Ref<UIWindow> m_window;
};

class RootScreenTest : public WidgetTest {
protected:
    void TearDown() override {
        // The application object is shared by the tests, so a delegate left set would give the
        // next one a root screen.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        WidgetTest::TearDown();
    }
};
} // namespace

TEST_F(RootScreenTest, LaysThePictureAtPositionOneOfTheRootViewAndTakesItOut) {
    EXPECT_FALSE(RootScreen::view());
    EXPECT_FALSE(RootScreen::layBackground("bg_more.jpg")) << "no root screen, no picture";

    auto root = make<UIViewController>();
    window->setRootViewController(root);
    auto delegate = make<OneWindowDelegate>();
    delegate->m_window = window;
    UIApplication::sharedApplication()->setDelegate(delegate);
    ASSERT_EQ(RootScreen::view(), root->view());
    // Two views are there first, so position 1 is neither the back nor the front: the picture ends
    // up between them.
    for (int i = 0; i < 2; ++i) root->view()->addSubview(make<UIView>(CGRectMake(0, 0, 10, 10)));

    Weak<UIImageView> laid = RootScreen::layBackground("bg_more.jpg");
    auto bg = laid.lock();
    ASSERT_TRUE(bg);
    EXPECT_EQ(root->view()->subviews().at(1), bg);
    EXPECT_EQ(bg->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_TRUE(bg->image());

    auto other = make<UIView>(CGRectMake(0, 0, 320, 480));
    other->addSubview(make<UIView>(CGRectMake(0, 0, 10, 10)));
    auto inOther = RootScreen::layBackground("bg_more.jpg", other);
    EXPECT_EQ(other->subviews().at(1), inOther) << "the view given takes it";

    // The test's own strong reference has to go first, or the weak one could not expire after the
    // removal.
    bg.reset();
    RootScreen::removeBackground(laid);
    EXPECT_TRUE(laid.expired()) << "out of the root view and forgotten";
    EXPECT_EQ(root->view()->subviews().size(), 2u);
    RootScreen::removeBackground(laid); // nothing left to take out
}

TEST_F(RootScreenTest, TheApplicationBackgroundLetsItsPictureGoWhileALaidPictureCoversIt) {
    auto host = make<UIView>(CGRectMake(0, 0, 320, 480));
    host->addSubview(make<UIView>(CGRectMake(0, 0, 10, 10))); // a screen's view
    // The two layers go beneath the view already there: background at 0, dim at 1, the screen's
    // view at 2.
    const RootScreen::ApplicationLayers layers = RootScreen::layApplicationBackground(host);
    ASSERT_EQ(host->subviews().size(), 3u);
    EXPECT_EQ(host->subviews()[0], layers.background);
    EXPECT_EQ(host->subviews()[1], layers.dim);
    EXPECT_NEAR(layers.dim->alpha(), 0.3, 1e-6);

    layers.background->showImageNamed("w9.jpg");
    EXPECT_EQ(layers.background->image(), UIImage::imageNamed("w9.jpg"));

    // Two pictures are laid so that removing one still leaves the background covered; only the
    // second removal brings an image back.
    Weak<UIImageView> first = RootScreen::layBackground("bg_more.jpg", host);
    Weak<UIImageView> second = RootScreen::layBackground("bg_weather.jpg", host);
    EXPECT_TRUE(layers.background->isCovered());
    EXPECT_FALSE(layers.background->image());
    // A new picture while covered is remembered and shown once uncovered.
    layers.background->showImageNamed("w0.jpg");
    EXPECT_FALSE(layers.background->image());
    RootScreen::removeBackground(first);
    EXPECT_FALSE(layers.background->image()) << "the other laid picture still covers it";
    RootScreen::removeBackground(second);
    EXPECT_FALSE(layers.background->isCovered());
    EXPECT_EQ(layers.background->image(), UIImage::imageNamed("w0.jpg"));

    // A laid picture below it (another view's) does not count.
    auto below = RootScreen::layBackground("bg_more.jpg", host);
    // At the back the picture lies under the background and hides nothing. coverChanged() then
    // makes the layer look at the order again, and its image returns.
    host->sendSubviewToBack(below);
    layers.background->coverChanged();
    EXPECT_TRUE(layers.background->image());
}

// The dimming view draws straight into the frame where it can: the same pixels as a plain
// translucent view of its colour drawn the whole way, over pictures and colours, on whole
// pixels and off them, at both scales.
TEST_F(RootScreenTest, TheDimmingViewDrawsAsAPlainTranslucentViewDoes) {
    auto host = make<UIView>(CGRectMake(0, 0, 320, 480));
    const RootScreen::ApplicationLayers layers = RootScreen::layApplicationBackground(host);
    layers.background->showImageNamed("w9.jpg");
    auto screen = make<UIView>(CGRectMake(0, 100, 320, 200)); // a screen over it, partly translucent
    screen->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.9, 0.4, 0.1, 0.5));
    host->addSubview(screen);
    ASSERT_EQ(host->subviews().at(1), layers.dim);
    // The reference view: black, with the dim layer's frame and opacity, drawn by the ordinary
    // route.
    auto plain = make<UIView>(layers.dim->frame());
    plain->setBackgroundColor(UIColor::blackColor());
    plain->setAlpha(layers.dim->alpha());
    plain->setUserInteractionEnabled(false);
    // The second frame is off the pixel grid at both scales: its left edge of 10.25 points falls
    // at 10.25 pixels at scale 1 and at 20.5 at scale 2.
    const struct {
        const char* name;
        CGRect frame;
        double alpha;
    } cases[] = {
        {"the whole screen", layers.dim->frame(), 0.3},
        {"off whole pixels", CGRectMake(10.25, 20.5, 200.3, 100.7), 0.3},
        {"another opacity", CGRectMake(0, 0, 320, 240), 0.55},
    };
    for (const auto& c : cases) {
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(int(scale)));
            layers.dim->setFrame(c.frame);
            layers.dim->setAlpha(c.alpha);
            auto dimmed = UIViewCaptureImage(host.get(), scale);
            // Inserting at 1 pushes the dim layer up to 2, and removing it leaves the plain view
            // in exactly its place, between the background and the translucent screen. After the
            // capture the same swap runs backwards, so the next round starts with the dim layer at
            // 1 again.
            host->insertSubview_atIndex(plain, 1);
            layers.dim->removeFromSuperview();
            plain->setFrame(c.frame);
            plain->setAlpha(c.alpha);
            auto expected = UIViewCaptureImage(host.get(), scale);
            host->insertSubview_atIndex(layers.dim, 1);
            plain->removeFromSuperview();
            ASSERT_TRUE(dimmed && expected);
            ASSERT_EQ(dimmed->pixelWidth(), expected->pixelWidth());
            int differing = 0;
            for (int y = 0; y < expected->pixelHeight(); ++y)
                for (int x = 0; x < expected->pixelWidth(); ++x) {
                    const RGBA8 a = dimmed->pixelAt(x, y), b = expected->pixelAt(x, y);
                    // Adds one for a pixel with at least one differing channel, however many
                    // differ; no tolerance is allowed.
                    differing += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
                }
            EXPECT_EQ(differing, 0);
        }
    }
    // On whole pixels it takes its own way (no frame-sized group), off them the whole way.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 960);
    cairo_t* cr = cairo_create(surface);
    // The 640 × 960 surface holds the 320 × 480 host at two pixels a point, matching the scale
    // given to the context.
    cairo_scale(cr, 2, 2);
    CGContext ctx(cr, 2);
    layers.dim->setFrame(host->bounds());
    layers.dim->setAlpha(0.3);
    // The result tells which way was taken: true when the layer drew itself quickly, false when
    // the caller has to draw it the ordinary way.
    EXPECT_TRUE(layers.dim->drawHierarchyQuickly(&ctx));
    layers.dim->setFrame(CGRectMake(10.25, 20.5, 200.3, 100.7));
    EXPECT_FALSE(layers.dim->drawHierarchyQuickly(&ctx));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
