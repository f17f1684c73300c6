#pragma once
// A statistics table as the statistics screens receive it: a title and rows of cells. In a
// reply a table is {"tab_name": text, "tab": [{"len": number or numeric text, "tds": "a$$b$$"}]}.
#include "Json.h"
#include "tableRow.h"

#include <string>
#include <vector>

class tableModel : public NSObject {
public:
    // The rows, top to bottom; empty when the reply table had none.
    const std::vector<Ref<tableRow>>& tableRows() const { return m_rows; }
    void setTableRows(const std::vector<Ref<tableRow>>& rows) { m_rows = rows; }
    const std::string& tableName() const { return m_name; }
    void setTableName(const std::string& v) { m_name = v; }
    // Kept with the record; nothing fills or reads them.
    const std::string& tabHead() const { return m_head; }
    void setTabHead(const std::string& v) { m_head = v; }
    const std::string& tabSender() const { return m_sender; }
    void setTabSender(const std::string& v) { m_sender = v; }
    const std::string& tablen() const { return m_tablen; }
    void setTablen(const std::string& v) { m_tablen = v; }

    // Converts payload[key] and appends it to the list; nothing when the payload has no such
    // entry. A table or row of the wrong type reads as an empty one.
    static void appendTable(std::vector<Ref<tableModel>>& list, const Json& payload, const std::string& key);
    // The tables of the keys, in that order, missing keys left out.
    static std::vector<Ref<tableModel>> tablesOf(const Json& payload, const std::vector<std::string>& keys);

    std::string description() const override { return "<tableModel " + m_name + ">"; }

private:
    std::vector<Ref<tableRow>> m_rows;
    std::string m_name, m_head, m_sender, m_tablen;
};
