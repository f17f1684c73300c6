/*
 * Shows the air quality of one place, either a whole city or one of its stations, and lets the
 * user switch between them. getDataWithcity_type remembers the place and type and sends the
 * request; didFinishDownloadData_withFlag reads the reply back against that remembered state,
 * fills the labels and the chart, and for a whole city also rebuilds the picker's lists. A pick in
 * the popup comes back through selectTable_type and starts the next request. The labels exist only
 * once viewDidLoad has run, so filling them depends on the view being loaded.
 */
#include "PMViewController.h"

#include "AirQualityBand.h"
#include "Globals.h"
#include "NSLog.h"
#include "NSString.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "ShareFun.h"
#include "ShareFunction.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "setting.h"

namespace {

Ref<UILabel> sized(const std::string& text, CGRect frame, unsigned size) {
    return ShareFunction::LabelWithText_withFrame_withFontSize(text, frame, size);
}

} // namespace

// Covers a screen destroyed without viewDidDisappear having taken the background away.
PMViewController::~PMViewController() { RootScreen::removeBackground(m_gdBg); }

void PMViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Until a whole-city reply fills these lists, the picker has no rows and selectTable_type
    // turns down any index.
    _cityArray.clear();
    _cityValue.clear();
    m_dateType.assign(1, '1');
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<PMViewController>(), &PMViewController::backAction);
    view()->setBackgroundColor(UIColor::clearColor());
    navigationItem()->setHidesBackButton(true);

    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    // The page fills the screen's view (below the navigation bar), so that scrolling reaches
    // the bottom of its content: a page of the screen's full height would reach past the
    // screen and keep the chart's lower part out of reach.
    auto page = make<UIScrollView>(CGRectMake(0, 0, W, view()->bounds().size.height));
    // The page follows later changes of the view's height, so the visible part keeps matching the
    // screen's view.
    page->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    page->setShowsHorizontalScrollIndicator(true);
    page->setShowsVerticalScrollIndicator(true);
    page->setBackgroundColor(UIColor::clearColor());
    // The chart ends at 330 + 250 = 580, so a height of 630 leaves 50 points free below it when
    // scrolled to the end.
    page->setContentSize(CGSizeMake(W, 630));
    view()->addSubview(page);
    m_page = page;

    city_button = ShareFunction::Button_Target_Sel_Img1_Img2("", selfRef<PMViewController>(), &PMViewController::buttonclick,
                                                             "pm按钮.png", "");
    city_button->setFrame(CGRectMake(10, 10, 120, 30));
    city_button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    city_button->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    page->addSubview(city_button);

    auto heading = sized("当前监测数据", CGRectMake(135, 17, 120, 20), 14);
    heading->setFont(UIFont::fontWithName_size("Helvetica", 16));
    page->addSubview(heading);

    t_updateTime = sized("", CGRectMake(160, 0, 160, 15), 12);
    t_updateTime->setFont(UIFont::fontWithName_size("Helvetica", 12));
    t_updateTime->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 0.8));
    t_updateTime->setTextAlignment(NSTextAlignmentRight);
    page->addSubview(t_updateTime);

    auto caption = sized("AQI", CGRectMake(10, 70, 40, 30), 16);
    caption->setFont(UIFont::fontWithName_size("Helvetica", 16));
    page->addSubview(caption);

    prompt = make<UIImageView>(CGRectMake(20, 48, 87, 35));
    prompt->setImage(UIImage::imageNamed("PM_Prompt.png"));
    t_quality = sized("", CGRectMake(0, -5, 87, 35), 16);
    t_quality->setFont(UIFont::fontWithName_size("Helvetica", 16));
    t_quality->setTextAlignment(NSTextAlignmentCenter);
    // The quality text is a child of the bubble, so it travels along when viewinint_withpmArray
    // moves the bubble.
    prompt->addSubview(t_quality);
    page->addSubview(prompt);

    // The distance from one colour strip to the next. Strips are 39 wide, which leaves a gap of
    // one point; strip 2 starts at 55 + 2 * 40 = 135. The same value goes to markerCenterX later,
    // so the bubble is placed on the scale the strips were drawn with.
    _imageLabelWidth = 40;
    for (int i = 0; i < AirQualityBand::kBands; ++i) {
        auto strip = make<UILabel>(CGRectMake(55 + _imageLabelWidth * float(i), 84, 39, 10));
        strip->setBackgroundColor(AirQualityBand::colorOf(i));
        page->addSubview(strip);
    }

    t_aqi = sized("--", CGRectMake(10, 90, 50, 30), 20);
    t_aqi->setFont(UIFont::fontWithName_size("Helvetica", 20));
    page->addSubview(t_aqi);

    struct Row {
        Ref<UILabel>* label;
        const char* unit;
    };
    // Each entry points at the member that is to receive the value label, so one loop can create
    // and store them all. The position in the table sets the height on the page: t_so2, at index
    // 6, lands at y = 130 + 25 * 6 = 280. A new entry needs the loop's bound raised and room above
    // the chart surface, which starts at 312.
    const Row rows[] = {
        {&t_pm25, "μg/m³    PM2.5细颗粒物"},        {&t_pm10, "μg/m³    PM10可吸入颗粒物"},
        {&t_co, "μg/m³    CO一氧化碳"},            {&t_no2, "μg/m³    NO2二氧化氮"},
        {&t_o3, "μg/m³    O3_1h臭氧1小时平均"},    {&t_o38h, "μg/m³    O3_8h臭氧8小时平均"},
        {&t_so2, "μg/m³    SO2二氧化硫"},
    };
    for (int k = 0; k < 7; ++k) {
        const CGFloat y = 130 + 25 * k;
        *rows[k].label = sized("--", CGRectMake(10, y, 50, 20), 12);
        page->addSubview(*rows[k].label);
        page->addSubview(sized(rows[k].unit, CGRectMake(70, y, 200, 20), 12));
    }

    auto scale = make<UIImageView>(CGRectMake(55, 118, 10, 180));
    scale->setImage(UIImage::imageNamed("刻度线-ios.png"));
    page->addSubview(scale);

    // The chart and its heading lie on a plain surface of the night sky's colour: the skyline
    // behind would show through the band strips, its lit windows among the line's markers.
    auto surface = make<UIView>(CGRectMake(0, 312, W, 268));
    surface->setBackgroundColor(UIColor::colorWithHex(0x1D2245));
    surface->setUserInteractionEnabled(false);
    // Added before the heading and the chart so that both lie on top of it. It ends at 312 + 268 =
    // 580, level with the chart's lower edge; a change to the chart's frame has to be matched
    // here.
    page->addSubview(surface);
    m_chartSurface = surface;

    auto chartHeading = sized("空气质量指数（AQI）24小时趋势图", CGRectMake(10, 315, 300, 30), 16);
    chartHeading->setFont(UIFont::fontWithName_size("Helvetica", 16));
    page->addSubview(chartHeading);

    // The width is fixed at 320 because PMView places its points at fixed distances: the last of
    // 24 is centred at 25 + 6 + 23 * 12 = 307.
    _pmView = make<PMView>(CGRectMake(0, 330, 320, 250));
    page->addSubview(_pmView);
}

