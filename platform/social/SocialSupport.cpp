/*
 * Builds the requests the social clients send, takes apart the addresses and JSON replies they get
 * back, and keeps a login as JSON text in the keychain. formEncode and parseQuery are the two
 * halves of one format, and the address and form helpers rest on them. Unusable input is answered
 * with an empty value, zero or the caller's fallback. KeptConnections owns its open connections
 * through a shared list which the reply callbacks hold only weakly, so they fall silent once the
 * owner has gone.
 */
#include "SocialSupport.h"

#include "AppIdentity.h"
#include "Keychain.h"
#include "NSLog.h"
#include "NSString.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

namespace social {

// Reading, writing and deleting find the item by this name, so changing the suffix leaves stored
// logins unfound.
std::string keychainService() { return appIdentity().bundleIdentifier + ".social"; }

std::string formEncode(const Params& params) {
    std::string out;
    for (const auto& [k, v] : params) {
        // Each pair adds at least "=", so a non-empty text means a pair came before. Params is
        // sorted, so the pairs come out in name order.
        if (!out.empty()) out += '&';
        out += percentEscape(k) + "=" + percentEscape(v);
    }
    return out;
}

Params parseQuery(const std::string& text) {
    Params out;
    for (const auto& pair : componentsSeparatedByString(text, "&")) {
        if (pair.empty()) continue;
        // Splitting comes before decoding, so an escaped "&" or "=" stays inside its name or
        // value. Only the first "=" divides: "t=ab==" gives "t" the value "ab==".
        const auto eq = pair.find('=');
        if (eq == std::string::npos) out[percentDecode(pair)] = "";
        else out[percentDecode(pair.substr(0, eq))] = percentDecode(pair.substr(eq + 1));
    }
    return out;
}

namespace {
std::string queryOf(const std::string& address) {
    // The fragment goes first, so a "?" inside it is not taken for the start of the query.
    std::string a = address.substr(0, address.find('#'));
    const auto q = a.find('?');
    return q == std::string::npos ? "" : a.substr(q + 1);
}
} // namespace

Params addressParams(const std::string& address) {
    const auto hash = address.find('#');
    // The "#" alone decides: "p?a=1#" has an empty fragment and gives no parameters.
    if (hash != std::string::npos) return parseQuery(address.substr(hash + 1));
    return parseQuery(queryOf(address));
}

Params allAddressParams(const std::string& address) {
    // The query is read first so that the fragment can overwrite it: "p?a=1&b=2#a=3" gives a=3 and
    // b=2.
    Params out = parseQuery(queryOf(address));
    const auto hash = address.find('#');
    if (hash != std::string::npos)
        for (const auto& [k, v] : parseQuery(address.substr(hash + 1))) out[k] = v;
    return out;
}

std::string addressWithQuery(const std::string& base, const Params& params) {
    if (params.empty()) return base;
    // The parameters go at the very end, so the base must not carry a fragment.
    return base + (base.find('?') == std::string::npos ? "?" : "&") + formEncode(params);
}

NSURLRequest formRequest(const std::string& url, const Params& params) {
    NSURLRequest r(url);
    r.setHTTPMethod("POST");
    r.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    r.setHTTPBody(formEncode(params));
    return r;
}

NSURLRequest multipartRequest(const std::string& url, const std::vector<Part>& parts) {
    // A fresh random boundary for each body makes it practically impossible for a file's bytes to
    // contain the delimiter.
    const std::string boundary = "----form" + randomState();
    std::string body;
    for (const auto& p : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + p.name + "\"";
        if (!p.fileName.empty()) body += "; filename=\"" + p.fileName + "\"";
        body += "\r\n";
        if (!p.contentType.empty()) body += "Content-Type: " + p.contentType + "\r\n";
        // The blank line ends the part's headers. The value is appended by its length, so zero
        // bytes survive, and the line break after it belongs to the next delimiter.
        body += "\r\n" + p.value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    NSURLRequest r(url);
    r.setHTTPMethod("POST");
    r.setValue_forHTTPHeaderField("multipart/form-data; boundary=" + boundary, "Content-Type");
    r.setHTTPBody(body);
    return r;
}

AddressParts splitAddress(const std::string& address) {
    AddressParts p;
    // Cutting the query and fragment first keeps a "://", "/" or "@" in a parameter from being
    // read as part of the address.
    std::string a = address.substr(0, address.find_first_of("?#"));
    const auto colon = a.find("://");
    if (colon == std::string::npos) return p;
    p.scheme = lowercaseString(a.substr(0, colon));
    std::string rest = a.substr(colon + 3);
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    p.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    const auto pc = authority.rfind(':');
    // A colon followed by "]" lies inside an IPv6 host. "[::1]" therefore has no port, while
    // "[::1]:8080" splits into "[::1]" and "8080".
    if (pc != std::string::npos && authority.find(']', pc) == std::string::npos) {
        p.host = lowercaseString(authority.substr(0, pc));
        p.port = authority.substr(pc + 1);
    } else {
        p.host = lowercaseString(authority);
    }
    if (p.port.empty()) p.port = p.scheme == "https" ? "443" : p.scheme == "http" ? "80" : "";
    return p;
}

bool isRedirectTo(const std::string& address, const std::string& redirect) {
    const AddressParts a = splitAddress(address), r = splitAddress(redirect);
    // Addresses without a scheme all split into empty fields and would compare equal, so an empty
    // redirect must match nothing. Scheme and host were lowercased, but the path is compared with
    // its case.
    return !r.scheme.empty() && !r.host.empty() && a == r;
}

std::string randomState() {
    // Seeded once per process and shared by later calls without a lock, so calls from two threads
    // must not overlap.
    static std::mt19937_64 gen{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::uniform_int_distribution<int> d(0, 15);
    std::string s;
    for (int i = 0; i < 32; ++i) s += hex[d(gen)];
    return s;
}

std::string loggableAddress(const std::string& address) { return address.substr(0, address.find_first_of("?#")); }

Json readLogin(const std::string& account) {
    std::string text;
    // No item, a keychain error and a text that is not a JSON object all end as {}, so callers can
    // read entries without a check.
    if (Keychain::copyGenericPassword(keychainService(), account, &text) != errSecSuccess) return Json::object();
    auto value = JSONParse(text);
    return value && value->is_object() ? *value : Json::object();
}

bool writeLogin(const std::string& account, const Json& login) {
    if (!login.is_object() || login.empty()) {
        deleteLogin(account);
        return true;
    }
    const std::string text = JSONWrite(login);
    // Update comes first because the keychain refuses to add an item that already exists; only a
    // missing item leads to the add.
    OSStatus st = Keychain::updateGenericPassword(keychainService(), account, text);
    if (st == errSecItemNotFound) st = Keychain::addGenericPassword(keychainService(), account, text);
    if (st != errSecSuccess) NSLog("social: the login %s could not be kept (%d)", account.c_str(), int(st));
    return st == errSecSuccess;
}

void deleteLogin(const std::string& account) { Keychain::deleteGenericPassword(keychainService(), account); }

int jsonInt(const Json& o, const std::string& key, int fallback) {
    const double v = jsonDouble(o, key, fallback);
    // Within an int's range (a fraction is cut); beyond it the cast would be undefined.
    if (!(v > double(INT_MIN) - 1 && v < double(INT_MAX) + 1)) return fallback;
    return static_cast<int>(v);
}

double jsonDouble(const Json& o, const std::string& key, double fallback) {
    if (!o.is_object() || !o.contains(key)) return fallback;
    const Json& v = o[key];
    double d = fallback;
    // Other types, such as true or null, and an empty text leave the fallback in place.
    if (v.is_number()) d = v.get<double>();
    else if (v.is_string() && !v.get<std::string>().empty()) d = doubleValue(v.get<std::string>());
    return std::isfinite(d) ? d : fallback;
}

namespace {
double lifetimeWithin(double seconds) {
    // NaN needs its own test: it fails the comparison with 0, and std::min would hand it back.
    // Infinity passes on and is cut to the cap.
    if (std::isnan(seconds) || seconds <= 0) return 0;
    return std::min(seconds, kLongestTokenLifetime);
}
} // namespace

double tokenLifetime(const Json& reply, const std::string& key) {
    if (!reply.is_object() || !reply.contains(key)) return 0;
    const Json& v = reply[key];
    if (v.is_number()) return lifetimeWithin(v.get<double>());
    // Networks may write the number as text, so 7200 and "7200" give the same lifetime.
    if (v.is_string()) return tokenLifetime(v.get<std::string>());
    return 0;
}

double tokenLifetime(const std::string& text) { return lifetimeWithin(doubleValue(text)); }

std::string jsonString(const Json& o, const std::string& key) {
    if (!o.is_object() || !o.contains(key)) return "";
    const Json& v = o[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return JSONWrite(v);
    return "";
}

KeptConnections::~KeptConnections() {
    for (auto& c : *m_open) c->cancel();
}

void KeptConnections::send(NSURLRequest request, Reply onReply) {
    request.setTimeoutInterval(30);
    // Weak, because the list holds the connection and a strong pointer in its callback could keep
    // both alive.
    std::weak_ptr<std::vector<Ref<NSURLConnection>>> open = m_open;
    // The callback needs its own connection, which exists only after the call returns, so the
    // holder is filled in afterwards. This relies on the reply coming later from the run loop.
    auto holder = std::make_shared<Weak<NSURLConnection>>();
    auto c = NSURLConnection::sendAsynchronousRequest(
        request, [open, holder, onReply = std::move(onReply)](const NSHTTPURLResponse& response, const std::string& body,
                                                              const std::optional<NSError>& failure) {
            auto list = open.lock();
            if (!list) return;
            // Removed before onReply runs, so if the reply handler destroys the owner, the
            // destructor no longer cancels this finished connection.
            if (auto c = holder->lock()) std::erase(*list, c);
            if (onReply) onReply(response, JSONParse(body), failure);
        });
    *holder = c;
    m_open->push_back(c);
}

} // namespace social
