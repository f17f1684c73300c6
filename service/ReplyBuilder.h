#pragma once
// The payloads of the service's request names, built from the place lists and the synthetic
// weather. Stateless apart from its settings; safe to call from several threads.
#include "FileList.h"
#include "Json.h"
#include "PlaceDirectory.h"
#include "ReplyTypes.h"
#include "SettingsReplies.h"
#include "WeatherSynth.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class ReplyBuilder {
public:
    ReplyBuilder(const PlaceDirectory& places, std::string filesDir);

    // Every name the service answers ("init" included, which the server answers itself).
    static const std::vector<std::string>& requestNames();
    static bool knows(const std::string& name);

    // The payload of one request (not "init"). The body is an object.
    ReplyResult build(const std::string& name, const Json& body, const ReplyContext& ctx) const;

    // Newest client version offered by "check" and the voice pack's version ("yuyin").
    void setNewestVersion(const std::string& v);
    void setVoicePackVersion(const std::string& v);
    // A warning in force on one place every day ("" none, or an area the lists do not know): the
    // place's own warnings of the day when it has any, else a blue gale warning issued at 06:00
    // (at the current minute before then). For a tour that shows the warning screens any day.
    void setStandingWarning(const std::string& area);
    std::string standingWarning() const;
    // What the settings page's requests have left: push states and suggestions.
    SettingsReplies& settings() const { return m_settings; }

private:
    ReplyResult index(const Json& body, const ReplyContext& ctx) const;
    ReplyResult yjxx(const Json& body, const ReplyContext& ctx) const;
    ReplyResult sixhyb(const Json& body, const ReplyContext& ctx) const;
    ReplyResult lx(const Json& body, const ReplyContext& ctx) const;
    ReplyResult airIndex(const Json& body, const ReplyContext& ctx) const;
    ReplyResult staticInfo(const Json& body) const;
    ReplyResult simple(const std::string& name, const Json& body, const ReplyContext& ctx) const;

    // Files under the file-server folder matching "dir/prefix*suffix", as "/dir/name", sorted.
    FileList filesLike(const std::string& dir, const std::string& prefix, const std::string& suffix) const;
    bool fileExists(const std::string& path) const;
    // The warnings of a place at a moment, the standing one included.
    std::vector<Warning> warningsOf(const PlaceRecord& place, double now) const;
    int worseAirCount(long dayNumber, int aqi) const;

    const PlaceDirectory& m_places;
    std::string m_filesDir;
    mutable std::mutex m_mutex;
    std::string m_newestVersion = "10007";
    std::string m_voicePackVersion = "1";
    std::string m_standingWarning;
    mutable std::map<long, std::vector<int>> m_aqiByDay;
    mutable SettingsReplies m_settings;
};
