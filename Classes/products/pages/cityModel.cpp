#include "cityModel.h"

#include "TreeNode.h"

namespace {
std::string field(const Ref<TreeNode>& row, std::size_t i) {
    return row ? row->leafAtIndex(i) : std::string();
}
} // namespace

std::vector<Ref<cityModel>> cityModel::citiesOfProvince(const Ref<TreeNode>& cityTree, const std::string& provinceId) {
    std::vector<Ref<cityModel>> out;
    if (!cityTree || !cityTree->children || provinceId.empty()) return out;
    for (const auto& row : *cityTree->children) {
        if (field(row, 1) != provinceId) continue;
        auto c = make<cityModel>();
        c->setCityId(field(row, 0));
        c->setCityName(field(row, 2));
        c->setPinyin(field(row, 3));
        c->setPy(field(row, 4));
        c->setDisplayName(field(row, 5));
        c->setArea(field(row, 5));
        out.push_back(c);
    }
    return out;
}
