/*
 * Fills one weather page from a model and answers its taps, service replies, speech events and
 * pack downloads. initWithFrame builds the views once; updateView then clears the old values and
 * pours a new model into those same views, so each helper has to set both the shown and the hidden
 * state. Broadcasting runs as a chain: updateView stores the text, speechBtClick speaks it or asks
 * for the voice pack, and the alert answer leads through a flagged request to the downloader.
 * Replies come back to one method that sorts them by flag. Two adapters with weak links to the
 * page pass on the end of a speech or a download.
 */
#include "mainVCmainV.h"

#include "AirIndex.h"
#include "CALayer.h"
#include "CHStatusBar.h"
#include "DownLoadingViewController.h"
#include "FailureAlert.h"
#include "Globals.h"
#include "HourView.h"
#include "MainViewController.h"
#include "NSDateFormatter.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RunLoop.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"
#include "ViewFactory.h"
#include "WeatherSpeaker.h"
#include "dayView.h"
#include "setting.h"
#include "warningInfoView.h"
#include "yuyinModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Serves both as the backing of the right-hand button holders and, stretched, as bands in the
// six-hour panel.
const char* const kButtonBg = "首页图标背景.png";

// Tells the page when a speech ends; the speaker holds it weakly, the page owns it.
class SpeakerAdapter : public NSObject, public WeatherSpeakerDelegate {
public:
    // The page owns this adapter, so the link back has to be weak; a strong one would form a cycle
    // and neither object would be freed.
    explicit SpeakerAdapter(const Ref<mainVCmainV>& page) : m_page(page) {}
    void didPlayFinish() override {
        if (auto p = m_page.lock()) p->didPlayFinish();
    }

private:
    Weak<mainVCmainV> m_page;
};

// The downloader keeps its delegate until the next download; a page that went away is not
// called, but the version of a finished pack is still recorded.
class DownloadAdapter : public NSObject, public DownLoadingViewControllerDelegate {
public:
    explicit DownloadAdapter(const Ref<mainVCmainV>& page) : m_page(page) {}
    // With the page alive, its own handler records the version and tells the user. Otherwise the
    // version is taken from the pack the downloader holds, without any message.
    void downLoadFinish() override {
        if (auto p = m_page.lock()) return p->downLoadFinish();
        if (auto pack = DownLoadingViewController::shareDownLoadingVC()->yuyin())
            NSUserDefaults::standardUserDefaults()->setObject_forKey(pack->version(), yuyinModel::kVersionKey);
    }
    // A failure with no page left needs no action: nothing is recorded, and the status message
    // belonged to the page.
    void downLoadFailed() override {
        if (auto p = m_page.lock()) p->downLoadFailed();
    }

private:
    Weak<mainVCmainV> m_page;
};

// Starts with an empty text, so callers that want a placeholder such as "N/A" set it themselves.
Ref<UILabel> makeLabel(CGRect frame, const char* font, double size) {
    return ViewFactory::clearLabel(frame, "", UIFont::fontWithName_size(font, size), UIColor::whiteColor());
}

// White text with a black shadow at (1, 1).
Ref<UILabel> shadowedLabel(CGRect frame, const char* font, double size) {
    auto l = makeLabel(frame, font, size);
    l->setShadowColor(UIColor::blackColor());
    l->setShadowOffset(CGSizeMake(1, 1));
    return l;
}


// A temperature beyond any real one reads as missing (spoken as an empty value); a text
// without a number is spoken as it stands.
std::string temperaturePiece(const char* label, const std::string& text) {
    // With the label "最高温度", "12" gives "最高温度12℃，" and "-5" gives "最高温度零下5℃，". An out-of-range
    // "5000" gives "最高温度℃，", while a text such as "N/A" is kept and gives "最高温度N/A℃，".
    const std::optional<long long> v = integerValueInRange(text, -1000, 1000);
    if (!v) {
        const std::string t = trim(text);
        // Steps over one leading sign, so that "-5000" is recognised as a number out of range and
        // not as free text.
        const std::size_t sign = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
        const bool hasNumber = sign < t.size() && t[sign] >= '0' && t[sign] <= '9';
        return stringWithFormat("%s%@℃，", label, hasNumber ? std::string() : text);
    }
    // The range check above keeps the value within 1000 either way, so negating it cannot
    // overflow. The minus sign is replaced by the word for below zero, since the text is meant for
    // speech.
    return *v < 0 ? stringWithFormat("%s零下%lld℃，", label, -*v) : stringWithFormat("%s%@℃，", label, text);
}

std::string highPiece(const std::string& higt) { return temperaturePiece("最高温度", higt); }
std::string lowPiece(const std::string& lowt) { return temperaturePiece("最低温度", lowt); }

} // namespace

// Ends the two registrations made at the end of initWithFrame.
mainVCmainV::~mainVCmainV() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// The object has to be owned by a Ref before initWithFrame runs, because that method hands selfRef
// to the buttons, the adapters and the notification centre.
Ref<mainVCmainV> mainVCmainV::create(CGRect frame) {
    auto v = make<mainVCmainV>();
    v->initWithFrame(frame);
    return v;
}

// Compares the pixel size of the screen mode exactly: 640 x 1136 selects the tall layout. Any
// other size, a larger one included, and a missing mode get the short layout.
bool mainVCmainV::is4Inch() const {
    auto mode = UIScreen::mainScreen()->currentMode();
    return mode && mode->size().width == 640 && mode->size().height == 1136;
}

