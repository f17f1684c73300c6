/*
 * Declares a scrolling table that asks two interfaces for what it shows: one supplies counts,
 * cells and edits, the other sizes, views and selection decisions. The table holds both weakly,
 * while it owns its cells, either in a map of shown cells or in a pool keyed by identifier. The
 * inline setters that change the data source or a height ask for nothing at once; they mark the
 * table as needing a reload and request a layout. Selection, delete confirmation and touch
 * tracking are kept as index paths, so they name positions rather than cells.
 */
#pragma once
// Tables: plain or grouped sections of rows from a data source, with header views, cell
// reuse, selection by touch, and an editing mode for deleting (with a confirmation button)
// and moving rows. Only the rows on screen have cells.
#include "NSIndexPath.h"
#include "UIScrollView.h"
#include "UITableViewCell.h"

#include <map>
#include <optional>
#include <vector>

class UITableView;

enum UITableViewStyle { UITableViewStylePlain, UITableViewStyleGrouped };
enum UITableViewCellSeparatorStyle { UITableViewCellSeparatorStyleNone, UITableViewCellSeparatorStyleSingleLine };
// Values run from 0 to 6 and then jump to 100, so they can't serve as indices into a compact
// table.
enum UITableViewRowAnimation {
    UITableViewRowAnimationFade, UITableViewRowAnimationRight, UITableViewRowAnimationLeft,
    UITableViewRowAnimationTop, UITableViewRowAnimationBottom, UITableViewRowAnimationNone,
    UITableViewRowAnimationMiddle, UITableViewRowAnimationAutomatic = 100,
};
enum UITableViewScrollPosition {
    UITableViewScrollPositionNone, UITableViewScrollPositionTop, UITableViewScrollPositionMiddle,
    UITableViewScrollPositionBottom,
};

// Two methods are pure, so a data source must at least count and build rows. The rest have
// defaults that give one section, no titles and no moving.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(UITableView*) { return 1; }
    virtual long tableView_numberOfRowsInSection(UITableView*, long section) = 0;
    virtual Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) = 0;
    virtual std::string tableView_titleForHeaderInSection(UITableView*, long section) { return ""; }
    virtual std::string tableView_titleForFooterInSection(UITableView*, long section) { return ""; }
    // Editing: rows can be edited unless this says no; they move only when it says yes and
    // the data source answers the move.
    virtual bool tableView_canEditRowAtIndexPath(UITableView*, const NSIndexPath&) { return true; }
    virtual bool tableView_canMoveRowAtIndexPath(UITableView*, const NSIndexPath&) { return false; }
    // Does nothing by default. Since rows are editable by default too, a data source that means to
    // support deletion or insertion must override this and change its own data here.
    virtual void tableView_commitEditingStyle_forRowAtIndexPath(UITableView*, UITableViewCellEditingStyle,
                                                                const NSIndexPath&) {}
    virtual void tableView_moveRowAtIndexPath_toIndexPath(UITableView*, const NSIndexPath& from, const NSIndexPath& to) {}
};

// Each method has a default, so a delegate overrides just what it needs. The base class lets the
// same object answer the scroll view's callbacks as well.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // Sizes: a negative answer means "not answered" (the table's own value is used).
    virtual CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return -1; }
    // Zero counts as an answer here, as it isn't negative: a delegate can return 0 for no header
    // space, while -1 falls back to the table's value.
    virtual CGFloat tableView_heightForHeaderInSection(UITableView*, long section) { return -1; }
    virtual CGFloat tableView_heightForFooterInSection(UITableView*, long section) { return -1; }
    // Null means the delegate gives no view for this header.
    virtual Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) { return nullptr; }
    virtual Ref<UIView> tableView_viewForFooterInSection(UITableView*, long section) { return nullptr; }
    virtual void tableView_willDisplayCell_forRowAtIndexPath(UITableView*, UITableViewCell*, const NSIndexPath&) {}
    // May redirect (another row) or refuse (nullopt) a selection.
    virtual std::optional<NSIndexPath> tableView_willSelectRowAtIndexPath(UITableView*, const NSIndexPath& p) { return p; }
    virtual void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath&) {}
    virtual void tableView_didDeselectRowAtIndexPath(UITableView*, const NSIndexPath&) {}
    virtual void tableView_accessoryButtonTappedForRowWithIndexPath(UITableView*, const NSIndexPath&) {}
    // With this default and the data source's default of editable rows, a plain table offers
    // deletion in editing mode. Override it to offer insertion, or no control, on chosen rows.
    virtual UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(UITableView*, const NSIndexPath&) {
        return UITableViewCellEditingStyleDelete;
    }
    // Empty: the platform's "Delete".
    virtual std::string tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*, const NSIndexPath&) {
        return "";
    }
};

