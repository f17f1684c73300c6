/*
 * Turns request fields into text, places and moments, formats dates and numbers, and lists picture
 * files by prefix and suffix. A failed field lookup travels back as a ready error reply, so a
 * builder can return it as it stands. The folder listings are the only state kept between calls.
 * They sit in one process-wide map behind a mutex and are trusted again only while a fresh stat of
 * the folder matches the stored one.
 */
#include "ReplyHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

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

// failure is written only when null is returned, so the caller must test the pointer, not the
// reply.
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

std::optional<double> momentOf(const std::string& text) {
    // Checking for ten digits first means std::stoi below can neither throw nor meet a sign.
    if (text.size() != 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)), d = std::stoi(text.substr(6, 2)),
              h = std::stoi(text.substr(8, 2));
    if (m < 1 || m > 12 || d < 1 || d > 31 || h > 23) return std::nullopt;
    // Days since 1970 of the civil date.
    const int yy = y - (m <= 2 ? 1 : 0);
    // Years are counted from March, which puts the leap day last. For 2024030708: era 5, yoe 24,
    // doy 6, doe 8772, so days is 19789.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    // The range test above lets 30 February through. Converting back gives 1 March for 20240230,
    // and the mismatch refuses it.
    const LocalDay check = localDayFromNumber(days);
    if (check.year != y || check.month != m || check.day != d) return std::nullopt;
    return secondsOfLocal(days, h);
}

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

namespace {

// A folder's listing as last read, and the lists asked of it. Adding, removing or renaming an
// entry sets the folder's modification time to now; a listing is kept only once that time lies
// a while in the past, as file times tick coarsely and a change within the tick of the reading
// would leave the time as it was.
struct FolderListing {
    // Device and inode reveal another folder put in place under the same path.
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    bool settled = false;
    std::shared_ptr<const std::vector<std::string>> names; // the regular files, sorted
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const std::vector<std::string>>> matches;
};

constexpr std::size_t kMaxFolders = 64;
constexpr long kSettleSeconds = 2;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Guards the map and everything inside its listings; hold it for any use of listings().
std::mutex& listingsMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, FolderListing>& listings() {
    static std::map<std::string, FolderListing> folders;
    return folders;
}

} // namespace

FileList filesLike(const std::string& filesDir, const std::string& dir, const std::string& prefix, const std::string& suffix) {
    const std::string folder = filesDir + "/" + dir;
    // Taken before the folder is read: a change during the reading then leaves the stored times
    // older than the folder's, and the next call reads again.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FileList();
    const auto key = std::make_pair(prefix, suffix);
    const auto matching = [&](const std::vector<std::string>& names) {
        auto out = std::make_shared<std::vector<std::string>>();
        // The length test stops prefix and suffix from sharing characters ("ab" and "bc" do not
        // match "abc") and keeps the subtraction below from wrapping.
        for (const auto& name : names)
            if (name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
                name.compare(name.size() - suffix.size(), std::string::npos, suffix) == 0)
                out->push_back("/" + dir + "/" + name);
        return std::shared_ptr<const std::vector<std::string>>(std::move(out));
    };
    std::shared_ptr<const std::vector<std::string>> names;
    {
        std::lock_guard<std::mutex> lock(listingsMutex());
        auto it = listings().find(folder);
        if (it != listings().end()) {
            FolderListing& l = it->second;
            if (l.settled && l.device == st.st_dev && l.inode == st.st_ino && sameTime(l.modified, st.st_mtim) &&
                sameTime(l.changed, st.st_ctim)) {
                auto& list = l.matches[key];
                // Another prefix or suffix on an unchanged folder is filtered from the stored
                // names, without reading the disk.
                if (!list) list = matching(*l.names);
                return FileList(list);
            }
        }
    }

    // Read without the lock, so a slow disk does not hold up other folders. Two threads may read
    // the same folder at once; the later one's listing stays.
    auto read = std::make_shared<std::vector<std::string>>();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) read->push_back(entry.path().filename().string());
    std::sort(read->begin(), read->end());
    names = std::move(read);
    auto list = matching(*names);

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::lock_guard<std::mutex> lock(listingsMutex());
    // Must come before the reference below is taken, as clearing would leave it dangling.
    if (listings().size() >= kMaxFolders && !listings().count(folder)) listings().clear();
    FolderListing& l = listings()[folder];
    // Starting afresh also drops the match lists made from the earlier names.
    l = FolderListing{};
    l.device = st.st_dev;
    l.inode = st.st_ino;
    l.modified = st.st_mtim;
    l.changed = st.st_ctim;
    // A folder modified at second 1000 and read at 1001 stays unsettled, so the next call reads it
    // again; from 1002 on the listing is reused. A folder that could not be opened is never
    // settled.
    l.settled = !ec && now.tv_sec - st.st_mtim.tv_sec >= kSettleSeconds;
    l.names = names;
    l.matches[key] = list;
    return FileList(list);
}

// With three files, n = 7 picks index 1.
std::string pick(const std::vector<std::string>& files, std::uint64_t n, const std::string& fallback) {
    return files.empty() ? fallback : files[n % files.size()];
}

} // namespace replies
