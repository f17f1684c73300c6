// The client key store's files replaced by things that are not files: the start never waits
// on them, and a key is acknowledged only when it can be kept.
#include "ClientKeyStore.h"
#include "FailingReads.h"
#include "WeatherService.h"
#include "NonRegularFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

TEST(ServiceKeyFiles, AFifoFolderOrSocketInPlaceOfAKeyFileNeverHoldsTheStart) {
    const std::string dir = (std::filesystem::temp_directory_path() / ("qingyu-keys-special-" + std::to_string(::getpid()))).string();
    for (const char* name : {"clientKeys.json", "clientKeys.journal"}) {
        for (const NonRegularFile kind : allNonRegularFiles()) {
            SCOPED_TRACE(std::string(name) + " is " + specialFileName(kind));
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            std::string kept;
            {
                ClientKeyStore first(dir);
                kept = first.issue("before", 1);
                ASSERT_FALSE(kept.empty());
            }
            const std::string path = dir + "/" + name;
            ASSERT_TRUE(makeNonRegularFile(path, kind));
            std::string key;
            bool journalUsable = true;
            EXPECT_TRUE(endsWithoutWaiting(
                [&] {
                    ClientKeyStore store(dir);
                    key = store.issue("after", 2);
                    journalUsable = store.flush();
                },
                {path}));
            // Without its journal the store takes no keys (none is acknowledged that would be
            // lost); with the snapshot in the way the journal keeps them.
            if (std::string(name) == "clientKeys.journal") {
                EXPECT_EQ(key, "");
            } else {
                ASSERT_FALSE(key.empty());
                EXPECT_TRUE(journalUsable);
                EXPECT_TRUE(endsWithoutWaiting([&] { EXPECT_TRUE(ClientKeyStore(dir).isValid(key)); }, {path}));
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// A key file that is there but cannot be read is no missing one: the store keeps and issues
// no keys, the service does not start, says which file and why, and nothing on disk changes
// (no fold of the journal over the snapshot); the next start that can read it has every key.
TEST(ServiceKeyFiles, AKeyFileThatCouldNotBeReadStopsTheStartAndLosesNoKey) {
    const std::string dir = (std::filesystem::temp_directory_path() / ("qingyu-keys-unreadable-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    std::vector<std::string> keys;
    {
        ClientKeyStore store(dir);
        for (int i = 0; i < 40; ++i) keys.push_back(store.issue("device-" + std::to_string(i), i));
    }
    {
        // Folded into the snapshot at this start; the last 20 go to the journal.
        ClientKeyStore store(dir);
        for (int i = 40; i < 60; ++i) keys.push_back(store.issue("device-" + std::to_string(i), i));
    }
    const auto before = filesUnder(dir);
    ASSERT_TRUE(before.count("clientKeys.json") && before.count("clientKeys.journal"));
    for (const char* name : {"clientKeys.json", "clientKeys.journal"}) {
        for (const bool atRead : {false, true}) {
            SCOPED_TRACE(std::string(name) + (atRead ? ": a failed read" : ": a failed open"));
            const std::string path = dir + "/" + name;
            FailingReads failing;
            failing.fail(path, EIO, FailingReads::kAlways, atRead);
            {
                WeatherServiceOptions options;
                options.dataDir = dir;
                WeatherService service(options);
                EXPECT_NE(service.keys().unreadable().find(path), std::string::npos);
                EXPECT_NE(service.keys().unreadable().find(std::strerror(EIO)), std::string::npos);
                EXPECT_FALSE(service.keys().isValid(keys[0]));
                EXPECT_EQ(service.keys().issue("another", 100), "");
                EXPECT_FALSE(service.start());
            }
            EXPECT_EQ(filesUnder(dir), before);
            failing.heal(path);
            {
                ClientKeyStore again(dir);
                EXPECT_EQ(again.unreadable(), "");
                for (const std::string& key : keys) EXPECT_TRUE(again.isValid(key)) << key;
            }
            // As it was, journal and all, for the next case (that start folded the journal).
            for (const auto& [file, bytes] : before) ASSERT_TRUE(writeFileAtomically(dir + "/" + file, bytes, 0600));
        }
    }
    {
        // A read that fails once is outlasted.
        FailingReads failing;
        failing.fail(dir + "/clientKeys.json", EIO, 1);
        ClientKeyStore store(dir);
        EXPECT_EQ(store.unreadable(), "");
        for (const std::string& key : keys) EXPECT_TRUE(store.isValid(key)) << key;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
