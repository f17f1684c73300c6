/*
 * Fetches the air quality of the stored current city and lays it out as one page. Loading the view
 * sends the request; a usable reply becomes a model and the share text, and the model then goes to
 * initview, which builds the page. Requests carry kFlag, and both callbacks ignore an answer with
 * another flag. The share button uses the text left by the last usable reply, so it depends on
 * that reply having come.
 */
#include "AirIndex.h"

#include "AirQualityBand.h"
#include "AirRank.h"
#include "CityRecord.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIButton.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

// Reads the stored record on each call, so the title, the request and the share text each take the
// city that is current at that moment.
std::string currentCity() {
    return cityRecordText(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity"), "city");
}

Ref<UILabel> label(CGRect frame, const std::string& text, const char* font, CGFloat size, NSTextAlignment align,
                   const Ref<UIColor>& colour, bool shadow) {
    auto l = ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size(font, size), colour, align);
    if (shadow) l->setShadowColor(UIColor::blackColor());
    return l;
}

Ref<UIImageView> picture(CGRect frame, const std::string& name, CGFloat alpha = 1) {
    auto v = make<UIImageView>(frame);
    v->setImage(UIImage::imageNamed(name));
    v->setAlpha(alpha);
    return v;
}

// Taller screens count too: 568 points and up take the roomier layout, 480 the tighter one.
bool fourInch() { return UIScreen::mainScreen()->bounds().size.height >= 568; }

} // namespace

void AirIndex::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitleHidden(false);
    // Has its counterpart in backAction, which shows the menu again.
    HomeScreen::hideMenu();
    auto self = selfRef<AirIndex>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, &AirIndex::backAction);
    auto holder = make<UIView>(CGRectMake(0, 0, 50, 40));
    auto share = UIButton::buttonWithType(UIButtonTypeCustom);
    // The 30-point button starts 5 points down, which centres it in the 40-point holder.
    share->setFrame(CGRectMake(0, 5, 50, 30));
    share->setImage_forState(UIImage::imageNamed("图标1.png"), UIControlStateNormal);
    share->addTarget_action_forControlEvents(self, &AirIndex::shareAir, UIControlEventTouchUpInside);
    holder->addSubview(share);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(holder));
    setTitle(currentCity());
    getDate();
}

void AirIndex::getDate() {
    const Json body{{"city", currentCity()}};
    const Json envelope = RequestEnvelope::make("airIndex", body);
    NSLog("%s", body.dump().c_str());
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, selfRef<AirIndex>(), kFlag, false);
}

void AirIndex::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    const Json* values = ReplyFields::payload(data, "airIndex");
    // Returning here leaves the page and the share text of an earlier reply as they were.
    if (!values || !values->is_object()) {
        ShareFun::showError("暂无数据");
        return;
    }
    auto model = airIndexModle::fromReply(*values);
    // For 北京 with an index of 75 and the grade 良 the text begins "北京空气质量指数75,良," and goes on with
    // the health advice. The grade is read straight from the reply, the index and the advice
    // through the model.
    m_shareStr = currentCity() + "空气质量指数" + model->aqi() + "," + ReplyFields::text(*values, "quality") + "," +
                 model->health_advice() + "来自@晴屿";
    initview(model);
}

void AirIndex::didFailed(int flag) {
    if (flag != kFlag) return;
    m_failureAlert.show();
}

