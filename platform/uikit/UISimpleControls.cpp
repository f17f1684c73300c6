// Page control, activity indicator, progress bar, slider, switch and segmented control.
#include "UIActivityIndicatorView.h"
#include "UIPageControl.h"
#include "UIProgressView.h"
#include "UISegmentedControl.h"
#include "UISlider.h"
#include "UIImage.h"
#include "UIStringDrawing.h"
#include "UISwitch.h"

#include <cmath>

// Shared fallback tint, made on the first call and kept for the rest of the program; the progress
// bar, slider, switch and segments use it while they have no tint of their own.
static const Ref<UIColor>& blue() {
    static Ref<UIColor> c = UIColor::colorWithHex(0x2f7fe0);
    return c;
}

// ---- page control

void UIPageControlDot::drawRect(CGRect rect) {
    // A dot given a picture draws as an ordinary image view, and its colour then plays no part.
    if (image()) {
        UIImageView::drawRect(rect);
        return;
    }
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || !color) return;
    ctx->setFillColorWithColor(color);
    ctx->fillEllipseInRect(bounds());
}

// Brings the number of dot subviews in line with the pages, removing surplus ones from the end and
// appending missing ones. The current page is pulled into range first: going from 5 pages at page
// 4 to 3 pages leaves page 2, and zero pages leave 0.
void UIPageControl::setNumberOfPages(long n) {
    m_pages = std::max(0L, n);
    m_current = std::min(m_current, std::max(0L, m_pages - 1));
    // A copy, so removing dots does not disturb the walk, and its size is still the old count when
    // the second loop starts adding.
    auto dots = subviews();
    for (size_t i = size_t(m_pages); i < dots.size(); ++i) dots[i]->removeFromSuperview();
    for (size_t i = dots.size(); i < size_t(m_pages); ++i) {
        auto dot = make<UIPageControlDot>(CGRectMake(0, 0, 7, 7));
        dot->setBackgroundColor(UIColor::clearColor());
        dot->setOpaque(false);
        // Touches have to reach the control itself, which picks the page from the side tapped and
        // not from the dot hit.
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
    }
    updateDotColors();
    setNeedsLayout();
}

// Out of range pages are clamped, so -1 gives page 0. No event is sent from here; endTrackingAt
// sends it after a tap.
void UIPageControl::setCurrentPage(long p) {
    m_current = std::clamp(p, 0L, std::max(0L, m_pages - 1));
    updateDotColors();
    setNeedsLayout();
}

void UIPageControl::setHidesForSinglePage(bool h) {
    m_hidesSingle = h;
    setNeedsLayout();
}

void UIPageControl::setPageIndicatorTintColor(const Ref<UIColor>& c) {
    m_dot = c;
    updateDotColors();
}

void UIPageControl::setCurrentPageIndicatorTintColor(const Ref<UIColor>& c) {
    m_currentDot = c;
    updateDotColors();
}

// Counts only the dot subviews, so some other subview does not shift which dot is current. It has
// to run after the page, the dot count or a colour changes, as each dot keeps its own copy of the
// colour.
void UIPageControl::updateDotColors() {
    long i = 0;
    for (auto& v : subviews())
        if (auto dot = std::dynamic_pointer_cast<UIPageControlDot>(v)) {
            dot->color = i == m_current ? (m_currentDot ? m_currentDot : UIColor::whiteColor())
                                        : (m_dot ? m_dot : UIColor::colorWithWhite_alpha(1, 0.35));
            dot->setNeedsDisplay();
            ++i;
        }
}

void UIPageControl::layoutSubviews() {
    // Dots in a row centred in the control, 9 points apart; a dot with an image takes its size.
    std::vector<Ref<UIImageView>> dots;
    for (auto& v : subviews())
        if (auto d = std::dynamic_pointer_cast<UIImageView>(v)) dots.push_back(d);
    bool hide = m_hidesSingle && m_pages == 1;
    double gap = 9, total = 0;
    auto sizeOf = [](const Ref<UIImageView>& d) { return d->image() ? d->image()->size() : CGSizeMake(7, 7); };
    // The gap is added before each dot but the first. Three plain dots make 7 + 16 + 16 = 39
    // points, so in a control 100 wide the row starts at x = 30.5.
    for (size_t i = 0; i < dots.size(); ++i) total += sizeOf(dots[i]).width + (i ? gap : 0);
    CGRect b = bounds();
    double x = (b.size.width - total) / 2;
    for (auto& d : dots) {
        CGSize s = sizeOf(d);
        d->setFrame(CGRectMake(x, (b.size.height - s.height) / 2, s.width, s.height));
        d->setHidden(hide);
        x += s.width + gap;
    }
}

