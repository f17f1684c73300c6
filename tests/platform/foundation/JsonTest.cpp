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
    EXPECT_EQ(JSONWrite(Json::parse(R"({"n":null,"t":true,"i":-3,"f":26.5,"a":[],"o":{}})")),
              R"({"a":[],"f":26.5,"i":-3,"n":null,"o":{},"t":true})");
}

TEST(JsonTest, EqualEnvelopesGiveEqualText) {
    Json a;
    a["h"]["pt"] = "index";
    a["h"]["p"] = "key-1";
    a["h"]["dt"] = "1";
    a["b"]["area"] = "福州";
    Json b;
    b["b"] = {{"area", "福州"}};
    b["h"] = {{"dt", "1"}, {"p", "key-1"}, {"pt", "index"}};
    EXPECT_EQ(JSONWrite(a), JSONWrite(b));
    EXPECT_EQ(JSONWrite(a), R"({"b":{"area":"福州"},"h":{"dt":"1","p":"key-1","pt":"index"}})");
    EXPECT_EQ(JSONWrite(*JSONParse(JSONWrite(a))), JSONWrite(a));

    // Numbers that compare equal write the same; NaN and infinity have no JSON form.
    struct Case {
        Json value;
        const char* text;
    } numbers[] = {
        {1, "1"}, {1.0, "1"}, {1u, "1"}, {-0.0, "0"}, {-3.0, "-3"}, {2.5, "2.5"}, {0.1, "0.1"},
        {1e20, "1e+20"}, {std::nan(""), "null"}, {HUGE_VAL, "null"},
    };
    for (const auto& n : numbers) EXPECT_EQ(JSONWrite(n.value), n.text) << n.value.dump();
}

TEST(JsonTest, ParserNeverThrows) {
    for (const std::string& bad : std::vector<std::string>{"", " ", "{", "{\"a\":}", "[1,]", "{\"a\":1} x", "nul", "'a'", "{a:1}",
                                  "\"\xFF\"", "\"\xC0\xAF\"", "\"\\ud800\"", "\"\\x41\"", "\"tab\there\"",
                                  "1e999999", std::string("[\"a\0\"]", 6)}) {
        EXPECT_NO_THROW(EXPECT_FALSE(JSONParse(bad)) << bad);
    }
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
    for (int i = 0; i < kJSONMaxDepth + 1; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kJSONMaxDepth + 1, '}');
    EXPECT_FALSE(JSONParse(objects));
    EXPECT_TRUE(JSONParse("[\"" + std::string(1000, '[') + "\\\"\"]"));

    // A deep value made in code is still written without recursion.
    Json deep = Json::array();
    for (int i = 0; i < 100000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_EQ(JSONWrite(deep), nested(100001, '[', ']'));
}

namespace {
// The same value with the same kinds of number all the way down (1 and 1.0 compare equal).
bool sameValue(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameValue(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}
} // namespace

// The reader takes what nlohmann's parser takes and gives the same values: the edge cases of
// the grammar, and every text one byte away from a reply with all of them.
TEST(JsonTest, ParserAgreesWithNlohmann) {
    const auto agree = [](const std::string& text) {
        const Json theirs = Json::parse(text, nullptr, false);
        const std::optional<Json> ours = JSONParse(text);
        if (theirs.is_discarded()) return !ours;
        return ours && sameValue(*ours, theirs);
    };
    const std::vector<std::string> cases = {
        "0", "-0", "-0.0", "1.5e3", "1E-2", "1e+2", "01", "-", "1.", ".5", "+1", "1e", "--1", "2.5e-400", "1e308", "1e309",
        "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "123456789012345678901234",
        "true", "false", "null", "tru", "nulll", "True", "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF", " \t\r\n[] ", "\f[]", "[1,]", "[,1]",
        "{\"a\":1,\"a\":2}", "{\"b\":1,\"a\":[2,{\"c\":null}]}", "{\"a\" 1}", "{\"a\":1,}", "{1:1}", "{}", "[]", "[[]]", "\"\"",
        "\"\\u0000\"", "\"\\u00e9\\u00E9\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"", "\"\\u12\"",
        "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"\\a\"", "\"\x7F\"", "\"\xC2\x80\"", "\"\xC1\xBF\"", "\"\xE0\x9F\x80\"", "\"\xED\xA0\x80\"",
        "\"\xF0\x8F\xBF\xBF\"", "\"\xF4\x90\x80\x80\"", "\"\xF4\x8F\xBF\xBF\"", "\"\xF5\x80\x80\x80\"", "\"\xE7\xA6\x8F\"", "\"\xE7\xA6\"",
        "\"a\nb\"", "/*c*/1", "1 2", "[1]x"};
    for (const std::string& text : cases) EXPECT_TRUE(agree(text)) << text;

    const std::string reply = "\xEF\xBB\xBF{\"b\":{\"cts\":[{\"ct\":-12.5e1,\"n\":18446744073709551615,\"w\":\"\xE5\xA4\x9A\\u4e91\\ud83d\\ude00\\n\"},"
                              "[true,false,null,0,-0]],\"z\":{}},\"h\":{\"is\":\"1\"}}";
    ASSERT_TRUE(JSONParse(reply));
    const std::string bytes = "\"\\{}[],:0-.eE+u \xEF\xBB\x80\xC3\xED";
    int disagreements = 0;
    for (std::size_t i = 0; i <= reply.size(); ++i) {
        std::vector<std::string> near;
        if (i < reply.size()) near.push_back(reply.substr(0, i) + reply.substr(i + 1));
        for (const char b : bytes) {
            near.push_back(reply.substr(0, i) + b + reply.substr(i));
            if (i < reply.size()) near.push_back(reply.substr(0, i) + b + reply.substr(i + 1));
        }
        for (const std::string& text : near)
            if (!agree(text) && ++disagreements <= 5) ADD_FAILURE() << "disagree on " << text;
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(JsonTest, MemberReaders) {
    const Json j = Json::parse(R"({"s":"福州","n":3,"f":2.5,"b":true,"z":null,"o":{}})");
    EXPECT_EQ(jsonString(j, "s"), "福州");
    EXPECT_EQ(jsonString(j, "n"), "3");
    EXPECT_EQ(jsonString(j, "f"), "2.5");
    EXPECT_EQ(jsonString(j, "b"), "true");
    EXPECT_EQ(jsonString(j, "z", "none"), "none");
    EXPECT_EQ(jsonString(j, "o", "none"), "none");
    EXPECT_EQ(jsonString(j, "missing", "none"), "none");
    EXPECT_EQ(jsonString(Json::array({1}), "s", "none"), "none");
    EXPECT_EQ(jsonMember(j, "z"), nullptr);
    ASSERT_NE(jsonMember(j, "o"), nullptr);
    EXPECT_TRUE(jsonMember(j, "o")->is_object());
}

} // namespace
