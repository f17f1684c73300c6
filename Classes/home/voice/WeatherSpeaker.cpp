/*
 * Cuts a forecast text into clip names by matching it against a phrase table, then plays the clips
 * as a chain in which the end of one starts the next. speakWeather fills m_textArray and enters
 * speakTextWithIndex, which starts the first playable clip at or after m_idx and returns; the
 * player's finish callback then moves m_idx on and enters it again. m_speaking and m_player tell
 * that callback whether a report belongs to the running speech. A chain that runs out or fails
 * ends in stopSpeaking, which clears this state and tells the delegate.
 */
#include "WeatherSpeaker.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "SharedInstance.h"

#include <filesystem>
#include <mutex>
#include <string_view>

namespace {

// The phrase keys in matching order: the first key that begins the rest of the text wins, so
// longer keys stand before the shorter keys they begin with.
const char* const kPhraseKeys[] = {
    "晴屿为您播报最新天气预报", "今天白天", "今天夜间", "明天白天", "明天夜间", "后天白天", "后天夜间",
    "最高温度零下", "最低温度零下", "最高温度", "最低温度", "现在温度",
    // Weather.
    "晴转", "晴", "多云转", "多云", "暴雨转", "暴雨", "暴雪转", "暴雪", "小雨转", "小雨", "小雪转", "小雪",
    "阵雪转", "阵雪", "大雨转", "大雨", "中雨转", "中雨", "中雪", "冻雨转", "冻雨", "大雪转", "大雪",
    "大暴雨转", "大暴雨", "阵风", "雨夹雪转", "雨夹雪", "雪暴", "雾转", "雾凇", "雾", "霜", "霾", "露", "龙卷",
    "雷阵雨转", "雷阵雨并伴有冰雹转", "雷阵雨并伴有冰雹", "雷阵雨", "雷暴", "静风", "飑", "阵雨转", "阵雨",
    "阴转", "阴",
    // Winds and more weather.
    "西南偏西风", "西南风", "西风11-12级转", "西风9-10级转", "西风7-8级转", "西风5-6级转", "西风3-4级转",
    "西风1-2级转", "西风", "闪电", "轻雾", "烟幕", "西南偏南风", "西北偏西风", "西北偏北风", "西北风",
    "特大暴雨转", "特大暴雨", "沙尘暴转", "沙尘暴", "米每秒", "结冰", "积雪", "浮尘转", "浮尘", "扬沙转", "扬沙",
    "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日", "强沙尘暴转", "强沙尘暴", "极光",
    "南风", "大风", "吹雪", "尘卷风", "东南偏南风", "东南偏东风", "东南风", "东风", "东北偏东风", "东北偏北风",
    "东北风", "北风",
    // Wind forces.
    "11-12级", "9-10级", "7-8级", "5-6级", "3-4级", "1-2级", "12级", "11级", "10级", "9级", "8级", "7级",
    "6级", "5级", "4级", "3级", "2级", "1级", "0级",
    // Temperatures (spoken as "…摄氏度"), then bare numbers.
    "40℃", "39℃", "38℃", "37℃", "36℃", "35℃", "34℃", "33℃", "32℃", "31℃", "30℃", "29℃", "28℃", "27℃",
    "26℃", "25℃", "24℃", "23℃", "22℃", "21℃", "20℃", "19℃", "18℃", "17℃", "16℃", "15℃", "14℃", "13℃",
    "12℃", "11℃", "10℃", "9℃", "8℃", "7℃", "6℃", "5℃", "4℃", "3℃", "2℃", "1℃", "0℃",
    "40", "39", "38", "37", "36", "35", "34", "33", "32", "31", "30", "29", "28", "27", "26", "25", "24",
    "23", "22", "21", "20", "19", "18", "17", "16", "15", "14", "13", "12", "11", "10", "9", "8", "7", "6",
    "5", "4", "3", "2", "1", "0",
    // Joining words and punctuation ("-" is read "到", "." is read "点").
    "转", "偏", "至", "-", "到", "或", ".", "级", " ", "，", "。",
    // Places ("福州" stands twice; the second never matches).
    "福州", "三明", "上杭", "东山", "云霄", "仙游", "光泽", "华安", "南安", "南平", "南靖", "厦门", "同安", "古田",
    "周宁", "宁化", "宁德", "大田", "安溪", "寿宁", "将乐", "尤溪", "屏南", "崇武", "平和", "平潭", "建宁", "建瓯",
    "建阳", "德化", "惠安", "政和", "明溪", "晋江", "松溪", "柘荣", "武夷山", "武平", "永安", "永定", "永春", "永泰",
    "沙县", "泉州", "泰宁", "浦城", "清流", "漳州", "漳平", "漳浦", "石狮", "福安", "福州", "福清", "福鼎", "秀屿港",
    "秀屿", "罗源", "莆田", "诏安", "连城", "连江", "邵武", "长乐", "长汀", "长泰", "闽侯", "闽清", "霞浦", "顺昌",
    "龙岩", "龙海",
    "背景音-5", "大", "中", "小", "零下",
};

// Signs that can't be spoken as written share the clip of a word, so "-" and "到" play the same
// file.
std::string clipForKey(std::string_view key) {
    if (key == "-") return "到";
    if (key == ".") return "点";
    constexpr std::string_view celsius = "℃";
    // The size test leaves a bare "℃" as it is. "12℃" is 5 bytes in UTF-8, loses the 3 of the sign
    // and becomes "12摄氏度".
    if (key.size() > celsius.size() && key.ends_with(celsius))
        return std::string(key.substr(0, key.size() - celsius.size())) + "摄氏度";
    return std::string(key);
}

std::string packPath(const std::string& file) { return NSDocumentsDirectory() + "/yy_ios/" + file; }

bool isRegularFile(const std::string& path) {
    // The error_code overload keeps a missing folder or unreadable path from throwing; it just
    // counts as no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

Ref<WeatherSpeaker> WeatherSpeaker::shareWeatherSpeaker() {
    return SharedInstance<WeatherSpeaker, SharedExit::Destroyed>::get();
}

void WeatherSpeaker::resetSharedForTests() {
    Ref<WeatherSpeaker> old = SharedInstance<WeatherSpeaker, SharedExit::Destroyed>::reset();
    if (old) {
        // The delegate goes first because stopSpeaking would call it.
        old->m_delegate.reset();
        old->stopSpeaking();
    }
}

WeatherSpeaker::WeatherSpeaker() {
    // An array keeps the table's order, on which the first-match rule of clipsForText depends.
    for (const char* key : kPhraseKeys) m_textLib.push_back(Json{{key, clipForKey(key)}});
}

WeatherSpeaker::~WeatherSpeaker() {
    if (m_player) m_player->stop();
    if (m_playerBg) m_playerBg->stop();
}

// Walks the text once, taking at each position the first table key that begins the rest.
// "今天白天晴转多云，5℃" gives "今天白天", "晴转", "多云", "，", "5摄氏度": "晴转" is tried before "晴", so the turn isn't
// split off as its own clip.
std::vector<std::string> WeatherSpeaker::clipsForText(const std::string& text) const {
    std::vector<std::string> clips;
    // Positions and key lengths are both counted in UTF-16 units, so p lands just past the matched
    // key.
    const std::u16string units = toUTF16(text);
    std::size_t p = 0;
    while (p < units.size()) {
        const std::u16string_view rest = std::u16string_view(units).substr(p);
        bool matched = false;
        for (const Json& entry : m_textLib) {
            if (!entry.is_object() || entry.empty()) continue;
            const auto it = entry.begin();
            const std::u16string key = toUTF16(it.key());
            // An empty key would match everywhere without moving p, and the loop would not end.
            if (key.empty() || !rest.starts_with(key)) continue;
            clips.push_back(it->is_string() ? it->get<std::string>() : "");
            p += key.size();
            matched = true;
            break;
        }
        if (!matched) ++p; // a character no key covers is not spoken
    }
    return clips;
}

void WeatherSpeaker::speakWeather(const std::string& text) {
    // Returns before anything is touched, so a running speech goes on.
    if (text.empty()) return;
    // A speech started over a running one replaces it.
    if (m_player) m_player->stop();
    if (m_playerBg) m_playerBg->stop();
    // With the old player dropped, a late finish report from it no longer equals m_player and is
    // ignored. The replaced speech ends without didPlayFinish, since stopSpeaking isn't called
    // here.
    m_player.reset();
    m_playerBg.reset();
    m_textArray = clipsForText(text);
    m_idx = 0;
    // Set before the first clip starts, because the finish callback ignores reports while this is
    // false.
    m_speaking = true;
    speakTextWithIndex(m_idx);
}

void WeatherSpeaker::speakTextWithIndex(int index) {
    m_idx = index;
    // Missing or unplayable clips are skipped without a pause.
    while (true) {
        // Also catches an empty clip list, when no key matched the text. The negative test must
        // precede the unsigned cast.
        if (m_idx < 0 || std::size_t(m_idx) >= m_textArray.size()) {
            stopSpeaking();
            return;
        }
        auto session = AVAudioSession::sharedInstance();
        session->setCategory_error(AVAudioSessionCategoryPlayback);
        session->setActive_error(true);
        // The background starts once per speech, even when the first clip is missing, because a
        // skip moves m_idx past 0 before the next pass.
        if (m_idx == 0) {
            const std::string bgPath = packPath(kBackgroundTrack);
            std::string error;
            m_playerBg = isRegularFile(bgPath) ? AVAudioPlayer::playerWithContentsOfFile_error(bgPath, &error) : nullptr;
            if (m_playerBg) {
                m_playerBg->setVolume(1.0f);
                m_playerBg->prepareToPlay();
                m_playerBg->play();
            }
        }
        const std::string clipPath = packPath(m_textArray[std::size_t(m_idx)] + ".wav");
        std::string error;
        Ref<AVAudioPlayer> clip = isRegularFile(clipPath) ? AVAudioPlayer::playerWithContentsOfFile_error(clipPath, &error) : nullptr;
        if (!clip) {
            // With clips "今天白天", "，", "晴" and no file for "，", index 1 is passed over and "晴"
            // follows directly.
            ++m_idx;
            continue;
        }
        // Stored before play() so that the finish callback can recognise this player as the
        // current one.
        m_player = clip;
        m_player->setVolume(1.0f);
        m_player->setDelegate(selfRef<WeatherSpeaker>());
        m_player->prepareToPlay();
        m_player->play();
        return;
    }
}

void WeatherSpeaker::audioPlayerDidFinishPlaying_successfully(AVAudioPlayer* player, bool flag) {
    // Only the current clip's end moves the speech on.
    if (!m_speaking || player != m_player.get()) return;
    // A clip that breaks off ends the whole speech, unlike one that can't be opened, which is only
    // skipped.
    if (!flag) {
        stopSpeaking();
        return;
    }
    ++m_idx;
    m_player.reset();
    speakTextWithIndex(m_idx);
}

void WeatherSpeaker::stopSpeaking() {
    m_idx = 0;
    // Cleared before the players stop, so a finish report arriving meanwhile can't start the next
    // clip.
    m_speaking = false;
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    if (m_playerBg) {
        m_playerBg->stop();
        m_playerBg.reset();
    }
    // Told last, when the state is already reset, so the delegate may start a new speech from
    // inside the call. A delegate that has gone away is passed over.
    if (auto d = delegate()) d->didPlayFinish();
}