// Place and type are stored before sending, since the reply handler needs them for the button's
// title and for the picker's first row. For a station the place is its code, for a whole city its
// name.
void PMViewController::getDataWithcity_type(const std::string& place, const std::string& type) {
    m_dateType = type;
    _city = place;
    const Json body{{"type", m_dateType}, {"city", place}};
    const Json envelope = RequestEnvelope::make("airInfo", body);
    NSLog("%s", body.dump().c_str());
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, selfRef<PMViewController>(), kFlag, false);
}

void PMViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    const Json* info = ReplyFields::payload(data, "airInfo");
    // Everything is checked before the page is touched, so a rejected reply leaves the earlier
    // values, chart and picker lists as they were.
    if (!info || !info->is_object() || ReplyFields::notAList(*info, "AQIList") ||
        ReplyFields::notAList(*info, "positionList")) {
        ShareFun::showError("暂无数据");
        return;
    }
    // This has to come before the lists are filled further down, because viewDidLoad clears them;
    // it also creates city_button, used next.
    if (!isViewLoaded()) view(); // the reply fills the page, which the view's load lays out
    using ReplyFields::text;
    const std::string area = text(*info, "area");
    // For type "1" an area of 北京 is shown as 北京总体; a station's area is shown unchanged.
    city_button->setTitle_forState(m_dateType == "1" ? area + "总体" : area, UIControlStateNormal);
    auto m = make<airIndexModle>();
    m->setUpdateTime(text(*info, "updateTime") + "更新");
    m->setAqi(text(*info, "aqi"));
    m->setQuality(text(*info, "quality"));
    m->setPm2_5(text(*info, "pm2_5"));
    m->setPm10(text(*info, "pm10"));
    m->setNo2(text(*info, "no2"));
    m->setCo(text(*info, "co"));
    m->setO3(text(*info, "o3"));
    m->setO3_8h(text(*info, "o3_8h"));
    m->setSo2(text(*info, "so2"));
    viewinint_withpmArray(m, ReplyFields::list(*info, "AQIList"));
    // Only a whole-city reply replaces the lists. After a station is picked they stay, so the user
    // can go on to another station or back to the city, and _city, which then holds a station
    // code, never ends up in the first row's title.
    if (m_dateType == "1" && ReplyFields::has(*info, "positionList")) {
        _cityArray.clear();
        _cityValue.clear();
        // Row 0 stands for the whole city, and selectTable_type relies on that. Names and values
        // are added in pairs to keep the indexes equal: with two stations the values are the city
        // name, then the two codes.
        _cityArray.push_back(_city + "总体");
        _cityValue.push_back(_city);
        for (const Json& p : ReplyFields::list(*info, "positionList")) {
            _cityArray.push_back(text(p, "posName"));
            _cityValue.push_back(text(p, "station_code"));
        }
    }
}

