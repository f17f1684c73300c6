#include "JXYuntuVC.h"

std::vector<std::string> JXYuntuVC::takeChoices(const std::vector<Json>& entries) {
    _yuntuTypes.clear();
    std::vector<std::string> names;
    for (const Json& e : entries) {
        auto t = make<JXYuntuTypeModel>();
        t->setTypeID(LoopReplies::text(e, "type_id").value_or(""));
        t->setTypeName(LoopReplies::text(e, "type_name").value_or(""));
        names.push_back(t->typeName());
        _yuntuTypes.push_back(t);
    }
    return names;
}