// A tap in the left half goes one page back and one in the right half goes forward. At the first
// or last page a tap that would leave the range changes nothing and sends no event.
void UIPageControl::endTrackingAt(CGPoint p, bool inside) {
    if (!inside || m_pages <= 1) return;
    long next = p.x < bounds().size.width / 2 ? m_current - 1 : m_current + 1;
    if (next < 0 || next >= m_pages) return;
    setCurrentPage(next);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

// ---- activity indicator

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style) : m_style(style) {
    setActivityIndicatorViewStyle(style);
    // Nothing shows until startAnimating is called.
    setHidden(true);
    setUserInteractionEnabled(false);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s) {
    m_style = s;
    double side = s == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20;
    // The centre is read before the resize and put back after it, so a change of style grows or
    // shrinks the spinner in place.
    CGPoint c = center();
    setBounds(CGRectMake(0, 0, side, side));
    setCenter(c);
}

void UIActivityIndicatorView::startAnimating() {
    m_animating = true;
    setHidden(false);
    setNeedsDisplay();
}
void UIActivityIndicatorView::stopAnimating() {
    m_animating = false;
    if (m_hides) setHidden(true);
    setNeedsDisplay();
}
// While stopped this acts at once: true hides the view and false shows the still spinner. While
// animating it matters only at the next stopAnimating.
void UIActivityIndicatorView::setHidesWhenStopped(bool h) {
    m_hides = h;
    if (!m_animating) setHidden(h);
}

void UIActivityIndicatorView::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    Ref<UIColor> c = m_color ? m_color : (m_style == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor());
    double r = std::min(rect.size.width, rect.size.height) / 2;
    CGPoint mid{CGRectGetMidX(rect), CGRectGetMidY(rect)};
    // The clock times 12, floored and taken modulo 12, gives the turn: a time of 2.25 makes 27 and
    // so step 3. A stopped spinner stays at step 0.
    int step = m_animating ? int(std::floor(RunLoop::main().now() * 12)) % 12 : 0;
    ctx->saveGState();
    ctx->setLineCap(kCGLineCapRound);
    ctx->setLineWidth(r * 0.2);
    for (int i = 0; i < 12; ++i) {
        // Each step turns the whole ring by 30 degrees, and the last term puts spoke 0 at the top
        // for step 0. Strength falls from 1 at spoke 0 to 1 - 11/14, about 0.21, at spoke 11.
        double a = (i - step) * M_PI / 6 - M_PI / 2;
        double strength = 1.0 - ((i + 12) % 12) / 14.0;
        // Multiplying by the colour's own alpha keeps a translucent colour translucent.
        ctx->setStrokeColorWithColor(c->colorWithAlphaComponent(c->alpha() * strength));
        ctx->beginPath();
        ctx->moveToPoint(mid.x + std::cos(a) * r * 0.45, mid.y + std::sin(a) * r * 0.45);
        ctx->addLineToPoint(mid.x + std::cos(a) * r * 0.9, mid.y + std::sin(a) * r * 0.9);
        ctx->strokePath();
    }
    ctx->restoreGState();
    if (m_animating) setNeedsDisplay(); // its next picture in the next frame
}

// ---- progress

void UIProgressView::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    CGRect track = CGRectMake(rect.origin.x, CGRectGetMidY(rect) - 4.5, rect.size.width, 9);
    ctx->setFillColorWithColor(m_track ? m_track : UIColor::colorWithWhite_alpha(0.85, 1));
    ctx->beginPath();
    ctx->addRoundedRect(track, 4.5);
    ctx->fillPath();
    CGRect bar = track;
    // Progress 0.25 on a track 200 wide gives a bar of 50 points; at zero the bar is skipped
    // altogether.
    bar.size.width *= m_progress;
    if (bar.size.width > 0) {
        ctx->setFillColorWithColor(m_tint ? m_tint : blue());
        ctx->beginPath();
        ctx->addRoundedRect(bar, 4.5);
        ctx->fillPath();
    }
}

// ---- slider