// Read from the defaults at each call rather than cached, so the request, the speech and the share
// texts use the city stored at that moment.
std::string mainVCmainV::currentCityName() {
    return cityRecordText(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity"), "city");
}

// Callers add their button after this returns, which places it above the background picture.
// Showing, hiding and moving is done on the holder, so picture and button stay together.
Ref<UIView> mainVCmainV::buttonHolder(CGRect frame) {
    auto holder = make<UIView>(frame);
    holder->setBackgroundColor(UIColor::clearColor());
    holder->setOpaque(false);
    holder->addSubview(ViewFactory::imageView(CGRectMake(0, 0, 50, 38), kButtonBg));
    return holder;
}

// Call it once per page: it adds subviews, button targets and observers without removing earlier
// ones.
void mainVCmainV::initWithFrame(CGRect frame) {
    setFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    auto self = selfRef<mainVCmainV>();
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    // Only vertical positions depend on this. The short layout places the texts 85 points higher
    // and the forecast 84 points higher.
    const bool tall = is4Inch();
    m_yuyin = make<yuyinModel>();
    m_speaker = WeatherSpeaker::shareWeatherSpeaker();

    m_tempNowLabel = shadowedLabel(CGRectMake(10, 0, 196, 100), "STHeitiTC-Light", 80);
    m_tempNowLabel->setText("N/A");
    addSubview(m_tempNowLabel);
    // This position is provisional; showTemperature moves the sign next to the measured number.
    m_centigradeLabel = shadowedLabel(CGRectMake(100, 10, 50, 50), "STHeitiTC-Light", 40);
    addSubview(m_centigradeLabel);
    m_uptLabel = makeLabel(CGRectMake(125, 65, 100, 15), "Helvetica", 12);
    m_uptLabel->setTextAlignment(NSTextAlignmentRight);
    m_uptLabel->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 1));
    m_uptLabel->setShadowColor(UIColor::colorWithRed_green_blue_alpha(0.1, 0.1, 0.1, 1));
    m_uptLabel->setShadowOffset(CGSizeMake(1, 1));
    m_uptLabel->setText("N/A");
    addSubview(m_uptLabel);
    // These positions leave room for the forecast below. buildForecast sets them again, 124 points
    // lower when there are no forecast days.
    m_weatherLabel = shadowedLabel(CGRectMake(10, tall ? 240 : 155, 300, 22), "Helvetica", 18);
    m_weatherLabel->setAdjustsFontSizeToFitWidth(true);
    m_weatherLabel->setNumberOfLines(0);
    m_weatherLabel->setText("N/A");
    addSubview(m_weatherLabel);
    m_othersLabel = shadowedLabel(CGRectMake(10, tall ? 267 : 182, 300, 36), "Helvetica", 15);
    m_othersLabel->setNumberOfLines(0);
    m_othersLabel->setText("N/A");
    addSubview(m_othersLabel);

    m_viewYuyin = buttonHolder(CGRectMake(W - 50, 40, 50, 38));
    m_speechButton = make<UIButton>(CGRectMake(0, 5, 50, 28));
    m_speechButton->setImage_forState(UIImage::imageNamed("图标2.png"), UIControlStateNormal);
    m_speechButton->setImage_forState(UIImage::imageNamed("speech_a.png"), UIControlStateSelected);
    m_speechButton->setShowsTouchWhenHighlighted(true);
    // The speaker is shared and may already be talking when the page is built, so the button takes
    // its state from it.
    m_speechButton->setSelected(m_speaker && m_speaker->speaking());
    m_speechButton->addTarget_action_forControlEvents(self, &mainVCmainV::speechBtClick, UIControlEventTouchUpInside);
    m_viewYuyin->addSubview(m_speechButton);
    addSubview(m_viewYuyin);

    m_viewShare = buttonHolder(CGRectMake(W - 50, 0, 50, 38));
    auto share = make<UIButton>(CGRectMake(0, 5, 50, 28));
    share->setImage_forState(UIImage::imageNamed("图标1.png"), UIControlStateNormal);
    share->setShowsTouchWhenHighlighted(true);
    share->addTarget_action_forControlEvents(self, &mainVCmainV::shareTianqi, UIControlEventTouchUpInside);
    m_viewShare->addSubview(share);
    addSubview(m_viewShare);

    // Built here but not added to the page; buildWarningStrip adds it once a matching tip is
    // found.
    m_warningView = make<UIView>(CGRectMake(10, 110, 168, 36));
    m_warningView->setBackgroundColor(UIColor::clearColor());
    m_warningView->setOpaque(false);
    m_warningIcon = make<UIImageView>(CGRectMake(4, 4, 33, 28));
    m_warningView->addSubview(m_warningIcon);
    m_warningLabel = shadowedLabel(CGRectMake(40, 4, 128, 28), "STHeitiTC-Light", 15);
    m_warningView->addSubview(m_warningLabel);
    // A clear button laid over the icon and the label, so that a tap on either opens the popup. It
    // is added last to lie on top of them.
    auto strip = make<UIButton>(CGRectMake(0, 0, 170, 40));
    strip->setBackgroundColor(UIColor::clearColor());
    strip->setBackgroundImage_forState(UIImage::imageNamed("head_bg"), UIControlStateHighlighted);
    strip->addTarget_action_forControlEvents(self, &mainVCmainV::warningBtnClick, UIControlEventTouchUpInside);
    m_warningView->addSubview(strip);

    m_weekBg = make<UIView>(CGRectMake(0, tall ? 310 : 226, 320, 124));
    m_weekBg->setBackgroundColor(UIColor::clearColor());
    m_weekBg->setOpaque(false);
    m_weekBg->addSubview(ViewFactory::imageView(CGRectMake(13, 1, 295, 122), "threeDay_bg.png"));
    m_weekBg->addSubview(ViewFactory::imageView(CGRectMake(111, 1, 1, 122), "cm_top_line.png"));
    m_weekBg->addSubview(ViewFactory::imageView(CGRectMake(209, 1, 1, 122), "cm_top_line.png"));
    // Both halves share one frame, and exactly one of them is visible. The hidden flag of each is
    // the only record of which one shows.
    m_week1 = make<UIView>(CGRectMake(0, 0, 320, 124));
    m_week2 = make<UIView>(CGRectMake(0, 0, 320, 124));
    for (auto& half : {m_week1, m_week2}) {
        half->setBackgroundColor(UIColor::clearColor());
        half->setOpaque(false);
        m_weekBg->addSubview(half);
    }
    m_week2->setHidden(true);
    // Added after both halves, so it stays above the day cells that buildForecast later puts
    // inside them and receives the tap wherever it lands on the strip.
    auto flip = make<UIButton>(CGRectMake(10, 0, 300, 116));
    flip->setTag(10);
    flip->setShowsTouchWhenHighlighted(true);
    flip->addTarget_action_forControlEvents(self, &mainVCmainV::weekBtnClick, UIControlEventTouchUpInside);
    m_weekBg->addSubview(flip);
    addSubview(m_weekBg);

    // The slot at 80 is the usual one. Without a current temperature showTemperature moves this
    // holder to the top, since the buttons above it are hidden then.
    m_bgsixView = buttonHolder(CGRectMake(W - 50, 80, 50, 40));
    m_sixButton = make<UIButton>(CGRectMake(0, 5, 50, 30));
    m_sixButton->setBackgroundImage_forState(UIImage::imageNamed("图标3.png"), UIControlStateNormal);
    m_sixButton->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica", 14));
    m_sixButton->addTarget_action_forControlEvents(self, &mainVCmainV::sixhyb, UIControlEventTouchUpInside);
    m_bgsixView->addSubview(m_sixButton);
    addSubview(m_bgsixView);

    m_pmView = buttonHolder(CGRectMake(W - 50, 120, 50, 38));
    m_pmButton = make<UIButton>(CGRectMake(0, 5, 50, 28));
    m_pmButton->setTitle_forState("PM2.5", UIControlStateNormal);
    m_pmButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    m_pmButton->addTarget_action_forControlEvents(self, &mainVCmainV::showPM25, UIControlEventTouchUpInside);
    m_pmView->addSubview(m_pmButton);
    addSubview(m_pmView);

    // The page has to keep these adapters in its fields: the speaker refers to its delegate only
    // weakly, so an adapter held nowhere else would vanish at once. The fields are plain NSObject
    // references, hence the casts to the protocol types.
    m_speakerAdapter = make<SpeakerAdapter>(self);
    if (m_speaker) m_speaker->setDelegate(std::dynamic_pointer_cast<WeatherSpeakerDelegate>(m_speakerAdapter));
    m_downloadAdapter = make<DownloadAdapter>(self);
    // Stands in until the first six-hour reply replaces it with the real forecast text.
    m_shareStr = "6小时预报分享";
    m_pmflag = 1;

    // The six-hour panel, shown by sixhyb:.
    const CGFloat H = UIScreen::mainScreen()->bounds().size.height;
    // Made once and left detached: sixhyb adds it to the page, and close, refreshAction and
    // updateView take it off again. The field keeps it alive in between, along with its rows.
    m_sixPanel = make<UIView>(CGRectMake(0, 0, W, H));
    m_sixPanel->setBackgroundColor(UIColor::clearColor());
    m_sixPanel->setOpaque(false);
    auto panel = make<UIView>(CGRectMake(110, 25, 210, 340));
    panel->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(40 / 255.0, 92 / 255.0, 142 / 255.0, 1));
    // Opaque, so that the page's texts and buttons do not read through the forecast.
    panel->setAlpha(1);
    m_sixPanel->addSubview(panel);
    m_sixPanel->addSubview(ViewFactory::imageView(CGRectMake(110, 25, 210, 34), kButtonBg));
    m_sixPanel->addSubview(ViewFactory::imageView(CGRectMake(110, 130, 210, 70), kButtonBg));
    m_sixPanel->addSubview(ViewFactory::imageView(CGRectMake(150, 270, 210, 70), kButtonBg));
    m_shareButton = make<UIButton>(CGRectMake(110, 30, 35, 23));
    m_shareButton->setImage_forState(UIImage::imageNamed("图标1.png"), UIControlStateNormal);
    m_shareButton->addTarget_action_forControlEvents(self, &mainVCmainV::shareBtClick, UIControlEventTouchUpInside);
    m_sixPanel->addSubview(m_shareButton);
    m_sixLabel = shadowedLabel(CGRectMake(165, 32, 100, 20), "Helvetica", 14);
    m_sixLabel->setTextAlignment(NSTextAlignmentCenter);
    m_sixLabel->setText("逐6小时预报");
    m_sixPanel->addSubview(m_sixLabel);
    m_closeButton = make<UIButton>(CGRectMake(290, 27, 30, 30));
    m_closeButton->setImage_forState(UIImage::imageNamed("关闭.png"), UIControlStateNormal);
    m_closeButton->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica", 14));
    m_closeButton->addTarget_action_forControlEvents(self, &mainVCmainV::close, UIControlEventTouchUpInside);
    m_sixPanel->addSubview(m_closeButton);
    m_timeLabel = shadowedLabel(CGRectMake(115, 340, 160, 20), "Helvetica", 12);
    m_sixPanel->addSubview(m_timeLabel);

    auto center = NSNotificationCenter::defaultCenter();
    // The blocks capture a weak pointer. A strong one would keep the page alive for as long as it
    // is registered, and the destructor that removes the registration would never run.
    Weak<mainVCmainV> weak = self;
    center->addObserver(self, "applicationDidEnterBackground", [weak](const NSNotification& n) {
        if (auto p = weak.lock()) p->stopSpeak(n);
    });
    // This notification marks the end of a refresh, when the update time held back by
    // showUpdateTime may replace the progress text.
    center->addObserver(self, "DAReloadActivityButtonStop", [weak](const NSNotification&) {
        if (auto p = weak.lock()) p->setUptText();
    });
}

