#pragma once
// The replies of the settings page's requests: "pushStatus" (warning pushes switched on or off
// for a device token) and "sugg" (a user's suggestion). Both keep what they accepted, so tests
// can read it back. Thread-safe.
#include "Json.h"

#include <map>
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

private:
    ReplyResult pushStatus(const Json& header, const Json& body);
    ReplyResult sugg(const Json& body);

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_pushStatus;
    std::vector<Json> m_suggestions;
};
