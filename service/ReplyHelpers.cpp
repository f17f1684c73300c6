#include "ReplyHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace replies {

ReplyResult error(const char* code, std::string message) {
    ReplyResult r;
    r.code = code;
    r.message = std::move(message);
    return r;
}

ReplyResult answer(Json payload) {
    ReplyResult r;
    r.payload = std::move(payload);
    return r;
}

std::optional<std::string> textField(const Json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return std::nullopt;
}

const PlaceRecord* placeField(const Json& body, const char* key, const PlaceDirectory& places, ReplyResult& failure) {
    const auto name = textField(body, key);
    if (!name || name->empty()) {
        failure = error(ReplyCode::badField, std::string("缺少字段 ") + key);
        return nullptr;
    }
    const PlaceRecord* place = places.find(*name);
    if (!place) failure = error(ReplyCode::unknownArea, "未知地区：" + *name);
    return place;
}

double hourStart(double now) { return std::floor(now / 3600) * 3600; }

std::string two(int v) {
    char buf[16]; // room for any int, so the compiler sees no truncation
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::string ymd(const LocalDay& d) { return std::to_string(d.year) + "-" + two(d.month) + "-" + two(d.day); }
std::string ymdh(const LocalDay& d, int hour) { return ymd(d) + " " + two(hour) + ":00"; }
std::string chineseDay(const LocalDay& d) { return std::to_string(d.month) + "月" + std::to_string(d.day) + "日"; }

std::uint64_t hashOf(const std::string& key) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::vector<std::string> filesLike(const std::string& filesDir, const std::string& dir, const std::string& prefix,
                                   const std::string& suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(filesDir + "/" + dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
            name.compare(name.size() - suffix.size(), std::string::npos, suffix) == 0)
            out.push_back("/" + dir + "/" + name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string pick(const std::vector<std::string>& files, std::uint64_t n, const std::string& fallback) {
    return files.empty() ? fallback : files[n % files.size()];
}

} // namespace replies
