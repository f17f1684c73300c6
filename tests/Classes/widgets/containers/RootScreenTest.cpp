#include "RootScreen.h"
#include "WidgetFixture.h"

#include "UIViewController.h"

namespace {
struct OneWindowDelegate : NSObject, UIApplicationDelegate {
    Ref<UIWindow> window() const override { return m_window; }
    Ref<UIWindow> m_window;
};

class RootScreenTest : public WidgetTest {
protected:
    void TearDown() override {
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

    bg.reset();
    RootScreen::removeBackground(laid);
    EXPECT_TRUE(laid.expired()) << "out of the root view and forgotten";
    EXPECT_EQ(root->view()->subviews().size(), 2u);
    RootScreen::removeBackground(laid); // nothing left to take out
}

TEST_F(RootScreenTest, TheApplicationBackgroundLetsItsPictureGoWhileALaidPictureCoversIt) {
    auto host = make<UIView>(CGRectMake(0, 0, 320, 480));
    host->addSubview(make<UIView>(CGRectMake(0, 0, 10, 10))); // a screen's view
    const RootScreen::ApplicationLayers layers = RootScreen::layApplicationBackground(host);
    ASSERT_EQ(host->subviews().size(), 3u);
    EXPECT_EQ(host->subviews()[0], layers.background);
    EXPECT_EQ(host->subviews()[1], layers.dim);
    EXPECT_NEAR(layers.dim->alpha(), 0.3, 1e-6);

    layers.background->showImageNamed("w9.jpg");
    EXPECT_EQ(layers.background->image(), UIImage::imageNamed("w9.jpg"));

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
    host->sendSubviewToBack(below);
    layers.background->coverChanged();
    EXPECT_TRUE(layers.background->image());
}