// The values already on the page stay; just the failure notice is shown.
void PMViewController::didFailed(int flag) {
    if (flag != kFlag) return;
    m_failureAlert.show();
}

void PMViewController::viewinint_withpmArray(const Ref<airIndexModle>& m, const Json& points) {
    // t_aqi stands for all the labels here, as viewDidLoad creates them together; without a model
    // or a built page nothing is changed.
    if (!m || !t_aqi) return;
    t_updateTime->setText(m->updateTime());
    t_aqi->setText(m->aqi());
    t_quality->setText(m->quality());
    t_pm25->setText(m->pm2_5());
    t_pm10->setText(m->pm10());
    t_co->setText(m->co());
    t_no2->setText(m->no2());
    t_o3->setText(m->o3());
    t_o38h->setText(m->o3_8h());
    t_so2->setText(m->so2());
    CGPoint c = prompt->center();
    // Only x is replaced, so the bubble slides sideways along the strips at its fixed height.
    c.x = AirQualityBand::markerCenterX(intValue(m->aqi()), _imageLabelWidth);
    prompt->setCenter(c);
    // The chart is not drawn in this call: PMView keeps the points and redraws at its next layout.
    _pmView->setArray(points);
}

void PMViewController::buttonclick(UIControl*) { cityList(); }

// A new popup is made on each tap from the current lists and is owned by the view once added.
void PMViewController::cityList() {
    auto popup = make<AirDialog>(UIScreen::mainScreen()->bounds());
    popup->initWithArray_Value_labelString_flag(_cityArray, _cityValue, "", 2);
    popup->setDelegate(selfRef<PMViewController>());
    view()->addSubview(popup);
}

// The row is an index into _cityValue: row 0 asks for the whole city as type "1", while row 2 asks
// for the second station's code as type "2". The range check also covers empty lists. A call with
// type 1 is ignored.
void PMViewController::selectTable_type(long row, int type) {
    if (type == 1) return;
    if (row < 0 || std::size_t(row) >= _cityValue.size()) return;
    getDataWithcity_type(_cityValue[std::size_t(row)], row == 0 ? "1" : "2");
}

// The background is put up on each appearance and taken down on each disappearance, both through
// m_gdBg, so the two calls have to stay paired.
void PMViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    RootScreen::relayBackground(m_gdBg, "chengshibg.jpg");
}

void PMViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    RootScreen::removeBackground(m_gdBg);
}

void PMViewController::backAction() { BaseViewController::backAction(); }
