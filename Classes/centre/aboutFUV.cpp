/*
 * Builds a scrolling about page whose layout hangs on the height of its text, and holds a switch
 * between service addresses. viewDidLoad measures m_content once and places the label and the
 * follow rows from that height, so the text must be set before the view loads. Five taps lead
 * through addView to an action sheet, and its callback checks the chosen address, puts it in
 * gServiceUrl, remembers the choice and clears the cached replies. The home menu is hidden on
 * loading and shown again by backClick.
 */
#include "aboutFUV.h"

#include "CacheMgr.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "NSLog.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "RootScreen.h"
#include "ScreenHelpers.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIGestureRecognizer.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"
#include "ViewFactory.h"

namespace {

Ref<UILabel> makeLabel(CGRect frame, const std::string& text, const char* font, CGFloat size, CGSize shadow) {
    auto label = ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size(font, size), UIColor::whiteColor());
    label->setShadowColor(UIColor::blackColor());
    label->setShadowOffset(shadow);
    return label;
}

bool isHttpAddress(const std::string& url) {
    const std::string lower = lowercaseString(url);
    return (hasPrefix(lower, "http://") && lower.size() > 7) || (hasPrefix(lower, "https://") && lower.size() > 8);
}

} // namespace

// Measures the text at the label's own font and width, Helvetica 15 and 300 points. If either
// changes in viewDidLoad it must change here too, or the rows below the label will not fit the
// text.
CGFloat aboutFUV::textHeight(const std::string& text) {
    if (text.empty()) return 0;
    const CGSize size = sizeWithFont_constrainedToSize_lineBreakMode(
        text, UIFont::fontWithName_size("Helvetica", 15).get(), CGSizeMake(300, kTextHeightLimit), UILineBreakModeWordWrap);
    return std::min(size.height, kTextHeightLimit);
}

void aboutFUV::viewDidLoad() {
    auto self = selfRef<aboutFUV>();
    view()->setBackgroundColor(UIColor::clearColor());
    HomeScreen::hideMenu();
    creatNagBar();

    const CGFloat H = screenHeight();
    m_scrollView = make<UIScrollView>(CGRectMake(0, 0, 320, H - 65));
    m_scrollView->setBackgroundColor(UIColor::clearColor());
    m_scrollView->setContentSize(CGSizeMake(320, H - 65));
    m_scrollView->setShowsVerticalScrollIndicator(false);
    view()->addSubview(m_scrollView);

    // Everything below the label is offset by M. With M = 100 the label covers 160 to 260, the
    // rows start at 270 and 305, and the second ends at 337, inside a content height of 345.
    const CGFloat M = textHeight(m_content);
    NSLog("%f", double(kTextHeightLimit));
    NSLog("%f", double(M));

    m_scrollView->addSubview(ViewFactory::imageView(CGRectMake(70, 30, 57, 57), "Icon.png"));
    auto name = makeLabel(CGRectMake(130, 30, 120, 57), "晴 屿", "Helvetica-Bold", 30, CGSizeMake(2, 2));
    name->setTextAlignment(NSTextAlignmentCenter);
    m_scrollView->addSubview(name);
    auto version = makeLabel(CGRectMake(70, 110, 180, 30), stringWithFormat("当前版本号：%@", "2.0.7"), "Helvetica", 18,
                             CGSizeMake(1, 1));
    version->setTextAlignment(NSTextAlignmentCenter);
    m_scrollView->addSubview(version);
    m_textLabel = makeLabel(CGRectMake(10, 160, 300, M), m_content, "Helvetica", 15, CGSizeMake(1, 1));
    m_textLabel->setNumberOfLines(0);
    m_textLabel->setLineBreakMode(UILineBreakModeWordWrap);
    m_scrollView->addSubview(m_textLabel);

    const struct {
        CGFloat y;
        const char* icon;
        long tag;
    } rows[] = {{M + 170, "sina.png", kSinaFollowTag}, {M + 205, "qq.png", kTencentFollowTag}};
    for (const auto& r : rows) {
        m_scrollView->addSubview(ViewFactory::imageView(CGRectMake(70, r.y, 32, 32), r.icon));
        auto caption = makeLabel(CGRectMake(102, r.y, 78, 32), "关注我们：", "Helvetica", 15, CGSizeMake(1, 1));
        caption->setTextAlignment(NSTextAlignmentCenter);
        m_scrollView->addSubview(caption);
        auto follow = make<UIButton>(CGRectMake(175, r.y + 2, 70, 30));
        follow->setTitle_forState("@晴屿", UIControlStateNormal);
        follow->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica", 15));
        follow->setTitleColor_forState(UIColor::greenColor(), UIControlStateNormal);
        follow->setTitleColor_forState(UIColor::whiteColor(), UIControlStateHighlighted);
        follow->setTag(r.tag);
        follow->addTarget_action_forControlEvents(self, &aboutFUV::gotoWeibo, UIControlEventTouchUpInside);
        m_scrollView->addSubview(follow);
    }
    // Tall enough to scroll the second follow row into view under a long text.
    m_scrollView->setContentSize(CGSizeMake(320, M + 245));

    auto taps = make<UITapGestureRecognizer>(self, &aboutFUV::addView);
    taps->setNumberOfTapsRequired(5);
    m_scrollView->addGestureRecognizer(taps);
}

