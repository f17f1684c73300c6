#include "ProvincePlugsModel.h"

namespace {

// A text field; a number reads as its decimal text, anything else as absent.
std::string text(const Json& object, const char* key) {
    const Json* v = jsonMember(object, key);
    return v && (v->is_string() || v->is_number()) ? jsonString(object, key) : "";
}

std::vector<Ref<PluginModel>> plugins(const Json& set, const char* key) {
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
    p->setPluginID(text(entry, "id"));
    p->setName(text(entry, "name"));
    p->setUrl(text(entry, "url"));
    p->setIco(text(entry, "ico"));
    return p;
}

Ref<ProvincePlugsModel> ProvincePlugsModel::fromJson(const Json& set, bool withOther) {
    auto m = make<ProvincePlugsModel>();
    m->setProvinceID(text(set, "id"));
    m->setName(text(set, "name"));
    m->setFile(text(set, "file"));
    m->setFile_size(text(set, "file_size"));
    m->setDes(text(set, "des"));
    m->setVersion(text(set, "version"));
    m->setTitle(text(set, "title"));
    m->setTitleSub(text(set, "title2"));
    m->setChannels(plugins(set, "channels"));
    if (withOther) m->setChannelsSub(plugins(set, "channels_other"));
    return m;
}