// ---- texts

std::string mainVCmainV::weatherLine(const SstqModel& s) {
    // With a high of 28 and a low of 19, the day gives "28~19℃", a night with is_early set gives
    // "19~28℃", and any other night names only the low of 19. The temperature that comes next in
    // time stands first.
    if (!s.isNight()) return stringWithFormat("%@  %@~%@℃", s.wd(), s.higt(), s.lowt());
    if (intValue(s.is_early()) != 0) return stringWithFormat("%@  %@~%@℃", s.wd(), s.lowt(), s.higt());
    return stringWithFormat("夜间 %@  最低温度 %@℃", s.wd_night(), s.lowt());
}

// Joins pieces that each bring their own closing comma, so the order can change without touching
// separators. The order follows the time of day: by day, today's daytime then tonight; at night,
// tonight then the coming daytime.
std::string mainVCmainV::speechText(const SstqModel& s, const std::string& city) {
    std::string text;
    text.reserve(128);
    text += "晴屿为您播报最新天气预报，";
    text += city;
    const std::string day = stringWithFormat("%@，", s.wd_daytime()), night = stringWithFormat("%@，", s.wd_night());
    if (!s.isNight()) {
        text += "今天白天，" + day + highPiece(s.higt()) + "今天夜间，" + night + lowPiece(s.lowt());
    } else if (intValue(s.is_early()) != 0) {
        // The coming daytime still belongs to today when is_early is set; in the other night case
        // below it is called tomorrow.
        text += "今天夜间，" + night + lowPiece(s.lowt()) + "今天白天，" + day + highPiece(s.higt());
    } else {
        text += "今天夜间，" + night + lowPiece(s.lowt()) + "明天白天，" + day + highPiece(s.higt());
    }
    text += stringWithFormat("%@，", s.wind());
    // A current temperature beyond any real one reads as missing.
    if (const double ct = doubleValue(s.ct()); !s.ct().empty() && std::fabs(ct) <= 1000) {
        // A negative value is spoken with one decimal and no minus sign, so "-3" becomes "零下3.0℃";
        // zero and above keep the service's own text. An empty value leaves the whole piece out.
        text += ct < 0 ? stringWithFormat("现在温度零下%.1f℃，", -ct) : stringWithFormat("现在温度%@℃，", s.ct());
    }
    return text;
}