// m_gdBg is a weak reference, so this screen does not keep the background view alive; the call
// here is paired with removeBackground in viewDidDisappear.
void aboutFUV::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "bg_more.jpg"); }

void aboutFUV::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }

void aboutFUV::creatNagBar() {
    auto item = navigationItem();
    // The stock back button would pop the screen without passing through backClick, and the menu
    // would stay hidden.
    item->setHidesBackButton(true);
    item->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                         selfRef<aboutFUV>(), &aboutFUV::backClick));
    auto title = ViewFactory::clearLabel(CGRectMake(100, 0, 120, 44), "关于",
                                         UIFont::fontWithName_size("Helvetica-Bold", 20), UIColor::whiteColor(),
                                         NSTextAlignmentCenter);
    item->setTitleView(title);
}

void aboutFUV::backClick() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    HomeScreen::showMenu();
}

// Gives null before the view has loaded, and also when the tag belongs to a view that is not a
// button.
Ref<UIButton> aboutFUV::followButton(long tag) const {
    return m_scrollView ? std::dynamic_pointer_cast<UIButton>(m_scrollView->viewWithTag(tag)) : nullptr;
}

void aboutFUV::gotoWeibo(UIButton* button) {
    if (!button) return;
    if (button->tag() == kSinaFollowTag) ShareFun::openUrl(ServiceHosts::stringForKey("SinaFollowPage"));
    else if (button->tag() == kTencentFollowTag) ShareFun::openUrl(ServiceHosts::stringForKey("TencentFollowPage"));
}

void aboutFUV::addView() {
    // The order of the three titles matters: the callback passes their positions 0, 1 and 2 on as
    // the url types.
    m_sheet = make<UIActionSheet>(stringWithFormat("当前地址:\n%@", gServiceUrl), selfRef<aboutFUV>(), "取消", "",
                                  std::vector<std::string>{"线上地址", "开发地址", "测试地址"});
    m_sheet->setActionSheetStyle(UIActionSheetStyleBlackTranslucent);
    m_sheet->showInView(view());
}

void aboutFUV::actionSheet_clickedButtonAtIndex(UIActionSheet* sheet, long buttonIndex) {
    if (!sheet || buttonIndex == sheet->cancelButtonIndex() || buttonIndex < 0 || buttonIndex > 2) return;
    const std::string url = ServiceHosts::serviceUrlForUrlType(buttonIndex);
    // The address is checked before anything is changed, so a bad entry leaves the current
    // service, the stored choice and the cache as they were.
    if (!isHttpAddress(url)) {
        NSLog("service switch: the packaged address %ld is not an http(s) address; nothing changed", buttonIndex);
        return;
    }
    gServiceUrl = url;
    if (buttonIndex == 1) ShareFun::showError("开发地址，请注意！");
    else if (buttonIndex == 2) ShareFun::showError("测试地址，请注意！");
    // Keeps the index, not the address: choosing "测试地址" stores 2.
    NSUserDefaults::standardUserDefaults()->setInteger_forKey(buttonIndex, "url_type");
    // Replies are cached by their envelope alone: none of the previous service may answer.
    CacheMgr::sharedCacheMgr()->clearAllReplies();
}
