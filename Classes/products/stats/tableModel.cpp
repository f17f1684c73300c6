/*
 * Converts tables in a service reply into model objects. tablesOf goes through the keys in order
 * and lets appendTable add at most one model for each, so the result can be shorter than the key
 * list and a position alone does not tell which key a table came from.
 */
#include "tableModel.h"

#include "NSString.h"
#include "ReplyFields.h"

namespace {

// "len" as a number or as numeric text; anything else is 0.
int lenOf(const Json& row) {
    if (!row.is_object() || !row.contains("len")) return 0;
    const Json& v = row["len"];
    if (v.is_number_integer()) {
        const long long n = v.get<long long>();
        // Clamped before the cast so the value fits an int: 5000000000 becomes 1000000.
        return n > 1000000 ? 1000000 : n < -1000000 ? -1000000 : static_cast<int>(n);
    }
    if (v.is_number()) {
        const double d = v.get<double>();
        // Converting a double beyond int's range is undefined, so the limits come first; within
        // them the fraction is dropped, 3.9 giving 3.
        return d > 1e6 ? 1000000 : d < -1e6 ? -1000000 : static_cast<int>(d);
    }
    return v.is_string() ? intValue(v.get<std::string>()) : 0;
}

} // namespace

void tableModel::appendTable(std::vector<Ref<tableModel>>& list, const Json& payload, const std::string& key) {
    if (!ReplyFields::has(payload, key)) return;
    const Json& table = payload[key];
    auto model = make<tableModel>();
    model->setTableName(ReplyFields::text(table, "tab_name"));
    std::vector<Ref<tableRow>> rows;
    for (const Json& r : ReplyFields::list(table, "tab")) {
        auto row = make<tableRow>();
        row->setLen(lenOf(r));
        row->setTds(ReplyFields::text(r, "tds"));
        rows.push_back(row);
    }
    model->setTableRows(rows);
    list.push_back(model);
}

std::vector<Ref<tableModel>> tableModel::tablesOf(const Json& payload, const std::vector<std::string>& keys) {
    std::vector<Ref<tableModel>> list;
    for (const auto& key : keys) appendTable(list, payload, key);
    return list;
}