float UISlider::valueAt(CGPoint p) const {
    // The thumb's centre travels between 11.5 points from either edge, the same span drawRect
    // uses, so the thumb lands under the finger. In a slider 123 wide the travel is 100, and x =
    // 61.5 gives the middle of the range. The lower bound of 1 keeps the divisor positive in a
    // very narrow slider.
    double w = std::max(1.0, bounds().size.width - 23);
    double t = std::clamp((p.x - 11.5) / w, 0.0, 1.0);
    return float(m_min + (m_max - m_min) * t);
}
bool UISlider::beginTrackingAt(CGPoint p) {
    setValue(valueAt(p));
    // The first touch sends the event even if the value was already there.
    if (m_continuous) sendActionsForControlEvents(UIControlEventValueChanged);
    return true;
}
bool UISlider::continueTrackingAt(CGPoint p) {
    float old = m_value;
    setValue(valueAt(p));
    // Only a real change is sent, so dragging on past either end, where the value is clamped,
    // stays silent.
    if (m_continuous && old != m_value) sendActionsForControlEvents(UIControlEventValueChanged);
    return true;
}
void UISlider::endTrackingAt(CGPoint p, bool) {
    setValue(valueAt(p));
    // A slider that is not continuous sends its single event here, also when the finger is lifted
    // outside the control or the value ended where it began.
    if (!m_continuous) sendActionsForControlEvents(UIControlEventValueChanged);
}
void UISlider::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    // With an empty range the thumb sits at the left end, which avoids dividing zero by zero.
    double t = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0;
    double y = CGRectGetMidY(rect), x0 = rect.origin.x + 11.5, w = rect.size.width - 23;
    if (m_thumb || m_minTrack || m_maxTrack) {
        const double th = m_thumb ? std::min(rect.size.height, m_thumb->size().height) : 22;
        // The thumb picture is fitted to the slider's height and keeps its proportions: one of 40
        // by 60 in a slider 30 high is drawn 20 by 30.
        const double tw = m_thumb ? m_thumb->size().width * th / std::max(1.0, m_thumb->size().height) : 22;
        // The thumb's centre, where the left track picture ends and the right one begins.
        const double trackH = std::min(rect.size.height, 9.0), split = x0 + w * t;
        if (m_minTrack) ctx->drawImage(CGRectMake(rect.origin.x, y - trackH / 2, split - rect.origin.x, trackH), m_minTrack.get());
        if (m_maxTrack) ctx->drawImage(CGRectMake(split, y - trackH / 2, CGRectGetMaxX(rect) - split, trackH), m_maxTrack.get());
        if (m_thumb) ctx->drawImage(CGRectMake(split - tw / 2, y - th / 2, tw, th), m_thumb.get());
        return;
    }
    ctx->setFillColorWithColor(UIColor::colorWithWhite_alpha(0.8, 1));
    ctx->beginPath();
    ctx->addRoundedRect(CGRectMake(x0, y - 2, w, 4), 2);
    ctx->fillPath();
    ctx->setFillColorWithColor(m_minTint ? m_minTint : blue());
    ctx->beginPath();
    ctx->addRoundedRect(CGRectMake(x0, y - 2, w * t, 4), 2);
    ctx->fillPath();
    // Saving the state confines the shadow to the thumb.
    ctx->saveGState();
    ctx->setShadowWithColor({0, 1}, 2, UIColor::colorWithWhite_alpha(0, 0.35));
    ctx->setFillColorWithColor(UIColor::whiteColor());
    ctx->fillEllipseInRect(CGRectMake(x0 + w * t - 11, y - 11, 22, 22));
    ctx->restoreGState();
}

// ---- switch

UISwitch::UISwitch(CGRect frame) : UIControl(CGRectMake(frame.origin.x, frame.origin.y, 79, 27)) {}

// The flag flips before the event goes out, so a handler reading isOn sees the new state. Lifting
// the finger outside leaves the switch as it was.
void UISwitch::endTrackingAt(CGPoint, bool inside) {
    if (!inside) return;
    m_on = !m_on;
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISwitch::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    // Half a point on every side, so that a one point outline stays inside the rectangle.
    CGRect r = CGRectInset(rect, 0.5, 0.5);
    ctx->setFillColorWithColor(m_on ? (m_tint ? m_tint : blue()) : UIColor::colorWithWhite_alpha(0.93, 1));
    ctx->beginPath();
    ctx->addRoundedRect(r, r.size.height / 2);
    ctx->fillPath();
    ctx->setStrokeColorWithColor(UIColor::colorWithWhite_alpha(0.6, 1));
    ctx->beginPath();
    ctx->addRoundedRect(r, r.size.height / 2);
    ctx->strokePath();
    auto font = UIFont::boldSystemFontOfSize(14);
    ctx->setFillColorWithColor(m_on ? UIColor::whiteColor() : UIColor::grayColor());
    // The word takes the part the knob leaves free. At height 27 the knob is 26 across, hence the
    // 26 points kept clear on the right when on and on the left when off.
    CGRect textRect = m_on ? CGRectMake(r.origin.x, r.origin.y + 4, r.size.width - 26, 20)
                           : CGRectMake(r.origin.x + 26, r.origin.y + 4, r.size.width - 26, 20);
    drawInRect_withFont_lineBreakMode_alignment(m_on ? "ON" : "OFF", textRect, font.get(), NSLineBreakByClipping,
                                                NSTextAlignmentCenter, 1);
    double d = r.size.height;
    CGRect knob = CGRectMake(m_on ? r.origin.x + r.size.width - d : r.origin.x, r.origin.y, d, d);
    ctx->saveGState();
    ctx->setShadowWithColor({0, 1}, 2, UIColor::colorWithWhite_alpha(0, 0.35));
    ctx->setFillColorWithColor(UIColor::whiteColor());
    ctx->fillEllipseInRect(knob);
    ctx->restoreGState();
}

