#pragma once
// Dates to text and back with explicit patterns, in the Chinese (zh) locale.
//
// Pattern letters: y yy yyyy (year; "yy" is the last two digits and reads as the year within
// 80 years before and 20 after now), M MM (month number), MMM "5月", MMMM "五月", d dd, H HH
// (0-23), h hh (1-12), k kk (1-24), K KK (0-11), m mm, s ss, S... (fraction of a second),
// a (上午/下午), E EE EEE "周一", EEEE "星期一", EEEEE "一". Any other ASCII letter makes the
// pattern invalid (nothing is written, nothing reads). 'quoted text' is literal ('' is a
// quotation mark); every other character, Chinese included, stands for itself.
//
// Reading is strict: the whole text must fit the pattern, and the fields must form a real
// date (no February 30, no hour 24 with HH). Blanks before a number are skipped (" 3" reads
// as 3). Number fields written next to each other ("MMddHH") each take exactly as many digits
// as their letters; any other number field takes all the digits there are (so "M" and "MM" both
// read "5" and "05"). Fields the pattern lacks come from 2000-01-01 00:00:00 (so "02/29"
// reads with "MM/dd"). A weekday that does not match the date fails.
#include <optional>
#include <string>
#include <vector>

#include "NSDate.h"

class NSDateFormatter : public NSObject {
public:
    NSDateFormatter() = default;
    explicit NSDateFormatter(const std::string& format) { setDateFormat(format); }

    void setDateFormat(const std::string& format);
    const std::string& dateFormat() const { return m_format; }
    // A null zone (the default) means NSTimeZone::defaultTimeZone() at each use.
    void setTimeZone(Ref<NSTimeZone> zone) { m_zone = std::move(zone); }
    Ref<NSTimeZone> timeZone() const;

    std::string stringFromDate(const NSDate& date) const;
    std::optional<NSDate> dateFromString(const std::string& text) const;

    // Whether the pattern holds only supported letters.
    bool isValidFormat() const { return m_valid; }

    struct Token {
        char letter = 0; // 0 for literal text
        int count = 0;
        std::string text;
    };

private:
    std::string m_format;
    std::vector<Token> m_tokens;
    bool m_valid = true;
    Ref<NSTimeZone> m_zone;
};
