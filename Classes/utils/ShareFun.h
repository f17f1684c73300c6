#pragma once
// Helpers shared by the screens: alerts and overlay messages, the share sheet and the SMS
// composer, the share text of a city's weather, screen capture, relative-time texts and date
// parsing, image addresses on the file server, opening addresses, files and unzipping in
// Documents, and the night test. Class-level operations only, no state of their own.
//
// The system panels (alerts, the message overlay, the share sheet, the SMS composer) and the
// text view are shown through hooks until their platform classes exist; without a hook the
// panel is written to the log. Tests install hooks to see what would be shown.
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"

#include <functional>
#include <optional>
#include <string>

class UIView;
class mainVCmainVModel;
class UIImage;
class UITextView;

struct ShareFunHooks {
    // An alert: title, message, cancel-button title, other-button title ("" for none).
    std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)> alert;
    // A message in the overlay, hidden after the given seconds.
    std::function<void(const std::string& text, double seconds)> message;
    // The share sheet titled "分享到" with its four buttons, shown in the view.
    std::function<void(const Ref<UIView>& view)> shareSheet;
    // The SMS composer: whether the device can send text messages, and presenting it.
    std::function<bool()> canSendText;
    std::function<void(const std::optional<std::string>& recipient, const std::string& body)> presentSMS;
    // The height a text needs in a text view.
    std::function<double(UITextView* textView, const std::string& text)> textHeight;
};

class ShareFun {
public:
    static ShareFunHooks& hooks();
    static void resetHooksForTests();

    // Alerts and messages.
    static void alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(const std::string& title, const std::string& msg,
                                                                       const std::string& cancel,
                                                                       const std::string& other);
    static void showError(const std::string& text); // 1.0 s
    static void showErrorNetwork();                 // "网络未连接", 0.5 s

    // Sharing. The text is kept in the user defaults under "shareContent" (nullopt removes it)
    // before the sheet shows, so the sheet's delegate reads it there.
    static void actionNoticeWithView_withContent(const Ref<UIView>& view, const std::optional<std::string>& content);
    // 0 when the composer was presented, -1 when the device cannot send (after an alert).
    static int sendSMS_withContent(const std::optional<std::string>& recipient, const std::string& body);
    // The share text of a city's weather from the cached "index" reply; nothing without one.
    static std::optional<std::string> shareWSMS(const std::string& city);
    // The share text of a place's weather: "name,date,weather,high~low℃", then up to two
    // forecast days "date,weather,high~low℃", joined by ";" and ended by "。", framed by the
    // share template; nothing without current conditions.
    static std::optional<std::string> weatherShareText(const std::string& name, const Ref<mainVCmainVModel>& record);
    // A share text framed by the template: without one followed by "@晴屿 "; else the
    // template split at "-weather-。" around it (one part: after it).
    static std::string frameShareText(const std::string& text);
    static std::string frameShareText(const std::string& text, const std::string& shareTemplate);
    // The application window without the status-bar strip: (0, 20, 320, screen height - 20).
    static Ref<UIImage> captureScreen();
    static Ref<UIImage> captureView(const Ref<UIView>& view);
    // Writes the capture as PNG to the private temporary folder as "weiboShare.png"; its path,
    // or "" when there was nothing to write or the write failed.
    static std::string saveShareImage(const Ref<UIImage>& image);

    // Dates.
    static std::optional<NSDate> NSStringToNSDate(const std::string& text); // "yyyy-MM-dd HH:mm:ss"
    static std::string NSDateToNSString(const NSDate& date);                // relative time
    static bool isNight();                                                  // before 06:40, after 18:30

    // Network and addresses.
    static bool isNetworkAvailable();
    // Opens an http or https address through the platform's opener; anything else is refused.
    static bool openUrl(const std::string& address);
    static std::string makeImageUrlStr(const std::string& path);
    static std::string makeImageUrl(const std::string& path);
    static std::string EncodeUTF8Str(const std::string& text);

    // Files in Documents.
    static std::string fullPath4Document(const std::string& name);
    static bool fileExistInDocument(const std::string& name);
    static std::string fileName4Document(const std::string& path);
    // Extracts Documents/<name> (".zip" or ".gzip") into Documents/<name before its last ".">
    // and answers that folder; nothing when the name, the archive or any entry is refused.
    static std::optional<std::string> unzipInDocument(const std::string& name);

    static double heightForTextView_WithText(UITextView* textView, const std::optional<std::string>& text);
};