class UITableView : public UIScrollView {
public:
    // Delegates to the other constructor, so members without an initializer, such as the style and
    // the header and footer heights, are set in one place.
    UITableView() : UITableView(CGRectZero, UITableViewStylePlain) {}
    explicit UITableView(CGRect frame, UITableViewStyle style = UITableViewStylePlain);

    UITableViewStyle style() const { return m_style; }
    // Locks the weak reference, so the result is null when no data source was set or its owner has
    // released it. Callers must check before use.
    Ref<UITableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    // The reload waits for a layout, so several setters called in a row don't each query the data
    // source.
    void setDataSource(const Ref<UITableViewDataSource>& d) { m_dataSource = d; m_needsReload = true; setNeedsLayout(); }
    Ref<UITableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UITableViewDelegate>& d);

    CGFloat rowHeight() const { return m_rowHeight; }
    // Needs a reload, not just a layout, because tops and heights are stored per row in the
    // sections and would otherwise stay at the old value.
    void setRowHeight(CGFloat h) { m_rowHeight = h; m_needsReload = true; setNeedsLayout(); }
    CGFloat sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(CGFloat h) { m_sectionHeaderHeight = h; m_needsReload = true; setNeedsLayout(); }
    CGFloat sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(CGFloat h) { m_sectionFooterHeight = h; m_needsReload = true; setNeedsLayout(); }
    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    // Separators take no space of their own in the row geometry, so a layout is enough and the
    // data source isn't asked again.
    void setSeparatorStyle(UITableViewCellSeparatorStyle s) { m_separatorStyle = s; setNeedsLayout(); }
    Ref<UIColor> separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Ref<UIColor>& c) { m_separatorColor = c; setNeedsLayout(); }
    Ref<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const Ref<UIView>& v);
    Ref<UIView> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(const Ref<UIView>& v);
    Ref<UIView> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(const Ref<UIView>& v);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) { m_allowsSelection = a; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool a) { m_allowsSelectionDuringEditing = a; }

    // Asks the data source again for everything; the selection is dropped.
    void reloadData();
    // Ignores both arguments and reloads the whole table, so the selection is lost even when it
    // lies in a section that wasn't named.
    void reloadSections_withRowAnimation(const std::vector<long>& sections, UITableViewRowAnimation) { reloadData(); }
    void reloadRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation);
    // The data source has already changed; the table takes the new counts and keeps its cells
    // for the rows that remain.
    void deleteRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation);
    void insertRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation);
    // Opens no batch and records nothing, so the inserts and deletes that follow aren't held back
    // by it. Only the closing call does work, by refreshing the geometry.
    void beginUpdates() {}
    void endUpdates() { refreshGeometry(); }

    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    CGRect rectForRowAtIndexPath(const NSIndexPath& p) const;
    CGRect rectForHeaderInSection(long section) const;
    CGRect rectForSection(long section) const;
    // Empty when no row lies at the point, so callers must test the result before using it.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint p) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell* cell) const;
    // The cell of a row on screen (null otherwise).
    Ref<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& p);
    std::vector<Ref<UITableViewCell>> visibleCells();
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    // The header view of a section, when the delegate gave one.
    Ref<UIView> headerViewForSection(long section);
    void scrollToRowAtIndexPath_atScrollPosition_animated(const NSIndexPath& p, UITableViewScrollPosition pos, bool animated);

    // A cell from the reuse pool (null when none is waiting).
    Ref<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // There is at most one selected row, as a single optional holds it. An empty value means none.
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath_animated_scrollPosition(const std::optional<NSIndexPath>& p, bool animated,
                                                      UITableViewScrollPosition pos);
    // Takes the row to deselect explicitly, unlike the select call above, which accepts an empty
    // path.
    void deselectRowAtIndexPath_animated(const NSIndexPath& p, bool animated);

    bool isEditing() const { return m_editing; }
    virtual void setEditing_animated(bool e, bool animated);
    // Goes through the virtual version, so a subclass that overrides that one also sees changes
    // made through this setter.
    void setEditing(bool e) { setEditing_animated(e, false); }
    // The row showing its delete confirmation button, if any.
    std::optional<NSIndexPath> rowConfirmingDelete() const { return m_confirming; }

    void layoutSubviews() override;
    void setFrame(CGRect f) override;
    void drawRect(CGRect rect) override;
    Ref<UIView> hitTest_withEvent(CGPoint p, UIEvent* event) override;
    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    std::string description() const override { return "<UITableView>"; }

