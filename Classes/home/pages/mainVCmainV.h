#pragma once
// The first page of the home screen: the current conditions of the current city (temperature,
// weather line, date with humidity and wind, update time), the forecast days in two halves of
// three that flip over, the strip of the current warning, and a column of buttons on the right:
// share, voice broadcast, six-hour forecast and PM2.5.
//
// The page does the work behind its buttons: it composes the broadcast text and has the shared
// clip speaker read it (fetching the voice pack when it is missing or newer), requests and shows
// the six-hour forecast ("sixhyb", flag 965) in a panel over the page, opens the air-quality
// screen, opens the warning popup, shares a screen picture with a text, and asks the root screen
// for the background of the current weather ("setBgImage"). Main thread only.
//
// Made in two steps (see popInfoView.h): make<mainVCmainV>() then initWithFrame(frame), or create.
#include "Json.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "ZYNetworkHelper.h"
#include "dwsModel.h"
#include "mainVCmainVModel.h"

#include <optional>
#include <string>
#include <vector>

class CHStatusBar;
class WeatherSpeaker;
class yuyinModel;
class HourView;
struct NSNotification;

class mainVCmainV : public UIView, public ZYNetworkHelperDelegate, public UIAlertViewDelegate {
public:
    // Request flags of the page.
    static constexpr int kFlagWav = 963;     // "yuyin": the pack descriptor, then the download
    static constexpr int kFlagVersion = 964; // "yuyin": the version check of the first speech
    static constexpr int kFlagSixHour = 965; // "sixhyb"
    // Alert tags.
    static constexpr int kAlertNoPack = 99;
    static constexpr int kAlertNewPack = 100;

    mainVCmainV() = default;
    ~mainVCmainV() override;
    // Builds the page; the home screen passes (0, 0, 320, screen height - 130).
    void initWithFrame(CGRect frame);
    static Ref<mainVCmainV> create(CGRect frame);

    // Shows the weather (none: the reset only).
    void updateView(const Ref<mainVCmainVModel>& model);
    // A refresh began: closes the six-hour panel; stops a running speech and marks a
    // broadcast as due, so that the fresh conditions are spoken when they arrive.
    void refreshAction();
    // Back to the first half of the forecast when the second half shows.
    void setCurrentWeekView();
    void weekBtnClick();

    // The update-time label (the home screen writes "更新中..." and "更新失败" into it) and the
    // text waiting for the refresh button to stop.
    const Ref<UILabel>& m_upt() const { return m_uptLabel; }
    const std::string& m_uptText() const { return m_uptTextValue; }
    void setM_uptText(const std::string& t) { m_uptTextValue = t; }
    void setUptText();

