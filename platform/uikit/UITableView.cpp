/*
 * Shows a data source's rows while holding cells just for those on screen. rebuildGeometry asks
 * for counts and heights and stacks them into m_sections; layoutVisible then compares these with
 * the bounds, pools the cells that scrolled out and fetches those that came in, kept in m_visible
 * by index path. A change in the data has to pass through both, in that order, because row
 * rectangles, hit tests and path checks read m_sections and not the data source. A touch gets a
 * Track mode when it begins, and its selection, confirmation, insertion or move is carried out
 * when it ends.
 */
#include "UITableView.h"

#include "CGContext.h"
#include "UIStringDrawing.h"

#include <algorithm>

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), m_style(style) {
    // These heights serve sections for which the delegate gives a negative height or for which
    // there is no delegate.
    m_sectionHeaderHeight = style == UITableViewStyleGrouped ? 10 : 22;
    m_sectionFooterHeight = style == UITableViewStyleGrouped ? 10 : 22;
    m_separatorColor = UIColor::colorWithWhite_alpha(0.88, 1);
    setBackgroundColor(style == UITableViewStyleGrouped ? UIColor::groupTableViewBackgroundColor() : UIColor::whiteColor());
}

// The same object is also the scroll delegate, so the base class gets it too. The reload is put
// off until the next layout pass or the first question about counts.
void UITableView::setDelegate(const Ref<UITableViewDelegate>& d) {
    m_delegate = d;
    UIScrollView::setDelegate(d);
    m_needsReload = true;
    setNeedsLayout();
}

void UITableView::setBackgroundView(const Ref<UIView>& v) {
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = v;
    // Index 0 puts it behind the cells; layoutVisible later inserts new cells just above it.
    if (v) insertSubview_atIndex(v, 0);
    setNeedsLayout();
}

// The view's own height decides how much room it takes. rebuildGeometry moves it to the top,
// stretches it to the table's width and starts the first section below it.
void UITableView::setTableHeaderView(const Ref<UIView>& v) {
    if (m_tableHeaderView) m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = v;
    if (v) addSubview(v);
    refreshGeometry();
}

void UITableView::setTableFooterView(const Ref<UIView>& v) {
    if (m_tableFooterView) m_tableFooterView->removeFromSuperview();
    m_tableFooterView = v;
    if (v) addSubview(v);
    refreshGeometry();
}

void UITableView::setFrame(CGRect f) {
    CGFloat oldWidth = frame().size.width;
    UIScrollView::setFrame(f);
    // A new width affects the content size and may change the row heights the delegate gives, so
    // geometry is computed again. A new height only changes which rows are visible, and a layout
    // is enough for that.
    if (f.size.width != oldWidth) refreshGeometry();
    setNeedsLayout();
}

// Starts over: visible cells go to the pool, selection and confirmation are forgotten, and titles
// and header views are asked for again.
void UITableView::reloadData() {
    for (auto& [p, cell] : m_visible) enqueue(cell);
    m_visible.clear();
    m_selected.reset();
    m_confirming.reset();
    // Cleared before the callbacks below. A delegate that asks for a row count from inside one
    // would otherwise start another reload within this one.
    m_needsReload = false;
    rebuildGeometry(true);
    layoutVisible();
}

// Recomputes heights and positions but keeps the visible cells, the section titles and views, and
// the selection.
void UITableView::refreshGeometry() {
    if (m_needsReload) return; // the coming reload does it all
    rebuildGeometry(false);
    layoutVisible();
}

void UITableView::reloadRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
    for (auto& p : paths) {
        auto it = m_visible.find(p);
        // A row off the screen has no cell to replace; it gets a fresh one when it scrolls in. For
        // the others, leaving m_visible is what makes layoutVisible ask the data source again.
        if (it == m_visible.end()) continue;
        enqueue(it->second);
        m_visible.erase(it);
    }
    refreshGeometry();
}

