// The file server under /files, on the fixture folder data/files.
#include "ServiceHarness.h"

#include "NSPaths.h"

#include <gtest/gtest.h>
#include "TestDataDir.h"

TEST(ServiceFiles, ServesTheFolderWithContentTypes) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    const struct {
        const char* path;
        const char* type;
    } cases[] = {{"/files/img/start.jpg", "image/jpeg"}, {"/files/ico/shzs/ssdzs.png", "image/png"}, {"/files/yuyin/yy_ios.zip", "application/zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = cli.Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(res->body, readFileContents(std::string(QINGYU_TEST_DATA) + c.path).value_or("?"));
    }
}

TEST(ServiceFiles, NothingOutsideTheFolder) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    for (const char* path : {"/files/img/missing.jpg", "/files/img", "/files/../lists/cityList.xml", "/files/img/../../lists/cityList.xml",
                             "/files/%2e%2e/lists/cityList.xml", "/files//etc/passwd", "/files/img/./start.jpg"}) {
        SCOPED_TRACE(path);
        auto res = cli.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

TEST(ServiceFiles, PicturePathsInRepliesAreServed) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    const std::string paths[] = {
        h.post("checkInfo", Json{{"area", "福州"}})["b"]["checkInfo"]["load"].value("file", ""),
        h.post("index_img", Json::object())["b"]["index_img"].value("url", ""),
        h.post("load_img", Json{{"area", "福建-福州"}})["b"]["load_img"].value("img", ""),
        h.post("lx", Json{{"days", "6"}, {"area", "故宫"}})["b"]["lx"]["cts"][0]["imgs"][0].value("img", ""),
        h.post("yuyin", Json::object())["b"]["yuyin"].value("url", ""),
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p);
        ASSERT_FALSE(p.empty());
        auto res = cli.Get("/files" + p);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    // The cold index joins the life indices only when its icon is on the file server.
    const Json idx = h.post("index", Json{{"area", "福州"}})["b"]["index"]["cts"][0]["idx"];
    for (const auto& i : idx) EXPECT_NE(i["ico"], "/ico/shzs/gmzs.png");
}

TEST(ServiceFiles, FaultsApplyToTheNextFileRequestsOnly) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    const std::string zip = readFileContents(std::string(QINGYU_TEST_DATA) + "/files/yuyin/yy_ios.zip").value_or("");
    const std::string jpg = readFileContents(std::string(QINGYU_TEST_DATA) + "/files/img/start.jpg").value_or("");
    ASSERT_FALSE(zip.empty());

    h.service->failNextFiles(1, "yuyin/yy_ios.zip");
    h.service->truncateNextFiles(1, "yuyin/yy_ios.zip");
    h.service->replaceNextFiles("other bytes", 1, "yuyin/yy_ios.zip");
    EXPECT_EQ(cli.Get("/files/img/start.jpg")->body, jpg) << "a rule for one path leaves other files alone";
    const struct {
        int status;
        std::string body;
    } expected[] = {{500, ""}, {200, zip.substr(0, zip.size() / 2)}, {200, "other bytes"}, {200, zip}};
    for (const auto& e : expected) {
        auto res = cli.Get("/files/yuyin/yy_ios.zip");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, e.status);
        if (e.status == 200) EXPECT_EQ(res->body, e.body);
        else EXPECT_NE(res->body.find("<html>"), std::string::npos);
    }

    h.service->failNextFiles(3);
    h.service->clearControls();
    EXPECT_EQ(cli.Get("/files/yuyin/yy_ios.zip")->body, zip);
}