std::string mainVCmainV::othersText(const SstqModel& s) {
    std::string date;
    // Turns "07/05" into "07月05日". A date that does not parse leaves this part empty, while the
    // week and the lunar text still follow.
    if (auto day = NSDateFormatter("MM/dd").dateFromString(s.gdt())) date = NSDateFormatter("MM月dd日").stringFromDate(*day);
    const std::string first = stringWithFormat("%@  %@  %@", date, s.week(), s.ldt());
    // A humidity of a single character, such as a bare "%", counts as missing.
    const bool humidity = utf16Length(s.humidity()) >= 2, wind = !s.wind().empty();
    std::string second;
    if (humidity && wind) second = stringWithFormat("%@  %@", stringWithFormat("湿度%@", s.humidity()), s.wind());
    else if (humidity) second = stringWithFormat("湿度%@", s.humidity());
    else if (wind) second = s.wind();
    // The line break is added only when there is a second line, so the label never ends in an
    // empty one.
    return second.empty() ? first : stringWithFormat("%@\n%@", first, second);
}

// With a high of 30 and a low of 21 the day reads "30~21℃" and the night "21~30℃". If one is
// missing the other stands alone as "30℃" or "21℃", with no dangling "~"; if both are missing the
// text is empty.
std::string mainVCmainV::dayRange(const FcModel& day, bool night) {
    const std::string& high = day.higt();
    const std::string& low = day.lowt();
    if (!high.empty() && !low.empty())
        return night ? stringWithFormat("%@~%@℃", low, high) : stringWithFormat("%@~%@℃", high, low);
    if (!high.empty()) return stringWithFormat("%@℃", high);
    if (!low.empty()) return stringWithFormat("%@℃", low);
    return "";
}

