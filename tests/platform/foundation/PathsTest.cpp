/*
 * Checks where the app's folders and resources are found, how files are written, read and opened,
 * and what NSFileManager reports. Each fixture test works below its own temporary folder, with the
 * app home set to a subfolder that does not exist at first. Many tests go through one store path,
 * put something unfit there or make its reads fail, and check that the outcome is reported without
 * harming what was stored. The app home and the environment belong to the process, so they are put
 * back after each test. The test that ends the process runs in a child.
 */
#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "FailingReads.h"
#include "NonRegularFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qingyu-paths-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // The home is only named here, not created, so that a test can see the folders appear on
        // demand.
        setAppHome(m_root + "/home");
    }
    void TearDown() override {
        setAppHome("");
        ::unsetenv("QINGYU_RESOURCES");
        fs::remove_all(m_root);
    }
    // The mask 07777 keeps the set-id and sticky bits next to the permissions. If stat fails, the
    // test is marked as failed and the zeroed struct gives mode 0.
    static mode_t modeOf(const std::string& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    // Creates missing parent folders too, independently of the functions being tested.
    static void writeFile(const std::string& p, const std::string& text) {
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << text;
    }
    std::string m_root;
};

TEST_F(PathsTest, HomeFoldersAreCreatedOnDemandAndTmpIsPrivate) {
    std::string home = m_root + "/home";
    // Nothing has asked for a folder yet, so whatever exists after the calls below was made by
    // them.
    EXPECT_FALSE(fs::exists(home));
    EXPECT_EQ(NSHomeDirectory(), home);
    EXPECT_EQ(NSDocumentsDirectory(), home + "/Documents");
    EXPECT_EQ(NSLibraryDirectory(), home + "/Library");
    EXPECT_EQ(NSPreferencesDirectory(), home + "/Library/Preferences");
    EXPECT_EQ(NSCachesDirectory(), home + "/Library/Caches");
    EXPECT_EQ(NSTemporaryDirectory(), home + "/tmp");
    for (const char* sub : {"Documents", "Library/Preferences", "Library/Caches", "tmp"})
        EXPECT_TRUE(fs::is_directory(home + "/" + sub)) << sub;
    EXPECT_EQ(modeOf(home + "/tmp"), 0700u);

    // A trailing slash on the given home is not doubled.
    setAppHome(m_root + "/other/");
    EXPECT_EQ(NSDocumentsDirectory(), m_root + "/other/Documents");
}

