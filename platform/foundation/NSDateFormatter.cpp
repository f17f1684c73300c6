/*
 * Formats dates by a pattern and parses text by the same pattern, with Chinese month, weekday and
 * half-day names. setDateFormat splits the pattern once into tokens, which are either literal text
 * (letter 0) or a letter with its repeat count. stringFromDate writes the tokens out from the
 * calendar fields of the date. dateFromString walks them with a scanner that fills a set of
 * fields, and afterwards checks those fields and combines them into an instant. A pattern with an
 * unsupported letter makes both directions give an empty result.
 */
#include "NSDateFormatter.h"

#include <cmath>
#include <cstdio>

#include "NSLog.h"

namespace {

using Token = NSDateFormatter::Token;

// Sunday comes first: formatting uses the calendar's weekday minus 1 as the index, and parsing
// stores the index itself.
const char* const kWeekdayDigits[] = {"日", "一", "二", "三", "四", "五", "六"};
const char* const kMonthNames[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                   "七月", "八月", "九月", "十月", "十一月", "十二月"};

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSupported(char letter, int count) {
    switch (letter) {
    case 'y':
    case 'd':
    case 'H':
    case 'h':
    case 'k':
    case 'K':
    case 'm':
    case 's':
    case 'S':
    case 'E': return true;
    case 'M': return count <= 5;
    case 'a': return count <= 3;
    default: return false;
    }
}

// Tells which fields are bare digits and so could run into a neighbour. MMM is not among them,
// because its number is followed by 月, and MMMM is a name.
bool isNumeric(const Token& t) {
    if (t.letter == 0 || t.letter == 'a' || t.letter == 'E') return false;
    if (t.letter == 'M') return t.count <= 2 || t.count == 5;
    return true;
}

std::vector<Token> tokenize(const std::string& f) {
    std::vector<Token> tokens;
    // Joins neighbouring literal text into one token, so two literal tokens never stand side by
    // side.
    const auto literal = [&](const std::string& text) {
        if (!tokens.empty() && tokens.back().letter == 0) {
            tokens.back().text += text;
        } else {
            tokens.push_back({0, 0, text});
        }
    };
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        if (c == '\'') {
            if (i + 1 < f.size() && f[i + 1] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            // Quoted text up to the closing quote; '' inside stands for one quote.
            std::string text;
            // A quote that is never closed takes the rest of the pattern as text; j then stops at
            // the end, and the outer loop ends too.
            std::size_t j = i + 1;
            for (; j < f.size(); ++j) {
                if (f[j] == '\'') {
                    if (j + 1 < f.size() && f[j + 1] == '\'') {
                        text += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                text += f[j];
            }
            literal(text);
            i = j + 1;
        } else if (isAsciiLetter(c)) {
            std::size_t j = i;
            while (j < f.size() && f[j] == c) ++j;
            // A run of one letter is one field: yyyyMMdd becomes y with 4, M with 2 and d with 2.
            tokens.push_back({c, static_cast<int>(j - i), ""});
            i = j;
        } else {
            // Works byte by byte; the three bytes of a character such as 年 come together again in
            // the joined literal.
            literal(std::string(1, c));
            ++i;
        }
    }
    return tokens;
}

std::string padded(long long value, int count) {
    char buf[32];
    // The width is held to 1 to 20, so the result fits the buffer. A minus sign counts toward it:
    // -5 at width 4 is -005.
    std::snprintf(buf, sizeof buf, "%0*lld", count < 1 ? 1 : (count > 20 ? 20 : count), value);
    return buf;
}

// Parsed fields; -1 where absent.
struct Fields {
    long long year = -1;
    int yearDigits = 0;
    bool yearTwoDigitPattern = false;
    int month = -1;
    int day = -1;
    int hour = -1;
    // Which of H, h, k and K the hour was read with; the same number means different times under
    // each, and this is settled once the whole text is read.
    char hourLetter = 0;
    int minute = -1;
    int second = -1;
    double fraction = 0;
    int pm = -1;
    int weekday = -1; // 0 = Sunday
};

// A position in the text that moves past what was recognised and stays put when a match fails, so
// alternatives can be tried in turn. It refers to the caller's string, which must outlive it.
class Scanner {
public:
    explicit Scanner(const std::string& s) : m_s(s) {}
    bool atEnd() const { return m_i >= m_s.size(); }
    void skipBlanks() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t')) ++m_i;
    }
    bool match(const std::string& text) {
        if (m_s.compare(m_i, text.size(), text) != 0) return false;
        m_i += text.size();
        return true;
    }
    // Folds the case of the input alone, so the text to look for must be given in capitals.
    bool matchAsciiNoCase(const char* text) {
        std::size_t k = 0;
        for (; text[k]; ++k) {
            if (m_i + k >= m_s.size()) return false;
            char a = m_s[m_i + k], b = text[k];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            if (a != b) return false;
        }
        m_i += k;
        return true;
    }
    // Exactly `width` digits, or (width 0) all the digits there are, at most 9.
    bool digits(int width, long long& value, int& count) {
        std::size_t j = m_i;
        while (j < m_s.size() && isDigit(m_s[j]) && (width == 0 || j - m_i < static_cast<std::size_t>(width))) ++j;
        count = static_cast<int>(j - m_i);
        // Nine digits at most keep the value below one billion, which the casts to int later
        // depend on. A longer run fails as a whole instead of being cut.
        if (count == 0 || (width > 0 && count != width) || count > 9) return false;
        value = 0;
        for (std::size_t k = m_i; k < j; ++k) value = value * 10 + (m_s[k] - '0');
        m_i = j;
        return true;
    }

private:
    const std::string& m_s;
    std::size_t m_i = 0;
};

bool parseField(Scanner& in, const Token& t, bool abutting, Fields& f) {
    // Blanks are skipped before fields but not before literal text, which has to match exactly.
    in.skipBlanks();
    if (t.letter == 'a') {
        if (in.match("上午") || in.matchAsciiNoCase("AM")) {
            f.pm = 0;
        } else if (in.match("下午") || in.matchAsciiNoCase("PM")) {
            f.pm = 1;
        } else {
            return false;
        }
        return true;
    }
    if (t.letter == 'E') {
        // The names with a prefix are tried first, then the bare character below. The pattern's
        // count plays no part, so E also reads the long form 星期三.
        for (int w = 0; w < 7; ++w) {
            if (in.match(std::string("星期") + kWeekdayDigits[w]) || in.match(std::string("周") + kWeekdayDigits[w])) {
                f.weekday = w;
                return true;
            }
        }
        for (int w = 0; w < 7; ++w) {
            if (in.match(kWeekdayDigits[w])) {
                f.weekday = w;
                return true;
            }
        }
        return false;
    }
    if (t.letter == 'M' && t.count == 4) {
        for (int m = 11; m >= 0; --m) { // longest names first: 十二月 before 十月
            if (in.match(kMonthNames[m])) {
                f.month = m + 1;
                return true;
            }
        }
        return false;
    }
    long long v = 0;
    int n = 0;
    // With a neighbouring number the pattern's count is an exact width: 20130503 under yyyyMMdd
    // splits into 2013, 05 and 03. Standing alone, a field takes the digits present, so d reads
    // both 3 and 03.
    if (!in.digits(abutting ? t.count : 0, v, n)) return false;
    switch (t.letter) {
    case 'y':
        f.year = v;
        f.yearDigits = n;
        f.yearTwoDigitPattern = t.count <= 2;
        break;
    case 'M':
        f.month = static_cast<int>(v);
        // Reads the form that MMM writes, a number and then 月, as in 5月.
        if (t.count == 3 && !in.match("月")) return false;
        break;
    case 'd': f.day = static_cast<int>(v); break;
    case 'H':
    case 'h':
    case 'k':
    case 'K':
        f.hour = static_cast<int>(v);
        f.hourLetter = t.letter;
        break;
    case 'm': f.minute = static_cast<int>(v); break;
    case 's': f.second = static_cast<int>(v); break;
    // Scaled by the digits read, not by the pattern: 5 is 0.5 and 050 is 0.05.
    case 'S': f.fraction = static_cast<double>(v) / std::pow(10.0, n); break;
    default: return false;
    }
    return true;
}

} // namespace

void NSDateFormatter::setDateFormat(const std::string& format) {
    m_format = format;
    m_tokens = tokenize(format);
    m_valid = true;
    for (const auto& t : m_tokens) {
        // The first unsupported letter is enough to reject the pattern; the tokens stay, but
        // m_valid keeps both conversions from using them.
        if (t.letter && !isSupported(t.letter, t.count)) {
            m_valid = false;
            NSLog("NSDateFormatter: unsupported pattern letter '%c' in \"%s\"", t.letter, format.c_str());
            break;
        }
    }
}

// The default zone is looked up at each call, so a formatter without its own zone follows later
// changes of the default.
Ref<NSTimeZone> NSDateFormatter::timeZone() const { return m_zone ? m_zone : NSTimeZone::defaultTimeZone(); }

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
    if (!m_valid) return "";
    const Ref<NSTimeZone> zone = timeZone();
    const NSDateComponents c = NSCalendar::components(date, zone);
    const double t = date.timeIntervalSince1970();
    const double fraction = std::isfinite(t) ? t - std::floor(t) : 0;
    std::string out;
    for (const auto& tok : m_tokens) {
        const int n = tok.count;
        switch (tok.letter) {
        case 0: out += tok.text; break;
        // The extra 100 keeps the two digits positive for years below zero: year -1 gives 99.
        // Other counts write the full year, padded.
        case 'y': out += n == 2 ? padded(((c.year % 100) + 100) % 100, 2) : padded(c.year, n); break;
        case 'M':
            if (n == 3) {
                out += std::to_string(c.month) + "月";
            } else if (n == 4) {
                out += kMonthNames[c.month - 1];
            } else {
                out += padded(c.month, n == 5 ? 1 : n);
            }
            break;
        case 'd': out += padded(c.day, n); break;
        case 'H': out += padded(c.hour, n); break;
        case 'k': out += padded(c.hour == 0 ? 24 : c.hour, n); break;
        case 'K': out += padded(c.hour % 12, n); break;
        // Midnight and noon both show as 12 on this clock; K above shows them as 0, and k shows
        // midnight as 24.
        case 'h': out += padded(c.hour % 12 == 0 ? 12 : c.hour % 12, n); break;
        case 'm': out += padded(c.minute, n); break;
        case 's': out += padded(c.second, n); break;
        case 'S': {
            const int digits = n > 9 ? 9 : n;
            // Rounds down, since rounding 0.9996 to three digits would give 1000, one digit too
            // many.
            const long long scaled = static_cast<long long>(std::floor(fraction * std::pow(10.0, digits)));
            out += padded(scaled, digits);
            // Fields longer than nine digits are filled up with zeros on the right.
            out.append(static_cast<std::size_t>(n - digits), '0');
            break;
        }
        case 'a': out += c.hour < 12 ? "上午" : "下午"; break;
        case 'E': {
            const char* digit = kWeekdayDigits[c.weekday - 1];
            // For a Wednesday, four letters give 星期三, five give 三, and other counts give 周三.
            out += n == 4 ? std::string("星期") + digit : n == 5 ? std::string(digit) : std::string("周") + digit;
            break;
        }
        default: break;
        }
    }
    return out;
}