// Cells follow their rows: rows after a removed (or inserted) one move up (or down).
void UITableView::deleteRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
    // The moved cells are collected in a second map, since changing keys in place could overwrite
    // a cell that has not been moved yet.
    std::map<NSIndexPath, Ref<UITableViewCell>> kept;
    for (auto& [p, cell] : m_visible) {
        if (std::find(paths.begin(), paths.end(), p) != paths.end()) {
            enqueue(cell);
            continue;
        }
        long shift = std::count_if(paths.begin(), paths.end(),
                                   [&](const NSIndexPath& d) { return d.section() == p.section() && d.row() < p.row(); });
        // With rows 1 and 3 deleted, the cell of row 4 has two deleted rows before it and becomes
        // row 2, while row 0 stays. Other sections do not shift.
        kept[NSIndexPath(p.row() - shift, p.section())] = cell;
    }
    m_visible.swap(kept);
    if (m_selected && std::find(paths.begin(), paths.end(), *m_selected) != paths.end()) m_selected.reset();
    m_confirming.reset();
    // The data source must have removed the rows already, because its counts are asked for here.
    rebuildGeometry(false);
    // Drop cells whose row no longer exists (the data source disagreed with the paths).
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!validPath(it->first)) {
            enqueue(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    if (m_selected && !validPath(*m_selected)) m_selected.reset();
    layoutVisible();
}

void UITableView::insertRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
    // The visible cells are given back and fetched anew, so the paths are not consulted. Where the
    // new rows appear follows from the data source, which must hold them before this call.
    for (auto& [p, cell] : m_visible) enqueue(cell);
    m_visible.clear();
    m_confirming.reset();
    rebuildGeometry(false);
    if (m_selected && !validPath(*m_selected)) m_selected.reset();
    layoutVisible();
}

// Walks down the table with y as the running bottom edge. A plain section at the top with a 22
// point header and three rows of 44 gets row tops 22, 66 and 110, and without a footer the next
// section starts at 154. With askHeaders false, sections that existed before keep their titles and
// views, matched by index, so a relayout does not create new views.
void UITableView::rebuildGeometry(bool askHeaders) {
    auto ds = dataSource();
    auto dl = delegate();
    long n = ds ? std::max(0L, ds->numberOfSectionsInTableView(this)) : 0;
    // The old sections are kept until the end, as they hold the header and footer views that may
    // have to leave the table.
    std::vector<Section> old;
    old.swap(m_sections);
    CGFloat y = m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0;
    if (m_tableHeaderView) m_tableHeaderView->setFrame(CGRectMake(0, 0, bounds().size.width, y));
    for (long s = 0; s < n; ++s) {
        Section sec;
        if (!askHeaders && s < long(old.size())) {
            sec.header = old[s].header;
            sec.footer = old[s].footer;
            sec.title = old[s].title;
            sec.footerTitle = old[s].footerTitle;
        } else {
            if (s < long(old.size())) {
                // The old views are detached before the new ones replace them in the section, or
                // they would stay on screen with nothing left to place or remove them.
                if (old[s].header) old[s].header->removeFromSuperview();
                if (old[s].footer) old[s].footer->removeFromSuperview();
            }
            sec.title = ds->tableView_titleForHeaderInSection(this, s);
            sec.footerTitle = ds->tableView_titleForFooterInSection(this, s);
            if (dl) sec.header = dl->tableView_viewForHeaderInSection(this, s);
            if (dl) sec.footer = dl->tableView_viewForFooterInSection(this, s);
        }
        CGFloat h = dl ? dl->tableView_heightForHeaderInSection(this, s) : -1;
        // A negative height means the delegate leaves it to the table. A grouped section then
        // always gets header space, at least 40 points with a title, while a plain one without
        // title or view gets none.
        if (h < 0) {
            if (m_style == UITableViewStyleGrouped) h = sec.title.empty() ? m_sectionHeaderHeight : std::max<CGFloat>(m_sectionHeaderHeight, 40);
            else h = (sec.header || !sec.title.empty()) ? m_sectionHeaderHeight : 0;
            // In the plain style a header view taller than the default sets the height: a view of
            // 30 gets 30 and not 22.
            if (sec.header && h < sec.header->frame().size.height && m_style == UITableViewStylePlain)
                h = sec.header->frame().size.height;
        }
        CGFloat fh = dl ? dl->tableView_heightForFooterInSection(this, s) : -1;
        if (fh < 0) {
            if (m_style == UITableViewStyleGrouped) fh = m_sectionFooterHeight;
            else fh = (sec.footer || !sec.footerTitle.empty()) ? m_sectionFooterHeight : 0;
        }
        sec.top = y;
        sec.headerHeight = h;
        sec.footerHeight = fh;
        y += h;
        long rows = std::max(0L, ds->tableView_numberOfRowsInSection(this, s));
        for (long r = 0; r < rows; ++r) {
            CGFloat rh = dl ? dl->tableView_heightForRowAtIndexPath(this, NSIndexPath(r, s)) : -1;
            // A negative row height falls back to the table's common one; zero is kept and gives a
            // row without height.
            if (rh < 0) rh = m_rowHeight;
            sec.rowTops.push_back(y);
            sec.rowHeights.push_back(rh);
            y += rh;
        }
        y += fh;
        m_sections.push_back(std::move(sec));
    }
    // Sections beyond the new count are gone, so their views are taken off the table.
    for (size_t s = m_sections.size(); s < old.size(); ++s) {
        if (old[s].header) old[s].header->removeFromSuperview();
        if (old[s].footer) old[s].footer->removeFromSuperview();
    }
    if (m_tableFooterView) {
        CGFloat fh = m_tableFooterView->frame().size.height;
        m_tableFooterView->setFrame(CGRectMake(0, y, bounds().size.width, fh));
        y += fh;
    }
    setContentSize(CGSizeMake(bounds().size.width, y));
    // Keep the offset within the new content.
    CGPoint o = contentOffset();
    CGFloat maxY = std::max<CGFloat>(0, y - bounds().size.height);
    // When content shrinks from 1000 to 500 in a table 400 high, an offset of 600 is pulled back
    // to 100, so the table does not rest on empty space.
    if (o.y > maxY) setContentOffset(CGPointMake(o.x, maxY));
}