TEST_F(PathsTest, DefaultHomeFollowsEnvironment) {
    // Keeps the caller's environment as it was.
    struct SavedEnv {
        const char* name;
        // An empty optional means the variable was not set. The destructor then removes it again,
        // which is different from setting it to an empty string.
        std::optional<std::string> value;
        explicit SavedEnv(const char* n) : name(n) {
            // The value is copied because the pointer from getenv need not stay valid once setenv
            // is called.
            if (const char* v = std::getenv(n)) value = v;
        }
        ~SavedEnv() {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    } home("QINGYU_HOME"), xdg("XDG_DATA_HOME");

    // Gives up the home chosen in SetUp, which would otherwise hide both variables.
    setAppHome("");
    ::setenv("QINGYU_HOME", (m_root + "/env-home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_root + "/xdg").c_str(), 1);
    // The first variable names the home itself, while the data folder below gets a subfolder for
    // the app.
    EXPECT_EQ(NSHomeDirectory(), m_root + "/env-home");
    ::unsetenv("QINGYU_HOME");
    EXPECT_EQ(NSHomeDirectory(), m_root + "/xdg/qingyu");
    // The app's own choice wins over both.
    setAppHome(m_root + "/chosen");
    EXPECT_EQ(NSHomeDirectory(), m_root + "/chosen");
}

TEST_F(PathsTest, BundleResourceSearch) {
    std::string res = m_root + "/res";
    writeFile(res + "/城市 列表.xml", "a");
    writeFile(res + "/images/晴 天@2x.png", "b");
    writeFile(res + "/README", "c");
    // The folder carries a matching name and ending, so only the check for a file can turn it
    // down.
    fs::create_directories(res + "/folder.xml");
    ::setenv("QINGYU_RESOURCES", res.c_str(), 1);

    // An empty result stands for not found. The type works with or without its dot, and a file in
    // images is found by its bare name. "../res/README" would lead to a file that does exist, so
    // it must be refused for the way it is written and not for want of a file.
    struct Case { const char* name; const char* type; std::string expected; };
    const Case cases[] = {
        {"城市 列表", "xml", res + "/城市 列表.xml"},
        {"城市 列表", ".xml", res + "/城市 列表.xml"},
        {"晴 天@2x", "png", res + "/images/晴 天@2x.png"},
        {"README", "", res + "/README"},
        {"missing", "xml", ""},
        {"folder", "xml", ""},          // a folder is not a resource
        {"../res/README", "", ""},       // names cannot leave the resource folders
        {"/etc/passwd", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSBundleResourcePath(c.name, c.type), c.expected) << c.name << "." << c.type;
}

TEST_F(PathsTest, AtomicWriteReplacesContentWithExactModeAndLeavesNoTemporary) {
    std::string dir = NSDocumentsDirectory();
    std::string path = dir + "/data.bin";
    // The length is given so that the NUL does not cut the content after its first byte.
    std::string bytes("a\0b\xff", 4);
    ASSERT_TRUE(writeFileAtomically(path, bytes, 0600));
    EXPECT_EQ(readFileContents(path), bytes);
    EXPECT_EQ(modeOf(path), 0600u);

    // The file is now 0600, and the mode passed with the new content replaces it instead of being
    // inherited.
    ASSERT_TRUE(writeFileAtomically(path, "second", 0644));
    EXPECT_EQ(readFileContents(path), "second");
    EXPECT_EQ(modeOf(path), 0644u);
    ASSERT_TRUE(writeFileAtomically(path, "", 0644));
    // An empty file reads as an empty string, which differs from the nullopt of a missing one.
    EXPECT_EQ(readFileContents(path), "");

    // Temporary files are made next to their target, so any left behind would be counted here.
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir)) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1);

    // A missing folder or a folder in the way fails without creating anything.
    EXPECT_FALSE(writeFileAtomically(dir + "/no/such/file", "x", 0644));
    EXPECT_FALSE(fs::exists(dir + "/no"));
    fs::create_directories(dir + "/taken");
    // A file cannot replace a folder by renaming, and the folder must come through untouched.
    EXPECT_FALSE(writeFileAtomically(dir + "/taken", "x", 0644));
    EXPECT_TRUE(fs::is_directory(dir + "/taken"));
}

// Content written as it is made: all of it replaces the file; a writer that gives up leaves the
// old content and no temporary file.
TEST_F(PathsTest, AtomicWriteOfStreamedContentIsWholeOrNothing) {
    const std::string dir = NSDocumentsDirectory(), path = dir + "/shot.png";
    ASSERT_TRUE(writeFileAtomically(path, "old", 0644));
    // Both parts go to the same descriptor and add up to "new". The function's result tells
    // whether everything was written.
    auto inParts = [](int fd) { return writeAllToDescriptor(fd, "ne", 2) && writeAllToDescriptor(fd, "w", 1); };
    ASSERT_TRUE(writeFileAtomicallyWith(path, inParts, 0644));
    EXPECT_EQ(readFileContents(path), "new");
    // Writes four bytes and then reports failure, so there is partial content that must not reach
    // the target.
    auto givesUp = [](int fd) { return writeAllToDescriptor(fd, "half", 4) && false; };
    EXPECT_FALSE(writeFileAtomicallyWith(path, givesUp, 0644));
    EXPECT_EQ(readFileContents(path), "new");
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir)) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1);
}

