/*
 * Lays icon items out in a grid and, after a long press, switches to an edit state in which they
 * wobble, carry delete badges and can be dragged to another place. A touch on an item starts a
 * polling timer that turns the edit state on; from then on moves drag and reorder, and the release
 * settles the item in its slot. Outside the edit state a short, still touch is reported as a
 * selection. An item's tag serves as its index in m_itemViews for dragging, deleting and
 * selecting, so reordering and removal renumber the tags. The data source supplies the items, and
 * the delegate is told of exchanges, deletions and selections.
 */
#include "UIGridView.h"

#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "UIImage.h"

#include <algorithm>
#include <cmath>

namespace {
const char* const kWobbleAnimation = "wobble";
constexpr float kWobbleRepeat = 2147483648.0f; // 2^31 rocks: until replaced

UIGridItem* asItem(UIView* v) { return dynamic_cast<UIGridItem*>(v); }

// With several touches in the set, whichever comes first is used. The pointer leads into the set
// and is valid only as long as the set is.
const Ref<UITouch>* anyTouch(const NSSet_UITouch& touches) {
    return touches.empty() ? nullptr : &*touches.begin();
}
} // namespace

// The four overrides do not call the base class but pass the touch up the responder chain, so a
// touch on the empty part of the scroll view reaches the grid as well.
void gridScrollView::touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (auto* n = nextResponder()) n->touchesBegan_withEvent(touches, event);
}
void gridScrollView::touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (auto* n = nextResponder()) n->touchesMoved_withEvent(touches, event);
}
void gridScrollView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (auto* n = nextResponder()) n->touchesEnded_withEvent(touches, event);
}
void gridScrollView::touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (auto* n = nextResponder()) n->touchesCancelled_withEvent(touches, event);
}

UIGridView::UIGridView(CGRect frame) : UIView(frame) {}

// Stops the poll if a press was still being timed.
UIGridView::~UIGridView() {
    if (m_touchTimer) m_touchTimer->invalidate();
}

// The way to get a grid that is ready at once. One built by the constructor alone is set up on its
// first reload, touch or rotation reset.
Ref<UIGridView> UIGridView::initWithFrame(CGRect frame) {
    auto grid = make<UIGridView>(frame);
    grid->ensureSetUp();
    return grid;
}

// Subviews can only be added once the grid is owned, so the construction finishes here.
void UIGridView::ensureSetUp() {
    if (m_setUp || !isOwned()) return;
    // Set before the steps run so that they happen once. The scroll view comes first because
    // resetLayoutValues returns early without it.
    m_setUp = true;
    initScrollView();
    initAlphaLayer();
    initItemViews();
    resetLayoutValues();
    layoutItemViews();
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void UIGridView::initScrollView() {
    m_scrollView = make<gridScrollView>(frame());
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setScrollEnabled(true);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setUserInteractionEnabled(true);
    m_scrollView->setBackgroundColor(UIColor::clearColor());
    m_scrollView->setOpaque(false);
    // At index 0 the scroll view lies behind the items, which are added to the grid itself and not
    // to the scroll view.
    insertSubview_atIndex(m_scrollView, 0);
}

// One half-black layer serves the whole grid; it is moved to whichever item is pressed.
void UIGridView::initAlphaLayer() {
    m_alphaLayer = CALayer::layer();
    m_alphaLayer->setFrame(CGRectMake(0, 0, kItemWidth, kItemHeight));
    m_alphaLayer->setCornerRadius(6);
    m_alphaLayer->setMasksToBounds(true);
    m_alphaLayer->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.5));
}

void UIGridView::resetLayoutValues() {
    if (!m_scrollView) return;
    // The application runs in portrait only (the platform has no other orientation).
    const bool portrait = true;
    m_scrollView->setFrame(portrait ? CGRectMake(0, 0, 320, 480) : CGRectMake(0, 0, 480, 320));
    CGFloat w = m_scrollView->frame().size.width, h = m_scrollView->frame().size.height;
    // m_rowCount is how many items fit side by side, and the width left over is shared by one gap
    // more than there are items. If an item were 90 wide, 320 would hold 3, and the remaining 50
    // would make 4 gaps of 12.5. The vertical values follow the same way.
    m_rowCount = long(w / kItemWidth);
    m_rowIntervalSpace = (w - CGFloat(m_rowCount) * kItemWidth) / CGFloat(m_rowCount + 1);
    m_columnCount = long(h / kItemHeight);
    m_columnIntervalSpace = (h - CGFloat(m_columnCount) * kItemHeight) / CGFloat(m_columnCount + 1);
    setScrollViewContentSize();
}

