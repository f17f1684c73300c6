#pragma once
// The client keys the service has issued, kept in <data> so that they survive a restart: a
// snapshot (clientKeys.json) and a journal of the keys issued since (clientKeys.journal, one
// JSON line per key). A key is in the journal, written and flushed to disk, before issue()
// returns it; keys issued at the same moment share one write and one flush. At start the
// journal is folded into the snapshot and emptied, and temporary files of interrupted snapshot
// writes are removed. A new key for a device supersedes that device's earlier key; beyond the
// cap the least recently issued key goes. Thread-safe.
//
// One store at a time uses a folder: it holds a lock on <data>/service.lock (released by the
// kernel when the process ends); a second store on the folder keeps and issues no keys. A write
// that fails (a full disk) is cut back off the journal, so that the journal always ends on a
// whole line; a journal that could not be opened (a read-only folder) is opened again when the
// next key is issued.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <sys/types.h>

class ClientKeyStore {
public:
    // The store's writes to the disk; tests replace them to play a full or read-only disk. An
    // empty one does the real call.
    struct DiskCalls {
        std::function<int(const std::string& path)> openJournal; // read-write, appending; -1 on failure
        std::function<ssize_t(int fd, const char* bytes, std::size_t size)> write;
        std::function<bool(const std::string& path, const std::string& bytes)> writeSnapshot;
    };

    // Loads the keys kept in the folder (created when missing). A damaged snapshot is left in
    // place under a ".bad" name (a key file that could not be read: see unreadable()); a torn journal line is skipped (the whole
    // line a torn one was joined to is kept); a folder holding more keys than the cap keeps the
    // most recently issued ones.
    explicit ClientKeyStore(std::string dataDir, std::size_t maxKeys = 20000, DiskCalls disk = {});
    ~ClientKeyStore();
    ClientKeyStore(const ClientKeyStore&) = delete;
    ClientKeyStore& operator=(const ClientKeyStore&) = delete;

    // A new random key for the device, on disk when returned; "" when it could not be saved.
    std::string issue(const std::string& device, double now);
    bool isValid(const std::string& key) const;
    std::size_t size() const;
    // Waits until every issued key is on disk; false when the last write failed.
    bool flush();
    // Another store (another service) holds the folder: this one keeps and issues no keys.
    bool folderInUse() const { return m_folderInUse; }
    // A key file is there but could not be read (after a few tries): what went wrong, naming
    // the file and the error; "" otherwise. The store then keeps and issues no keys and
    // changes nothing on disk, so that a later start that can read it finds every key.
    const std::string& unreadable() const { return m_unreadable; }

private:
    struct Entry {
        std::string device;
        double issued = 0;
        std::list<std::string>::iterator order;
    };
    bool load();          // false: the snapshot could not be read
    bool replayJournal(); // false: the journal could not be read
    bool lockFolder();
    bool openJournal(); // m_writeMutex held, or the constructor's
    ssize_t writeSome(int fd, const char* bytes, std::size_t size);
    bool appendToJournal(const std::string& batch); // the committer's
    bool insert(const std::string& key, const std::string& device, double issued); // m_mutex held
    void committerLoop();
    bool writeSnapshot();
    bool compact(); // snapshot written, journal emptied; the committer's or the constructor's

    std::string m_dir, m_path, m_journalPath, m_lockPath;
    std::size_t m_maxKeys;
    DiskCalls m_disk;
    int m_lock = -1;
    bool m_folderInUse = false;
    std::string m_unreadable;
    bool m_snapshotTrimmed = false; // the snapshot held more keys than the cap
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::string, Entry> m_keys;
    std::unordered_map<std::string, std::string> m_byDevice;
    std::list<std::string> m_order; // least recently issued first

    int m_journal = -1;
    std::size_t m_journalLines = 0;
    bool m_tornTail = false; // the journal may end inside a line: the next batch starts a new one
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
