// Tables: rows from the data source, taps select, editing reaches the data source.
#include "UIFixture.h"
#include "UITableView.h"

#include <string>
#include <vector>

namespace {

// Checks a table's layout, selection, scrolling, deleting and moving against a small model of
// cities that serves as both data source and delegate. The table reads its counts, titles and
// cells from the model, and edits come back to it: a confirmed delete or a dropped row changes the
// model's vectors, and the table then shows the new contents. The fixture builds the table and
// lays it out before each test, and turns rows into screen points for taps and drags.
class Rows : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
public:
    // The outer index is the section, the inner one the row. Index paths are written the other way
    // round, row first: {0, 1} is 东京, and {1, 0} is 上海.
    std::vector<std::vector<std::string>> sections{{"北京", "上海", "广州"}, {"东京", "纽约"}};
    std::vector<NSIndexPath> selected;
    std::vector<std::pair<NSIndexPath, NSIndexPath>> moves;
    // Counts cells created, not cells handed out, so a test can tell reuse from creation.
    int made = 0;
    bool movable = false;
    std::string deleteTitle;

    long numberOfSectionsInTableView(UITableView*) override { return long(sections.size()); }
    long tableView_numberOfRowsInSection(UITableView*, long s) override { return long(sections[s].size()); }
    std::string tableView_titleForHeaderInSection(UITableView*, long s) override { return s == 0 ? "国内" : "国际"; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) override {
        auto cell = t->dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = make<UITableViewCell>(UITableViewCellStyleDefault, "row");
            ++made;
        }
        // Set for reused cells too, which may still carry the text of the row they showed before.
        cell->textLabel()->setText(sections[p.section()][p.row()]);
        return cell;
    }
    bool tableView_canMoveRowAtIndexPath(UITableView*, const NSIndexPath&) override { return movable; }
    void tableView_commitEditingStyle_forRowAtIndexPath(UITableView* t, UITableViewCellEditingStyle,
                                                        const NSIndexPath& p) override {
        // The model loses the row before the table is told, because the table takes its counts and
        // cells from the model.
        sections[p.section()].erase(sections[p.section()].begin() + p.row());
        t->deleteRowsAtIndexPaths_withRowAnimation({p}, UITableViewRowAnimationFade);
    }
    void tableView_moveRowAtIndexPath_toIndexPath(UITableView*, const NSIndexPath& a, const NSIndexPath& b) override {
        moves.push_back({a, b});
        // Copied out before the erase destroys it. The target index counts rows after the removal:
        // moving 北京 from 0 to 2 leaves 上海, 广州, and inserting at 2 puts it at the end.
        auto v = sections[a.section()][a.row()];
        sections[a.section()].erase(sections[a.section()].begin() + a.row());
        sections[b.section()].insert(sections[b.section()].begin() + b.row(), v);
    }
    std::string tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*, const NSIndexPath&) override {
        return deleteTitle;
    }
    void tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) override { selected.push_back(p); }
};

class TableViewTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        rows = make<Rows>();
        table = make<UITableView>(CGRectMake(0, 0, 320, 400));
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        // Lays the table out now, so that its cells are in place when a test taps or asks for one.
        table->layoutIfNeeded();
    }
    // Centre of a row on the screen (the table sits at the window's origin).
    CGPoint rowCentre(NSIndexPath p) {
        // The row's rect is in the table's content, so the scroll offset is taken off to get a
        // screen position. Unscrolled, row {1, 0} starts at 22 + 44 = 66 and its centre is at 88.
        CGRect r = table->rectForRowAtIndexPath(p);
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2 - table->contentOffset().y};
    }
    std::vector<std::string> cellTexts() {
        std::vector<std::string> out;
        // Covers visible rows only, so it lists the whole model only while everything fits.
        for (auto& p : table->indexPathsForVisibleRows()) out.push_back(table->cellForRowAtIndexPath(p)->textLabel()->text());
        return out;
    }
    Ref<Rows> rows;
    Ref<UITableView> table;
};

TEST_F(TableViewTest, LaysOutSectionsWithHeadersAndCellsForTheirRows) {
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    // Header 22 + 3 rows of 44, then the second header.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).origin.y, 22 + 3 * 44 + 22);
    // Two headers of 22 and five rows of 44 make 264, less than the table's 400, so all five cells
    // are visible.
    EXPECT_EQ(cellTexts(), (std::vector<std::string>{"北京", "上海", "广州", "东京", "纽约"}));
    // Content shorter than the table: no scrolling.
    EXPECT_FALSE(table->canScrollVertically());
}