void UIGridView::resetLayoutAfterRotation() {
    ensureSetUp();
    resetLayoutValues();
    layoutItemViews();
}

void UIGridView::setScrollViewContentSize() {
    auto ds = dataSource();
    if (!ds || !m_scrollView || m_rowCount <= 0) return;
    double count = double(ds->gridItemCount(this));
    // A part-filled row counts as a whole one: 7 items at 3 a row need 3 rows. Each row adds its
    // own height and one gap.
    double rows = std::ceil(count / double(m_rowCount));
    m_scrollView->setContentSize(
        CGSizeMake(m_scrollView->frame().size.width, (m_columnIntervalSpace + kItemHeight) * rows));
}

CGPoint UIGridView::getOriginPointWithIndex(long i) const {
    // The lower bound of 1 avoids a division by zero before the layout is known. With 3 a row,
    // index 4 is column 1 of row 1, both counted from 0.
    long n = std::max<long>(m_rowCount, 1);
    CGFloat g = m_rowIntervalSpace, v = m_columnIntervalSpace;
    return CGPointMake(g + (g + kItemWidth) * CGFloat(i % n), v + (v + kItemHeight) * CGFloat(i / n));
}

CGPoint UIGridView::getCenterPointWithIndex(long i) const {
    CGPoint o = getOriginPointWithIndex(i);
    return CGPointMake(o.x + kItemWidth / 2, o.y + kItemHeight / 2);
}

void UIGridView::reloadData() {
    ensureSetUp();
    auto ds = dataSource();
    if (!ds) return;
    // Only the list is emptied; the views stay on the grid and are matched by identifier below.
    m_itemViews.clear();
    long count = ds->gridItemCount(this);
    for (long i = 0; i < count; ++i) {
        auto item = ds->gridItemWithIndex_withIndex(this, i);
        if (!item) continue;
        m_itemViews.push_back(item);
        // An item whose identifier is already on the grid keeps its frame, tag and badge. The
        // source must therefore return that same object, for a new one with the same identifier
        // would be listed but not added as a subview.
        if (dequeueReusableCellWithIdentifier(item->_identifier())) continue;
        item->setFrame(CGRectMake(0, 0, kItemWidth, kItemHeight));
        item->setTag(int(i));
        addSubview(item);
        // An item that arrives during editing gets its badge and wobble now, as the others did
        // when editing began.
        if (deleteActiving()) {
            auto badge = makeDeleteBadge(item);
            m_deleteBtns.push_back(badge);
            whippingAnimationWithView(item.get());
        }
    }
    setScrollViewContentSize();
    layoutItemViews();
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setUserInteractionEnabled(true);
}

// Searches the items currently on the grid, not a pool of spare ones, and the one found stays
// where it is. No identifier gives null.
Ref<UIGridItem> UIGridView::dequeueReusableCellWithIdentifier(const std::optional<std::string>& identifier) const {
    if (!identifier) return nullptr;
    for (auto& v : subviews()) {
        auto item = std::dynamic_pointer_cast<UIGridItem>(v);
        if (item && item->_identifier() == *identifier) return item;
    }
    return nullptr;
}

void UIGridView::layoutItemViews() {
    if (m_itemViews.empty()) return;
    auto held = m_currentSelectedView.lock();
    UIView::performWithoutAnimation([&] {
        for (std::size_t i = 0; i < m_itemViews.size(); ++i) {
            // The held item follows the finger; placing it here would pull it away in the middle
            // of a drag.
            if (m_itemViews[i] == held) continue;
            m_itemViews[i]->setCenter(getCenterPointWithIndex(long(i)));
        }
    });
}