std::optional<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
    if (!m_valid) return std::nullopt;
    Scanner in(text);
    Fields f;
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        const Token& tok = m_tokens[i];
        if (tok.letter == 0) {
            if (!in.match(tok.text)) return std::nullopt;
            continue;
        }
        // Numbers written next to each other ("MMddHH") each take exactly their width.
        const bool abutting = isNumeric(tok) && ((i + 1 < m_tokens.size() && isNumeric(m_tokens[i + 1])) ||
                                                 (i > 0 && isNumeric(m_tokens[i - 1])));
        if (!parseField(in, tok, abutting, f)) return std::nullopt;
    }
    // Anything left over, trailing blanks included, makes the whole parse fail.
    if (!in.atEnd()) return std::nullopt;

    const Ref<NSTimeZone> zone = timeZone();
    // Without a year the date falls in 2000, a leap year, so February 29 is accepted.
    long long year = f.year < 0 ? 2000 : f.year;
    if (f.year >= 0 && f.yearTwoDigitPattern && f.yearDigits == 2) {
        // Two digits: the year within 80 years before and 20 years after now.
        const long long start = NSCalendar::components(NSDate::date(), zone).year - 80;
        // If now is 2013, start is 1933: 50 becomes 1950, while 13 first becomes 1913, lies before
        // the start and moves on to 2013.
        year = (start / 100) * 100 + f.year;
        if (year < start) year += 100;
    }
    const int month = f.month < 0 ? 1 : f.month;
    const int day = f.day < 0 ? 1 : f.day;
    if (month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > NSCalendar::daysInMonth(static_cast<int>(year), month)) return std::nullopt;

    int hour = 0;
    if (f.hour >= 0) {
        switch (f.hourLetter) {
        case 'H':
            if (f.hour > 23) return std::nullopt;
            hour = f.hour;
            break;
        case 'k':
            if (f.hour < 1 || f.hour > 24) return std::nullopt;
            hour = f.hour % 24;
            break;
        case 'h':
            if (f.hour < 1 || f.hour > 12) return std::nullopt;
            // The remainder turns 12 into 0 before the half day is added, so 12 in the morning is
            // hour 0 and 12 in the afternoon hour 12. Without a marker the hour is taken as
            // morning. H and k ignore the marker.
            hour = f.hour % 12 + (f.pm == 1 ? 12 : 0);
            break;
        case 'K':
            if (f.hour > 11) return std::nullopt;
            hour = f.hour + (f.pm == 1 ? 12 : 0);
            break;
        default: break;
        }
    }
    const int minute = f.minute < 0 ? 0 : f.minute;
    const int second = f.second < 0 ? 0 : f.second;
    // Second 60 is refused too, so a leap second cannot be parsed.
    if (minute > 59 || second > 59) return std::nullopt;

    const std::int64_t days = NSCalendar::daysFromCivil(year, month, day);
    // A weekday read from the text must agree with the date, but only if a day was read as well;
    // otherwise the day is just the default 1. For 2013-05-03, day 15828, the sum gives 5, a
    // Friday.
    if (f.weekday >= 0 && f.day >= 0 && static_cast<int>(((days % 7) + 7 + 4) % 7) != f.weekday) return std::nullopt;
    const std::int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
    // The fraction is added after the zone lookup, which works on whole seconds.
    const double instant = static_cast<double>(local - zone->secondsFromGMTForLocalTime(local)) + f.fraction;
    return NSDate::dateWithTimeIntervalSince1970(instant);
}
