#include "warningInfoView.h"

#include "CALayer.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UIStringDrawing.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

const char* const kFont = "STHeitiTC-Light";

Ref<UILabel> label(CGRect frame, double size, const std::string& text) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size(kFont, size), UIColor::whiteColor());
}

void shadow(const Ref<UILabel>& l, const Ref<UIColor>& color) {
    l->setShadowColor(color);
    l->setShadowOffset(CGSizeMake(1, 1));
}

CGFloat textHeight(const std::string& text) {
    if (text.empty()) return 0;
    return sizeWithFont_constrainedToSize_lineBreakMode(text, UIFont::fontWithName_size(kFont, 15).get(),
                                                        CGSizeMake(258, 1000), NSLineBreakByWordWrapping)
        .height;
}

Ref<UILabel> titleLabel(const std::string& text) {
    auto l = label(CGRectMake(20, 10, 220, 40), 20, text);
    shadow(l, UIColor::blackColor());
    return l;
}

// The scroll view both pages share, with the tips background and the warning icon.
Ref<UIScrollView> pageScroll(const std::string& ico) {
    auto scroll = make<UIScrollView>(CGRectMake(10, 55, 283, 250));
    scroll->setBackgroundColor(UIColor::clearColor());
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->addSubview(ViewFactory::imageView(CGRectMake(13, 5, 258, 54), "popup_tips.png"));
    scroll->addSubview(ViewFactory::imageView(CGRectMake(18, 8, 57, 48), ico));
    return scroll;
}

template <class F> Ref<UIButton> glowButton(CGRect frame, const std::string& title, const Ref<warningInfoView>& target, F action) {
    auto b = make<UIButton>(frame);
    b->setTitle_forState(title, UIControlStateNormal);
    b->setShowsTouchWhenHighlighted(true);
    b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
    return b;
}

} // namespace

void warningInfoView::initWithFrame(CGRect panelFrame) {
    popInfoView::initWithFrame(panelFrame);
    panelView()->addSubview(
        ViewFactory::imageView(CGRectMake(0, 0, panelFrame.size.width, panelFrame.size.height), "popup_bg.png"));
}

Ref<warningInfoView> warningInfoView::create(CGRect panelFrame) {
    auto v = make<warningInfoView>();
    v->initWithFrame(panelFrame);
    return v;
}

std::string warningInfoView::warningType(const std::string& desc) {
    const std::string colon = "：";
    auto pos = desc.rfind(colon);
    return pos == std::string::npos ? desc : desc.substr(pos + colon.size());
}

std::string warningInfoView::guideType(const std::string& desc) {
    std::string type = warningType(desc);
    auto pos = type.find("（");
    return pos == std::string::npos ? type : type.substr(0, pos);
}

std::string warningInfoView::shareText(const std::string& inf, const std::string& shareTemplate) {
    return ShareFun::frameShareText(inf, shareTemplate);
}

Json warningInfoView::fyznDic() {
    const std::string path = NSBundleResourcePath("fyznDic", "plist");
    if (path.empty()) return Json::object();
    auto dic = PropertyList::readFile(path);
    return dic && dic->is_object() ? *dic : Json::object();
}