Ref<UIButton> UIGridView::makeDeleteBadge(const Ref<UIGridItem>& item) {
    auto badge = UIButton::buttonWithType(UIButtonTypeCustom);
    // Centred at (8, 9) in the item, so the badge sits over its top left corner. Being a subview,
    // it moves and wobbles with the item.
    badge->setFrame(CGRectMake(-17, -16, 50, 50));
    badge->setBackgroundImage_forState(UIImage::imageNamed("删除1.png"), UIControlStateNormal);
    badge->addTarget_action_forControlEvents(selfRef<UIGridView>(), &UIGridView::checkDeleteWithShowAlertView,
                                             UIControlEventTouchUpInside);
    item->addSubview(badge);
    return badge;
}

// Needs the edit state to be on already. The item under the finger is enlarged instead of
// wobbling, but gets a badge like the rest.
void UIGridView::showDeleteAnimation() {
    if (!deleteActiving()) return;
    auto held = m_currentSelectedView.lock();
    for (auto& item : m_itemViews) {
        if (item == held) scaleAnimationWithView(item.get());
        else whippingAnimationWithView(item.get());
        m_deleteBtns.push_back(makeDeleteBadge(item));
    }
}

void UIGridView::cancelDeleteAnimation() {
    for (auto& item : m_itemViews) removeAnimationWithView(item.get());
    // The list may still hold badges of items deleted during editing; they are taken off here too.
    for (auto& badge : m_deleteBtns) badge->removeFromSuperview();
    m_deleteBtns.clear();
    setDeleteActiving(false);
}

void UIGridView::whippingAnimationWithView(UIView* item) {
    if (!item) return;
    // The rock runs from -0.025 to +0.025 radians and from about half a point up to half a point
    // down, 0.15 seconds each way. The starting tilt is set without animation so that the swing is
    // even on both sides.
    CGAffineTransform start =
        CGAffineTransformTranslate(CGAffineTransformMakeRotation(-0.025), 0, -0.5);
    UIView::performWithoutAnimation([&] { item->setTransform(start); });
    CGAffineTransform end = CGAffineTransformTranslate(CGAffineTransformRotate(start, 0.05), 0, 1);
    UIView::beginAnimations_context(kWobbleAnimation, nullptr);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    UIView::setAnimationDuration(0.15);
    UIView::setAnimationRepeatCount(kWobbleRepeat);
    UIView::setAnimationRepeatAutoreverses(true);
    item->setTransform(end);
    UIView::commitAnimations();
}