// Checks against the last built geometry, so a row the data source added since then is not valid
// until the geometry is rebuilt.
bool UITableView::validPath(const NSIndexPath& p) const {
    return p.section() >= 0 && p.section() < long(m_sections.size()) && p.row() >= 0 &&
           p.row() < long(m_sections[p.section()].rowTops.size());
}

// Like the counts of a table whose data was never loaded, they load it first.
long UITableView::numberOfSections() const {
    // This getter can therefore call the data source and the delegate, even though it is const.
    if (m_needsReload) const_cast<UITableView*>(this)->reloadData();
    return long(m_sections.size());
}
long UITableView::numberOfRowsInSection(long s) const {
    if (m_needsReload) const_cast<UITableView*>(this)->reloadData();
    return s >= 0 && s < long(m_sections.size()) ? long(m_sections[s].rowTops.size()) : 0;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& p) const {
    // An unknown row gives the zero rectangle, which cannot be told from an empty row;
    // layoutVisible therefore checks validPath as well.
    if (!validPath(p)) return CGRectZero;
    auto& sec = m_sections[p.section()];
    CGFloat x = insetX();
    return CGRectMake(x, sec.rowTops[p.row()], bounds().size.width - 2 * x, sec.rowHeights[p.row()]);
}

CGRect UITableView::rectForHeaderInSection(long s) const {
    if (s < 0 || s >= long(m_sections.size())) return CGRectZero;
    return CGRectMake(0, m_sections[s].top, bounds().size.width, m_sections[s].headerHeight);
}

CGRect UITableView::rectForSection(long s) const {
    if (s < 0 || s >= long(m_sections.size())) return CGRectZero;
    auto& sec = m_sections[s];
    CGFloat h = sec.headerHeight + sec.footerHeight;
    for (CGFloat rh : sec.rowHeights) h += rh;
    return CGRectMake(0, sec.top, bounds().size.width, h);
}

// Only y counts, so a point beside the inset rows of a grouped table still finds its row. A row
// includes its top edge but not its bottom one, so a point on the border of two rows belongs to
// the lower. Headers, footers and the space below the rows give no path.
std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint p) const {
    for (long s = 0; s < long(m_sections.size()); ++s) {
        auto& sec = m_sections[s];
        for (long r = 0; r < long(sec.rowTops.size()); ++r)
            if (p.y >= sec.rowTops[r] && p.y < sec.rowTops[r] + sec.rowHeights[r]) return NSIndexPath(r, s);
    }
    return std::nullopt;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) const {
    for (auto& [p, c] : m_visible)
        if (c.get() == cell) return p;
    return std::nullopt;
}

