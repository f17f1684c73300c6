/*
 * Pins down the string helpers: UTF-16 measuring and cutting, searching and splitting, number
 * parsing, percent escaping and printf-like formatting with %@. Text is held as UTF-8 bytes, while
 * lengths, substring positions and field widths are counted in UTF-16 units, so many cases use
 * Chinese text or an emoji, where the two differ. Malformed input has a defined result throughout
 * instead of an error. Most tests are tables of input and expected output that can be extended row
 * by row.
 */
#include "Json.h"
#include "NSDate.h"
#include "NSString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

// 福州 is six bytes but two units. The mixed case adds up as 1 + 2 + 1 = 4, since the emoji needs a
// surrogate pair.
TEST(StringTest, Utf16LengthCountsUnits) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"福州", 2},
        {"a" + kEmoji + "b", 4},
        {"\xC3\xA9", 1},          // é
        {"\xFF\xFE", 2},          // invalid bytes count one each
        {"\xE7\xA6", 2},          // truncated sequence: two stray bytes
        {"\xC0\xAF", 2},          // overlong form is invalid
        {"\xED\xA0\x80", 3},      // encoded surrogate is invalid
    };
    for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

// A range that cuts through a surrogate pair loses the whole character. From 0 with length 2 the
// range ends between units 1 and 2, so only 晴 remains; from 2 with length 2 it starts on the
// second half, so only 屿 does.
TEST(StringTest, Utf16SubstringNeverSplitsACharacter) {
    const std::string s = "晴" + kEmoji + "屿"; // units: 晴=0, emoji=1..2, 屿=3
    struct Case {
        std::size_t location, length;
        std::string expected;
    } cases[] = {
        {0, 1, "晴"},
        {0, 3, "晴" + kEmoji},
        {0, 2, "晴"},            // ends inside the pair: the emoji is left out
        {2, 2, "屿"},            // starts inside the pair
        {1, 2, kEmoji},
        {3, 100, "屿"},          // clipped to the end
        {4, 1, ""},              // at the end
        {99, 1, ""},             // beyond the end
        {0, SIZE_MAX, s},        // no overflow on a huge length
    };
    for (const auto& c : cases) {
        const std::string got = utf16Substring(s, c.location, c.length);
        EXPECT_EQ(got, c.expected) << c.location << "," << c.length;
        EXPECT_TRUE(isValidUTF8(got));
    }
}

TEST(StringTest, Utf16RoundTripAndReplacement) {
    const std::string s = "a福" + kEmoji;
    const std::u16string u = toUTF16(s);
    // One unit each for a and 福, plus two for the emoji.
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[2], 0xD83D);
    EXPECT_EQ(u[3], 0xDE00);
    EXPECT_EQ(fromUTF16(u), s);
    EXPECT_EQ(fromUTF16(u.substr(0, 3)), "a福\xEF\xBF\xBD"); // lone surrogate -> U+FFFD
    // A bad byte becomes one replacement unit, which agrees with utf16Length counting it as one.
    EXPECT_EQ(toUTF16("\xFF"), std::u16string(1, u'\uFFFD'));
}

