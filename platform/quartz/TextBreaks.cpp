#include "TextBreaks.h"

#include <algorithm>
#include <cstring>

namespace {

bool startsWith(const std::string& s, std::size_t at, const char* piece) {
    std::size_t n = std::strlen(piece);
    return s.compare(at, n, piece) == 0;
}

// The length of the first of the pieces at `at` (0 when none).
std::size_t matchAny(const std::string& s, std::size_t at, const std::vector<const char*>& pieces) {
    for (const char* p : pieces)
        if (startsWith(s, at, p)) return std::strlen(p);
    return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number at `at`: an optional sign, digits, an optional fraction. Its length, 0 when none.
std::size_t numberAt(const std::string& s, std::size_t at) {
    std::size_t i = at;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digits = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == digits) return 0;
    if (i + 1 < s.size() && s[i] == '.' && isDigit(s[i + 1])) {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    return i - at;
}

const std::vector<const char*>& units() {
    static const std::vector<const char*> u = {"℃", "°C", "°", "%", "％", "级", "毫米", "mm", "米", "公里", "km"};
    return u;
}

const std::vector<const char*>& joiners() {
    static const std::vector<const char*> j = {"～", "~", "-", "—", "至", "/"};
    return j;
}

// Longest first, so that "雷阵雨" wins over "阵雨".
const std::vector<const char*>& weatherWords() {
    static const std::vector<const char*> words = [] {
        std::vector<const char*> w = {
            "雷阵雨伴有冰雹", "大暴雨到特大暴雨", "暴雨到大暴雨", "强沙尘暴", "特大暴雨", "大到暴雨", "中到大雨",
            "小到中雨", "小到中雪", "中到大雪", "大到暴雪", "雷阵雨", "雨夹雪", "大暴雨", "沙尘暴", "东北风",
            "东南风", "西北风", "西南风", "多云", "阵雨", "小雨", "中雨", "大雨", "暴雨", "阵雪", "小雪", "中雪",
            "大雪", "暴雪", "冻雨", "浮尘", "扬沙", "雾霾", "冰雹", "北风", "南风", "东风", "西风", "微风", "大风",
        };
        std::stable_sort(w.begin(), w.end(), [](const char* a, const char* b) { return std::strlen(a) > std::strlen(b); });
        return w;
    }();
    return words;
}

} // namespace

std::vector<std::pair<std::size_t, std::size_t>> unbreakableRanges(const std::string& s) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t i = 0;
    while (i < s.size()) {
        // A number (not one inside a longer run of letters or digits) with its unit, and more
        // numbers joined to it by a range sign.
        bool afterDigit = i > 0 && (isDigit(s[i - 1]) || s[i - 1] == '.');
        if (std::size_t n = afterDigit ? 0 : numberAt(s, i)) {
            std::size_t end = i + n;
            end += matchAny(s, end, units());
            for (;;) {
                std::size_t j = matchAny(s, end, joiners());
                std::size_t m = j ? numberAt(s, end + j) : 0;
                if (!m) break;
                end += j + m;
                end += matchAny(s, end, units());
            }
            if (end - i > 1) out.push_back({i, end});
            i = end;
            continue;
        }
        if (std::size_t w = matchAny(s, i, weatherWords())) {
            out.push_back({i, i + w});
            i += w;
            continue;
        }
        ++i;
    }
    return out;
}
