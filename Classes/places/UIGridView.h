#pragma once
// The editable icon grid: fixed-size items (95 x 100) in rows over a fixed layout area.
// A tap selects an item; a press held for more than 1.5 s turns delete mode on (items
// wobble and carry delete badges, can be dragged to another place, and a badge tap removes
// its item). A data source builds the items; a delegate hears selections, deletions and moves.
#include "KeyValueObserving.h"
#include "NSDate.h"
#include "NSTimer.h"
#include "UIButton.h"
#include "UIGridItem.h"
#include "UIView.h"
#include "gridScrollView.h"

#include <vector>

class UIGridView;

class UIGridViewDataSource {
public:
    virtual ~UIGridViewDataSource() = default;
    virtual long gridItemCount(UIGridView* grid) = 0;
    // The item for an index from 0 to count - 1, laid out for a 95 x 100 frame.
    virtual Ref<UIGridItem> gridItemWithIndex_withIndex(UIGridView* grid, long index) = 0;
};

class UIGridViewDelegate {
public:
    virtual ~UIGridViewDelegate() = default;
    virtual void viewSelectedWithIndex_withIndex(UIGridView* grid, long index) = 0;
    // The grid has already taken the item off; it reloads right after this call.
    virtual void viewDeletedWithIndex_withIndex(UIGridView* grid, long index) = 0;
    // Sent before the grid moves the item from `from` to `to` in its own list.
    virtual void viewExchangeWithIndex_withIndex1_withIndex2(UIGridView* grid, long from, long to) = 0;
};

class UIGridView : public UIView {
public:
    static constexpr CGFloat kItemWidth = 95;
    static constexpr CGFloat kItemHeight = 100;
    static constexpr double kPressDuration = 1.5;
    static constexpr double kTimerPeriod = 0.2;
    static constexpr CGFloat kTapSlop = 10;

    UIGridView() : UIGridView(CGRectZero) {}
    // initWithFrame: (the rest of the construction runs once the grid is owned, see make).
    explicit UIGridView(CGRect frame);
    ~UIGridView() override;
    // Builds a grid: make<UIGridView>(frame) works too, the set-up runs on first use.
    static Ref<UIGridView> initWithFrame(CGRect frame);

    Ref<UIGridViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const Ref<UIGridViewDataSource>& d) { m_dataSource = d; }
    Ref<UIGridViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UIGridViewDelegate>& d) { m_delegate = d; }

    void reloadData();
    Ref<UIGridItem> dequeueReusableCellWithIdentifier(const std::optional<std::string>& identifier) const;

    bool deleteActiving() const { return m_deleteActiving.get(); }
    void setDeleteActiving(bool v) { m_deleteActiving.set(v); }
    // Key-value observation of "deleteActiving".
    Observable<bool>& deleteActivingObservable() { return m_deleteActiving; }

    void showDeleteAnimation();
    void cancelDeleteAnimation();
    void resetLayoutAfterRotation();

    // Its own steps.
    void initScrollView();
    void initAlphaLayer();
    void initItemViews() {}
    void resetLayoutValues();
    void setScrollViewContentSize();
    void layoutItemViews();
    CGPoint getOriginPointWithIndex(long index) const;
    CGPoint getCenterPointWithIndex(long index) const;
    bool exchangeViewsPosition(const Ref<UIGridItem>& item);
    void addAlphaLayerInView(UIView* item);
    void removeAlphaLayer();
    void removeItemView(const Ref<UIGridItem>& item);
    void checkDeleteWithShowAlertView(UIButton* badge);
    void startTimerThead();
    void stopTouchTimer();
    void checkTouchTime(NSTimer* timer);
    void whippingAnimationWithView(UIView* item);
    void removeAnimationWithView(UIView* item);
    void scaleAnimationWithView(UIView*) {}

    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    // A cancelled sequence counts as a release that selects nothing.
    void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;

    // Read access for screens and tests.
    const Ref<gridScrollView>& scrollView() { ensureSetUp(); return m_scrollView; }
    const std::vector<Ref<UIGridItem>>& itemViews() const { return m_itemViews; }
    const std::vector<Ref<UIButton>>& deleteBtns() const { return m_deleteBtns; }
    long rowCount() const { return m_rowCount; }
    long columnCount() const { return m_columnCount; }
    CGFloat rowIntervalSpace() const { return m_rowIntervalSpace; }
    CGFloat columnIntervalSpace() const { return m_columnIntervalSpace; }
    const Ref<CALayer>& alphaLayer() const { return m_alphaLayer; }
    Ref<UIView> currentSelectedView() const { return m_currentSelectedView.lock(); }
    bool isPressTimerRunning() const { return bool(m_touchTimer); }
    // Whether the item wobbles now.
    static bool isWobbling(const UIView* item);

    std::string description() const override { return "<UIGridView>"; }

private:
    void ensureSetUp();
    Ref<UIButton> makeDeleteBadge(const Ref<UIGridItem>& item);
    void endTouch(const NSSet_UITouch& touches, bool cancelled);

    bool m_setUp = false;
    Ref<gridScrollView> m_scrollView;
    Weak<UIView> m_currentSelectedView;
    Ref<CALayer> m_alphaLayer;
    long m_rowCount = 0;
    long m_columnCount = 0;
    CGFloat m_rowIntervalSpace = 0;
    CGFloat m_columnIntervalSpace = 0;
    std::vector<Ref<UIGridItem>> m_itemViews;
    std::vector<Ref<UIButton>> m_deleteBtns;
    Observable<bool> m_deleteActiving{"deleteActiving", false};
    NSDate m_touchStartTime;
    CGPoint m_touchStartPoint;
    CGPoint m_lastTouchPoint;
    Ref<NSTimer> m_touchTimer;
    Weak<UIGridViewDelegate> m_delegate;
    Weak<UIGridViewDataSource> m_dataSource;
};