private:
    // Stored layout of one section. Keeping tops and heights here lets positions be looked up
    // without asking the delegate again, but they go stale when rows or heights change, hence the
    // reload flag. The header and footer references keep those views alive.
    struct Section {
        CGFloat top = 0, headerHeight = 0, footerHeight = 0;
        std::vector<CGFloat> rowTops, rowHeights;
        Ref<UIView> header, footer;
        std::string title, footerTitle;
    };
    void rebuildGeometry(bool askHeaders);
    void refreshGeometry();
    void layoutVisible();
    void enqueue(const Ref<UITableViewCell>& cell);
    void configureCell(UITableViewCell* cell, const NSIndexPath& p);
    bool validPath(const NSIndexPath& p) const;
    std::string deleteTitleFor(const NSIndexPath& p);
    void userSelect(const NSIndexPath& p);
    // Side margin of the content: 10 points for a grouped table and 0 for a plain one. Taken from
    // both sides, it turns a width of 320 into 300.
    CGFloat insetX() const { return m_style == UITableViewStyleGrouped ? 10 : 0; }

    UITableViewStyle m_style;
    // Weak, so the table doesn't keep its data source or delegate alive, and an object that owns
    // the table can serve as either without a reference cycle. Someone else must own them.
    Weak<UITableViewDataSource> m_dataSource;
    Weak<UITableViewDelegate> m_delegate;
    // The row height matches the 44 points a new cell starts with. The header and footer heights
    // have no initializer, so the constructor must set them before anything reads them.
    CGFloat m_rowHeight = 44, m_sectionHeaderHeight, m_sectionFooterHeight;
    UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyleSingleLine;
    Ref<UIColor> m_separatorColor;
    Ref<UIView> m_backgroundView, m_tableHeaderView, m_tableFooterView;
    bool m_allowsSelection = true, m_allowsSelectionDuringEditing = false;
    bool m_editing = false;
    // Starts true, so a new table counts as unloaded even if no setter has been called.
    bool m_needsReload = true;
    std::vector<Section> m_sections;
    // Holds one cell per path and iterates in index path order. The keys are positions, so they
    // must be renumbered when rows are inserted or removed above them.
    std::map<NSIndexPath, Ref<UITableViewCell>> m_visible;
    // Cells waiting for reuse, grouped by identifier so that a request gets back a cell built for
    // the same purpose.
    std::map<std::string, std::vector<Ref<UITableViewCell>>> m_reuse;
    std::optional<NSIndexPath> m_selected, m_confirming;
    // The touch being followed.
    enum class Track { None, Row, EditControl, Confirm, Reorder } m_track = Track::None;
    // A path rather than a cell pointer, so it doesn't keep a cell alive. It has meaning while a
    // touch is being followed.
    std::optional<NSIndexPath> m_touchRow;
    CGPoint m_touchStart;
};
