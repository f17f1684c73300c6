#pragma once
// What the three social-network clients share: form and multipart bodies, address parameters,
// the redirect test of a login, a fresh random state, log-safe addresses and the keychain item
// that keeps a login.
#include "Json.h"
#include "NSLog.h"
#include "NSURLConnection.h"
#include "NSURLRequest.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace social {

using Params = std::map<std::string, std::string>;

// "a=1&b=2", names and values percent-escaped.
std::string formEncode(const Params& params);
// Pairs "name=value" joined by "&", percent escapes undone ("+" is a blank); later names win.
Params parseQuery(const std::string& text);
// The parameters of an address: its fragment's, or its query's when it has no fragment.
Params addressParams(const std::string& address);
// The query and fragment parameters together (the fragment's win).
Params allAddressParams(const std::string& address);
// The address with the parameters appended as a query.
std::string addressWithQuery(const std::string& base, const Params& params);

// One part of a multipart body: a field, or a file when fileName is set.
struct Part {
    std::string name, value, fileName, contentType;
};
// A multipart/form-data POST of the parts.
NSURLRequest multipartRequest(const std::string& url, const std::vector<Part>& parts);
// A form POST of the parameters.
NSURLRequest formRequest(const std::string& url, const Params& params);

// Scheme, host, port and path of an address ("" fields when it has none); the port is the
// scheme's default when none is written.
struct AddressParts {
    std::string scheme, host, port, path;
    bool operator==(const AddressParts&) const = default;
};
AddressParts splitAddress(const std::string& address);
// Whether the address is the redirect address: the same scheme, host, port and path.
bool isRedirectTo(const std::string& address, const std::string& redirect);
// 32 random hexadecimal characters.
std::string randomState();
// The address without its query and fragment, for logs.
std::string loggableAddress(const std::string& address);

// A login kept as one keychain item (a JSON dictionary) under the account name.
Json readLogin(const std::string& account);  // {} when there is none or it cannot be read
bool writeLogin(const std::string& account, const Json& login); // an empty login deletes the item
void deleteLogin(const std::string& account);
// The keychain service the logins are kept under: "<bundle id>.social".
std::string keychainService();

// Safe readers of a reply's entries: a number or a numeric text gives its value; anything
// else, no such entry, a value that is not finite or (jsonInt) out of an int's range, the
// fallback. Texts: a text, or a number's JSON text.
int jsonInt(const Json& object, const std::string& key, int fallback);
double jsonDouble(const Json& object, const std::string& key, double fallback);
std::string jsonString(const Json& object, const std::string& key);

// A token's lifetime in seconds from its "expires_in" (a reply's entry, or an address
// parameter's text): no number, or a negative one, gives 0 (expired at once); more than
// kLongestTokenLifetime, or infinity, gives that.
constexpr double kLongestTokenLifetime = 10.0 * 365 * 24 * 3600;
double tokenLifetime(const Json& reply, const std::string& key);
double tokenLifetime(const std::string& text);

// A client error: the network's code and message, the HTTP status, the reply when it was JSON.
struct Error {
    std::string domain;
    int code = 0;
    std::string message;
    int status = 0;
    Json reply; // null when there was none
};

// The requests a client has under way, each kept until it answers; those still open when the
// client goes are cancelled and never answer.
class KeptConnections {
public:
    // The reply's status and its body parsed as JSON (none when it is not JSON), or the failure.
    using Reply = std::function<void(const NSHTTPURLResponse&, const std::optional<Json>& body,
                                     const std::optional<NSError>& failure)>;
    KeptConnections() = default;
    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;
    ~KeptConnections();
    // Sends the request with a 30 s time-out; `onReply` runs on the main run loop.
    void send(NSURLRequest request, Reply onReply);

private:
    std::shared_ptr<std::vector<Ref<NSURLConnection>>> m_open = std::make_shared<std::vector<Ref<NSURLConnection>>>();
};

// A client's call that answers with a JSON object: sent on the client's kept connections; a
// 2xx reply whose body is an object that `accepted` takes goes to `onSuccess`; anything else
// is made into the client's error by `errorOf(client, response, body, failure)` (which may log
// the client out), logged as "<name>: <address> failed (HTTP <status>, code <code>)" without the
// address's query, and handed to `onFailure`. Nothing runs once the client has gone.
template <class Client, class Accepted, class ErrorOf, class Success, class Failure>
void sendForJson(KeptConnections& connections, const Ref<Client>& client, const char* name, const NSURLRequest& request,
                 Accepted accepted, ErrorOf errorOf, Success onSuccess, Failure onFailure) {
    Weak<Client> weak = client;
    const std::string where = loggableAddress(request.URL());
    connections.send(request, [weak, name, where, accepted, errorOf, onSuccess, onFailure](
                                  const NSHTTPURLResponse& response, const std::optional<Json>& parsed,
                                  const std::optional<NSError>& failure) {
        auto self = weak.lock();
        if (!self) return;
        const bool ok = !failure && response.statusCode >= 200 && response.statusCode < 300 && parsed &&
                        parsed->is_object() && accepted(*parsed);
        if (ok) {
            if (onSuccess) onSuccess(*parsed);
            return;
        }
        const auto e = errorOf(*self, response, parsed, failure);
        NSLog("%s: %s failed (HTTP %d, code %d)", name, where.c_str(), response.statusCode, e.code);
        if (onFailure) onFailure(e);
    });
}

} // namespace social