void warningInfoView::setInfo(const Ref<dwsModel>& info) {
    m_info = info ? info : make<dwsModel>();
    auto self = selfRef<warningInfoView>();
    const CGRect panel = panelView()->bounds();
    if (m_yjxxView) m_yjxxView->removeFromSuperview();
    m_yjxxView = make<UIView>(CGRectMake(0, 0, panel.size.width, panel.size.height));
    m_yjxxView->setBackgroundColor(UIColor::clearColor());
    m_yjxxView->setOpaque(false);

    m_yjxxView->addSubview(titleLabel("预警信息"));

    auto share = make<UIButton>(CGRectMake(240, 15, 42, 30));
    share->setImage_forState(UIImage::imageNamed("popup_btn_share.png"), UIControlStateNormal);
    share->setShowsTouchWhenHighlighted(true);
    share->addTarget_action_forControlEvents(self, &warningInfoView::shareBtClick, UIControlEventTouchUpInside);
    m_yjxxView->addSubview(share);

    auto scroll = pageScroll(m_info->ico());
    auto type = label(CGRectMake(80, 8, 185, 30), 18, warningType(m_info->desc()));
    shadow(type, UIColor::blackColor());
    scroll->addSubview(type);
    auto time = label(CGRectMake(80, 38, 185, 18), 12, m_info->putStr());
    time->setAdjustsFontSizeToFitWidth(true);
    time->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 1));
    shadow(time, UIColor::colorWithRed_green_blue_alpha(0.1, 0.1, 0.1, 1));
    scroll->addSubview(time);
    const CGFloat h = textHeight(m_info->inf());
    auto text = label(CGRectMake(13, 77, 258, h), 15, m_info->inf());
    text->setNumberOfLines(0);
    text->setLineBreakMode(NSLineBreakByWordWrapping);
    scroll->addSubview(text);
    scroll->setContentSize(CGSizeMake(283, 77 + h));
    m_yjxxView->addSubview(scroll);

    m_yjxxView->addSubview(glowButton(CGRectMake(10, 307, 140, 39), "防御指南", self, &warningInfoView::fyznClick));
    m_yjxxView->addSubview(ViewFactory::imageView(CGRectMake(151, 307, 2, 39), "popup_bar.png"));
    m_yjxxView->addSubview(glowButton(CGRectMake(152, 307, 140, 39), "关闭", self, &warningInfoView::closePopInfoView));
    panelView()->addSubview(m_yjxxView);
}

void warningInfoView::fyznClick() {
    if (!m_info || m_fyznView) return; // the guide page is shown once; it has no way back
    const Json dic = fyznDic();
    Json entry = Json::object();
    if (auto it = dic.find(m_info->ico()); it != dic.end() && it->is_object()) entry = *it;
    auto text = [&entry](const char* key) {
        auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string standard = text("standard"), guide = text("fyzn");

    const CGRect panel = panelView()->bounds();
    m_fyznView = make<UIView>(CGRectMake(0, 0, panel.size.width, panel.size.height));
    m_fyznView->setBackgroundColor(UIColor::clearColor());
    m_fyznView->setOpaque(false);
    m_fyznView->addSubview(titleLabel("防御指南"));

    auto scroll = pageScroll(m_info->ico());
    auto type = label(CGRectMake(80, 16, 185, 32), 18, guideType(m_info->desc()));
    shadow(type, UIColor::blackColor());
    scroll->addSubview(type);
    const CGFloat h1 = textHeight(standard), h2 = textHeight(guide);
    auto standardLabel = label(CGRectMake(13, 77, 258, h1), 15, standard);
    standardLabel->setNumberOfLines(0);
    standardLabel->setLineBreakMode(NSLineBreakByWordWrapping);
    scroll->addSubview(standardLabel);
    scroll->addSubview(label(CGRectMake(5, 82 + h1, 100, 20), 15, "防御指南"));
    auto line = make<UIImageView>(CGRectMake(67, 88 + h1, 204, 8));
    if (auto img = UIImage::imageNamed("线条1.png")) line->setImage(img->stretchableImageWithLeftCapWidth_topCapHeight(10, 0));
    scroll->addSubview(line);
    auto guideLabel = label(CGRectMake(13, 107 + h1, 258, h2), 15, guide);
    guideLabel->setNumberOfLines(0);
    guideLabel->setLineBreakMode(NSLineBreakByWordWrapping);
    scroll->addSubview(guideLabel);
    scroll->setContentSize(CGSizeMake(283, 107 + h1 + h2));
    m_fyznView->addSubview(scroll);
    m_fyznView->addSubview(
        glowButton(CGRectMake(10, 307, 283, 39), "知道了", selfRef<warningInfoView>(), &warningInfoView::closePopInfoView));

    // The panel turns over to the guide page.
    auto flip = CATransition::animation();
    flip->setDuration(0.7);
    flip->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    flip->setSubtype("fromRight");
    panelView()->layer()->addAnimation_forKey(flip, "flip");
    if (m_yjxxView) m_yjxxView->removeFromSuperview();
    panelView()->addSubview(m_fyznView);
}

void warningInfoView::closePopInfoView(UIControl*) { hide(true); }

void warningInfoView::shareBtClick(UIControl*) {
    if (auto picture = ShareFun::captureScreen(); !ShareFun::saveShareImage(picture).empty()) NSLog(">>write ok");
    const std::string text = shareText(m_info ? m_info->inf() : std::string(), setting::sharedSetting()->info_shareWeather());
    ShareFun::actionNoticeWithView_withContent(selfRef<UIView>(), text);
}
