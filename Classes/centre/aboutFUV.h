#pragma once
// The about screen "关于": the product's icon and spaced name, the version, the about text and
// two rows that open the product's pages on Sina Weibo and Tencent Weibo. Five taps on the
// page open a sheet that shows the current service address and moves the client to the
// production, development or test service (only the three packaged addresses; nothing can
// be typed). Pushed by the settings page, which gives it its text before it loads.
#include "UIActionSheet.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UIViewController.h"

#include <string>

class aboutFUV : public UIViewController, public UIActionSheetDelegate {
public:
    static constexpr long kSinaFollowTag = 100;
    static constexpr long kTencentFollowTag = 101;
    static constexpr CGFloat kTextHeightLimit = 1000;

    aboutFUV() = default;

    const std::string& content() const { return m_content; }
    void setContent(const std::string& text) { m_content = text; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void creatNagBar();
    void backClick();
    void gotoWeibo(UIButton* button);
    // The five-tap handler: the service-address sheet.
    void addView();
    // Applies the chosen packaged service address; the cancel button does nothing.
    void actionSheet_clickedButtonAtIndex(UIActionSheet* sheet, long buttonIndex) override;

    // The height the about text takes (0 without one), at most kTextHeightLimit.
    static CGFloat textHeight(const std::string& text);

    // Views, for tests.
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UILabel>& textLabel() const { return m_textLabel; }
    Ref<UIButton> followButton(long tag) const;
    const Ref<UIActionSheet>& sheet() const { return m_sheet; }

    std::string description() const override { return "<aboutFUV>"; }

private:
    std::string m_content;
    Weak<UIImageView> m_gdBg;
    Ref<UIScrollView> m_scrollView;
    Ref<UILabel> m_textLabel;
    Ref<UIActionSheet> m_sheet;
};
