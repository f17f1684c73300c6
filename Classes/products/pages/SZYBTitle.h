/*
 * Holds the text fields of one product, filled by SZYBModel: the page lists the title in its
 * chooser, builds the picture address from img and shows str as the body of a text page.
 */
#pragma once
// One product of a numerical-product column: its time title, picture path and text.
#include "NSObject.h"

#include <string>

class SZYBTitle : public NSObject {
public:
    const std::string& ID() const { return m_id; }
    void setID(const std::string& v) { m_id = v; }
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& v) { m_title = v; }
    const std::string& time() const { return m_time; }
    void setTime(const std::string& v) { m_time = v; }
    const std::string& img() const { return m_img; }
    void setImg(const std::string& v) { m_img = v; }
    const std::string& str() const { return m_str; }
    void setStr(const std::string& v) { m_str = v; }
    const std::string& lm() const { return m_lm; }
    void setLm(const std::string& v) { m_lm = v; }
    std::string description() const override { return "<SZYBTitle " + m_id + ">"; }

private:
    // A field that is never set reads as an empty string.
    std::string m_id, m_title, m_time, m_img, m_str, m_lm;
};
