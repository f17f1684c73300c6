#pragma once
// The motion of one spinning wheel of rows: it follows a finger, keeps turning after a flick
// and slows down until it rests on a row, or turns a few rows for the mouse wheel. Positions
// are in rows (0 = the first row in the band); the owner feeds it the clock and draws it.
#include "CGGeometry.h"

class UIPickerWheel {
public:
    explicit UIPickerWheel(CGFloat rowHeight) : m_rowHeight(rowHeight) {}

    long rows() const { return m_rows; }
    // Fewer rows keep the position within them.
    void setRows(long rows);
    bool isLooping() const { return m_looping; }
    void setLooping(bool looping);
    // The row drawn at a place on the drum (a whole position, possibly beyond either end):
    // itself, its row round a looping wheel, or -1 past the ends of one that does not loop.
    long rowAt(long place) const;
    CGFloat rowHeight() const { return m_rowHeight; }
    // The position as drawn (between rows while it turns; past the ends of a looping wheel
    // while it turns round them).
    CGFloat position() const { return m_position; }
    // The row in the band: where it rests, or where it is passing now.
    long row() const;
    // The row it will rest on.
    long targetRow() const;
    bool isMoving() const { return m_moving; }
    bool isDragging() const { return m_dragging; }

    // Code puts a row in the band, at once or turning there.
    void setRow(long row, bool animated, double now);

    // A finger: down at y (in points), moving, lifted. Moving the finger up shows later rows.
    void beginDrag(CGFloat y, double now);
    void dragTo(CGFloat y, double now);
    // Lifted: a flick keeps turning and slows down; otherwise it settles on the nearest row.
    void endDrag(double now);
    // The mouse wheel: `rows` more (later rows when positive) beyond where it was going.
    void turnBy(long rows, double now);

    // Moves the position to the clock; true when it came to rest on this step.
    bool advanceTo(double now);

private:
    void settleOn(long row, double now, double duration);
    // Where a position may go: within the rows, or anywhere round a looping wheel.
    CGFloat bounded(CGFloat position) const;
    CGFloat m_rowHeight;
    long m_rows = 0;
    bool m_looping = false;
    CGFloat m_position = 0;
    // The drag: where the finger and the wheel were when it went down, and the latest speed.
    bool m_dragging = false;
    CGFloat m_dragY = 0, m_dragPosition = 0, m_lastPosition = 0, m_velocity = 0;
    double m_lastMove = 0;
    // The settling: from where, to which row, over what time.
    bool m_moving = false;
    long m_target = 0;
    CGFloat m_from = 0;
    double m_start = 0, m_duration = 0;
};
