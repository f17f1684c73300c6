#pragma once
// The client keys the service has issued, kept in <data> so that they survive a restart: a
// snapshot (clientKeys.json) and a journal of the keys issued since (clientKeys.journal, one
// JSON line per key). A key is in the journal, written and flushed to disk, before issue()
// returns it; keys issued at the same moment share one write and one flush. At start the
// journal is folded into the snapshot and emptied, and temporary files of interrupted snapshot
// writes are removed. A new key for a device supersedes that device's earlier key; beyond the
// cap the least recently issued key goes. Thread-safe.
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
    // Loads the keys kept in the folder (created when missing). An unreadable or damaged
    // snapshot is left in place under a ".bad" name; a torn last journal line is skipped; a
    // folder holding more keys than the cap keeps the most recently issued ones.
    explicit ClientKeyStore(std::string dataDir, std::size_t maxKeys = 20000);
    ~ClientKeyStore();
    ClientKeyStore(const ClientKeyStore&) = delete;
    ClientKeyStore& operator=(const ClientKeyStore&) = delete;

    // A new random key for the device, on disk when returned; "" when it could not be saved.
    std::string issue(const std::string& device, double now);
    bool isValid(const std::string& key) const;
    std::size_t size() const;
    // Waits until every issued key is on disk; false when the last write failed.
    bool flush();

private:
    struct Entry {
        std::string device;
        double issued = 0;
        std::list<std::string>::iterator order;
    };
    void load();
    void replayJournal();
    bool insert(const std::string& key, const std::string& device, double issued); // m_mutex held
    void committerLoop();
    bool writeSnapshot();
    bool compact(); // snapshot written, journal emptied; the committer's or the constructor's

    std::string m_dir, m_path, m_journalPath;
    std::size_t m_maxKeys;
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::string, Entry> m_keys;
    std::unordered_map<std::string, std::string> m_byDevice;
    std::list<std::string> m_order; // least recently issued first

    int m_journal = -1;
    std::size_t m_journalLines = 0;
    std::mutex m_writeMutex;
    std::condition_variable m_writeWake, m_committed;
    std::string m_pending;               // journal lines not yet written
    unsigned long long m_queued = 0;     // lines handed to the journal so far
    unsigned long long m_done = 0;       // of those, written and flushed (or failed)
    unsigned long long m_failedUpTo = 0; // lines up to this one were not saved
    bool m_lastWriteOk = true;
    bool m_stopping = false;
    std::thread m_committer;
};
