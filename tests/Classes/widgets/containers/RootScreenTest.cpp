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