std::string mainVCmainV::sixHourShareText(const std::string& city, const Json& dataList) {
    std::string text = stringWithFormat("%@逐6小时天气预报：", city);
    // Data that is not an array counts as no rows, which leaves just the heading and the closing
    // signature.
    const std::size_t rows = dataList.is_array() ? std::min<std::size_t>(4, dataList.size()) : 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const Json& e = dataList[i];
        text = stringWithFormat("%@%@，", text, ReplyFields::text(e, "time_str"));
        text = stringWithFormat("%@%@，", text, ReplyFields::text(e, "wt"));
        text = stringWithFormat("%@%@，", text, stringWithFormat("%@~%@℃", ReplyFields::text(e, "minWD"), ReplyFields::text(e, "maxWD")));
        const std::string rain = stringWithFormat("降雨量%@", ReplyFields::text(e, "rainfall"));
        // The last row used ends in a full stop and the others in a comma. The test is against the
        // capped count, so with six entries it is the fourth that closes the sentence.
        text = stringWithFormat(i + 1 == rows ? "%@%@。" : "%@%@，", text, rain);
    }
    // Only "%@" is a placeholder here; the later "@" is literal and starts the name in the
    // signature.
    return stringWithFormat("%@来自@晴屿", text);
}

// ---- showing the weather

void mainVCmainV::updateView(const Ref<mainVCmainVModel>& model) {
    // The reset comes before the null check, so a missing model still clears the temperature, the
    // texts and the forecast cells. The warning strip, the update time and the broadcast text are
    // not part of this reset.
    m_tempNowLabel->setText("");
    m_othersLabel->setText("");
    m_centigradeLabel->setText("");
    m_weatherLabel->setText("N/A");
    m_sixPanel->removeFromSuperview();
    // These are the tags buildForecast assigns. The cells are made anew for each model, so without
    // this removal they would pile up on top of each other.
    for (int tag = 111; tag <= 116; ++tag) {
        for (auto& half : {m_week1, m_week2}) {
            if (auto day = half->viewWithTag(tag)) day->removeFromSuperview();
        }
    }
    if (!model) return;

    // Missing current conditions skip only this block; the forecast and the warning strip are
    // still built from the model.
    if (auto sstq = model->sstq()) {
        const SstqModel& s = *sstq;
        // Has to run before showTemperature, which reads the m_pmflag set here and may hide the
        // PM2.5 button again. In the reverse order that button would reappear on a page without a
        // temperature.
        applyButtonRules(s);
        std::string background = imageNameInTable(gWeatherBackgroundTable, s.wd_ico());
        // An icon code with no entry in the table still gets a background.
        if (background.empty()) background = "w0.jpg";
        NSNotificationCenter::defaultCenter()->postNotificationName("setBgImage", selfRef<NSObject>(),
                                                                    Json{{"imageName", background}});
        showTemperature(s);
        showUpdateTime(s);
        m_othersLabel->setText(othersText(s));
        m_weatherLabel->setText(weatherLine(s));
        // Stored before autoSpeak is called, because speechBtClick reads m_speechText and gives up
        // when it is empty.
        m_speechText = speechText(s, currentCityName());
        if (gAutoSpeakFlag) {
            // Cleared before speaking, so one request for a broadcast leads to one attempt and
            // later updates stay silent.
            gAutoSpeakFlag = false;
            autoSpeak();
        }
    }
    buildForecast(*model);
    buildWarningStrip(*model);
}

// Without the six-hour button, PM2.5 moves up from 120 to 80 to close the gap. Both branches set
// alpha and frame in full, because the same views serve the next city too.
void mainVCmainV::applyButtonRules(const SstqModel& s) {
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    if (s.sixhtq() == "0") {
        m_bgsixView->setAlpha(0);
        m_pmView->setFrame(CGRectMake(W - 50, 80, 50, 38));
    } else {
        m_bgsixView->setAlpha(1);
        m_pmView->setFrame(CGRectMake(W - 50, 120, 50, 38));
    }
    // The flag doubles as the alpha of the button: the text "1" gives 0 and hides it, anything
    // else gives 1. The raw text is kept because showPM25 checks it for "--".
    m_pmflag = s.pm25() == "1" ? 0 : 1;
    m_pmView->setAlpha(m_pmflag);
    m_pmText = s.pm25();
}

// An empty current temperature hides voice, share, PM2.5 and the update time, leaving the six-hour
// button alone in the top slot. Its alpha is not touched here, so a button hidden by
// applyButtonRules stays hidden.
void mainVCmainV::showTemperature(const SstqModel& s) {
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    if (s.ct().empty()) {
        m_viewYuyin->setAlpha(0);
        m_viewShare->setAlpha(0);
        m_pmView->setAlpha(0);
        m_uptLabel->setAlpha(0);
        m_bgsixView->setFrame(CGRectMake(W - 50, 0, 50, 38));
        return;
    }
    m_tempNowLabel->setText(s.ct());
    // Measures the number so the degree sign can follow it. The extra 10 is the left edge of the
    // number's label: a text 90 wide puts the sign at x = 100.
    const CGSize size = sizeWithFont_constrainedToSize_lineBreakMode(
        s.ct(), UIFont::fontWithName_size("Helvetica", 80).get(), CGSizeMake(196, 73), NSLineBreakByWordWrapping);
    m_centigradeLabel->setFrame(CGRectMake(size.width + 10, 10, 50, 50));
    m_centigradeLabel->setText("℃");
    // Undoes the hiding of an earlier call with no temperature. PM2.5 returns to m_pmflag rather
    // than to 1, so the rule from applyButtonRules still holds.
    m_viewYuyin->setAlpha(1);
    m_viewShare->setAlpha(1);
    m_uptLabel->setAlpha(1);
    m_bgsixView->setFrame(CGRectMake(W - 50, 80, 50, 40));
    m_pmView->setAlpha(m_pmflag);
}

