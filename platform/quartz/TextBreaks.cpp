#include "TextBreaks.h"

#include "AppIdentity.h"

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

// The app's words, longest first, so that "雷阵雨" wins over "阵雨". Kept per thread and made
// again when the app gives other words.
const std::vector<const char*>& unbreakableWords() {
    struct Words {
        const std::vector<std::string>* from = nullptr;
        const std::string* first = nullptr;
        size_t count = 0;
        std::vector<const char*> sorted;
    };
    thread_local Words words;
    const std::vector<std::string>& given = appIdentity().unbreakableWords;
    const std::string* first = given.empty() ? nullptr : given.data();
    if (words.from != &given || words.first != first || words.count != given.size()) {
        words = {&given, first, given.size(), {}};
        for (auto& w : given)
            if (!w.empty()) words.sorted.push_back(w.c_str());
        std::stable_sort(words.sorted.begin(), words.sorted.end(), [](const char* a, const char* b) { return std::strlen(a) > std::strlen(b); });
    }
    return words.sorted;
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
        if (std::size_t w = matchAny(s, i, unbreakableWords())) {
            out.push_back({i, i + w});
            i += w;
            continue;
        }
        ++i;
    }
    return out;
}