// Only the temporary files our own interrupted writes leave, only in the folder named.
TEST_F(PathsTest, InterruptedWritesAreRemovedAndNothingElse) {
    const std::string dir = NSDocumentsDirectory();
    // The first two end in six letters or digits after ".tmp-", the third in two numbers after
    // ".unzip-".
    const std::vector<std::string> ours{".cache.plist.tmp-a1B2c3", ".setting.plist.tmp-XyZ789", ".w01.wav.unzip-123-4"};
    // Several of these miss the pattern by one detail: four characters in place of six, no leading
    // dot, something after the ending, a character that is neither letter nor digit, or an x where
    // a number belongs.
    const std::vector<std::string> others{"cache.plist",         ".cache.plist.tmp-a1B2",  "x.tmp-a1B2c3",
                                          ".hidden",             ".a.tmp-a1B2c3.bak",      ".a.tmp-a1B2c!",
                                          ".w01.wav.unzip-12-x", "setting.plist.damaged-1"};
    for (const auto& n : ours) writeFile(dir + "/" + n, "x");
    for (const auto& n : others) writeFile(dir + "/" + n, "keep");
    writeFile(dir + "/sub/.deeper.tmp-a1B2c3", "below");
    fs::create_directories(dir + "/.folder.tmp-a1B2c3");

    // Three files are counted and removed. The matching file in sub stays because subfolders are
    // not entered, and the matching folder stays because it is not a file.
    EXPECT_EQ(removeInterruptedWrites(dir), static_cast<int>(ours.size()));
    for (const auto& n : ours) EXPECT_FALSE(fs::exists(dir + "/" + n)) << n;
    for (const auto& n : others) EXPECT_EQ(readFileContents(dir + "/" + n), "keep") << n;
    EXPECT_TRUE(fs::exists(dir + "/sub/.deeper.tmp-a1B2c3"));
    EXPECT_TRUE(fs::is_directory(dir + "/.folder.tmp-a1B2c3"));
    EXPECT_EQ(removeInterruptedWrites(m_root + "/missing"), 0);
}

TEST_F(PathsTest, ReadFileContentsOfMissingOrFolderIsEmpty) {
    EXPECT_EQ(readFileContents(m_root + "/nothing"), std::nullopt);
    // A folder can be opened for reading on Linux, yet it must not come back as empty content.
    EXPECT_EQ(readFileContents(m_root), std::nullopt);
}