void mainVCmainV::showUpdateTime(const SstqModel& s) {
    // Seconds are appended to the service's time before it is parsed. If parsing fails the text
    // stays empty, and outside a refresh the label is then blank.
    std::string text;
    if (auto date = ShareFun::NSStringToNSDate(s.upt() + ":00"))
        text = stringWithFormat("%@ 更新", ShareFun::NSDateToNSString(*date));
    // The latest text is kept for the end of a refresh; while "更新中..." shows it waits there.
    m_uptTextValue = text;
    if (m_uptLabel->text() != "更新中...") m_uptLabel->setText(text);
}

void mainVCmainV::setUptText() {
    // No update time yet: the label keeps what it shows rather than going blank.
    if (!m_uptTextValue.empty()) m_uptLabel->setText(m_uptTextValue);
}

// Expects the old day cells to be gone already, which updateView sees to. With no days the strip
// turns invisible and both text labels drop by its height of 124, for example from 240 to 364 on
// the tall layout.
void mainVCmainV::buildForecast(const mainVCmainVModel& model) {
    const auto& days = model.fcModelArray();
    const bool tall = is4Inch();
    if (!days.empty()) {
        m_weekBg->setAlpha(1);
        m_weatherLabel->setFrame(CGRectMake(10, tall ? 240 : 155, 300, 22));
        m_othersLabel->setFrame(CGRectMake(10, tall ? 267 : 182, 300, 36));
    } else {
        m_weekBg->setAlpha(0);
        m_weatherLabel->setFrame(CGRectMake(10, tall ? 364 : 279, 300, 22));
        m_othersLabel->setFrame(CGRectMake(10, tall ? 391 : 306, 300, 36));
    }
    // Without current conditions the ranges are written in daytime order, high first.
    const bool night = model.sstq() && model.sstq()->isNight();
    const std::size_t n = std::min<std::size_t>(6, days.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A missing day leaves its place empty; later days keep their positions, since place and
        // tag come from the index.
        if (!days[i]) continue;
        const FcModel& d = *days[i];
        // Index 4 lands at x = 110, the middle column, with tag 115 and in the second half.
        // Indexes 0 to 2 go to the first half.
        auto day = dayView::create(CGRectMake(double(i % 3) * 100 + 10, 0, 100, 124));
        day->setTag(int(111 + i));
        day->m_dateVSweek()->setText(stringWithFormat("%@ %@", d.gdt(), d.week()));
        const std::string icon = imageNameInTable(gWeatherIconTable, d.wd_ico());
        // An icon code unknown to the table leaves the cell without a picture, but its texts are
        // still filled in.
        if (!icon.empty()) day->m_icon()->setImage(UIImage::imageNamed(icon));
        day->m_weather()->setText(d.wd());
        day->m_tempRange()->setText(dayRange(d, night));
        (i < 3 ? m_week1 : m_week2)->addSubview(day);
    }
}

// Reads which half shows before changing anything, then swaps the two flags, so one half is always
// visible. The transition is put on their common parent, so the strip turns as a whole, and its
// direction reverses on the way back.
void mainVCmainV::weekBtnClick() {
    const bool firstShowing = !m_week1->isHidden();
    auto flip = CATransition::animation();
    flip->setDuration(0.7);
    flip->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    flip->setSubtype(firstShowing ? "fromLeft" : "fromRight");
    m_weekBg->layer()->addAnimation_forKey(flip, "flip");
    m_week1->setHidden(firstShowing);
    m_week2->setHidden(!firstShowing);
}

// Reuses the toggle, so the return is animated as well. The check matters: calling the toggle
// while the first half shows would turn to the second.
void mainVCmainV::setCurrentWeekView() {
    if (!m_week2->isHidden()) weekBtnClick();
}

// The old tip and strip go first, so a model with no matching tip leaves no strip and an empty
// m_tip. Only the first tip of type 1 is shown; the return skips the rest.
void mainVCmainV::buildWarningStrip(const mainVCmainVModel& model) {
    m_tip.reset();
    m_warningView->removeFromSuperview();
    for (const auto& tip : model.tipModelArray()) {
        if (!tip || intValue(tip->typ()) != 1) continue;
        // The popup takes a different model type, so the four fields it needs are copied out of
        // the tip.
        m_tip = make<dwsModel>();
        m_tip->setIco(tip->ico());
        m_tip->setDesc(tip->desc());
        m_tip->setInf(tip->inf());
        m_tip->setPutStr(tip->put_str());
        addSubview(m_warningView);
        m_warningIcon->setImage(UIImage::imageNamed(tip->ico()));
        m_warningLabel->setText(tip->desc());
        return;
    }
}

void mainVCmainV::warningBtnClick(UIControl*) {
    if (!m_tip) return;
    auto popup = warningInfoView::create(CGRectMake(8, 66, 303, 357));
    popup->setInfo(m_tip);
    popup->show(true);
}

// ---- voice