// ---- segmented control

UISegmentedControl::UISegmentedControl(const std::vector<std::string>& items)
    : UIControl(CGRectMake(0, 0, 60.0 * std::max<size_t>(1, items.size()), 30)), m_titles(items) {}

void UISegmentedControl::setTitle_forSegmentAtIndex(const std::string& t, long i) {
    if (i >= 0 && i < numberOfSegments()) m_titles[size_t(i)] = t;
    setNeedsDisplay();
}
void UISegmentedControl::insertSegmentWithTitle_atIndex_animated(const std::string& t, long i, bool) {
    // An index past the end appends and a negative one inserts at the front.
    i = std::clamp(i, 0L, numberOfSegments());
    m_titles.insert(m_titles.begin() + i, t);
    // The selection stays with its segment: with 1 selected, inserting at 0 or 1 makes it 2, while
    // inserting at 2 leaves it. No selection is -1, below any clamped index, so it is untouched.
    if (m_selected >= i) ++m_selected;
    setNeedsDisplay();
}

std::string UISegmentedControl::visibleText() const {
    std::string all;
    for (auto& t : m_titles) all += (all.empty() ? "" : " ") + t;
    return all;
}

void UISegmentedControl::endTrackingAt(CGPoint p, bool inside) {
    if (!inside || m_titles.empty()) return;
    // In a control 180 wide with three titles each slice is 60, so x = 130 gives 2. A touch
    // exactly on the right edge works out as 3 and is clamped back to 2.
    long i = std::clamp(long(p.x / (bounds().size.width / double(m_titles.size()))), 0L, numberOfSegments() - 1);
    if (m_momentary) {
        sendActionsForControlEvents(UIControlEventValueChanged);
        return;
    }
    // Tapping the segment already selected sends no event.
    if (i == m_selected) return;
    m_selected = i;
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISegmentedControl::drawRect(CGRect rect) {
    if (m_titles.empty()) return;
    CGContext* ctx = UIGraphicsGetCurrentContext();
    Ref<UIColor> tint = m_tint ? m_tint : blue();
    CGRect r = CGRectInset(rect, 0.5, 0.5);
    double w = r.size.width / double(m_titles.size());
    auto font = UIFont::boldSystemFontOfSize(13);
    ctx->saveGState();
    ctx->beginPath();
    ctx->addRoundedRect(r, 5);
    // The clip rounds the outer corners of the first and last segments, which are filled as plain
    // rectangles.
    ctx->clip();
    ctx->setFillColorWithColor(UIColor::whiteColor());
    ctx->fillRect(r);
    for (size_t i = 0; i < m_titles.size(); ++i) {
        CGRect seg = CGRectMake(r.origin.x + w * double(i), r.origin.y, w, r.size.height);
        bool sel = long(i) == m_selected;
        if (sel) {
            ctx->setFillColorWithColor(tint);
            ctx->fillRect(seg);
        }
        ctx->setFillColorWithColor(sel ? UIColor::whiteColor() : tint);
        double lh = font->lineHeight();
        drawInRect_withFont_lineBreakMode_alignment(m_titles[i], CGRectMake(seg.origin.x + 2, seg.origin.y + (seg.size.height - lh) / 2, seg.size.width - 4, lh),
                                                    font.get(), NSLineBreakByTruncatingTail, NSTextAlignmentCenter, 1);
        // A divider stands at the left edge of each segment except the first, whose edge is the
        // outline.
        if (i > 0) {
            ctx->setFillColorWithColor(tint);
            ctx->fillRect(CGRectMake(seg.origin.x, seg.origin.y, 1, seg.size.height));
        }
    }
    // The clip must be dropped before the outline is stroked, or it would cut away the outer half
    // of the line.
    ctx->restoreGState();
    ctx->setStrokeColorWithColor(tint);
    ctx->beginPath();
    ctx->addRoundedRect(r, 5);
    ctx->strokePath();
}
