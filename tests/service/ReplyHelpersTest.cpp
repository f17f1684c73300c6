// The pieces the reply builders share: body fields, the picture lists of the file server.
#include "ReplyHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(ReplyHelpers, TextFieldTakesTextAndWholeNumbersOnly) {
    const Json body = Json::parse(R"({"s": "福州", "i": 200, "neg": -3, "f": 1.5, "b": true, "n": null, "o": {}})");
    const struct {
        const char* key;
        std::optional<std::string> want;
    } cases[] = {{"s", "福州"}, {"i", "200"}, {"neg", "-3"}, {"f", std::nullopt}, {"b", std::nullopt},
                 {"n", std::nullopt}, {"o", std::nullopt}, {"missing", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(replies::textField(body, c.key), c.want) << c.key;
    EXPECT_EQ(replies::textField(Json::array({"s"}), "s"), std::nullopt) << "a body that is no object";
}

TEST(ReplyHelpers, FilesLikeMatchesPrefixAndSuffixSortedAndPickWrapsOrFallsBack) {
    const auto root = std::filesystem::path(::testing::TempDir()) / "reply-helpers-files";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "img/x/chart_dir.png");
    for (const char* name : {"chart_2.png", "chart_1.png", "chart_3.jpg", "map_1.png", "chart_.png"})
        std::ofstream(root / "img/x" / name) << "x";
    const auto files = replies::filesLike(root.string(), "img/x", "chart_", ".png");
    EXPECT_EQ(files, (std::vector<std::string>{"/img/x/chart_.png", "/img/x/chart_1.png", "/img/x/chart_2.png"}))
        << "a folder is no picture";
    EXPECT_TRUE(replies::filesLike(root.string(), "img/none", "", ".png").empty());

    EXPECT_EQ(replies::pick(files, 4, "/fallback.png"), "/img/x/chart_1.png");
    EXPECT_EQ(replies::pick({}, 4, "/fallback.png"), "/fallback.png");
    std::filesystem::remove_all(root);
}
