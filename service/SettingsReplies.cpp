/*
 * Answers the two settings requests: build routes by name to a method that either refuses the
 * request with badField or stores the accepted value under m_mutex and replies with "rs" set to
 * "1". A refusal returns before the lock is taken, so it leaves what is kept untouched. Callers
 * should ask handles first, since build treats each name other than "pushStatus" as a suggestion.
 */
#include "SettingsReplies.h"

#include "NSString.h"
#include "ReplyTypes.h"

namespace {

ReplyResult refused(std::string message) {
    ReplyResult r;
    r.code = ReplyCode::badField;
    r.message = std::move(message);
    return r;
}

// Null both for an absent member and for one that is not a string. The pointer refers into
// `object`, so it is valid only while that Json lives unchanged.
const std::string* text(const Json& object, const char* key) {
    const Json* v = jsonMember(object, key);
    return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

} // namespace

bool SettingsReplies::handles(const std::string& name) { return name == "pushStatus" || name == "sugg"; }

ReplyResult SettingsReplies::build(const std::string& name, const Json& header, const Json& body) {
    if (name == "pushStatus") return pushStatus(header, body);
    return sugg(body);
}

ReplyResult SettingsReplies::pushStatus(const Json& header, const Json& body) {
    const std::string* plug = text(header, "plug");
    if (!plug || *plug != "100") return refused("请求头 plug 应为 100");
    const std::string* token = text(body, "token");
    // "999" is what a device sends when it could not register for pushes.
    if (!token || token->empty() || *token == "999") return refused("缺少设备标识 token");
    const std::string* status = text(body, "status");
    if (!status || (*status != "0" && *status != "1")) return refused("status 应为 0 或 1");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pushStatus.find(*token);
        // A token set again gives up its old place and rejoins at the back; only a new token at
        // the cap pushes out the front. With A, B, C kept and A set again, the order becomes B, C,
        // A.
        if (it != m_pushStatus.end()) {
            m_pushOrder.erase(it->second.order);
        } else if (m_pushStatus.size() >= kMaxPushTokens) {
            m_pushStatus.erase(m_pushOrder.front());
            m_pushOrder.pop_front();
        }
        m_pushOrder.push_back(*token);
        // The stored iterator stays valid while other tokens come and go, as list nodes do not
        // move.
        m_pushStatus[*token] = PushState{*status, std::prev(m_pushOrder.end())};
    }
    ReplyResult r;
    r.payload = Json{{"rs", "1"}};
    return r;
}

ReplyResult SettingsReplies::sugg(const Json& body) {
    const std::string* msg = text(body, "msg");
    if (!msg || msg->empty() || utf16Length(*msg) > kMaxMessageUnits) return refused("反馈内容应为1到500字");
    const std::string* email = text(body, "email");
    const std::string* phone = text(body, "phone");
    // text gives null for an absent contact and for one of the wrong type; `contains` tells them
    // apart, so only the second is refused.
    if ((body.contains("email") && !email) || (body.contains("phone") && !phone)) return refused("联系方式应为文字");
    if (email && phone) return refused("联系方式只能有一个");
    const std::string* contact = email ? email : phone;
    if (contact && utf16Length(*contact) > kMaxContactUnits) return refused("联系方式不能超过50字");

    Json kept{{"msg", *msg}};
    if (email) kept["email"] = *email;
    if (phone) kept["phone"] = *phone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_suggestions.size() >= kMaxSuggestions) m_suggestions.pop_front();
        m_suggestions.push_back(std::move(kept));
    }
    ReplyResult r;
    r.payload = Json{{"rs", "1"}};
    return r;
}

std::optional<std::string> SettingsReplies::pushStatusOf(const std::string& token) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_pushStatus.find(token);
    if (it == m_pushStatus.end()) return std::nullopt;
    return it->second.status;
}

std::vector<Json> SettingsReplies::suggestions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_suggestions.begin(), m_suggestions.end()};
}