void UIGridView::removeAnimationWithView(UIView* item) {
    if (!item) return;
    // A single new transform animation takes the place of the endless one, and starting from the
    // current state keeps the item from jumping.
    UIView::beginAnimations_context("stop", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationBeginsFromCurrentState(true);
    item->setTransform(CGAffineTransformIdentity);
    UIView::commitAnimations();
}

bool UIGridView::isWobbling(const UIView* item) {
    auto anim = item ? item->layer()->animationForKey("transform") : nullptr;
    // The return to rest also animates the transform, so repetition and autoreverse are what tell
    // a wobble from it.
    return anim && anim->repeatCount() > 1 && anim->autoreverses();
}

bool UIGridView::exchangeViewsPosition(const Ref<UIGridItem>& item) {
    if (!item || m_rowCount <= 0) return false;
    long s = item->tag();
    long n = m_rowCount;
    long count = long(m_itemViews.size());
    // Stops when the tag no longer points at this item, since the distances below would be
    // measured from the wrong slot.
    if (s < 0 || s >= count || m_itemViews[std::size_t(s)] != item) return false;
    CGPoint o = getOriginPointWithIndex(s);
    CGPoint at = item->frame().origin;
    CGFloat g = m_rowIntervalSpace, v = m_columnIntervalSpace;
    CGFloat halfW = kItemWidth / 2, halfH = kItemHeight / 2;
    long t = s;
    // The item must travel more than half its size plus a gap from its slot. With 90-wide items
    // and 12.5 gaps that is 57.5, so item 4 of 9, three a row, dragged 60 to the right gets t = 5.
    // The first column cannot go left, nor the last column or last item right. Sideways is tested
    // before up and down, so one call moves one step.
    if (s % n != 0 && at.x - o.x < -(g + halfW)) t = s - 1;
    else if (s % n != n - 1 && s != count - 1 && at.x - o.x > g + halfW) t = s + 1;
    else if (at.y - o.y < -(v + halfH)) t = s - n;
    else if (at.y - o.y > v + halfH) t = s + n;
    if (t < 0 || t >= count || t == s) return false;
    // The delegate may let go of the grid, so it is held for the rest of the call.
    auto keep = selfRef<UIGridView>();
    if (auto d = delegate()) d->viewExchangeWithIndex_withIndex1_withIndex2(this, s, t);
    // The delegate may have reloaded the grid; move the item where it is now.
    auto it = std::find(m_itemViews.begin(), m_itemViews.end(), item);
    if (it == m_itemViews.end()) return false;
    m_itemViews.erase(it);
    // A move, not a swap: taking A from index 0 to 3 in A B C D E gives B C D A E. The index is
    // capped because a reload by the delegate may have shortened the list.
    m_itemViews.insert(m_itemViews.begin() + std::min<long>(t, long(m_itemViews.size())), item);
    // Tags follow the new order, so the next drag step and the release measure from the new slot.
    for (std::size_t k = 0; k < m_itemViews.size(); ++k) m_itemViews[k]->setTag(int(k));
    return true;
}

void UIGridView::addAlphaLayerInView(UIView* item) {
    if (!item || !m_alphaLayer) return;
    // Already on this item, so there is nothing to move.
    if (m_alphaLayer->superlayer() == item->layer()) return;
    m_alphaLayer->removeFromSuperlayer();
    item->layer()->addSublayer(m_alphaLayer);
}

void UIGridView::removeAlphaLayer() {
    if (m_alphaLayer) m_alphaLayer->removeFromSuperlayer();
}

void UIGridView::removeItemView(const Ref<UIGridItem>& item) {
    if (!item) return;
    auto keep = selfRef<UIGridView>();
    item->removeFromSuperview();
    // The tag is the index before removal, and the delegate is given this number.
    long i = item->tag();
    if (i >= 0 && std::size_t(i) < m_itemViews.size() && m_itemViews[std::size_t(i)] == item)
        m_itemViews.erase(m_itemViews.begin() + i);
    else
        m_itemViews.erase(std::remove(m_itemViews.begin(), m_itemViews.end(), item), m_itemViews.end());
    // Removing index 2 of 5 leaves the old 3 and 4 with tags 2 and 3.
    for (std::size_t k = 0; k < m_itemViews.size(); ++k) m_itemViews[k]->setTag(int(k));
    // The delegate hears of the removal before the reload, so it can update its data before the
    // source is asked for the count and items again.
    if (auto d = delegate()) d->viewDeletedWithIndex_withIndex(this, i);
    reloadData();
}

// The badge's superview is the item, and its tag says which one to remove. The removal happens at
// once, without asking the user.
void UIGridView::checkDeleteWithShowAlertView(UIButton* badge) {
    NSLog("delegate view");
    if (!badge) return;
    auto parent = badge->superview();
    if (!parent) return;
    long i = parent->tag();
    if (i < 0 || std::size_t(i) >= m_itemViews.size()) return;
    removeItemView(m_itemViews[std::size_t(i)]);
}

void UIGridView::startTimerThead() {
    // Repeats so that each tick can test both for the end of the press time and for a scroll that
    // cancels it.
    m_touchTimer = NSTimer::scheduledTimerWithTimeInterval_target(
        kTimerPeriod, selfRef<UIGridView>(), [](UIGridView* grid, NSTimer* t) { grid->checkTouchTime(t); }, true);
}

void UIGridView::stopTouchTimer() {
    if (!m_touchTimer) return;
    m_touchTimer->invalidate();
    m_touchTimer.reset();
}

void UIGridView::checkTouchTime(NSTimer*) {
    // A scroll means that the finger was not pressing an item, so the press and its highlight are
    // dropped.
    if (m_scrollView && m_scrollView->isDragging()) {
        stopTouchTimer();
        removeAlphaLayer();
        return;
    }
    if (deleteActiving()) return;
    if (NSDate::date().timeIntervalSinceDate(m_touchStartTime) > kPressDuration) {
        auto keep = selfRef<UIGridView>();
        // The state goes on first because showDeleteAnimation does nothing without it. The grid is
        // held above, as observers of the notification may release it.
        setDeleteActiving(true);
        NSNotificationCenter::defaultCenter()->postNotificationName("editCity");
        stopTouchTimer();
        showDeleteAnimation();
    }
}

void UIGridView::touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    NSLog("touchesBegan");
    auto* touch = anyTouch(touches);
    if (!touch) return;
    ensureSetUp();
    auto view = (*touch)->view();
    // Points are taken in the scroll view's coordinates here, in the moves and at the release, so
    // they can be compared.
    CGPoint p = (*touch)->locationInView(m_scrollView.get());
    if (asItem(view.get())) {
        m_currentSelectedView = view;
        addAlphaLayerInView(view.get());
        removeAnimationWithView(view.get());
        if (deleteActiving()) {
            // While editing, a moving finger drags the item, so scrolling is off until the
            // release.
            m_scrollView->setScrollEnabled(false);
            scaleAnimationWithView(view.get());
        } else {
            m_touchStartTime = NSDate::date();
            if (!m_touchTimer) startTimerThead();
        }
        // The start point decides whether the touch was a tap; the last point gives the step of
        // each drag move.
        m_touchStartPoint = p;
        m_lastTouchPoint = p;
    }
    // No further touch is taken until endTouch turns interaction back on.
    setUserInteractionEnabled(false);
}

