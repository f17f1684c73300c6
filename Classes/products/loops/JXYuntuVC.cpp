/*
 * Turns the entries of a type-list reply into JXYuntuTypeModel records and returns their names in
 * the same order, so that one index serves both lists.
 */
#include "JXYuntuVC.h"

#include "ReplyFields.h"

std::vector<std::string> JXYuntuVC::takeChoices(const std::vector<Json>& entries) {
    _yuntuTypes.clear();
    std::vector<std::string> names;
    for (const Json& e : entries) {
        auto t = make<JXYuntuTypeModel>();
        t->setTypeID(ReplyFields::optionalText(e, "type_id").value_or(""));
        t->setTypeName(ReplyFields::optionalText(e, "type_name").value_or(""));
        names.push_back(t->typeName());
        _yuntuTypes.push_back(t);
    }
    return names;
}