// A read tells its three outcomes apart: only ENOENT is missing; a failed open or read is
// "could not read" with its error; no regular file there reads as no file. A store's read
// tries again, so that one failure goes by, and reports one that lasts.
TEST_F(PathsTest, AFileReadIsItsContentsMissingOrCouldNotRead) {
    const std::string path = m_root + "/store";
    writeFile(path, "kept");
    FailingReads failing;
    // An error of 0 means that nothing is made to fail. atRead moves the failure from the open to
    // the read that follows it, and both must give the same outcome.
    struct Case {
        const char* what;
        std::string path;
        int error;
        bool atRead;
        FileRead::Outcome outcome;
    } cases[] = {
        {"a file", path, 0, false, FileRead::Outcome::Read},
        {"no file", m_root + "/nothing", 0, false, FileRead::Outcome::Missing},
        {"no folder", m_root + "/none/store", 0, false, FileRead::Outcome::Missing},
        {"a failed open", path, EIO, false, FileRead::Outcome::Unreadable},
        {"an open refused", path, EACCES, false, FileRead::Outcome::Unreadable},
        {"a full descriptor table", path, EMFILE, false, FileRead::Outcome::Unreadable},
        {"a failed read", path, EIO, true, FileRead::Outcome::Unreadable},
    };
    for (const Case& c : cases) {
        // The failure is good for one attempt, so readFileWhole, which tries once, meets it.
        if (c.error) failing.fail(c.path, c.error, 1, c.atRead);
        const FileRead once = readFileWhole(c.path);
        EXPECT_EQ(once.outcome, c.outcome) << c.what;
        EXPECT_EQ(once.contents(), c.outcome == FileRead::Outcome::Read ? std::optional<std::string>("kept") : std::nullopt) << c.what;
        if (c.error) {
            EXPECT_EQ(once.error, c.error) << c.what;
            // The message has to name both the file and the system's text for the error, since it
            // is what reaches the log.
            EXPECT_NE(once.failure(c.path).find(c.path), std::string::npos) << c.what;
            EXPECT_NE(once.failure(c.path).find(std::strerror(c.error)), std::string::npos) << c.what;
            EXPECT_EQ(readFileContents(c.path), "kept") << c.what << ": the failure was used up";
        }
    }
    // The store's read outlasts a failure or two, and gives up on one that stays.
    failing.fail(path, EIO, 2);
    // Two failures are followed by a success, so the store's read must make at least three
    // attempts.
    EXPECT_EQ(readStoreFile(path).contents(), "kept");
    failing.fail(path, EIO, FailingReads::kAlways, true);
    const FileRead lasting = readStoreFile(path);
    // After its last attempt the store's read returns the error and does not wait for the file to
    // recover.
    EXPECT_TRUE(lasting.isUnreadable());
    EXPECT_EQ(lasting.error, EIO);
    failing.heal(path);
    EXPECT_EQ(readStoreFile(path).contents(), "kept");
    // The folder takes the place of the file. The outcome counts as read, since nothing failed,
    // and notAFile marks that there are no contents.
    ASSERT_TRUE(makeNonRegularFile(path, NonRegularFile::Folder));
    const FileRead folder = readFileWhole(path);
    EXPECT_TRUE(folder.isRead() && folder.notAFile);
    EXPECT_EQ(folder.contents(), std::nullopt);
}

