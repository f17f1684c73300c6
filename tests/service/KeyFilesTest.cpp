// The client key store's files replaced by things that are not files: the start never waits
// on them, and a key is acknowledged only when it can be kept.
#include "ClientKeyStore.h"
#include "NonRegularFiles.h"

#include <gtest/gtest.h>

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

} // namespace