void mainVCmainV::speechBtClick() {
    // Acts as a toggle: it starts a speech, or stops the one that is running. The button is
    // selected up front, and each path that ends without speaking has to deselect it again.
    m_speechButton->setSelected(true);
    if (DownLoadingViewController::shareDownLoadingVC()->isLoading()) {
        m_speechButton->setSelected(false);
        return;
    }
    // With no pack in the documents folder nothing is spoken. The question shown here is answered
    // in alertView_clickedButtonAtIndex, where agreeing starts getWav.
    if (!ShareFun::fileExistInDocument(DownLoadingViewController::kArchiveName)) {
        m_speechButton->setSelected(false);
        auto alert = make<UIAlertView>("晴屿", "语音播放需要相应的语音包，是否下载？", selfRef<mainVCmainV>(), "确定",
                                       std::vector<std::string>{"取消"});
        alert->setTag(kAlertNoPack);
        alert->show();
        return;
    }
    if (m_speechText.empty() || !m_speaker) {
        m_speechButton->setSelected(false);
        return;
    }
    if (m_speaker->speaking()) {
        m_speaker->stopSpeaking();
        m_speechButton->setSelected(false);
        return;
    }
    // The page is the delegate of the shared speaker again (another screen may have taken it).
    m_speaker->setDelegate(std::dynamic_pointer_cast<WeatherSpeakerDelegate>(m_speakerAdapter));
    m_speaker->speakWeather(m_speechText);
    // The check for a newer pack is made once, after the first speech has been started, so the
    // user does not wait for the network before hearing it.
    if (gFirstSpeechFlag) {
        gFirstSpeechFlag = false;
        checkYuyin();
    }
}

// The speaking check is needed because speechBtClick is a toggle and would silence a running
// broadcast. As it takes the same path as a tap, a missing pack brings up the download question
// here too.
void mainVCmainV::autoSpeak(const NSNotification*) {
    if (m_speaker && !m_speaker->speaking()) speechBtClick();
}

void mainVCmainV::stopSpeak(const NSNotification&) { stopSpeech(); }

void mainVCmainV::stopSpeech() {
    if (m_speaker && m_speaker->speaking()) m_speaker->stopSpeaking();
}

// The broadcast is marked as due only if one was interrupted; a silent page stays silent after the
// refresh. updateView picks the flag up when the new conditions arrive.
void mainVCmainV::refreshAction() {
    m_sixPanel->removeFromSuperview();
    if (m_speaker && m_speaker->speaking()) {
        m_speaker->stopSpeaking();
        gAutoSpeakFlag = true;
    }
}

void mainVCmainV::didPlayFinish() { m_speechButton->setSelected(false); }

// Index 0 is the "确定" button in both alerts. Declining a newer pack leaves the speech button
// alone, since that alert follows a speech that may still be playing.
void mainVCmainV::alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) {
    if (!alert) return;
    if (alert->tag() == kAlertNoPack) {
        if (buttonIndex == 0) getWav();
        else m_speechButton->setSelected(false);
    } else if (alert->tag() == kAlertNewPack) {
        if (buttonIndex == 0) getYuyin();
    }
}

// Sends the same request as getWav but under another flag: this reply only leads to a question if
// the pack is newer, while the other one goes straight on to the download. It runs with no
// progress overlay.
void mainVCmainV::checkYuyin() {
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, RequestEnvelope::make("yuyin"), selfRef<mainVCmainV>(), kFlagVersion);
}

// The overlay stays up until the reply or the failure arrives; both handlers call hideProgress for
// this flag.
void mainVCmainV::getWav() {
    ProgressOverlay::showHUDAddedTo_animated(selfRef<UIView>(), false);
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, RequestEnvelope::make("yuyin"), selfRef<mainVCmainV>(), kFlagWav);
}

void mainVCmainV::fillYuyin(const Json& payload) { m_yuyin->fillWithReply(payload); }

// Needs m_yuyin filled by a reply beforehand, because that object is handed to the downloader as
// the pack to fetch.
void mainVCmainV::getYuyin() {
    auto downloader = DownLoadingViewController::shareDownLoadingVC();
    if (downloader->isLoading()) {
        m_speechButton->setSelected(false);
        return;
    }
    m_statusBar = make<CHStatusBar>(CGRectMake(200, 0, 120, 20));
    m_statusBar->setBackgroundColor(UIColor::clearColor());
    m_statusBar->showWithStatusMessage_withImage(std::string("语音包下载中.."), "sending.png");
    // The pack and the delegate are set before viewDidLoad is called, so that it runs with both in
    // place.
    downloader->setYuyin(m_yuyin);
    downloader->setDelegate(std::dynamic_pointer_cast<DownLoadingViewControllerDelegate>(m_downloadAdapter));
    downloader->viewDidLoad();
}

namespace {
// Hides the status message and keeps its window until the slide-out has been seen.
void dropStatusBar(Ref<CHStatusBar>& bar) {
    // The caller's reference is emptied at once, so a second call does nothing. The scheduled
    // empty block holds the last reference for 1.6 seconds, which keeps the bar alive while it
    // slides out.
    if (!bar) return;
    auto keep = bar;
    bar.reset();
    keep->hide();
    RunLoop::main().schedule(1.6, [keep] {});
}
} // namespace

void mainVCmainV::downLoadFinish() {
    // The version is written only after a successful download. downLoadFailed leaves the stored
    // one untouched, so a pack that never arrived is not recorded as present.
    NSUserDefaults::standardUserDefaults()->setObject_forKey(m_yuyin->version(), yuyinModel::kVersionKey);
    dropStatusBar(m_statusBar);
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "语音包下载成功!", "确定", "");
}

void mainVCmainV::downLoadFailed() { dropStatusBar(m_statusBar); }

void mainVCmainV::hideProgress() { ProgressOverlay::hideHUDForView_animated(selfRef<UIView>(), false); }

// ---- replies

