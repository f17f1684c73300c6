/*
 * Checks how JSON text is written and read: the exact output for awkward strings and numbers, the
 * refusal of malformed or too deeply nested input, and the lookup of single members. Small tables
 * of cases run through JSONWrite or JSONParse, and valid texts are also compared with what
 * nlohmann's own parser makes of them. The tests share no state. They meet in expectSameValue,
 * which walks two parsed values side by side and compares number types as well as contents.
 */
#include "Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(JsonTest, WriterEscapes) {
    struct Case {
        std::string value;
        std::string text;
    } cases[] = {
        {"福州", "\"福州\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""}, // emoji kept as itself
        {"\xFF" "a\xE7\xA6", "\"\xEF\xBF\xBD" "a\xEF\xBF\xBD\xEF\xBF\xBD\""}, // not UTF-8: U+FFFD
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},         // encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JSONWrite(Json(c.value)), c.text);
        // Whatever was written reads back.
        EXPECT_TRUE(JSONParse(c.text)) << c.text;
    }
    // Members come out sorted by key, whatever their order in the source text.
    EXPECT_EQ(JSONWrite(Json::parse(R"({"n":null,"t":true,"i":-3,"f":26.5,"a":[],"o":{}})")),
              R"({"a":[],"f":26.5,"i":-3,"n":null,"o":{},"t":true})");
}

TEST(JsonTest, EqualEnvelopesGiveEqualText) {
    Json a;
    a["h"]["pt"] = "index";
    a["h"]["p"] = "key-1";
    a["h"]["dt"] = "1";
    a["b"]["area"] = "福州";
    // The same envelope is built in another order, b before h and dt before pt. The texts still
    // agree because the object sorts its keys.
    Json b;
    b["b"] = {{"area", "福州"}};
    b["h"] = {{"dt", "1"}, {"p", "key-1"}, {"pt", "index"}};
    EXPECT_EQ(JSONWrite(a), JSONWrite(b));
    EXPECT_EQ(JSONWrite(a), R"({"b":{"area":"福州"},"h":{"dt":"1","p":"key-1","pt":"index"}})");
    EXPECT_EQ(JSONWrite(*JSONParse(JSONWrite(a))), JSONWrite(a));

    // Numbers that compare equal write the same; NaN and infinity have no JSON form.
    struct Case {
        // Signed 1, floating 1.0 and unsigned 1 must all give "1", and -0.0 loses its sign. 1e20
        // lies beyond the 64-bit integers and keeps its exponent.
        Json value;
        const char* text;
    } numbers[] = {
        {1, "1"}, {1.0, "1"}, {1u, "1"}, {-0.0, "0"}, {-3.0, "-3"}, {2.5, "2.5"}, {0.1, "0.1"},
        {1e20, "1e+20"}, {std::nan(""), "null"}, {HUGE_VAL, "null"},
    };
    for (const auto& n : numbers) EXPECT_EQ(JSONWrite(n.value), n.text) << n.value.dump();
}

