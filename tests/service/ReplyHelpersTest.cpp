// The pieces the reply builders share: body fields, the picture lists of the file server.
#include "ReplyHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

// Drives textField with one literal JSON object, and filesLike and pick with real folders, since
// matching, sorting and re-reading depend on the file system. Each folder test owns a differently
// named root under the test temp directory and clears it first, so leftovers of an aborted run
// cannot change the expected lists. The lists filesLike returns are fed to pick, and the last test
// moves the folder's modification time to steer when a listing may be reused.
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
    // This directory's name fits both prefix and suffix, so only a check of the entry's type can
    // keep it out.
    std::filesystem::create_directories(root / "img/x/chart_dir.png");
    // chart_3.jpg fails the suffix and map_1.png the prefix; chart_.png has nothing between the
    // two and sorts first because '.' precedes '1'.
    for (const char* name : {"chart_2.png", "chart_1.png", "chart_3.jpg", "map_1.png", "chart_.png"})
        std::ofstream(root / "img/x" / name) << "x";
    const auto files = replies::filesLike(root.string(), "img/x", "chart_", ".png");
    EXPECT_EQ(files, (std::vector<std::string>{"/img/x/chart_.png", "/img/x/chart_1.png", "/img/x/chart_2.png"}))
        << "a folder is no picture";
    EXPECT_TRUE(replies::filesLike(root.string(), "img/none", "", ".png").empty());

    // Index 4 in a list of three wraps to 4 % 3 = 1, the second path.
    EXPECT_EQ(replies::pick(files, 4, "/fallback.png"), "/img/x/chart_1.png");
    EXPECT_EQ(replies::pick({}, 4, "/fallback.png"), "/fallback.png");
    std::filesystem::remove_all(root);
}

// The listing is kept while the folder is unchanged (the same list is handed out again) and
// read again when a file comes or goes.
TEST(ReplyHelpers, FilesLikeReadsTheFolderAgainOnlyWhenItChanges) {
    const auto root = std::filesystem::path(::testing::TempDir()) / "reply-helpers-listing";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "img");
    for (const char* name : {"index_2.jpg", "index_1.jpg", "other.jpg"}) std::ofstream(root / "img" / name) << "x";
    // Changed a while ago: a listing of a folder changed this moment is not kept (file times tick coarsely).
    const auto settle = [&] {
        // The first entry is the access time, left alone; the second sets the modification time
        // ten seconds back.
        timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 10, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root / "img").c_str(), times, 0), 0);
    };
    settle();
    const auto first = replies::filesLike(root.string(), "img", "index_", ".jpg");
    EXPECT_EQ(first, (std::vector<std::string>{"/img/index_1.jpg", "/img/index_2.jpg"}));
    // `first` is an object of its own, so equal addresses mean both results share one underlying
    // list.
    EXPECT_EQ(&replies::filesLike(root.string(), "img", "index_", ".jpg").paths(), &first.paths()) << "read once";
    EXPECT_EQ(replies::filesLike(root.string(), "img", "", ".jpg").size(), 3u) << "another pattern of the same listing";

    // Creating or removing an entry sets the folder's modification time to now, which tells the
    // kept listing apart from the new state.
    std::ofstream(root / "img" / "index_0.jpg") << "x";
    EXPECT_EQ(replies::filesLike(root.string(), "img", "index_", ".jpg"),
              (std::vector<std::string>{"/img/index_0.jpg", "/img/index_1.jpg", "/img/index_2.jpg"}));
    settle();
    std::filesystem::remove(root / "img" / "index_1.jpg");
    EXPECT_EQ(replies::filesLike(root.string(), "img", "index_", ".jpg"),
              (std::vector<std::string>{"/img/index_0.jpg", "/img/index_2.jpg"}));
    std::filesystem::remove_all(root);
}
