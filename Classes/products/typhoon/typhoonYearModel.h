#pragma once
// One typhoon: a list entry (name, code, date) or the typhoon on show (name, code and its four
// point lists).
#include "typhoonDetailModel.h"

#include <optional>
#include <vector>

using typhoonPointList = std::vector<Ref<typhoonDetailModel>>;

class typhoonYearModel : public NSObject {
public:
    const std::string& name() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    const std::string& code() const { return m_code; }
    void setCode(const std::string& v) { m_code = v; }
    const std::string& date() const { return m_date; }
    void setDate(const std::string& v) { m_date = v; }
    typhoonPointList& dotted_points() { return m_dotted_points; }
    typhoonPointList& dotted_1_points() { return m_dotted_1_points; }
    typhoonPointList& dotted_2_points() { return m_dotted_2_points; }
    typhoonPointList& ful_points() { return m_ful_points; }
    const typhoonPointList& dotted_points() const { return m_dotted_points; }
    const typhoonPointList& dotted_1_points() const { return m_dotted_1_points; }
    const typhoonPointList& dotted_2_points() const { return m_dotted_2_points; }
    const typhoonPointList& ful_points() const { return m_ful_points; }
    void setDotted_points(typhoonPointList v) { m_dotted_points = std::move(v); }
    void setDotted_1_points(typhoonPointList v) { m_dotted_1_points = std::move(v); }
    void setDotted_2_points(typhoonPointList v) { m_dotted_2_points = std::move(v); }
    void setFul_points(typhoonPointList v) { m_ful_points = std::move(v); }

    // The list of the reply's "tf_list" payload: entries that are objects, in order; null
    // when the payload has no list of typhoons.
    static std::optional<std::vector<Ref<typhoonYearModel>>> listFromPayload(const Json& payload);
    // The typhoon of a "tf_points" payload: name, code and the four lists (a missing or
    // malformed list is empty, entries that are not objects are skipped).
    static Ref<typhoonYearModel> typhoonFromPayload(const Json& payload);

    std::string description() const override { return "<typhoonYearModel " + m_name + ">"; }

private:
    std::string m_name, m_code, m_date;
    typhoonPointList m_dotted_points, m_dotted_1_points, m_dotted_2_points, m_ful_points;
};