Ref<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& p) {
    // Any reload or layout still waiting is done first, so the answer fits the current data. Rows
    // off the screen give null.
    layoutIfNeeded();
    auto it = m_visible.find(p);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<Ref<UITableViewCell>> UITableView::visibleCells() {
    layoutIfNeeded();
    std::vector<Ref<UITableViewCell>> out;
    for (auto& [p, c] : m_visible) out.push_back(c);
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<NSIndexPath> out;
    for (auto& [p, c] : m_visible) out.push_back(p);
    return out;
}

Ref<UIView> UITableView::headerViewForSection(long s) {
    layoutIfNeeded();
    return s >= 0 && s < long(m_sections.size()) ? m_sections[s].header : nullptr;
}

void UITableView::scrollToRowAtIndexPath_atScrollPosition_animated(const NSIndexPath& p, UITableViewScrollPosition pos,
                                                                    bool animated) {
    layoutIfNeeded();
    CGRect r = rectForRowAtIndexPath(p);
    // Unknown rows and rows without height do not scroll the table.
    if (CGRectIsEmpty(r)) return;
    CGFloat h = bounds().size.height, y = contentOffset().y;
    switch (pos) {
    case UITableViewScrollPositionTop: y = r.origin.y; break;
    case UITableViewScrollPositionMiddle: y = r.origin.y + r.size.height / 2 - h / 2; break;
    case UITableViewScrollPositionBottom: y = r.origin.y + r.size.height - h; break;
    // The smallest move that shows the row: one above the view is aligned with the top, one below
    // with the bottom, and one fully visible causes no scrolling.
    case UITableViewScrollPositionNone:
        if (r.origin.y < y) y = r.origin.y;
        else if (r.origin.y + r.size.height > y + h) y = r.origin.y + r.size.height - h;
        break;
    }
    // Near either end the wanted position gives way to the content's limits: with content 1000
    // high in a table of 400 the offset never goes beyond 600.
    y = std::clamp<CGFloat>(y, 0, std::max<CGFloat>(0, contentSize().height - h));
    setContentOffset_animated(CGPointMake(contentOffset().x, y), animated);
    setNeedsLayout();
}

// The cell leaves the pool, so it cannot be handed out twice. Null tells the caller to make a new
// cell.
Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = m_reuse.find(identifier);
    if (it == m_reuse.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// Takes a cell off the table and clears its selected and highlighted looks, so that they do not
// show up on the next row that uses it. Callers drop it from m_visible themselves.
void UITableView::enqueue(const Ref<UITableViewCell>& cell) {
    if (cell->superview().get() == this) cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    // Without an identifier nobody could ask for the cell again, so it is not kept.
    if (cell->reuseIdentifier().empty()) return;
    auto& pool = m_reuse[cell->reuseIdentifier()];
    // A cell goes into its pool at most once, and a pool holds up to 64 cells; further ones are
    // let go.
    if (std::find(pool.begin(), pool.end(), cell) == pool.end() && pool.size() < 64) pool.push_back(cell);
}

std::string UITableView::deleteTitleFor(const NSIndexPath& p) {
    std::string t;
    if (auto dl = delegate()) t = dl->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(this, p);
    // An empty title, from the delegate or for lack of one, becomes the standard word.
    return t.empty() ? "Delete" : t;
}

// Derives the cell's look from the table's own state alone, so it can run on every layout pass,
// and a cell scrolled back in regains its selection and editing controls. A selection set directly
// on a cell is overwritten here.
void UITableView::configureCell(UITableViewCell* cell, const NSIndexPath& p) {
    auto ds = dataSource();
    auto dl = delegate();
    UITableViewCellEditingStyle es = UITableViewCellEditingStyleNone;
    bool canMove = false;
    if (m_editing && ds && ds->tableView_canEditRowAtIndexPath(this, p)) {
        // Without a delegate every editable row offers deletion. Rows the data source declares not
        // editable are asked neither for a style nor whether they can move.
        es = dl ? dl->tableView_editingStyleForRowAtIndexPath(this, p) : UITableViewCellEditingStyleDelete;
        canMove = ds->tableView_canMoveRowAtIndexPath(this, p);
    }
    bool confirming = m_confirming && *m_confirming == p;
    cell->setEditing(m_editing);
    cell->setEditingControlsInternal(es, canMove, confirming, confirming ? deleteTitleFor(p) : "");
    cell->setSelected(m_selected && *m_selected == p);
    cell->setSeparatorInternal(m_separatorStyle == UITableViewCellSeparatorStyleSingleLine ? m_separatorColor : nullptr);
}

void UITableView::layoutVisible() {
    auto ds = dataSource();
    CGRect b = bounds();
    // The bounds move with the scroll offset, so following them keeps the background still on
    // screen.
    if (m_backgroundView) m_backgroundView->setFrame(b);
    // Rows that left the screen give their cells back.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        CGRect r = rectForRowAtIndexPath(it->first);
        // A row that merely touches an edge counts as gone: with bounds from 100 to 500, a row
        // ending at 100 or starting at 500 gives its cell back. The loop below uses the same
        // limits, so no cell is pooled and fetched in the same pass.
        if (!validPath(it->first) || r.origin.y + r.size.height <= b.origin.y || r.origin.y >= b.origin.y + b.size.height) {
            enqueue(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    if (!ds) return;
    auto dl = delegate();
    for (long s = 0; s < long(m_sections.size()); ++s) {
        auto& sec = m_sections[s];
        for (long r = 0; r < long(sec.rowTops.size()); ++r) {
            CGFloat top = sec.rowTops[r], h = sec.rowHeights[r];
            if (top + h <= b.origin.y || top >= b.origin.y + b.size.height || h <= 0) continue;
            NSIndexPath p(r, s);
            auto it = m_visible.find(p);
            Ref<UITableViewCell> cell;
            if (it != m_visible.end()) {
                cell = it->second;
            } else {
                cell = ds->tableView_cellForRowAtIndexPath(this, p);
                // If the data source returns null, a blank cell takes the row; its empty
                // identifier keeps it out of the pools.
                if (!cell) cell = make<UITableViewCell>(UITableViewCellStyleDefault, "");
                // Stored before the delegate hears of it, so that indexPathForCell already finds
                // the cell during that call.
                m_visible[p] = cell;
                if (dl) dl->tableView_willDisplayCell_forRowAtIndexPath(this, cell.get(), p);
            }
            cell->setFrame(rectForRowAtIndexPath(p));
            // Runs after the delegate's call, so the table's own selection and editing state have
            // the last word.
            configureCell(cell.get(), p);
            if (cell->superview().get() != this) {
                // New cells go in at the bottom of the stack, just above any background, so that
                // section headers stay on top of them.
                if (m_backgroundView) insertSubview_aboveSubview(cell, m_backgroundView);
                else insertSubview_atIndex(cell, 0);
            }
        }
        if (sec.header) {
            CGRect hr = rectForHeaderInSection(s);
            CGSize hs = sec.header->frame().size;
            // A header view narrower than the table keeps its x and width, such as 100 in a table
            // of 320. One without width, or as wide as the table or wider, is laid across the full
            // width.
            sec.header->setFrame(CGRectMake(hs.width > 0 && hs.width < b.size.width ? sec.header->frame().origin.x : 0, hr.origin.y,
                                            hs.width > 0 && hs.width < b.size.width ? hs.width : b.size.width, hr.size.height));
            if (sec.header->superview().get() != this) addSubview(sec.header);
            else bringSubviewToFront(sec.header);
        }
        if (sec.footer) {
            // The footer's place is not stored, so it is found by adding the row heights to the
            // end of the header.
            CGFloat rowsEnd = sec.top + sec.headerHeight;
            for (CGFloat rh : sec.rowHeights) rowsEnd += rh;
            sec.footer->setFrame(CGRectMake(0, rowsEnd, b.size.width, sec.footerHeight));
            if (sec.footer->superview().get() != this) addSubview(sec.footer);
        }
    }
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // reloadData lays out the visible rows itself, so one of the two calls is enough.
    if (m_needsReload) reloadData();
    else layoutVisible();
}

void UITableView::drawRect(CGRect rect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    auto font = m_style == UITableViewStyleGrouped ? UIFont::boldSystemFontOfSize(17) : UIFont::boldSystemFontOfSize(16);
    CGRect b = bounds();
    for (long s = 0; s < long(m_sections.size()); ++s) {
        auto& sec = m_sections[s];
        if (m_style == UITableViewStyleGrouped && !sec.rowTops.empty()) {
            // The outline runs one point outside the rows so that the cells do not cover it: rows
            // from 50 to 182 get a box from 49 to 183.
            CGRect all = CGRectMake(insetX() - 1, sec.rowTops.front() - 1, b.size.width - 2 * insetX() + 2,
                                    sec.rowTops.back() + sec.rowHeights.back() - sec.rowTops.front() + 2);
            ctx->setStrokeColorWithColor(UIColor::colorWithWhite_alpha(0.7, 1));
            ctx->setLineWidth(1);
            ctx->beginPath();
            ctx->addRoundedRect(all, 8);
            ctx->strokePath();
        }
        // Titles are drawn here only where no header view takes their place.
        if (!sec.header && !sec.title.empty() && sec.headerHeight > 0) {
            CGRect hr = rectForHeaderInSection(s);
            if (m_style == UITableViewStylePlain) {
                ctx->saveGState();
                // Keeps the gradient within the header's band.
                ctx->clipToRect(hr);
                ctx->drawLinearGradient({UIColor::colorWithHex(0x90A0B0), UIColor::colorWithHex(0xB8C4D0)}, {},
                                        CGPointMake(0, hr.origin.y), CGPointMake(0, hr.origin.y + hr.size.height));
                ctx->restoreGState();
                ctx->setFillColorWithColor(UIColor::whiteColor());
            } else {
                ctx->setFillColorWithColor(UIColor::colorWithHex(0x4C566C));
            }
            CGFloat lh = font->lineHeight();
            drawInRect_withFont_lineBreakMode_alignment(sec.title, CGRectMake(m_style == UITableViewStyleGrouped ? 20 : 12,
                                                                              hr.origin.y + (hr.size.height - lh) / 2, b.size.width - 30, lh),
                                                        font.get(), NSLineBreakByTruncatingTail, NSTextAlignmentLeft, 1);
        }
    }
}

// ---- selection

void UITableView::selectRowAtIndexPath_animated_scrollPosition(const std::optional<NSIndexPath>& p, bool animated,
                                                               UITableViewScrollPosition pos) {
    // A waiting reload would wipe the selection made below, so it has to run first.
    layoutIfNeeded();
    if (m_selected) {
        if (auto c = cellForRowAtIndexPath(*m_selected)) c->setSelected_animated(false, animated);
    }
    m_selected.reset();
    // No path, or an unknown one, just clears the selection.
    if (!p || !validPath(*p)) return;
    m_selected = p;
    // Scrolling comes before the cell is looked up, because a row off the screen has no cell yet.
    // If it is still out of view afterwards, configureCell marks it from m_selected when it
    // appears.
    if (pos != UITableViewScrollPositionNone) scrollToRowAtIndexPath_atScrollPosition_animated(*p, pos, animated);
    if (auto c = cellForRowAtIndexPath(*p)) c->setSelected_animated(true, animated);
}

// The stored selection is cleared only if it is this row, but the cell's look is reset in either
// case. The delegate is not told; userSelect does that itself for user taps.
void UITableView::deselectRowAtIndexPath_animated(const NSIndexPath& p, bool animated) {
    if (m_selected && *m_selected == p) m_selected.reset();
    auto it = m_visible.find(p);
    if (it != m_visible.end()) {
        it->second->setSelected_animated(false, animated);
        it->second->setHighlighted(false);
    }
}

void UITableView::userSelect(const NSIndexPath& tapped) {
    auto dl = delegate();
    std::optional<NSIndexPath> p = tapped;
    // The delegate may answer with another row, which is then selected in place of the tapped one,
    // or with none, which stops the selection.
    if (dl) p = dl->tableView_willSelectRowAtIndexPath(this, tapped);
    if (!p || !validPath(*p)) return;
    // The old row is deselected and reported before the new one is selected. Tapping the selected
    // row again skips this but still reports a selection.
    if (m_selected && *m_selected != *p) {
        NSIndexPath old = *m_selected;
        deselectRowAtIndexPath_animated(old, false);
        if (dl) dl->tableView_didDeselectRowAtIndexPath(this, old);
    }
    // Set before the cell is looked up, because that may run a layout pass, which marks cells from
    // this value.
    m_selected = p;
    if (auto c = cellForRowAtIndexPath(*p)) c->setSelected(true);
    auto self = selfRef<UITableView>(); // the delegate may drop the table
    if (dl) dl->tableView_didSelectRowAtIndexPath(this, *p);
}

// ---- editing

void UITableView::setEditing_animated(bool e, bool animated) {
    // Setting the same mode again leaves an open delete confirmation alone.
    if (e == m_editing) return;
    m_editing = e;
    m_confirming.reset();
    layoutIfNeeded();
    for (auto& [p, cell] : m_visible) {
        configureCell(cell.get(), p);
        cell->setEditing_animated(e, animated);
    }
}

Ref<UIView> UITableView::hitTest_withEvent(CGPoint p, UIEvent* event) {
    // A finger on a reorder grip moves the row, so the table does not scroll with it.
    bool onGrip = false;
    if (m_editing) {
        if (auto row = indexPathForRowAtPoint(p)) {
            auto it = m_visible.find(*row);
            if (it != m_visible.end()) {
                CGPoint q = it->second->convertPoint_fromView(p, this);
                onGrip = CGRectContainsPoint(it->second->reorderControlRect(), q);
            }
        }
    }
    auto hit = UIScrollView::hitTest_withEvent(p, event);
    // Set on every hit test and not just on grips, so the next touch elsewhere lets the table
    // scroll again.
    if (auto pan = panGestureRecognizer()) pan->setEnabled(!onGrip);
    return hit;
}

void UITableView::touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    // Clears what an earlier touch may have left, so the early returns below leave no mode or row
    // behind.
    m_track = Track::None;
    m_touchRow.reset();
    if (touches.empty()) return;
    CGPoint p = (*touches.begin())->locationInView(this);
    m_touchStart = p;
    auto row = indexPathForRowAtPoint(p);
    if (!row) {
        // A touch outside the rows puts away a pending delete confirmation.
        if (m_confirming) {
            m_confirming.reset();
            layoutVisible();
        }
        return;
    }
    auto it = m_visible.find(*row);
    if (it == m_visible.end()) return;
    auto cell = it->second;
    CGPoint q = cell->convertPoint_fromView(p, this);
    m_touchRow = row;
    if (m_editing) {
        // The first rectangle that holds the finger decides. Elsewhere on the row a tap selects
        // only if selection during editing is allowed and no confirmation is open.
        if (CGRectContainsPoint(cell->deleteConfirmationRect(), q)) m_track = Track::Confirm;
        else if (CGRectContainsPoint(cell->editingControlRect(), q)) m_track = Track::EditControl;
        else if (CGRectContainsPoint(cell->reorderControlRect(), q)) m_track = Track::Reorder;
        else if (m_allowsSelectionDuringEditing && !m_confirming) m_track = Track::Row;
        else m_track = Track::None;
        // With a confirmation open, a touch on the plain part of a row does no more than close it.
        if (m_track == Track::None && m_confirming) {
            m_confirming.reset();
            layoutVisible();
        }
        return;
    }
    if (!m_allowsSelection) return;
    // Only the highlight shows now; the selection waits until the finger is lifted on the same
    // row.
    m_track = Track::Row;
    cell->setHighlighted(true);
}

void UITableView::touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (m_track != Track::Reorder || touches.empty() || !m_touchRow) return;
    // The moving cell follows the finger.
    CGPoint p = (*touches.begin())->locationInView(this);
    auto it = m_visible.find(*m_touchRow);
    if (it == m_visible.end()) return;
    CGRect r = rectForRowAtIndexPath(*m_touchRow);
    // The position is worked out from the row's stored place plus the whole travel, so repeated
    // moves do not add up errors. A row at 88 touched at 100 and dragged to 130 is drawn at 118.
    r.origin.y += p.y - m_touchStart.y;
    it->second->setFrame(r);
    bringSubviewToFront(it->second);
}

void UITableView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    // Mode and row are copied and cleared before any callback, so that a callback that reloads the
    // table or ends in an early return leaves no half-finished touch.
    Track track = m_track;
    m_track = Track::None;
    if (!m_touchRow || touches.empty()) return;
    NSIndexPath row = *m_touchRow;
    m_touchRow.reset();
    CGPoint p = (*touches.begin())->locationInView(this);
    // Holds the table alive until the switch is done, since the calls below can run code that
    // releases it.
    auto self = selfRef<UITableView>();
    switch (track) {
    case Track::None: break;
    case Track::Row: {
        auto it = m_visible.find(row);
        if (it != m_visible.end()) it->second->setHighlighted(false);
        // Lifting the finger on another row gives up the tap.
        if (indexPathForRowAtPoint(p) == row) userSelect(row);
        break;
    }
    case Track::EditControl: {
        auto dl = delegate();
        auto ds = dataSource();
        auto style = dl ? dl->tableView_editingStyleForRowAtIndexPath(this, row) : UITableViewCellEditingStyleDelete;
        if (style == UITableViewCellEditingStyleDelete) {
            // The minus turns and the confirmation button shows; a second tap takes it back.
            if (m_confirming == row) m_confirming.reset();
            else m_confirming = row;
            layoutVisible();
        } else if (style == UITableViewCellEditingStyleInsert && ds) {
            // Insertion needs no confirmation and goes straight to the data source.
            ds->tableView_commitEditingStyle_forRowAtIndexPath(this, style, row);
        }
        break;
    }
    case Track::Confirm: {
        // Closed before the data source is called, since it may delete the row and lay out the
        // table during that call.
        m_confirming.reset();
        if (auto ds = dataSource()) ds->tableView_commitEditingStyle_forRowAtIndexPath(this, UITableViewCellEditingStyleDelete, row);
        layoutVisible();
        break;
    }
    case Track::Reorder: {
        auto ds = dataSource();
        // The destination: the row under the finger, else the end of the nearest section.
        std::optional<NSIndexPath> to = indexPathForRowAtPoint(p);
        if (!to && !m_sections.empty()) {
            long s = p.y < 0 ? 0 : long(m_sections.size()) - 1;
            for (long i = 0; i < long(m_sections.size()); ++i)
                if (p.y >= m_sections[i].top) s = i;
            long n = long(m_sections[s].rowTops.size());
            // Above the end of the header the row goes first, otherwise last. In its own section
            // of 4 rows the last place is 3, as the row leaves its old place; in another section
            // of 4 it is 4.
            to = NSIndexPath(p.y < m_sections[s].top + m_sections[s].headerHeight ? 0 : std::max(0L, n - (s == row.section() ? 1 : 0)), s);
        }
        if (ds && to && *to != row) {
            // The data source moves its data first, because rebuildGeometry then asks it for
            // counts and heights in the new order.
            ds->tableView_moveRowAtIndexPath_toIndexPath(this, row, *to);
            for (auto& [path, cell] : m_visible) enqueue(cell);
            m_visible.clear();
            // The stored path could now name a different row, so the selection is dropped.
            if (m_selected) m_selected.reset();
            rebuildGeometry(false);
        }
        // Also needed when nothing moved, as it puts the dragged cell back in its row.
        layoutVisible();
        break;
    }
    }
}

void UITableView::touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (m_touchRow) {
        auto it = m_visible.find(*m_touchRow);
        if (it != m_visible.end()) it->second->setHighlighted(false);
        // A cancelled drag tells the data source nothing; the layout returns the cell to its
        // place.
        if (m_track == Track::Reorder) layoutVisible();
    }
    m_track = Track::None;
    m_touchRow.reset();
}
