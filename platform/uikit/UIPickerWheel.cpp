#include "UIPickerWheel.h"

#include <algorithm>
#include <cmath>

namespace {
// A flick turns on for about this long times its speed before it rests (rows per second).
constexpr double kCoast = 0.35;
// A finger held still this long before lifting has no speed left.
constexpr double kStillFor = 0.1;
constexpr double kSnapTime = 0.25, kLongestSettle = 1.5;

long wrapRow(long place, long rows) { return rows > 0 ? (place % rows + rows) % rows : 0; }
} // namespace

void UIPickerWheel::setRows(long rows) {
    m_rows = std::max(0L, rows);
    long last = std::max(0L, m_rows - 1);
    if (m_looping && m_rows > 0) {
        // Round to the same rows, the way to the target kept.
        const CGFloat shift = CGFloat(m_target - wrapRow(m_target, m_rows));
        m_position -= shift;
        m_from -= shift;
        m_target = wrapRow(m_target, m_rows);
        if (!m_moving) m_position = CGFloat(m_target);
        return;
    }
    m_position = std::clamp<CGFloat>(m_position, 0, CGFloat(last));
    m_target = std::clamp(m_target, 0L, last);
}

void UIPickerWheel::setLooping(bool looping) {
    m_looping = looping;
    setRows(m_rows);
}

long UIPickerWheel::rowAt(long place) const {
    if (m_looping) return m_rows > 0 ? wrapRow(place, m_rows) : -1;
    return place >= 0 && place < m_rows ? place : -1;
}

CGFloat UIPickerWheel::bounded(CGFloat position) const {
    return m_looping ? position : std::clamp<CGFloat>(position, 0, CGFloat(std::max(0L, m_rows - 1)));
}

long UIPickerWheel::row() const {
    if (m_rows == 0) return 0;
    const long place = long(std::lround(m_position));
    return m_looping ? wrapRow(place, m_rows) : std::clamp(place, 0L, m_rows - 1);
}

long UIPickerWheel::targetRow() const {
    if (!m_moving) return row();
    return m_looping ? wrapRow(m_target, m_rows) : m_target;
}

void UIPickerWheel::setRow(long row, bool animated, double now) {
    row = std::clamp(row, 0L, std::max(0L, m_rows - 1));
    m_dragging = false;
    // A looping wheel turns the short way round.
    long place = row;
    if (m_looping && m_rows > 0) place = row + m_rows * long(std::lround((m_position - CGFloat(row)) / CGFloat(m_rows)));
    if (animated && std::fabs(m_position - CGFloat(place)) > 1e-6) {
        settleOn(place, now, kSnapTime);
        return;
    }
    m_moving = false;
    m_position = CGFloat(row);
    m_target = row;
}

void UIPickerWheel::beginDrag(CGFloat y, double now) {
    advanceTo(now);
    m_moving = false;
    m_dragging = true;
    m_dragY = y;
    m_dragPosition = m_lastPosition = m_position;
    m_velocity = 0;
    m_lastMove = now;
}

void UIPickerWheel::dragTo(CGFloat y, double now) {
    if (!m_dragging) return;
    CGFloat p = m_dragPosition - (y - m_dragY) / m_rowHeight;
    // Past either end the wheel gives only half of the finger's way (a looping wheel has none).
    CGFloat last = CGFloat(std::max(0L, m_rows - 1));
    if (!m_looping && p < 0) p /= 2;
    else if (!m_looping && p > last) p = last + (p - last) / 2;
    double dt = now - m_lastMove;
    if (dt > 1e-4) {
        CGFloat v = (p - m_lastPosition) / CGFloat(dt);
        m_velocity = dt >= kStillFor ? v : m_velocity * 0.3 + v * 0.7;
        m_lastMove = now;
        m_lastPosition = p;
    }
    m_position = p;
}

void UIPickerWheel::endDrag(double now) {
    if (!m_dragging) return;
    m_dragging = false;
    CGFloat v = now - m_lastMove > kStillFor ? 0 : m_velocity;
    CGFloat aim = bounded(m_position + v * kCoast);
    long row = long(std::lround(aim));
    // An ease-out that starts at the finger's speed: its time is three times way over speed.
    double way = std::fabs(CGFloat(row) - m_position);
    double duration = std::fabs(v) > 0.5 ? 3 * way / std::fabs(v) : kSnapTime;
    settleOn(row, now, std::clamp(duration, kSnapTime, kLongestSettle));
}

void UIPickerWheel::turnBy(long rows, double now) {
    advanceTo(now);
    if (m_looping) {
        settleOn((m_moving ? m_target : long(std::lround(m_position))) + rows, now, kSnapTime);
        return;
    }
    long from = m_moving ? m_target : row();
    settleOn(std::clamp(from + rows, 0L, std::max(0L, m_rows - 1)), now, kSnapTime);
}

void UIPickerWheel::settleOn(long row, double now, double duration) {
    m_moving = true;
    m_target = row;
    m_from = m_position;
    m_start = now;
    m_duration = duration;
}

bool UIPickerWheel::advanceTo(double now) {
    if (!m_moving) return false;
    double t = m_duration > 0 ? (now - m_start) / m_duration : 1;
    if (t >= 1) {
        m_moving = false;
        if (m_looping) m_target = wrapRow(m_target, m_rows); // at rest within the rows again
        m_position = CGFloat(m_target);
        return true;
    }
    double eased = 1 - std::pow(1 - std::max(0.0, t), 3);
    m_position = m_from + (CGFloat(m_target) - m_from) * CGFloat(eased);
    return false;
}
