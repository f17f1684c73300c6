#include "warningInfoViewController.h"

#include "Globals.h"
#include "JIXDialog.h"
#include "MainViewController.h"
#include "MenuViewController.h"
#include "NSLog.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScrollView.h"
#include "UIStringDrawing.h"
#include "ViewFactory.h"
#include "setting.h"
#include "warningInfoView.h"

namespace {

Ref<UILabel> label(CGRect frame, const char* font, double size, const std::string& text) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size(font, size), UIColor::whiteColor());
}

std::string guideText(const Json& dic, const std::string& ico) {
    auto it = dic.find(ico);
    if (it == dic.end() || !it->is_object()) return "";
    auto g = it->find("fyzn");
    return g != it->end() && g->is_string() ? g->get<std::string>() : "";
}

} // namespace

warningInfoViewController::warningInfoViewController() : warningInfoViewController(std::string()) {}

warningInfoViewController::warningInfoViewController(const std::string& nibName)
    : UIViewController(nibName), m_fyznDic(warningInfoView::fyznDic()) {}

std::string warningInfoViewController::levelLetter(const dwsModel& info) {
    if (!info.colo().empty()) return info.colo();
    auto pos = info.ico().find('_');
    if (pos == std::string::npos) return info.ico();
    auto end = info.ico().find('_', pos + 1);
    return info.ico().substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
}

Ref<UIColor> warningInfoViewController::levelColor(const std::string& letter) {
    if (letter == "B") return UIColor::blueColor();
    if (letter == "Y") return UIColor::yellowColor();
    if (letter == "O") return UIColor::orangeColor();
    if (letter == "R") return UIColor::redColor();
    return UIColor::whiteColor();
}

void warningInfoViewController::viewDidLoad() {
    if (!m_info) m_info = make<dwsModel>();
    view()->setBackgroundColor(UIColor::clearColor());
    auto menu = MenuViewController::sharedMenuVC();
    shouldHideMenu = menu->isViewLoaded() && menu->view()->superview() && !menu->view()->isHidden() &&
                     menu->view()->frame().origin.y < 480;
    if (shouldHideMenu) {
        if (auto home = gMainViewController.lock()) home->removeMeneVC();
    }
    navigationItem()->setHidesBackButton(true);
    creatNagBar();

    auto scroll = make<UIScrollView>(CGRectMake(0, 0, 320, 415));
    scroll->setBackgroundColor(UIColor::clearColor());
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->addSubview(ViewFactory::imageView(CGRectMake(0, 10, 320, 100), "infoCell_bg.png"));
    scroll->addSubview(ViewFactory::imageView(CGRectMake(30, 27, 76, 64), m_info->ico() + ".png"));
    auto type = label(CGRectMake(110, 47, 185, 30), "Helvetica-Bold", 18, warningInfoView::warningType(m_info->desc()));
    type->setTextAlignment(NSTextAlignmentCenter);
    type->setTextColor(levelColor(levelLetter(*m_info)));
    scroll->addSubview(type);
    auto font = UIFont::fontWithName_size("Helvetica", 14);
    const CGSize size = m_info->inf().empty()
                            ? CGSizeZero
                            : sizeWithFont_constrainedToSize_lineBreakMode(m_info->inf(), font.get(), CGSizeMake(280, 10000),
                                                                           NSLineBreakByWordWrapping);
    auto text = label(CGRectMake(20, 125, size.width, size.height), "Helvetica", 14, m_info->inf());
    text->setNumberOfLines(0);
    text->setLineBreakMode(NSLineBreakByWordWrapping);
    text->setShadowColor(UIColor::blackColor());
    text->setShadowOffset(CGSizeMake(1, 1));
    scroll->addSubview(text);
    auto guide = make<UIButton>(CGRectMake(230, size.height + 135, 70, 23));
    guide->setImage_forState(UIImage::imageNamed("fyzn_btn.png"), UIControlStateNormal);
    guide->addTarget_action_forControlEvents(selfRef<warningInfoViewController>(), &warningInfoViewController::fyznClick,
                                             UIControlEventTouchUpInside);
    scroll->addSubview(guide);
    scroll->setContentSize(CGSizeMake(320, size.height + 158));
    view()->addSubview(scroll);
}

void warningInfoViewController::creatNagBar() {
    auto self = selfRef<warningInfoViewController>();
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &warningInfoViewController::backClick));
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 40, 40), "share.png",
                                                                      self, &warningInfoViewController::share));
    setTitle("预警信息");
}

void warningInfoViewController::backClick() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    if (shouldHideMenu) {
        if (auto home = gMainViewController.lock()) home->addMenuVC();
    }
}

void warningInfoViewController::share() {
    if (auto picture = ShareFun::captureScreen(); !ShareFun::saveShareImage(picture).empty()) NSLog(">>write ok");
    const std::string text = warningInfoView::shareText(m_info ? m_info->inf() : std::string(),
                                                        setting::sharedSetting()->info_shareWeather());
    ShareFun::actionNoticeWithView_withContent(view(), text);
}

void warningInfoViewController::fyznClick() {
    if (!m_info) return;
    auto content = make<UIView>(CGRectMake(0, 0, 320, 480));
    content->setBackgroundColor(UIColor::clearColor());
    content->setOpaque(false);
    content->addSubview(ViewFactory::imageView(CGRectMake(38, 110, 244, 259), "下拉框弹出背景.png"));
    content->addSubview(ViewFactory::imageView(CGRectMake(42, 115, 234, 30), "下拉框背景.png"));
    auto close = make<UIButton>(CGRectMake(245, 117, 28, 28));
    close->setImage_forState(UIImage::imageNamed("cm_close.png"), UIControlStateNormal);
    close->addTarget_action_forControlEvents(selfRef<warningInfoViewController>(), &warningInfoViewController::closeDialog,
                                             UIControlEventTouchUpInside);
    content->addSubview(close);
    auto title = label(CGRectMake(42, 115, 234, 30), "Helvetica-Bold", 18, "防御指南");
    title->setTextAlignment(NSTextAlignmentCenter);
    content->addSubview(title);
    content->addSubview(ViewFactory::imageView(CGRectMake(42, 148, 234, 3), "下拉框弹出分割线.png"));
    content->addSubview(ViewFactory::imageView(CGRectMake(40, 150, 238, 50), "infoCell_bg.png"));
    content->addSubview(ViewFactory::imageView(CGRectMake(60, 159, 38, 32), m_info->ico() + ".png"));
    auto type = label(CGRectMake(95, 160, 170, 30), "Helvetica-Bold", 13, warningInfoView::warningType(m_info->desc()));
    type->setTextAlignment(NSTextAlignmentCenter);
    type->setTextColor(levelColor(levelLetter(*m_info)));
    content->addSubview(type);
    auto guide = label(CGRectMake(50, 197, 218, 160), "Helvetica", 12, guideText(m_fyznDic, m_info->ico()));
    guide->setNumberOfLines(0);
    content->addSubview(guide);

    auto dialog = make<JIXDialog>(CGRectMake(0, 0, 320, 480));
    dialog->setDialogView(content);
    t_dialog = dialog;
    dialog->show();
}

void warningInfoViewController::closeDialog() {
    if (auto dialog = t_dialog.lock()) dialog->close();
}
