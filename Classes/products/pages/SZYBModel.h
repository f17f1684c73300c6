#pragma once
// A numerical-product reply: its columns and, parallel to them, each column's products.
#include "Json.h"
#include "SZYBColumn.h"
#include "SZYBTitle.h"

#include <vector>

class SZYBModel : public NSObject {
public:
    const std::vector<Ref<SZYBColumn>>& SZYBColumnArr() const { return m_columns; }
    void setSZYBColumnArr(const std::vector<Ref<SZYBColumn>>& v) { m_columns = v; }
    const std::vector<std::vector<Ref<SZYBTitle>>>& SZYBTitleArr() const { return m_titles; }
    void setSZYBTitleArr(const std::vector<std::vector<Ref<SZYBTitle>>>& v) { m_titles = v; }

    // The products of column i (empty when the reply has none for it).
    const std::vector<Ref<SZYBTitle>>& titlesOfColumn(std::size_t i) const;
    // From b.szyb: "lmArr" and "titleArr"; entries of the wrong type read as empty.
    static Ref<SZYBModel> modelFromReply(const Json& szyb);

    std::string description() const override { return "<SZYBModel>"; }

private:
    std::vector<Ref<SZYBColumn>> m_columns;
    std::vector<std::vector<Ref<SZYBTitle>>> m_titles;
};
