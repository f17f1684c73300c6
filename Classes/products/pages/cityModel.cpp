#include "cityModel.h"

#include "TreeNode.h"

std::vector<Ref<cityModel>> cityModel::citiesOfProvince(const Ref<TreeNode>& cityTree, const std::string& provinceId) {
    std::vector<Ref<cityModel>> out;
    if (!cityTree || !cityTree->children || provinceId.empty()) return out;
    for (const auto& row : *cityTree->children) {
        if (TreeNode::leafOf(row, 1) != provinceId) continue;
        auto c = make<cityModel>();
        c->setCityId(TreeNode::leafOf(row, 0));
        c->setCityName(TreeNode::leafOf(row, 2));
        c->setPinyin(TreeNode::leafOf(row, 3));
        c->setPy(TreeNode::leafOf(row, 4));
        // A row shows the city it picks; the list's parent-city field names the prefecture,
        // which all of a prefecture's counties share.
        c->setDisplayName(TreeNode::leafOf(row, 2));
        c->setArea(TreeNode::leafOf(row, 5));
        out.push_back(c);
    }
    return out;
}
