// The view makers of the statistics and air-quality screens.
#include "ScreenTest.h"
#include "ShareFunction.h"
#include "UIImage.h"

namespace {

// The count belongs to the target, so taps on different buttons that share it add up.
struct Target : NSObject {
    int taps = 0;
    void tapped() { ++taps; }
};

class ShareFunctionTest : public ScreenTest {};

TEST_F(ShareFunctionTest, ButtonsTakeTheirImageSizeTitleAndAction) {
    auto target = make<Target>();
    auto button = ShareFunction::Button_Target_Sel(std::string("查询"), target, &Target::tapped);
    const auto normal = UIImage::imageNamed("btn_black1_0.png");
    ASSERT_TRUE(normal);
    // The caller passes no size: the frame comes from the normal picture, so replacing that
    // picture changes the layout.
    EXPECT_EQ(button->frame().size.width, normal->size().width);
    EXPECT_EQ(button->frame().size.height, normal->size().height);
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "查询");
    EXPECT_EQ(button->titleLabel()->font()->fontName(), "Helvetica-Bold");
    // References are compared here, so imageNamed has to hand out the same object for the same
    // name.
    EXPECT_EQ(button->backgroundImageForState(UIControlStateHighlighted), UIImage::imageNamed("btn_black1_1.png"));
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(target->taps, 1);

    // A missing picture gives a zero frame; title and action stay.
    auto bare = ShareFunction::Button_Target_Sel_Img1_Img2(std::string("x"), target, &Target::tapped, "no-such.png", "none.png");
    EXPECT_EQ(bare->frame().size.width, 0);
    EXPECT_EQ(bare->frame().size.height, 0);
    EXPECT_EQ(bare->titleForState(UIControlStateNormal), "x");
    bare->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The first button already counted one tap on this shared target, so the second button brings
    // it to 2.
    EXPECT_EQ(target->taps, 2);
}

TEST_F(ShareFunctionTest, LabelsAndTextField) {
    auto a = ShareFunction::LabelWithText_withFrame("一", CGRectMake(1, 2, 30, 20));
    auto b = ShareFunction::LabelWithText_withFrame_withFontSize("二", CGRectMake(0, 0, 30, 20), 14);
    EXPECT_EQ(a->font()->fontName(), b->font()->fontName());
    // Leaving out the size must equal asking for 14 points.
    EXPECT_EQ(a->font()->pointSize(), b->font()->pointSize());
    EXPECT_EQ(a->frame().origin.y, 2);
    // Neither an empty text nor a zero frame may stop the font from being set.
    EXPECT_EQ(ShareFunction::LabelWithText_withFrame_withFontSize("", CGRectZero, 11)->font()->pointSize(), 11);

    // A field can be made without a delegate.
    auto field = ShareFunction::TextFieldWithDelegate_withFrame(nullptr, CGRectMake(0, 0, 200, 30));
    ASSERT_TRUE(field->background());
    // The cap keeps the picture's left 10 points unstretched when it fills the 200-point field.
    EXPECT_EQ(field->background()->leftCapWidth(), 10);
    EXPECT_EQ(field->font()->pointSize(), 15);
}

} // namespace
