#pragma once
// Helpers of the statistics tests: tables made in place, the views of a built cell, and a
// statistics tab made and loaded on its own.
#include "HomeStackTest.h"
#include "UIButton.h"
#include "UILabel.h"
#include "YuQingTable.h"
#include "tableModel.h"

#include <string>
#include <vector>

// A table of the given rows ("len" as given, "tds" as given).
inline Ref<tableModel> makeTable(const std::string& name, const std::vector<std::pair<int, std::string>>& rows) {
    auto t = make<tableModel>();
    t->setTableName(name);
    std::vector<Ref<tableRow>> list;
    for (const auto& [len, tds] : rows) {
        auto r = make<tableRow>();
        r->setLen(len);
        r->setTds(tds);
        list.push_back(r);
    }
    t->setTableRows(list);
    return t;
}

// Every view of a type under a view, depth first.
template <class T> std::vector<Ref<T>> viewsOf(const Ref<UIView>& v) {
    std::vector<Ref<T>> out;
    if (!v) return out;
    if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    for (const auto& s : v->subviews()) {
        auto more = viewsOf<T>(s);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

inline std::vector<std::string> textsOf(const Ref<UIView>& v) {
    std::vector<std::string> out;
    for (const auto& l : viewsOf<UILabel>(v))
        if (!std::dynamic_pointer_cast<UIButton>(l->superview())) out.push_back(l->text());
    return out;
}

inline Ref<YuQingTable> loadedTab(int type, const std::vector<Ref<tableModel>>& data = {}) {
    auto tab = make<YuQingTable>();
    tab->setType(type);
    tab->view()->setFrame(CGRectMake(0, 0, 320, 448));
    if (!data.empty()) tab->setTableData(data);
    return tab;
}

inline Ref<UITableViewCell> cellOf(const Ref<YuQingTable>& tab, long section, long row) {
    return tab->tableView_cellForRowAtIndexPath(tab->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, section));
}

inline CGFloat heightOf(const Ref<YuQingTable>& tab, long section, long row) {
    return tab->tableView_heightForRowAtIndexPath(tab->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, section));
}
