#pragma once
// The replies of the settings page's requests: "pushStatus" (warning pushes switched on or off
// for a device token) and "sugg" (a user's suggestion). Both keep what they accepted, so tests
// can read it back. Thread-safe.
#include "Json.h"

#include <deque>
#include <list>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct ReplyResult;

class SettingsReplies {
public:
    static bool handles(const std::string& name);
    // The reply of one request; `header` is the envelope's "h", `body` its "b" (an object).
    ReplyResult build(const std::string& name, const Json& header, const Json& body);

    // The last push state ("0" or "1") accepted for a token; nothing when none was.
    std::optional<std::string> pushStatusOf(const std::string& token) const;
    // Every accepted suggestion in arrival order: {"msg", and "email" or "phone" when given}.
    std::vector<Json> suggestions() const;

    static constexpr std::size_t kMaxMessageUnits = 500; // UTF-16 units of "msg"
    static constexpr std::size_t kMaxContactUnits = 50;  // UTF-16 units of "email" or "phone"
    // What is kept is bounded: beyond these the oldest token or suggestion goes.
    static constexpr std::size_t kMaxPushTokens = 10000;
    static constexpr std::size_t kMaxSuggestions = 1000;

private:
    ReplyResult pushStatus(const Json& header, const Json& body);
    ReplyResult sugg(const Json& body);

    mutable std::mutex m_mutex;
    struct PushState {
        std::string status;
        std::list<std::string>::iterator order;
    };
    std::unordered_map<std::string, PushState> m_pushStatus;
    std::list<std::string> m_pushOrder; // least recently set first
    std::deque<Json> m_suggestions;
};
