#pragma once
// The user-defaults store: Json values by key, kept in memory and saved as an XML property
// list at Library/Preferences/<bundle id>.plist.
//
// A change is saved by a deferred save on the next pass of the main run loop (changes made
// before it are written together), by synchronize(), and when the store is released, always by an atomic replace of
// the whole file. A file read whole that is not a dictionary is moved aside as
// "<file>.damaged-<time>", reported with NSLog, and the store starts empty. A file that is
// there but could not be read stops the start (stopForUnreadableStore); the store then keeps
// its changes in memory only and never writes over the file.
// Every member is safe to call from any thread.
#include "Json.h"
#include "NSObject.h"

#include <mutex>
#include <string>

class NSUserDefaults : public NSObject {
public:
    // The shared store of the current app home, loaded on first use.
    static Ref<NSUserDefaults> standardUserDefaults();
    // Tests: saves and drops the shared store, so that the next call loads it afresh
    // (for example from a new app home).
    static void resetStandardUserDefaults();

    // A store kept in the given file (loaded now).
    explicit NSUserDefaults(std::string path);
    ~NSUserDefaults() override;

    // The value, or null when absent.
    Json objectForKey(const std::string& key) const;
    // The text, or "" when absent or not text.
    std::string stringForKey(const std::string& key) const;
    // Numbers (reals truncated), booleans as 0/1, text by its leading number; else 0.
    long long integerForKey(const std::string& key) const;
    // Booleans; numbers other than 0; text starting with Y, y, T, t or 1-9; else false.
    bool boolForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;

    // Null removes the key. A value that has no property-list form (see PropertyList) is
    // refused with a log line, and the stored value is kept.
    void setObject_forKey(const Json& value, const std::string& key);
    void setInteger_forKey(long long value, const std::string& key);
    void setBool_forKey(bool value, const std::string& key);
    void setFloat_forKey(float value, const std::string& key);
    void setDouble_forKey(double value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes pending changes now; false when the file could not be written.
    bool synchronize();

    Json dictionaryRepresentation() const;
    const std::string& path() const { return m_path; }

    std::string description() const override { return "<NSUserDefaults " + m_path + ">"; }

private:
    void load();
    void changed();
    bool save();

    const std::string m_path;
    mutable std::mutex m_mutex;   // guards m_values and m_dirty
    std::mutex m_saveMutex;       // orders writes of the file
    Json m_values = Json::object();
    bool m_dirty = false;
    bool m_unreadable = false; // the file could not be read: never saved over
};