void UIGridView::touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    NSLog("touchesMoved");
    auto* touch = anyTouch(touches);
    if (!touch) return;
    auto view = (*touch)->view();
    CGPoint p = (*touch)->locationInView(m_scrollView.get());
    if (deleteActiving()) {
        // The item shifts by the difference between two touch points, so it keeps its place under
        // the finger: from (100, 50) to (104, 47) it moves by +4 and -3.
        CGPoint previous = m_lastTouchPoint;
        m_lastTouchPoint = p;
        if (auto item = std::dynamic_pointer_cast<UIGridItem>(view)) {
            CGPoint c = item->center();
            UIView::performWithoutAnimation(
                [&] { item->setCenter(CGPointMake(c.x + p.x - previous.x, c.y + p.y - previous.y)); });
            // After a step in the order the other items go to their new slots, while
            // layoutItemViews leaves the held one alone.
            if (exchangeViewsPosition(item)) layoutItemViews();
        }
    } else if (std::fabs(p.x - m_touchStartPoint.x) > kTapSlop || std::fabs(p.y - m_touchStartPoint.y) > kTapSlop) {
        // Outside editing, a move beyond kTapSlop on either axis gives up the long press, so the
        // edit state will not start from this touch.
        removeAlphaLayer();
        stopTouchTimer();
    }
}

void UIGridView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    NSLog("touchesEnded");
    endTouch(touches, false);
}

void UIGridView::touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent*) { endTouch(touches, true); }

void UIGridView::endTouch(const NSSet_UITouch& touches, bool cancelled) {
    auto keep = selfRef<UIGridView>();
    auto* touch = anyTouch(touches);
    if (touch) {
        auto view = (*touch)->view();
        CGPoint p = (*touch)->locationInView(m_scrollView.get());
        if (auto* item = asItem(view.get())) {
            auto held = m_currentSelectedView.lock();
            removeAlphaLayer();
            removeAnimationWithView(held.get());
            if (deleteActiving()) {
                // The tag may have changed during the drag, so the item glides to its current slot
                // and not to the one it came from.
                CGPoint target = getCenterPointWithIndex(item->tag());
                UIView::beginAnimations_context("back", nullptr);
                UIView::setAnimationDuration(0.3);
                UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
                UIView::setAnimationBeginsFromCurrentState(true);
                item->setCenter(target);
                UIView::commitAnimations();
                // Its wobble was stopped when the touch began and starts again now.
                whippingAnimationWithView(held.get());
                if (m_scrollView) m_scrollView->setScrollEnabled(true);
            } else {
                // Released before the press time was up, so the edit state must not start
                // afterwards.
                stopTouchTimer();
                // A tap: released near where it began. A cancelled sequence selects nothing.
                bool near = std::fabs(p.x - m_touchStartPoint.x) < kTapSlop &&
                            std::fabs(p.y - m_touchStartPoint.y) < kTapSlop;
                if (!cancelled && near && held) {
                    if (auto d = delegate()) d->viewSelectedWithIndex_withIndex(this, held->tag());
                }
            }
        }
    }
    // Runs even when the set is empty or the touch was not on an item; otherwise the grid would
    // stay deaf after touchesBegan switched interaction off.
    m_currentSelectedView.reset();
    setUserInteractionEnabled(true);
}
