#pragma once
// The client keys the service has issued, kept in <data>/clientKeys.json (written atomically,
// owner-only) so that they survive a restart. A new key for a device supersedes that
// device's earlier key. Thread-safe.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class ClientKeyStore {
public:
    // Loads the keys kept in the folder (created when missing). An unreadable or damaged file
    // is left in place under a ".bad" name and the store starts empty.
    explicit ClientKeyStore(std::string dataDir, std::size_t maxKeys = 20000);

    // A new random key for the device ("" for an unknown device); saved before it is returned.
    std::string issue(const std::string& device, double now);
    bool isValid(const std::string& key) const;
    std::size_t size() const;

private:
    struct Entry {
        std::string device;
        double issued = 0;
    };
    void load();
    bool save() const; // with m_mutex held

    std::string m_path;
    std::size_t m_maxKeys;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_keys;
};