// Without a handler of its own the stop ends the process at once with status 1, after the
// message naming the file and the error went to the log, which is standard error.
TEST(StoreStopTest, AnUnreadableStoreEndsTheProcessWithItsFileAndError) {
    // In this style the child starts the test program afresh and runs only this test, which avoids
    // forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The failed read is put together by hand, so no file is needed at the path named below.
    FileRead read;
    read.outcome = FileRead::Outcome::Unreadable;
    read.error = EIO;
    // The exit with 0 is reached only if the stop returns, and then the expected status 1 fails
    // the test. The text is matched as a pattern against the child's standard error.
    EXPECT_EXIT(
        {
            NSLogSetSink(nullptr);
            setUnreadableStoreHandler(nullptr);
            stopForUnreadableStore("setting", "/home/Documents/setting.plist", read);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "setting: cannot read /home/Documents/setting.plist: Input/output error");
}

// A FIFO, folder or socket where a file should be is refused at once, for reading and for
// writing (a FIFO's open would wait for a peer); a regular file opens as ever.
TEST_F(PathsTest, OnlyRegularFilesAreOpenedAndNothingElseIsWaitedFor) {
    const std::string path = m_root + "/store";
    for (const NonRegularFile kind : allNonRegularFiles()) {
        ASSERT_TRUE(makeNonRegularFile(path, kind)) << specialFileName(kind);
        // The starting values differ from the expected ones, so a nullopt or -1 can only come from
        // the calls themselves.
        std::optional<std::string> read = "not asked";
        int reading = 0, writing = 0;
        EXPECT_TRUE(endsWithoutWaiting(
            [&] {
                read = readFileContents(path);
                reading = openRegularFile(path, O_RDONLY);
                writing = openRegularFile(path, O_WRONLY | O_APPEND);
            },
            {path}))
            << specialFileName(kind);
        EXPECT_EQ(read, std::nullopt) << specialFileName(kind);
        EXPECT_EQ(reading, -1) << specialFileName(kind);
        EXPECT_EQ(writing, -1) << specialFileName(kind);
    }
    // The last special file is still at the path, and O_EXCL refuses to create over anything that
    // exists.
    fs::remove_all(path);
    const int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    // A descriptor handed out must block as usual, even though waiting at the open is avoided.
    // FD_CLOEXEC keeps it from being passed on to programs the process starts.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    EXPECT_EQ(readFileContents(path), "abc");
}

TEST_F(PathsTest, FileManagerOperations) {
    auto fm = NSFileManager::defaultManager();
    std::string base = NSDocumentsDirectory();
    std::string error;

    ASSERT_TRUE(fm->createDirectoryAtPath_withIntermediateDirectories(base + "/a/b/c", true));
    // With intermediate folders allowed, an existing folder counts as success. Without them the
    // same path is an error, and so is a missing parent.
    EXPECT_TRUE(fm->createDirectoryAtPath_withIntermediateDirectories(base + "/a/b/c", true));
    EXPECT_FALSE(fm->createDirectoryAtPath_withIntermediateDirectories(base + "/a/b/c", false, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fm->createDirectoryAtPath_withIntermediateDirectories(base + "/x/y", false));
    writeFile(base + "/a/b/c/语音.wav", "12345");
    writeFile(base + "/a/top.txt", "t");

    bool isDir = false;
    EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(base + "/a/b", &isDir));
    EXPECT_TRUE(isDir);
    // isDir is still true from the call before, so the false below shows that it is written for
    // files as well.
    EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(base + "/a/top.txt", &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_FALSE(fm->fileExistsAtPath(base + "/nope"));
    EXPECT_FALSE(fm->fileExistsAtPath(""));

    // Only the direct children are listed, by bare name and in this order: c, which lies inside b,
    // does not appear.
    EXPECT_EQ(fm->contentsOfDirectoryAtPath(base + "/a"), (std::vector<std::string>{"b", "top.txt"}));
    // A path that is no folder gives no list at all, which is not the same as an empty one.
    EXPECT_FALSE(fm->contentsOfDirectoryAtPath(base + "/a/top.txt"));

    auto attrs = fm->attributesOfItemAtPath(base + "/a/b/c/语音.wav");
    ASSERT_TRUE(attrs);
    // The size is in bytes, five for "12345".
    EXPECT_EQ(attrs->size, 5u);
    EXPECT_FALSE(attrs->isDirectory);
    EXPECT_GT(attrs->modificationDate, 1.6e9);
    EXPECT_FALSE(fm->attributesOfItemAtPath(base + "/nope"));

    // Copy a tree; the destination must not exist.
    ASSERT_TRUE(fm->copyItemAtPath_toPath(base + "/a", base + "/copy"));
    EXPECT_EQ(readFileContents(base + "/copy/b/c/语音.wav"), "12345");
    // An existing destination is refused, for a single file just as for a tree, and nothing is
    // overwritten.
    EXPECT_FALSE(fm->copyItemAtPath_toPath(base + "/a/top.txt", base + "/copy/top.txt"));
    EXPECT_FALSE(fm->copyItemAtPath_toPath(base + "/nope", base + "/other"));

    ASSERT_TRUE(fm->moveItemAtPath_toPath(base + "/copy", base + "/moved"));
    EXPECT_FALSE(fm->fileExistsAtPath(base + "/copy"));
    EXPECT_TRUE(fm->fileExistsAtPath(base + "/moved/top.txt"));
    // The destination is a folder that exists: the move must fail and leave its source where it
    // was, not place it inside.
    EXPECT_FALSE(fm->moveItemAtPath_toPath(base + "/a", base + "/moved"));
    EXPECT_TRUE(fm->fileExistsAtPath(base + "/a/top.txt"));

    // The folder is not empty, so the removal has to take the whole tree.
    ASSERT_TRUE(fm->removeItemAtPath(base + "/moved"));
    EXPECT_FALSE(fm->fileExistsAtPath(base + "/moved"));
    // Removing what is already gone is reported as a failure, not as success.
    EXPECT_FALSE(fm->removeItemAtPath(base + "/moved", &error));
}

} // namespace
