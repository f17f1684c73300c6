/*
 * Gathers what screens share: notices, weather texts and images to send on, date wording, network
 * and address checks, and files in the documents folder. Anything that needs a real interface goes
 * through the hooks, one process-wide set of callbacks; where a hook is not set, the call writes a
 * log line or takes a fallback. A weather text starts in shareWSMS from the cached reply, becomes
 * sentences in weatherShareText and gets its surrounding words in frameShareText. The file
 * functions all resolve names through fullPath4Document, so they agree on the folder.
 */
#include "ShareFun.h"

#include "CGContext.h"
#include "Globals.h"
#include "IndexReply.h"
#include "NSDateFormatter.h"
#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "Reachability.h"
#include "RequestEnvelope.h"
#include "ServiceHosts.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "UIView.h"
#include "UIWindow.h"
#include "ZipArchive.h"
#include "ZYNetworkHelper.h"
#include "setting.h"

namespace {
// Made on first use, so code that runs during static initialisation finds it ready too.
ShareFunHooks& hookStore() {
    static ShareFunHooks* h = new ShareFunHooks(); // leaked: lives for the whole process
    return *h;
}

// Undoes %XX escapes only ("+" stays "+", as in an address).
std::string removePercentEscapes(const std::string& s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A % without two hex digits behind it is copied as it stands, so "100%" is unchanged
        // while "%41" becomes "A".
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            // Skipping both digits keeps the result from being decoded twice: "%2541" becomes
            // "%41", not "A".
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
} // namespace

ShareFunHooks& ShareFun::hooks() { return hookStore(); }
// Assigns into the existing store, so references handed out by hooks() stay valid.
void ShareFun::resetHooksForTests() { hookStore() = ShareFunHooks(); }

void ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(const std::string& title, const std::string& msg,
                                                                      const std::string& cancel,
                                                                      const std::string& other) {
    if (hooks().alert) hooks().alert(title, msg, cancel, other);
    else NSLog("alert: %s / %s [%s%s%s]", title.c_str(), msg.c_str(), cancel.c_str(), other.empty() ? "" : "|", other.c_str());
}

void ShareFun::showError(const std::string& text) {
    if (hooks().message) hooks().message(text, 1.0);
    else NSLog("message: %s", text.c_str());
}

void ShareFun::showErrorNetwork() {
    if (hooks().message) hooks().message("网络未连接", 0.5);
    else NSLog("message: 网络未连接");
}

void ShareFun::actionNoticeWithView_withContent(const Ref<UIView>& view, const std::optional<std::string>& content) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Stored before the hook runs, so a sheet that reads shareContent finds this call's text.
    // Without content the old entry is removed, or the previous text would still be there to
    // share.
    if (content) defaults->setObject_forKey(*content, "shareContent");
    else defaults->removeObjectForKey("shareContent");
    if (hooks().shareSheet) hooks().shareSheet(view);
    else NSLog("share sheet: 分享到 [新浪微博|腾讯微博|短信分享|取消]");
}

// Returns 0 once the message is handed to the presentSMS hook, which says nothing of its being
// sent, and -1 after telling the user that the device cannot send.
int ShareFun::sendSMS_withContent(const std::optional<std::string>& recipient, const std::string& body) {
    const std::string version = UIDevice::currentDevice()->systemVersion();
    // Compared as a number, not as text: "10.3" gives 10, which passes the test below, while the
    // text "10" would sort before "3". A version without a dot is taken whole.
    const int major = intValue(version.substr(0, version.find('.')));
    if (major > 3 && hooks().canSendText && hooks().canSendText() && hooks().presentSMS) {
        hooks().presentSMS(recipient, body);
        return 0;
    }
    alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", "不能发送，该设备不支持短信功能", "确定", "");
    return -1;
}

// Works from the reply cache and starts no request. The envelope must be the one
// RequestEnvelope::index gives the weather screens, since its text is the cache key. Fewer than
// two forecast days count as no weather to share.
std::optional<std::string> ShareFun::shareWSMS(const std::string& city) {
    if (city.empty()) return std::nullopt;
    const Json params = RequestEnvelope::index(city);
    const auto record = IndexReply::record(ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, params));
    if (!record || record->fcModelArray().size() < 2) return std::nullopt;
    return weatherShareText(city, record);
}