TEST_F(TableViewTest, TapSelectsTheRowAndDeselectClearsIt) {
    tap(rowCentre({1, 0}));
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], NSIndexPath(1, 0));
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(1, 0));
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 0})->isSelected());

    table->deselectRowAtIndexPath_animated({1, 0}, true);
    // The selection is gone at once, even though the deselection is animated.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath({1, 0})->isSelected());

    // A tap on a header selects nothing, nor does a tap when selection is off.
    tap({100, 10});
    table->setAllowsSelection(false);
    tap(rowCentre({0, 1}));
    // Still the one entry from the first tap, which covers both the header and the row with
    // selection off.
    EXPECT_EQ(rows->selected.size(), 1u);
}

TEST_F(TableViewTest, LongTablesScrollAndReuseCellsOfRowsThatLeft) {
    rows->sections = {std::vector<std::string>(100, "行")};
    table->reloadData();
    int madeAtFirst = rows->made;
    // Under the header 378 points remain, enough for nine rows of 44 with the last one cut off; 12
    // leaves some slack.
    EXPECT_LE(madeAtFirst, 12); // only what shows
    EXPECT_TRUE(table->canScrollVertically());
    table->scrollToRowAtIndexPath_atScrollPosition_animated({80, 0}, UITableViewScrollPositionTop, false);
    // The cells for the new offset must be in place before the next lines ask which rows have one.
    table->layoutIfNeeded();
    EXPECT_TRUE(table->cellForRowAtIndexPath({80, 0}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0}));
    // A whole screen of new rows came in, but at most two new cells were made; the rest were
    // reused.
    EXPECT_LE(rows->made, madeAtFirst + 2);
    // A tap on a scrolled row selects that row.
    tap(rowCentre({82, 0}));
    ASSERT_FALSE(rows->selected.empty());
    EXPECT_EQ(rows->selected.back(), NSIndexPath(82, 0));
}

TEST_F(TableViewTest, EditingDeleteAsksForConfirmationWithTheDelegatesTitle) {
    rows->deleteTitle = "删除";
    table->setEditing_animated(true, false);
    auto cell = table->cellForRowAtIndexPath({1, 0});
    ASSERT_TRUE(cell->isEditing());
    // Only the x of this rect is used, directly as a screen x, which works because the table sits
    // at the window's left edge.
    CGRect minus = cell->editingControlRect();
    CGPoint r = rowCentre({1, 0});
    tap({minus.origin.x + minus.size.width / 2, r.y});
    EXPECT_EQ(table->rowConfirmingDelete(), NSIndexPath(1, 0));
    EXPECT_EQ(rows->sections[0].size(), 3u); // not yet
    // Fetched again, so the check reads the cell the table shows for this row now.
    cell = table->cellForRowAtIndexPath({1, 0});
    EXPECT_NE(cell->visibleText().find("删除"), std::string::npos);

    CGRect button = cell->deleteConfirmationRect();
    CGPoint at = cell->convertPointToScreen({button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2});
    tap(at);
    EXPECT_EQ(rows->sections[0], (std::vector<std::string>{"北京", "广州"}));
    EXPECT_FALSE(table->rowConfirmingDelete());
    EXPECT_EQ(cellTexts(), (std::vector<std::string>{"北京", "广州", "东京", "纽约"}));
    EXPECT_TRUE(rows->selected.empty());
}

TEST_F(TableViewTest, DraggingTheGripMovesTheRowThroughTheDataSource) {
    // Set before editing starts, so that the table gets this answer when it asks whether a row may
    // move.
    rows->movable = true;
    table->setEditing(true);
    auto cell = table->cellForRowAtIndexPath({0, 0});
    CGRect grip = cell->reorderControlRect();
    ASSERT_GT(grip.size.width, 0);
    // 22 is half of a 44-point row, in the cell's own coordinates.
    CGPoint from = cell->convertPointToScreen({grip.origin.x + grip.size.width / 2, 22});
    CGPoint to = {from.x, rowCentre({2, 0}).y};
    drag(from, to);
    // The drag passes two rows, but the data source hears of one move, from start to end.
    ASSERT_EQ(rows->moves.size(), 1u);
    EXPECT_EQ(rows->moves[0].first, NSIndexPath(0, 0));
    EXPECT_EQ(rows->moves[0].second, NSIndexPath(2, 0));
    EXPECT_EQ(table->contentOffset().y, 0); // the table did not scroll
    EXPECT_EQ(cellTexts(), (std::vector<std::string>{"上海", "广州", "北京", "东京", "纽约"}));
}

TEST_F(TableViewTest, RowsThatCannotBeEditedShowNoControls) {
    struct Fixed : Rows {
        // Refuses the first row of every section, so one table holds both kinds of row.
        bool tableView_canEditRowAtIndexPath(UITableView*, const NSIndexPath& p) override { return p.row() != 0; }
    };
    auto fixed = make<Fixed>();
    table->setDataSource(fixed);
    table->setDelegate(fixed);
    table->setEditing(true);
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->editingControlRect().size.width, 0);
    // The second row shows that editing is on, so the zero width above comes from the refusal.
    EXPECT_GT(table->cellForRowAtIndexPath({1, 0})->editingControlRect().size.width, 0);
}

} // namespace
