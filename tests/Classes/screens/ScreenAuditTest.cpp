// The audit's contrast and hit rules on small screens of their own: texts measured by their
// glyphs as they are drawn, texts under views drawn over them read through only what lets them
// through, and a page under a modal layer is neither read nor tapped.
#include "ReferencePictures.h"
#include "ScreenAudit.h"
#include "ScreenTest.h"

#include "SimScreen.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"

#include <cmath>

namespace {

class ScreenAuditTest : public ScreenTest {
protected:
    // A panel of the given grey, added to the window.
    Ref<UIView> panel(CGRect frame, double white, double alpha = 1) {
        auto v = make<UIView>(frame);
        v->setBackgroundColor(UIColor::colorWithWhite_alpha(white, alpha));
        window->addSubview(v);
        return v;
    }
    static Ref<UILabel> label(const Ref<UIView>& into, CGRect frame, const std::string& text, double white) {
        auto l = make<UILabel>(frame);
        l->setText(text);
        l->setFont(UIFont::fontWithName_size("Helvetica", 16));
        l->setTextColor(UIColor::colorWithWhite_alpha(white, 1));
        l->setBackgroundColor(UIColor::clearColor());
        into->addSubview(l);
        return l;
    }
    // The findings of one rule on the screen as it is drawn now.
    std::vector<std::string> findings(const std::string& rule) {
        window->layoutIfNeeded();
        std::vector<std::string> out;
        for (const auto& v : ScreenAudit::audit(ReferencePictures::fromImage(*SimScreen::render(2)), 2))
            if (v.rule == rule) out.push_back(ScreenAudit::describe(v));
        return out;
    }
    std::vector<std::string> contrastFindings() { return findings("contrast"); }
};

TEST_F(ScreenAuditTest, TextsAreMeasuredByTheirGlyphsWhereTheyAreDrawn) {
    // White on a grey of about 4:1, with a black shadow around the glyphs.
    auto ground = panel(CGRectMake(0, 0, 320, 480), 0.45);
    auto shadowed = label(ground, CGRectMake(20, 40, 200, 30), "福州 多云转晴 31~27℃", 1);
    shadowed->setShadowColor(UIColor::blackColor());
    shadowed->setShadowOffset(CGSizeMake(1, 1));
    // Black on a lighter tile turned a little, as a wobbling tile is.
    auto tile = panel(CGRectMake(40, 200, 200, 90), 0.7);
    label(tile, CGRectMake(10, 30, 180, 30), "鼓浪屿 中雨转小雨", 0);
    tile->setTransform(CGAffineTransformMakeRotation(6 * M_PI / 180));
    EXPECT_EQ(contrastFindings(), std::vector<std::string>{});

    // And a text that cannot be read is still found.
    label(ground, CGRectMake(20, 120, 200, 30), "湿度95%", 0.55);
    EXPECT_EQ(contrastFindings().size(), 1u);
}

TEST_F(ScreenAuditTest, OnlyWhatAViewDrawnOverATextLetsThroughReadsThrough) {
    auto ground = panel(CGRectMake(0, 0, 320, 480), 0.1);
    label(ground, CGRectMake(20, 40, 200, 30), "阵雨转中雨", 1);
    label(ground, CGRectMake(20, 140, 200, 30), "07月15日 星期三", 1);
    // An opaque panel over the first text, with the same text of its own right over it; the
    // second text's frame reaches above an opaque panel that covers all of its glyphs.
    auto over = panel(CGRectMake(0, 30, 320, 50), 0.9);
    label(over, CGRectMake(20, 10, 200, 30), "阵雨转中雨", 0);
    panel(CGRectMake(0, 143, 320, 40), 0.9);
    EXPECT_EQ(contrastFindings(), std::vector<std::string>{});

    // A panel that lets the page through is found.
    panel(CGRectMake(0, 240, 320, 60), 0.9, 0.6);
    label(ground, CGRectMake(20, 255, 200, 30), "西北风3-4级", 1);
    const auto found = contrastFindings();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("reads through"), std::string::npos) << found[0];
}

TEST_F(ScreenAuditTest, APageUnderAModalLayerIsNeitherReadNorTapped) {
    auto ground = panel(CGRectMake(0, 0, 320, 480), 0.45);
    label(ground, CGRectMake(20, 40, 200, 30), "湿度95%", 0.55);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(20, 300, 100, 40));
    ground->addSubview(button);
    // A small view over the button's centre takes its taps: in its way.
    panel(CGRectMake(60, 310, 20, 20), 0.9);
    EXPECT_EQ(contrastFindings().size(), 1u);
    EXPECT_EQ(findings("hit").size(), 1u);

    // A dimming over the whole screen with a panel of its own over the button, as an alert lies.
    auto dim = panel(CGRectMake(0, 0, 320, 480), 0, 0.4);
    auto alert = make<UIView>(CGRectMake(40, 260, 240, 120));
    alert->setBackgroundColor(UIColor::colorWithWhite_alpha(0.2, 1));
    dim->addSubview(alert);
    EXPECT_EQ(contrastFindings(), std::vector<std::string>{});
    EXPECT_EQ(findings("hit"), std::vector<std::string>{});
}

} // namespace