    // Voice.
    void stopSpeak(const NSNotification& note);
    void stopSpeech();
    void autoSpeak(const NSNotification* note = nullptr);
    void speechBtClick();
    void checkYuyin();
    void getWav();
    void getYuyin();
    void downLoadFinish();
    void downLoadFailed();
    void didPlayFinish();
    void alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) override;

    // Six-hour panel, sharing, PM2.5, warning strip.
    void sixhyb(UIControl* sender);
    void close(UIControl* sender);
    void shareBtClick(UIControl* sender);
    void shareTianqi(UIControl* sender);
    void showPM25(UIControl* sender);
    void warningBtnClick(UIControl* sender);
    const std::string& shareStr() const { return m_shareStr; }
    void setShareStr(const std::string& s) { m_shareStr = s; }

    // Service client replies (963, 964, 965).
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    // Texts of the conditions, shared with the tests.
    // The weather line: by day "wd  higt~lowt℃"; at night with is_early non-zero
    // "wd  lowt~higt℃", with is_early zero "夜间 wd_night  最低温度 lowt℃".
    static std::string weatherLine(const SstqModel& sstq);
    // The broadcast text of the conditions for the city.
    static std::string speechText(const SstqModel& sstq, const std::string& city);
    // The two lines of m_others.
    static std::string othersText(const SstqModel& sstq);
    // A forecast day's range ordered by day or night.
    static std::string dayRange(const FcModel& day, bool night);
    // The six-hour share text of a "sixhyb" payload for the city (rows: at most four).
    static std::string sixHourShareText(const std::string& city, const Json& dataList);

    // Parts, for the home screen and the tests.
    const Ref<UILabel>& m_tempNow() const { return m_tempNowLabel; }
    const Ref<UILabel>& m_centigrade() const { return m_centigradeLabel; }
    const Ref<UILabel>& m_weatherVStemp() const { return m_weatherLabel; }
    const Ref<UILabel>& m_others() const { return m_othersLabel; }
    const Ref<UIButton>& m_speechBt() const { return m_speechButton; }
    const std::string& m_textToSpeak() const { return m_speechText; }
    const Ref<UIView>& m_weekWeatherBg() const { return m_weekBg; }
    const Ref<UIView>& m_weekWeather1() const { return m_week1; }
    const Ref<UIView>& m_weekWeather2() const { return m_week2; }
    const Ref<UIView>& warningView() const { return m_warningView; }
    const Ref<UIImageView>& warningIcon() const { return m_warningIcon; }
    const Ref<UILabel>& warningLabel() const { return m_warningLabel; }
    const Ref<dwsModel>& m_tipModel() const { return m_tip; }
    const Ref<UIView>& view_share() const { return m_viewShare; }
    const Ref<UIView>& view_yuyin() const { return m_viewYuyin; }
    const Ref<UIView>& pmView() const { return m_pmView; }
    const Ref<UIButton>& pm_button() const { return m_pmButton; }
    const std::string& pm_label() const { return m_pmText; }
    int pmflag() const { return m_pmflag; }
    const Ref<UIView>& bgsixView() const { return m_bgsixView; }
    const Ref<UIButton>& m_sixbutton() const { return m_sixButton; }
    const Ref<UIView>& m_sixView() const { return m_sixPanel; }
    const Ref<UILabel>& time_label() const { return m_timeLabel; }
    const Ref<UIButton>& share_button() const { return m_shareButton; }
    const Ref<UIButton>& close_button() const { return m_closeButton; }
    const Ref<UILabel>& six_label() const { return m_sixLabel; }
    const Ref<yuyinModel>& m_yuyinModel() const { return m_yuyin; }
    const Ref<CHStatusBar>& statusBar() const { return m_statusBar; }

    std::string description() const override { return "<mainVCmainV>"; }

private:
    void applyButtonRules(const SstqModel& sstq);
    void showTemperature(const SstqModel& sstq);
    void showUpdateTime(const SstqModel& sstq);
    void buildForecast(const mainVCmainVModel& model);
    void buildWarningStrip(const mainVCmainVModel& model);
    void fillYuyin(const Json& payload);
    void showSixHourRows(const Json& payload);
    void hideProgress();
    void shareWithText(const std::optional<std::string>& text);
    bool is4Inch() const;
    static std::string currentCityName();
    Ref<UIView> buttonHolder(CGRect frame);

    Ref<UILabel> m_tempNowLabel, m_centigradeLabel, m_uptLabel, m_weatherLabel, m_othersLabel;
    Ref<UIButton> m_speechButton;
    std::string m_speechText;
    Ref<WeatherSpeaker> m_speaker;
    Ref<UIView> m_weekBg, m_week1, m_week2;
    Ref<yuyinModel> m_yuyin;
    Ref<CHStatusBar> m_statusBar;
    Ref<UIView> m_warningView;
    Ref<UIImageView> m_warningIcon;
    Ref<UILabel> m_warningLabel;
    Ref<dwsModel> m_tip;
    std::string m_uptTextValue;
    Ref<UIView> m_viewShare, m_viewYuyin;
    std::string m_pmText;
    Ref<UIButton> m_pmButton;
    Ref<UIView> m_pmView;
    int m_pmflag = 1;
    Ref<UIButton> m_sixButton;
    Ref<UIView> m_bgsixView;
    Ref<UIView> m_sixPanel;
    Ref<UILabel> m_timeLabel, m_sixLabel;
    Ref<UIButton> m_shareButton, m_closeButton;
    std::string m_shareStr;
    // Delegate adapters for the speaker's and the downloader's protocols.
    Ref<NSObject> m_speakerAdapter, m_downloadAdapter;
};