void AirIndex::initview(const Ref<airIndexModle>& m) {
    if (!m) return;
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat H = UIScreen::mainScreen()->bounds().size.height;
    const auto white = UIColor::whiteColor();
    const auto grey9 = UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 1);
    // A further reply replaces the page; without this the new one would be stacked on the old, and
    // the old text would show through the clear background.
    if (m_page) m_page->removeFromSuperview();
    m_page = make<UIScrollView>(CGRectMake(0, 0, view()->frame().size.width, view()->frame().size.height));
    m_page->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(m_page);
    auto& page = m_page;

    page->addSubview(label(CGRectMake(5, 0, 200, 22), "空气质量指数（AQI）:", "Helvetica", 16, NSTextAlignmentLeft, white, true));
    page->addSubview(label(CGRectMake(0, 25, 100, 55), m->aqi(), "Helvetica-Bold", 40, NSTextAlignmentCenter, white, true));
    page->addSubview(label(CGRectMake(80, 80, W - 80, 20), "数据更新时间：" + m->updateTime(), "Helvetica", 12,
                           NSTextAlignmentRight, grey9, false));
    page->addSubview(picture(CGRectMake(0, 100, W, 40), "指数白色底.png", 0.5));

    // The boxes are 100 points high, so 210 and 340 leave a gap of 30 between them, while 190 and
    // 300 leave 10.
    const CGFloat impactY = fourInch() ? 210 : 190;
    const CGFloat adviceY = fourInch() ? 340 : 300;
    // Adds the half-transparent strip to the page at once but returns the content view for the
    // caller to add. Icon and text sit in that separate view because a view's alpha also fades its
    // subviews; inside the strip they would be drawn at 0.5 as well.
    auto box = [&](CGFloat y, const char* icon, const std::string& text) {
        page->addSubview(picture(CGRectMake(0, y, W, 100), "指数白色底.png", 0.5));
        auto b = make<UIView>(CGRectMake(0, y, W, 100));
        b->setBackgroundColor(UIColor::clearColor());
        b->addSubview(picture(CGRectMake(2, 12, 92, 76), icon));
        auto t = label(CGRectMake(100, 0, W - 100, 100), text, "Helvetica", 14, NSTextAlignmentLeft, white, false);
        t->setLineBreakMode(NSLineBreakByWordWrapping);
        t->setNumberOfLines(0);
        b->addSubview(t);
        return b;
    };
    auto impact = box(impactY, "影响分析.png", m->impact());
    page->addSubview(impact);
    auto advice = box(adviceY, "健康建议.png", m->health_advice());
    page->addSubview(advice);

    auto grade = label(CGRectMake(0, 100, 92, 40), m->quality(), "Helvetica-Bold", 18, NSTextAlignmentCenter,
                       UIColor::grayColor(), false);
    // The colour follows the index while the wording comes from the model's grade, so the two are
    // independent: an index of 120 gives the colour of band 2 whatever the grade says.
    grade->setBackgroundColor(AirQualityBand::colorForAqi(m->aqi()));
    page->addSubview(grade);
    page->addSubview(label(CGRectMake(92, 110, W - 92, 20), stringWithFormat("空气质量优于%d个城市", intValue(m->ranking())),
                           "Helvetica-Bold", 14, NSTextAlignmentCenter, white, true));
    // Has no title or picture, so the ranking line stays readable beneath it. It must be added
    // after that label to lie above it, and the member is only a weak reference: the page owns the
    // button, which goes away with it.
    auto rankButton = UIButton::buttonWithType(UIButtonTypeCustom);
    rankButton->setFrame(CGRectMake(80, 115, W - 80, 10));
    rankButton->addTarget_action_forControlEvents(selfRef<AirIndex>(), &AirIndex::cityRank, UIControlEventTouchUpInside);
    page->addSubview(rankButton);
    m_rankButton = rankButton;
    page->addSubview(picture(CGRectMake(W - 30, 110, 25, 20), "符号2.png"));

    const std::pair<const char*, std::string> cells[] = {
        {"PM2.5", m->pm2_5()}, {"PM10", m->pm10()},   {"CO", m->co()},    {"NO2", m->no2()},
        {"O3_1h", m->o3()},    {"O3_8h", m->o3_8h()}, {"SO2", m->so2()},
    };
    // The bound must match the number of entries in cells. Each cell is 45 wide and they step by
    // 46, which leaves one point between them; the last starts at 276.
    for (int i = 0; i < 7; ++i) {
        page->addSubview(picture(CGRectMake(46 * i, 141, 45, 40), "指数白色底.png", 0.5));
        page->addSubview(label(CGRectMake(46 * i, 141, 45, 20), cells[i].first, "Helvetica-Bold", 12, NSTextAlignmentCenter,
                               white, true));
        page->addSubview(label(CGRectMake(46 * i, 161, 45, 20), cells[i].second, "Helvetica-Bold", 12,
                               NSTextAlignmentCenter, white, true));
    }
    page->addSubview(label(CGRectMake(160, H - 80, W - 160, 20), "数据来源国家环境保护部网站", "Helvetica", 12,
                           NSTextAlignmentCenter, grey9, true));
}

void AirIndex::shareAir(UIControl*) {
    // The picture of an earlier share never goes out with this one: it is removed first, and
    // when the new one cannot be written the sheet still opens with the text alone.
    const std::string path = NSTemporaryDirectory() + "/weiboShare.png";
    NSFileManager::defaultManager()->removeItemAtPath(path);
    if (!ShareFun::saveShareImage(ShareFun::captureScreen()).empty()) NSLog(">>write ok");
    // Before the first usable reply this text is empty, unless setShareStr has filled it.
    ShareFun::actionNoticeWithView_withContent(view(), m_shareStr);
}

void AirIndex::cityRank(UIControl*) {
    auto rank = make<AirRank>();
    // The home screen's navigation controller is preferred and this screen's own is the fallback;
    // with neither, the new screen is dropped and nothing happens.
    UINavigationController* nav = HomeScreen::navigationController();
    if (!nav) nav = navigationController();
    if (!nav) return;
    // The push is animated only on systems below version 7.
    nav->pushViewController_animated(rank, UIDevice::currentDevice()->systemVersionNumber() < 7);
    rank->setTitle("空气质量-排行榜");
    // Flag 0 keeps the menu hidden when the ranking is left, since this screen lies beneath it and
    // hides the menu too.
    rank->setmenuflag(0);
}

void AirIndex::backAction() {
    // Undoes the hiding done in viewDidLoad; otherwise the screen returned to would be left
    // without its menu.
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