// Joins today and up to two forecast days, for example "X,03月05日,晴,20~10℃;03/06,雨,18~9℃。" for a
// gdt of 03/05 and one forecast day. Only today's date is rewritten; forecast dates stay as
// received. A gdt that does not parse leaves the date empty.
std::optional<std::string> ShareFun::weatherShareText(const std::string& name, const Ref<mainVCmainVModel>& record) {
    if (!record || !record->sstq()) return std::nullopt;
    const SstqModel& s = *record->sstq();
    const auto& days = record->fcModelArray();
    const std::optional<NSDate> day = NSDateFormatter("MM/dd").dateFromString(s.gdt());
    const std::string date = day ? NSDateFormatter("MM月dd日").stringFromDate(*day) : std::string();
    // Today's temperatures are written high first, whatever the time of day.
    std::string t = name + "," + date + "," + s.wd() + "," + s.higt() + "~" + s.lowt() + "℃" + (days.empty() ? "。" : ";");
    const std::size_t n = std::min<std::size_t>(days.size(), 2);
    for (std::size_t i = 0; i < n; ++i) {
        const FcModel& d = *days[i];
        // Semicolons separate the days and the last one written ends the sentence, so with three
        // days in the record the second gets the full stop.
        t += d.gdt() + "," + d.wd() + "," + d.higt() + "~" + d.lowt() + "℃" + (i + 1 < n ? ";" : "。");
    }
    return frameShareText(t);
}

std::string ShareFun::frameShareText(const std::string& text) {
    return frameShareText(text, setting::sharedSetting()->info_shareWeather());
}

std::string ShareFun::frameShareText(const std::string& text, const std::string& shareTemplate) {
    if (shareTemplate.empty()) return text + "@晴屿 ";
    // The marker includes the full stop because the weather text brings its own. "A-weather-。B"
    // gives A, the text, then B; a template without the marker is put after the text as a whole.
    const auto parts = componentsSeparatedByString(shareTemplate, "-weather-。");
    if (parts.size() == 1) return text + parts[0];
    return parts[0] + text + parts[1];
}

Ref<UIImage> ShareFun::captureScreen() {
    Ref<UIWindow> window;
    if (auto d = UIApplication::sharedApplication()->delegate()) window = d->window();
    if (!window) window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return nullptr;
    const CGRect frame = window->frame();
    UIGraphicsBeginImageContextWithOptions(frame.size, false, 1);
    CGContext* ctx = UIGraphicsGetCurrentContext();
    // Moves the window's corner to the image's corner, so a window placed away from the origin
    // still fills the image.
    ctx->translateCTM(-frame.origin.x, -frame.origin.y);
    window->drawHierarchy(ctx);
    Ref<UIImage> whole = UIGraphicsGetImageFromCurrentImageContext();
    // Closes the context before the null check, so that every path past the begin call ends it.
    UIGraphicsEndImageContext();
    if (!whole) return nullptr;
    const CGFloat height = UIScreen::mainScreen()->bounds().size.height;
    // Cuts off the top 20 points, the status bar's strip. A screen 568 points high gives an image
    // of 320 by 548, and scale 1 above makes points and pixels the same.
    return whole->imageByCroppingToRect(CGRectMake(0, 20, 320, height - 20));
}

// Renders a single view's layer instead of the window. Scale 1 gives one pixel per point whatever
// the screen's density.
Ref<UIImage> ShareFun::captureView(const Ref<UIView>& view) {
    if (!view) return nullptr;
    const CGRect frame = view->frame();
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, 1);
    CGContext* ctx = UIGraphicsGetCurrentContext();
    ctx->translateCTM(-frame.origin.x, -frame.origin.y);
    view->layer()->renderInContext(ctx);
    Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// The file name is fixed, so each save replaces the image before it. An empty encoding or a failed
// write returns "", and callers must check for that before they use the path.
std::string ShareFun::saveShareImage(const Ref<UIImage>& image) {
    const std::string png = UIImagePNGRepresentation(image.get());
    if (png.empty()) return "";
    const std::string path = NSTemporaryDirectory() + "/weiboShare.png";
    return writeFileAtomically(path, png, 0600) ? path : "";
}

std::optional<NSDate> ShareFun::NSStringToNSDate(const std::string& text) {
    return NSDateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(text);
}

std::string ShareFun::NSDateToNSString(const NSDate& date) {
    const NSDate now = NSDate::date();
    const int d = NSCalendar::daysFromDate_toDate(date, now);
    // The day of the month alone would also match the same day of an earlier month, so the day
    // count must be 0 as well. A count of 0 on another day of the month falls through to 一天前.
    if (NSCalendar::components(date).day == NSCalendar::components(now).day && d == 0)
        return NSDateFormatter("HH:mm").stringFromDate(date);
    if (d < 2) return "一天前";
    if (d == 2) return "两天前";
    if (d == 3) return "三天前";
    // The tests only check upper bounds, so their order matters: 14 gives 14天前, 15 to 30 give 半月前,
    // 31 gives 一月前 and anything past 120 gives 很久前.
    if (d <= 14) return stringWithFormat("%d天前", d);
    if (d <= 30) return "半月前";
    if (d <= 60) return "一月前";
    if (d <= 90) return "两月前";
    if (d <= 120) return "三月前";
    return "很久前";
}

