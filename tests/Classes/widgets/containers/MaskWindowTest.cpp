/*
 * Checks how a mask's window takes and gives back the key status, and how it holds views.
 * Presenting makes its window key; dismissing hides it and hands the key to the window beneath
 * only if that one is still visible and no other window has become key. Views go in only after
 * presenting, and dismissIfEmpty takes the window down once none is left.
 */
#include "MaskWindow.h"
#include "WidgetFixture.h"

namespace {
class MaskWindowTest : public WidgetTest {
protected:
    MaskWindow mask;
    void TearDown() override {
        mask.dismiss();
        WidgetTest::TearDown();
    }
};
} // namespace

TEST_F(MaskWindowTest, GivesTheKeyBackOnlyToAShownWindowWhenNoOtherTookIt) {
    mask.present();
    auto first = mask.window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isKeyWindow());
    mask.present();
    EXPECT_EQ(mask.window(), first) << "a second present keeps the window";
    mask.dismiss();
    EXPECT_FALSE(mask.window());
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(window->isKeyWindow());

    // The window beneath was hidden meanwhile: it does not become key.
    mask.present();
    window->setHidden(true);
    mask.dismiss();
    EXPECT_FALSE(window->isKeyWindow());
    // Makes the fixture's window key again, so the last round starts with a visible window beneath
    // that could take the key back.
    window->makeKeyAndVisible();

    // Another window took the key meanwhile: it keeps it.
    mask.present();
    auto other = make<UIWindow>(CGRectMake(0, 0, 320, 480));
    other->makeKeyAndVisible();
    mask.dismiss();
    EXPECT_TRUE(other->isKeyWindow());
    other->setHidden(true);
}

TEST_F(MaskWindowTest, GoesWhenEmptyAndEachOwnerHasItsOwn) {
    auto a = make<UIView>(CGRectMake(0, 0, 100, 100)), b = make<UIView>(CGRectMake(0, 0, 100, 100));
    mask.add(a);
    EXPECT_FALSE(a->superview()) << "nothing is added before the window exists";
    mask.present();
    mask.add(a);
    mask.add(b);
    mask.add(a);
    ASSERT_EQ(mask.window()->subviews().size(), 2u) << "a view is added once";
    mask.remove(a);
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(a->superview());
    mask.dismissIfEmpty();
    EXPECT_TRUE(mask.window()) << "b is still in it";
    mask.add(a);
    EXPECT_FALSE(a->isHidden()) << "shown again when added again";

    // The second mask is empty and goes, while the first still holds a and b and stays.
    MaskWindow second;
    second.present();
    EXPECT_NE(second.window(), mask.window());
    second.dismissIfEmpty();
    EXPECT_FALSE(second.window());
    EXPECT_TRUE(mask.window());

    mask.remove(a);
    mask.remove(b);
    mask.dismissIfEmpty();
    EXPECT_FALSE(mask.window());
    EXPECT_TRUE(window->isKeyWindow());
}
