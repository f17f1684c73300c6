// The request envelopes' JSON texts: they are the reply cache's keys, so every request name's
// text must stay exactly what the client has always sent (cached replies keep answering).
#include "ClientTestSupport.h"
#include "NSDictionaryUrlString.h"
#include "RequestEnvelope.h"
#include "setting.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a label for failure messages, the envelope as a caller would build it, and
// the complete text it must serialise to.
struct EnvelopeCase {
    const char* what;
    Json envelope;
    const char* text;
};

// Whole texts are compared, so key order counts as much as content. Keys come out sorted whatever
// order the caller used: the "lx" row passes days before area, yet its text has area first, and
// "b" comes before "h".
TEST(RequestEnvelopeTest, EveryRequestKeepsItsText) {
    TestHome home;
    // Must run before the table is built, because the envelopes carry this key as "p". Only the
    // "init" row, made with key = false, has no "p".
    setting::sharedSetting()->setApp("K");
    using RequestEnvelope::make;
    using RequestEnvelope::plugged;
    // By default the header holds dt "1", n "0", the client key and the request name. The options
    // each drop one field: "check" loses dt, "home without n" loses n. A plug may be given as text
    // or as a number, and 12 becomes "12"; an empty plug leaves the field out altogether.
    const EnvelopeCase cases[] = {
        {"index", RequestEnvelope::index("福州"), R"({"b":{"area":"福州"},"h":{"dt":"1","p":"K","pt":"index"}})"},
        {"init", make("init", {{"hw", "u"}, {"tk", ""}}, {.n = false, .key = false}),
         R"({"b":{"hw":"u","tk":""},"h":{"dt":"1","pt":"init"}})"},
        {"check", make("check", Json::object(), {.dt = false}), R"({"b":{},"h":{"n":"0","p":"K","pt":"check"}})"},
        {"load_img", make("load_img", {{"area", "福建-福州"}}),
         R"({"b":{"area":"福建-福州"},"h":{"dt":"1","n":"0","p":"K","pt":"load_img"}})"},
        {"checkInfo", make("checkInfo", {{"area", "福州"}, {"px", "3"}}),
         R"({"b":{"area":"福州","px":"3"},"h":{"dt":"1","n":"0","p":"K","pt":"checkInfo"}})"},
        {"index_img", make("index_img"), R"({"b":{},"h":{"dt":"1","n":"0","p":"K","pt":"index_img"}})"},
        {"home without n", make("yjxx", {{"area", "福州"}}, {.n = false}),
         R"({"b":{"area":"福州"},"h":{"dt":"1","p":"K","pt":"yjxx"}})"},
        {"static_info", make("static_info", {{"key", "info_shareWeather"}}),
         R"({"b":{"key":"info_shareWeather"},"h":{"dt":"1","n":"0","p":"K","pt":"static_info"}})"},
        {"yuyin", make("yuyin"), R"({"b":{},"h":{"dt":"1","n":"0","p":"K","pt":"yuyin"}})"},
        {"sixhyb", make("sixhyb", {{"city", "福州"}}), R"({"b":{"city":"福州"},"h":{"dt":"1","n":"0","p":"K","pt":"sixhyb"}})"},
        {"lx", plugged("lx", "100", {{"days", "6"}, {"area", "武夷山"}}),
         R"({"b":{"area":"武夷山","days":"6"},"h":{"dt":"1","n":"0","p":"K","plug":"100","pt":"lx"}})"},
        {"wxyt", plugged("wxyt", 12, {{"count", "6"}}),
         R"({"b":{"count":"6"},"h":{"dt":"1","n":"0","p":"K","plug":"12","pt":"wxyt"}})"},
        {"hy", plugged("hy", 7), R"({"b":{},"h":{"dt":"1","n":"0","p":"K","plug":"7","pt":"hy"}})"},
        {"typhoon without plug", make("tflist", Json::object(), {.plug = ""}),
         R"({"b":{},"h":{"dt":"1","n":"0","p":"K","pt":"tflist"}})"},
        {"fk", plugged("fk", "200"), R"({"b":{},"h":{"dt":"1","n":"0","p":"K","plug":"200","pt":"fk"}})"},
        {"qst", plugged("qst", 3, {{"areaName", "福州"}}),
         R"({"b":{"areaName":"福州"},"h":{"dt":"1","n":"0","p":"K","plug":"3","pt":"qst"}})"},
        {"szyb", plugged("szyb", 3, {{"lm", "1"}}), R"({"b":{"lm":"1"},"h":{"dt":"1","n":"0","p":"K","plug":"3","pt":"szyb"}})"},
        {"ztyb_content", plugged("ztyb_content", "201", {{"tid", "9"}}),
         R"({"b":{"tid":"9"},"h":{"dt":"1","n":"0","p":"K","plug":"201","pt":"ztyb_content"}})"},
        {"pushStatus", plugged("pushStatus", "100", {{"token", ""}, {"status", "1"}}),
         R"({"b":{"status":"1","token":""},"h":{"dt":"1","n":"0","p":"K","plug":"100","pt":"pushStatus"}})"},
        {"rainSum", make("rainSum", {{"begTime", "a"}, {"endTime", "b"}, {"city", "福州"}}),
         R"({"b":{"begTime":"a","city":"福州","endTime":"b"},"h":{"dt":"1","n":"0","p":"K","pt":"rainSum"}})"},
        {"sugg", make("sugg", {{"msg", "好\n\"x\""}}),
         R"({"b":{"msg":"好\n\"x\""},"h":{"dt":"1","n":"0","p":"K","pt":"sugg"}})"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the label tells which request
    // changed. An empty body must still appear as "b":{}, Chinese text must stay unescaped UTF-8,
    // and the "sugg" row needs its newline and quotes escaped.
    for (const auto& c : cases) EXPECT_EQ(urlEncodedStringCustom(c.envelope), c.text) << c.what;
}

} // namespace