// Night runs from after 18:30 to before 06:40. Both limits are built on today's date, so the hours
// after midnight are caught by the morning test. The limits themselves count as day, and so does a
// failed parse.
bool ShareFun::isNight() {
    const NSDate now = NSDate::date();
    const std::string today = NSDateFormatter("yyyy-MM-dd").stringFromDate(now);
    const NSDateFormatter f("yyyy-MM-dd HH:mm");
    const std::optional<NSDate> morning = f.dateFromString(stringWithFormat("%@ 06:40", today));
    const std::optional<NSDate> evening = f.dateFromString(stringWithFormat("%@ 18:30", today));
    if (!morning || !evening) return false;
    return now > *evening || now < *morning;
}

bool ShareFun::isNetworkAvailable() {
    switch (Reachability::reachabilityWithHostName(ServiceHosts::reachabilityHost())->currentReachabilityStatus()) {
    case ReachableViaWiFi: NSLog("WIFI"); return true;
    case ReachableViaWWAN: NSLog("3G/GPRS"); return true;
    case NotReachable: break;
    }
    NSLog("当前无网络");
    return false;
}

bool ShareFun::openUrl(const std::string& address) {
    const std::string url = percentEscapeURL(address);
    const std::string lower = lowercaseString(url);
    if (!hasPrefix(lower, "http://") && !hasPrefix(lower, "https://")) {
        NSLog("openUrl: refused %s (only http and https addresses open)", url.c_str());
        return false;
    }
    return UIApplication::sharedApplication()->openURL(url);
}

std::string ShareFun::makeImageUrlStr(const std::string& path) {
    // Nothing is put between the two parts, so one of them must bring the slash.
    return stringWithFormat("%@%@", setting::sharedSetting()->fs(), path);
}

std::string ShareFun::makeImageUrl(const std::string& path) { return makeImageUrlStr(path); }

std::string ShareFun::EncodeUTF8Str(const std::string& text) {
    // Undoing escapes first makes plain and already escaped input come out alike: "a b" and
    // "a%20b" give the same result.
    const std::string encoded = percentEscapeURL(removePercentEscapes(text));
    NSLog("EncodeUTF8Str: %s", encoded.c_str());
    return encoded;
}

std::string ShareFun::fullPath4Document(const std::string& name) {
    const std::string docs = NSDocumentsDirectory();
    // An empty name means the folder itself, so fileExistInDocument("") asks about the documents
    // folder.
    if (name.empty()) return docs;
    const std::string path = docs + "/" + name;
    NSLog("fullPath = %s", path.c_str());
    return path;
}

bool ShareFun::fileExistInDocument(const std::string& name) {
    return NSFileManager::defaultManager()->fileExistsAtPath(fullPath4Document(name));
}

std::string ShareFun::fileName4Document(const std::string& path) {
    const auto slash = path.rfind('/');
    // Gives what follows the last slash: "a/b.zip" gives "b.zip", and a path that ends in a slash
    // gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> ShareFun::unzipInDocument(const std::string& name) {
    if (!hasSuffix(name, ".zip") && !hasSuffix(name, ".gzip")) return std::nullopt;
    const std::string archivePath = fullPath4Document(name);
    // Only the last extension goes, so "pack.1.zip" unpacks into "pack.1". The suffix test above
    // ensures that there is a dot to find.
    const std::string target = fullPath4Document(name.substr(0, name.rfind('.')));
    std::string error;
    Ref<ZipArchive> archive = ZipArchive::open(archivePath, &error);
    if (!archive) {
        NSLog("unzip %s: %s", name.c_str(), error.c_str());
        return std::nullopt;
    }
    const ZipExtractResult result = archive->extractTo(target);
    if (!result.success) {
        NSLog("unzip %s: %s", name.c_str(), result.error.c_str());
        return std::nullopt;
    }
    return target;
}

double ShareFun::heightForTextView_WithText(UITextView* textView, const std::optional<std::string>& text) {
    // Missing text takes the fixed height unmeasured; empty text is still measured when the hook
    // is set.
    if (!text) return 16;
    if (hooks().textHeight) return hooks().textHeight(textView, *text);
    NSLog("heightForTextView: no text view to measure in");
    return 16;
}
