/*
 * Builds a province set and its plug-in entries from parsed JSON, with fromJson filling the scalar
 * fields and handing each list to a helper that calls pluginFromJson per entry.
 */
#include "ProvincePlugsModel.h"

#include "ReplyFields.h"

namespace {

// The plug-ins of a list field.
std::vector<Ref<PluginModel>> plugins(const Json& set, const char* key) {
    // A missing key or a value that is not an array yields an empty list, not an error. Skipped
    // entries leave no gap, so positions count only the entries kept.
    std::vector<Ref<PluginModel>> out;
    const Json* list = jsonMember(set, key);
    if (!list || !list->is_array()) return out;
    for (const Json& entry : *list)
        if (entry.is_object()) out.push_back(ProvincePlugsModel::pluginFromJson(entry));
    return out;
}

} // namespace

Ref<PluginModel> ProvincePlugsModel::pluginFromJson(const Json& entry) {
    auto p = make<PluginModel>();
    // The id stays text here; the grid converts it to a number when its icon is tapped.
    p->setPluginID(ReplyFields::text(entry, "id"));
    p->setName(ReplyFields::text(entry, "name"));
    p->setUrl(ReplyFields::text(entry, "url"));
    p->setIco(ReplyFields::text(entry, "ico"));
    return p;
}

Ref<ProvincePlugsModel> ProvincePlugsModel::fromJson(const Json& set, bool withOther) {
    auto m = make<ProvincePlugsModel>();
    m->setProvinceID(ReplyFields::text(set, "id"));
    m->setName(ReplyFields::text(set, "name"));
    m->setFile(ReplyFields::text(set, "file"));
    m->setFile_size(ReplyFields::text(set, "file_size"));
    m->setDes(ReplyFields::text(set, "des"));
    m->setVersion(ReplyFields::text(set, "version"));
    m->setTitle(ReplyFields::text(set, "title"));
    m->setTitleSub(ReplyFields::text(set, "title2"));
    m->setChannels(plugins(set, "channels"));
    // Otherwise the second list stays empty, even when the JSON contains one.
    if (withOther) m->setChannelsSub(plugins(set, "channels_other"));
    return m;
}
