#pragma once
// Reads of chosen files made to fail (the platform's test seam in its file reads), with the
// stops of a start they cause recorded instead of ending the process; both undone at the end.
// And the files of a folder with their bytes, to show that nothing on disk changed.
#include "NSPaths.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

class FailingReads {
public:
    // Every try of a store's read fails: far more failures than it tries.
    static constexpr int kAlways = 1000;

    FailingReads() {
        setUnreadableStoreHandler([this](const std::string& message) {
            if (atStop) atStop();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stops.push_back(message);
        });
    }
    ~FailingReads() {
        clearFileReadFailuresForTests();
        setUnreadableStoreHandler(nullptr);
    }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    void fail(const std::string& path, int error = EIO, int count = kAlways, bool atRead = false) {
        failFileReadsForTests(path, error, count, atRead);
    }
    // The file reads as it is again.
    void heal(const std::string& path) { failFileReadsForTests(path, 0, 0); }
    // Runs at each stop, where the process would end (on the thread that stopped).
    std::function<void()> atStop;
    std::vector<std::string> stops() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stops;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_stops;
};

// Every regular file under a folder (relative path -> bytes).
inline std::map<std::string, std::string> filesUnder(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[std::filesystem::relative(it->path(), dir).string()] = bytes.str();
    }
    return files;
}