void mainVCmainV::didFinishDownloadData_withFlag(const Json& data, int flag) {
    // May be null when the reply has no "b"; the branches below test for that or pass on an empty
    // value.
    const Json* b = jsonMember(data, "b");
    if (flag == kFlagVersion) {
        const Json* y = b ? jsonMember(*b, "yuyin") : nullptr;
        // The version check runs unasked in the background, so an unusable reply ends it without a
        // message.
        if (!y || !y->is_object()) return;
        // The descriptor has to be filled in first, as the comparison on the next line reads its
        // version. A later yes to the alert downloads this same descriptor.
        fillYuyin(*y);
        if (!yuyinModel::isNewVersion(m_yuyin->version())) return;
        auto alert = make<UIAlertView>("晴屿", "有新语音包，是否下载？", selfRef<mainVCmainV>(), "确定",
                                       std::vector<std::string>{"取消"});
        alert->setTag(kAlertNewPack);
        alert->show();
    } else if (flag == kFlagWav) {
        hideProgress();
        const Json* y = b ? jsonMember(*b, "yuyin") : nullptr;
        if (y && y->is_object()) {
            fillYuyin(*y);
            getYuyin();
        } else {
            didFailed(flag); // no pack to fetch: as a failed request
        }
    } else if (flag == kFlagSixHour) {
        // A missing body becomes a null value, which showSixHourRows answers with the notice that
        // there is no forecast.
        showSixHourRows(b ? *b : Json());
    }
}

// Serves the three flags, though only a pack request puts up the overlay. Failures of the version
// check and the six-hour request end here without a message.
void mainVCmainV::didFailed(int flag) {
    hideProgress();
    if (flag != kFlagWav) return;
    // The person asked for the voice pack: the failure shows.
    m_speechButton->setSelected(false);
    FailureAlert::showShared();
}

// ---- six-hour panel

void mainVCmainV::sixhyb(UIControl*) {
    // The panel is put up without waiting for the answer; showSixHourRows fills it when the reply
    // arrives. The last argument turns caching off for this request.
    const Json envelope = RequestEnvelope::make("sixhyb", {{"city", currentCityName()}});
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, selfRef<mainVCmainV>(), kFlagSixHour, false);
    addSubview(m_sixPanel);
}

void mainVCmainV::showSixHourRows(const Json& b) {
    const Json* six = jsonMember(b, "sixhyb");
    const Json* list = six ? jsonMember(*six, "dataList") : nullptr;
    // A missing node, a value that is not an array and an empty list are treated alike: a notice
    // appears and the method ends before it touches the panel.
    if (!list || !list->is_array() || list->empty()) {
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", "暂无该城市6小时预报", "确定", "");
        return;
    }
    // Rows from an earlier reply are taken out by tag before new ones are made, so a shorter list
    // leaves no old rows below it.
    for (int tag = 200; tag <= 203; ++tag) {
        if (auto row = m_sixPanel->viewWithTag(tag)) row->removeFromSuperview();
    }
    const std::size_t rows = std::min<std::size_t>(4, list->size());
    for (std::size_t i = 0; i < rows; ++i) {
        const Json& e = (*list)[i];
        // The four rows start at 60, 130, 200 and 270 and are 70 high, so the last one ends at
        // 340, where the time label begins. More than four would run over it.
        auto row = HourView::create(CGRectMake(120, 60 + 70 * double(i), 200, 70));
        row->setTag(int(200 + i));
        row->m_time()->setText(ReplyFields::text(e, "time_str"));
        row->m_weather()->setText(ReplyFields::text(e, "wt"));
        row->m_tempRange()->setText(stringWithFormat("%@~%@℃", ReplyFields::text(e, "minWD"), ReplyFields::text(e, "maxWD")));
        // The icon code becomes part of the file name, so "3" loads "w3.png".
        row->m_icon()->setImage(UIImage::imageNamed(stringWithFormat("w%@.png", ReplyFields::text(e, "icon"))));
        row->rainfall()->setText(stringWithFormat("降雨量%@", ReplyFields::text(e, "rainfall")));
        m_sixPanel->addSubview(row);
    }
    m_timeLabel->setText(stringWithFormat("%@更新", ReplyFields::text(*six, "pub_str")));
    // Composed from the same list as the rows, so the text shared from the panel matches what it
    // shows.
    m_shareStr = sixHourShareText(currentCityName(), *list);
}

// Only detaches the panel; its rows and share text remain for the next opening.
void mainVCmainV::close(UIControl*) { m_sixPanel->removeFromSuperview(); }

// ---- sharing and PM2.5

void mainVCmainV::shareWithText(const std::optional<std::string>& text) {
    // The screen is captured before the share notice opens, so the notice is not part of the
    // picture.
    ShareFun::saveShareImage(ShareFun::captureScreen());
    ShareFun::actionNoticeWithView_withContent(selfRef<UIView>(), text);
}

void mainVCmainV::shareBtClick(UIControl*) { shareWithText(m_shareStr); }

void mainVCmainV::shareTianqi(UIControl*) {
    // Without cached weather for the city there is nothing to share.
    auto text = ShareFun::shareWSMS(currentCityName());
    if (!text) return;
    shareWithText(text);
}

void mainVCmainV::showPM25(UIControl*) {
    // Here "--" means the city has no index, so a notice takes the place of an empty screen.
    if (m_pmText == "--") {
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", "暂无该城市空气质量指数", "确定", "");
        return;
    }
    // The root screen is held weakly. If it is gone, or has no navigation controller, the tap does
    // nothing.
    auto home = gMainViewController.lock();
    auto nav = home ? home->navigationController() : nullptr;
    if (!nav) return;
    // The push is animated only on systems before version 7.
    nav->pushViewController_animated(make<AirIndex>(), UIDevice::currentDevice()->systemVersionNumber() < 7);
}
