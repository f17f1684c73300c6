/*
 * Reads a product reply into columns and products that are matched by position alone, so both
 * lists are filled in the order of the reply.
 */
#include "SZYBModel.h"

#include "ReplyFields.h"

const std::vector<Ref<SZYBTitle>>& SZYBModel::titlesOfColumn(std::size_t i) const {
    // The static empty list outlives the call, so the returned reference stays valid for an index
    // past the end.
    static const std::vector<Ref<SZYBTitle>> none;
    return i < m_titles.size() ? m_titles[i] : none;
}

Ref<SZYBModel> SZYBModel::modelFromReply(const Json& szyb) {
    using namespace ReplyFields;
    auto model = make<SZYBModel>();
    for (const Json& c : list(szyb, "lmArr")) {
        auto column = make<SZYBColumn>();
        column->setID(text(c, "id"));
        column->setName(text(c, "name"));
        column->setPName(text(c, "pName"));
        column->setLeve(text(c, "leve"));
        column->setContentType(text(c, "content_type"));
        model->m_columns.push_back(column);
    }
    for (const Json& products : list(szyb, "titleArr")) {
        // An entry that is not an array still adds an empty list; skipping it would shift later
        // products to the wrong column.
        std::vector<Ref<SZYBTitle>> titles;
        if (products.is_array())
            for (const Json& p : products) {
                auto t = make<SZYBTitle>();
                t->setID(text(p, "id"));
                t->setTitle(text(p, "title"));
                t->setTime(text(p, "time"));
                t->setImg(text(p, "img"));
                t->setStr(text(p, "str"));
                t->setLm(text(p, "lm"));
                titles.push_back(t);
            }
        model->m_titles.push_back(titles);
    }
    return model;
}