TEST(JsonTest, ParserNeverThrows) {
    // The less obvious entries are an overlong UTF-8 form (C0 AF), a high surrogate with no
    // partner, a raw tab inside a string, a number too large for a double, and a NUL within a
    // string, which needs the explicit length 6 to get into the text.
    for (const std::string& bad : std::vector<std::string>{"", " ", "{", "{\"a\":}", "[1,]", "{\"a\":1} x", "nul", "'a'", "{a:1}",
                                  "\"\xFF\"", "\"\xC0\xAF\"", "\"\\ud800\"", "\"\\x41\"", "\"tab\there\"",
                                  "1e999999", std::string("[\"a\0\"]", 6)}) {
        EXPECT_NO_THROW(EXPECT_FALSE(JSONParse(bad)) << bad);
    }
    // The assertion guards the dereference below. The pair d83d, de00 joins to U+1F600, which is
    // F0 9F 98 80 in UTF-8.
    ASSERT_TRUE(JSONParse("\"\\u798f\\ud83d\\ude00\""));
    EXPECT_EQ(JSONParse("\"\\u798f\\ud83d\\ude00\"")->get<std::string>(), "福\xF0\x9F\x98\x80");
    EXPECT_EQ(*JSONParse(" {\"b\":{\"area\":\"福州\"}} \n"), Json({{"b", {{"area", "福州"}}}}));

    // Nesting is bounded before anything is built: 64 levels read, 65 and 200,000 do not
    // (brackets inside strings do not count).
    const auto nested = [](int n, char open, char close) { return std::string(n, open) + std::string(n, close); };
    EXPECT_TRUE(JSONParse(nested(kJSONMaxDepth, '[', ']')));
    EXPECT_FALSE(JSONParse(nested(kJSONMaxDepth + 1, '[', ']')));
    EXPECT_FALSE(JSONParse(nested(200000, '[', ']')));
    std::string objects;
    // Objects count towards the depth as arrays do: 65 openings of {"a": around a single 1.
    for (int i = 0; i < kJSONMaxDepth + 1; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kJSONMaxDepth + 1, '}');
    EXPECT_FALSE(JSONParse(objects));
    // The string holds 1000 brackets and then an escaped quote, which must not be taken for its
    // end.
    EXPECT_TRUE(JSONParse("[\"" + std::string(1000, '[') + "\\\"\"]"));

    // A deep value made in code is still written without recursion.
    Json deep = Json::array();
    // Each turn moves the value into a new array, so the growing tree is never copied. One empty
    // array wrapped 100,000 times gives 100,001 pairs of brackets.
    for (int i = 0; i < 100000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_EQ(JSONWrite(deep), nested(100001, '[', ']'));
}

// The same value, member for member, with the same number types (dump() alone writes an
// unsigned and a signed 5 alike).
void expectSameValue(const Json& got, const Json& want, const std::string& where) {
    // A fatal assertion returns from this call only, so the callers further up go on with their
    // remaining members.
    ASSERT_EQ(got.type(), want.type()) << where;
    if (got.is_structured()) {
        ASSERT_EQ(got.size(), want.size()) << where;
        // The size check above keeps w inside want while it advances in step with g. key() is
        // asked of objects only, since nlohmann throws when it is called on an array's iterator.
        auto w = want.begin();
        for (auto g = got.begin(); g != got.end(); ++g, ++w) {
            if (got.is_object()) {
                ASSERT_EQ(g.key(), w.key()) << where;
            }
            expectSameValue(*g, *w, where + "/" + (got.is_object() ? g.key() : "[]"));
        }
    } else {
        // Comparing the text tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(got.dump(), want.dump()) << where;
    }
}

TEST(JsonTest, ParserGivesNlohmannsValues) {
    // The numbers run from -3000 to 136993, so both signed and unsigned integers occur. The comma
    // after the last pair is completed by the closing object.
    std::string large = "[";
    for (int i = 0; i < 20000; ++i) large += std::to_string(i * 7 - 3000) + ",\"福" + std::to_string(i) + "\",";
    large += "{\"z\":1,\"a\":2}]";
    ASSERT_GT(large.size(), 64u * 1024); // beyond the parser kept for the thread
    const std::string texts[] = {
        R"({"b":{"index":{"cts":[{"cc":{"ct":"29","wd":"阵雨"}}]}},"h":{"is":"1"}})",
        R"({"z":1,"a":{"y":[],"b":{}},"m":null})",         // keys out of order
        R"({"a":1,"b":2,"a":3})",                          // a key twice: the last one counts
        R"([0,5,-5,9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808])",
        R"([18446744073709551616,-9223372036854775809])", // beyond 64 bits: floating point
        R"([1.0,-0.0,2.5e3,1E-2,1.5e-400,0.1,true,false,null])",
        R"(["\u0000\n\t\"\\\/","\u798f\ud83d\ude00",""])",
        "\xEF\xBB\xBF{\"a\":1}",                           // a byte order mark
        " \t\r\n[ 1 , { } ] \n",
        large,
    };
    for (const std::string& text : texts) {
        const std::optional<Json> got = JSONParse(text);
        // With exceptions turned off, nlohmann returns a discarded value for bad text. Ruling that
        // out first makes sure the reference itself is valid.
        const Json want = Json::parse(text, nullptr, false);
        ASSERT_FALSE(want.is_discarded()) << text.substr(0, 80);
        ASSERT_TRUE(got) << text.substr(0, 80);
        expectSameValue(*got, want, text.substr(0, 80));
    }
}

TEST(JsonTest, MemberReaders) {
    const Json j = Json::parse(R"({"s":"福州","n":3,"f":2.5,"b":true,"z":null,"o":{}})");
    // Scalars of any kind are given as text. A null, an object, a missing key or a parent that is
    // no object yields the fallback.
    EXPECT_EQ(jsonString(j, "s"), "福州");
    EXPECT_EQ(jsonString(j, "n"), "3");
    EXPECT_EQ(jsonString(j, "f"), "2.5");
    EXPECT_EQ(jsonString(j, "b"), "true");
    EXPECT_EQ(jsonString(j, "z", "none"), "none");
    EXPECT_EQ(jsonString(j, "o", "none"), "none");
    EXPECT_EQ(jsonString(j, "missing", "none"), "none");
    EXPECT_EQ(jsonString(Json::array({1}), "s", "none"), "none");
    // A null member is reported like a missing one, so callers get a pointer only where there is a
    // value.
    EXPECT_EQ(jsonMember(j, "z"), nullptr);
    ASSERT_NE(jsonMember(j, "o"), nullptr);
    EXPECT_TRUE(jsonMember(j, "o")->is_object());
}

} // namespace
