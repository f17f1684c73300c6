#pragma once
// The client keys the service has issued, kept in <data>/clientKeys.json so that they survive
// a restart. A new key for a device supersedes that device's earlier key; beyond the cap the
// least recently issued key goes. Thread-safe: key checks share a lock that issuing holds
// only for a few map operations; the file is written behind, by a thread of its own,
// atomically and readable by the owner only.
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>

class ClientKeyStore {
public:
    // Loads the keys kept in the folder (created when missing). An unreadable or damaged file
    // is left in place under a ".bad" name and the store starts empty; a file holding more
    // keys than the cap keeps the most recently issued ones.
    explicit ClientKeyStore(std::string dataDir, std::size_t maxKeys = 20000);
    // Writes what is not yet written.
    ~ClientKeyStore();
    ClientKeyStore(const ClientKeyStore&) = delete;
    ClientKeyStore& operator=(const ClientKeyStore&) = delete;

    // A new random key for the device; the file follows shortly after.
    std::string issue(const std::string& device, double now);
    bool isValid(const std::string& key) const;
    std::size_t size() const;
    // Waits until every issued key is in the file; false when the last write failed.
    bool flush();

private:
    struct Entry {
        std::string device;
        double issued = 0;
        std::list<std::string>::iterator order;
    };
    void load();
    void insert(const std::string& key, const std::string& device, double issued); // m_mutex held
    void writerLoop();
    bool writeSnapshot();

    std::string m_path;
    std::size_t m_maxKeys;
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::string, Entry> m_keys;
    std::unordered_map<std::string, std::string> m_byDevice;
    std::list<std::string> m_order; // least recently issued first

    std::mutex m_writeMutex;
    std::condition_variable m_writeWake, m_written;
    unsigned long long m_version = 0, m_writtenVersion = 0;
    bool m_lastWriteOk = true;
    bool m_stopping = false;
    std::thread m_writer;
};