TEST(StringTest, SearchAndSplit) {
    EXPECT_TRUE(hasPrefix("晴屿天气", "晴屿"));
    EXPECT_TRUE(hasPrefix("abc", ""));
    EXPECT_FALSE(hasPrefix("ab", "abc"));
    EXPECT_TRUE(hasSuffix("yy_ios.zip", ".zip"));
    EXPECT_FALSE(hasSuffix("zip", ".zip"));
    // The result is a byte offset: 福 takes three bytes, so 州 is found at 3, not at 1. It cannot be
    // passed to utf16Substring as a location.
    EXPECT_EQ(rangeOfString("福州市", "州"), std::optional<std::size_t>(3));
    EXPECT_EQ(rangeOfString("abc", "d"), std::nullopt);
    // An empty needle is not found anywhere, although an empty prefix matches.
    EXPECT_EQ(rangeOfString("abc", ""), std::nullopt);

    using V = std::vector<std::string>;
    // Empty parts are kept, so n separators give n + 1 parts, and empty text gives one empty part.
    // An empty separator leaves the text whole.
    struct Case {
        std::string text, sep;
        V parts;
    } cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"", ",", {""}},
        {"abc", "", {"abc"}},
        {"农历闰四月初一", "月", {"农历闰四", "初一"}},
        {"x-weather-。y-weather-。z", "-weather-。", {"x", "y", "z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(componentsSeparatedByString(c.text, c.sep), c.parts) << c.text;
    EXPECT_EQ(componentsJoinedByString({"a", "", "b"}, "&"), "a&&b");
    EXPECT_EQ(stringByReplacingOccurrencesOfString("aXbXX", "X", "--"), "a--b----");
    EXPECT_EQ(stringByReplacingOccurrencesOfString("abc", "", "z"), "abc");
    // The Chinese characters pass through unchanged.
    EXPECT_EQ(uppercaseString("fuzhou福州"), "FUZHOU福州");
    // U+3000 is the full-width space used in Chinese text; it is trimmed like ASCII white space.
    EXPECT_EQ(trim("\u3000 \t福州\n "), "福州");
    EXPECT_EQ(trim(" a b "), "a b");
    EXPECT_EQ(trim(" \n\u3000"), "");
}

// Both parsers skip leading white space, take the longest number they can read and ignore the
// rest, giving 0 when there is none. Only the double reader knows fractions and exponents, so 1e3
// is 1 as an int and 1000 as a double. An exponent without digits, as in 7e, is ignored. Integers
// out of range stop at INT_MAX or INT_MIN instead of wrapping.
TEST(StringTest, NumericValues) {
    struct Case {
        std::string text;
        int i;
        double d;
    } cases[] = {
        {"42", 42, 42},
        {"  -17abc", -17, -17},
        {"+8", 8, 8},
        {"\n\t 3.75℃", 3, 3.75},
        {"-0.5", 0, -0.5},
        {".5", 0, 0.5},
        {"1e3", 1, 1000},
        {"2.5e-1x", 2, 0.25},
        {"7e", 7, 7},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        {"N/A", 0, 0},
        {"２", 0, 0},               // full-width digits are not digits
        {"2147483647", INT_MAX, 2147483647.0},
        {"2147483648", INT_MAX, 2147483648.0},
        {"-2147483648", INT_MIN, -2147483648.0},
        {"-99999999999999999999", INT_MIN, -1e20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intValue(c.text), c.i) << c.text;
        EXPECT_DOUBLE_EQ(doubleValue(c.text), c.d) << c.text;
    }
    // The 64-bit reader stops at its limits too; these inputs are one past the maximum, exactly
    // the minimum, and one past it.
    EXPECT_EQ(longLongValue("9223372036854775808"), LLONG_MAX);
    EXPECT_EQ(longLongValue("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(longLongValue("-9223372036854775809"), LLONG_MIN);
    EXPECT_TRUE(std::isinf(doubleValue("1e999")));
    EXPECT_EQ(doubleValue("1e-999"), 0.0);
    // 1e39 fits a double but exceeds the largest float, about 3.4e38.
    EXPECT_TRUE(std::isinf(floatValue("1e39")));
    EXPECT_FLOAT_EQ(floatValue("26.1"), 26.1f);

    // White space, a sign and leading zeros are skipped before the deciding character, so +007 is
    // true through its 7, while -0 has nothing left and is false.
    for (const char* t : {"YES", "yes", "true", "1", "  +007", "T"}) EXPECT_TRUE(boolValue(t)) << t;
    for (const char* t : {"NO", "0", "", "false", "-0", "abc"}) EXPECT_FALSE(boolValue(t)) << t;
}

// The form version escapes reserved characters so that a value can stand inside a query. The URL
// version leaves them alone to keep an address usable, but still escapes spaces, percent signs and
// non-ASCII bytes.
TEST(StringTest, PercentEscaping) {
    struct Case {
        std::string text, form, url;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b", "a%20b", "a%20b"},
        {"福州", "%E7%A6%8F%E5%B7%9E", "%E7%A6%8F%E5%B7%9E"},
        {"k=v&x/y?z", "k%3Dv%26x%2Fy%3Fz", "k=v&x/y?z"},
        {"100%", "100%25", "100%25"},
        {"+", "%2B", "+"},
        {"", "", ""},
        {"\xFF", "%FF", "%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEscape(c.text), c.form) << c.text;
        EXPECT_EQ(percentEscapeURL(c.text), c.url) << c.text;
        // Only the form version is decoded back. The URL version leaves + bare, and decoding turns
        // + into a space.
        EXPECT_EQ(percentDecode(c.form), c.text) << c.form;
    }
    EXPECT_EQ(percentDecode("a+b%2b"), "a b+");
    EXPECT_EQ(percentDecode("%e7%a6%8f"), "福");
    // A percent sign without two hex digits after it stays as it is. In %%41 the first one is
    // followed by %4, so it is kept, and %41 then decodes to A.
    for (const char* bad : {"%", "%4", "%zz", "50%off", "%%41"}) {
        const std::string expected = std::string(bad) == "%%41" ? "%A" : bad;
        EXPECT_EQ(percentDecode(bad), expected) << bad;
    }
}

TEST(StringTest, StringWithFormat) {
    const std::string city = "福州";
    EXPECT_EQ(stringWithFormat("p=%@", std::string("{\"a\":1}")), "p={\"a\":1}");
    EXPECT_EQ(stringWithFormat("%@=%@", "area", city), "area=福州");
    EXPECT_EQ(stringWithFormat("%@  %@  %@", "05月03日", "星期五", "初三"), "05月03日  星期五  初三");
    EXPECT_EQ(stringWithFormat("%2d|%02d|%-3d|%d", 3, 7, 5, -12), " 3|07|5  |-12");
    EXPECT_EQ(stringWithFormat("%d-%d-%@", 2013, 5, " 3"), "2013-5- 3");
    // 26.25 is exact in binary and lies halfway between two results, so it rounds to the even
    // digit, 26.2.
    EXPECT_EQ(stringWithFormat("%.1f℃ %f %g", 26.25, 1.5, 0.0001), "26.2℃ 1.500000 0.0001");
    EXPECT_EQ(stringWithFormat("%ld %lld %zu %u %x", 1L, 2LL, std::size_t{3}, 4u, 255), "1 2 3 4 ff");
    EXPECT_EQ(stringWithFormat("%u", -1), "4294967295");
    EXPECT_EQ(stringWithFormat("100%% %c%c", 'o', 'k'), "100% ok");
    // A star takes its width from the argument before the value: 4 then 1, and 3 then 2 with left
    // alignment.
    EXPECT_EQ(stringWithFormat("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
    // Numbers to %@ print as numbers; text to %d reads its leading number.
    EXPECT_EQ(stringWithFormat("%@ %@ %@ %@", 5, 2.5, 3.0, true), "5 2.5 3 1");
    EXPECT_EQ(stringWithFormat("%d", "12abc"), "12");
    // Width counts UTF-16 units; precision never cuts a character in half.
    EXPECT_EQ(stringWithFormat("[%4@]", city), "[  福州]");
    // Precision for %s counts bytes. 福 uses three, and the fourth would cut into 州, so that
    // character is dropped.
    EXPECT_EQ(stringWithFormat("[%.4s]", city), "[福]");
    // Missing arguments, a trailing %, unknown and dangerous conversions.
    EXPECT_EQ(stringWithFormat("%@|%d|%s", "x"), "x|0|");
    EXPECT_EQ(stringWithFormat("50%"), "50%");
    // %n is copied out as text, so nothing is written through an argument.
    EXPECT_EQ(stringWithFormat("%n%k", 1), "%n%k");
    const char* nullText = nullptr;
    EXPECT_EQ(stringWithFormat("%s", nullText), "(null)");
    EXPECT_EQ(stringWithFormat("plain"), "plain");
}

TEST(StringTest, StringWithFormatTakesJsonValues) {
    const Json j = Json::parse(R"({"s":"福州","i":-3,"u":7,"f":2.5,"b":true,"z":null,"a":[1,"x"],"n":"12"})");
    EXPECT_EQ(stringWithFormat("%@|%@|%@|%@|%@|%@|%@", j["s"], j["i"], j["u"], j["f"], j["b"], j["z"], j["a"]),
              "福州|-3|7|2.5|1|(null)|[1,\"x\"]");
    // Json values convert to what the conversion asks for: the text 12 is read as a number, and
    // the integer -3 prints as a real.
    EXPECT_EQ(stringWithFormat("%d %.1f", j["n"], j["i"]), "12 -3.0");
    // Json refuses to serialise text that is not UTF-8 and throws by default, and formatting must
    // not let that escape.
    Json bad = Json::array({std::string("\xFF")});
    EXPECT_NO_THROW(stringWithFormat("%@", bad));
}

TEST(StringTest, StringWithFormatUsesDescriptions) {
    struct Thing : NSObject {
        std::string description() const override { return "<thing>"; }
    };
    const Ref<Thing> thing = make<Thing>();
    const Ref<Thing> none;
    // A Ref and a raw pointer both print through description(), and a null Ref prints as (null).
    // The date prints in UTC.
    EXPECT_EQ(stringWithFormat("%@ %@ %@ %@", thing, thing.get(), none, NSDate::dateWithTimeIntervalSince1970(0)),
              "<thing> <thing> (null) 1970-01-01 00:00:00 +0000");
}

} // namespace
