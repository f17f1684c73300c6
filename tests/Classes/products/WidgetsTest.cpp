// The product screens' widgets: the segmented title bar and the drop-down list.
#include "CustomToolbar.h"
#include "DropDownList.h"
#include "ScreenTest.h"
#include "UIColor.h"

#include <string>
#include <vector>

namespace {

// A white title marks the chosen button. The colours are compared by value, so the button need not
// hold the very same colour object.
bool isWhite(const Ref<UIButton>& b) { return b->titleColorForState(UIControlStateNormal)->isEqual(*UIColor::whiteColor()); }

// Keeping every index in order lets a test detect a missing report as well as a repeated one.
struct BarListener : NSObject, CustomToolbarDelegate {
    void didSelectCustomToolbarItem_withSelectIndex(CustomToolbar*, int index) override { picks.push_back(index); }
    std::vector<int> picks;
};

struct ListListener : NSObject, DropDownListDelegate {
    void didSelectDropListItem_withIndex(DropDownList*, int index) override { picks.push_back(index); }
    std::vector<int> picks;
};

std::vector<std::string> names(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("站点" + std::to_string(i));
    return v;
}

} // namespace

using WidgetsTest = ScreenTest;

// A title longer than the chooser (a product time "7月15日08时 +24小时") ends before the
// arrow at the right of the button's picture.
TEST_F(WidgetsTest, AChooserTitleKeepsClearOfTheArrow) {
    for (double width : {150.0, 260.0}) {
        SCOPED_TRACE(width);
        auto list = make<DropDownList>(CGRectMake(160, 10, width, 30));
        window->addSubview(list);
        list->button()->setTitle_forState(width < 200 ? "7月15日08时 +24小时" : "7月15日08时 +24小时 高度场 500百帕 风场与温度场", UIControlStateNormal);
        // The title label gets its frame during layout, so layout is forced before the frame is
        // read.
        list->button()->layoutIfNeeded();
        const CGRect title = list->button()->titleLabel()->frame();
        EXPECT_EQ(title.origin.x, 10);
        // At width 150 the title must end by 128, which leaves it at most 118 points after its
        // left margin of 10.
        EXPECT_LE(title.origin.x + title.size.width, width - 22) << "the arrow's tip lies 20 points from the right";
        list->removeFromSuperview();
    }
}

TEST_F(WidgetsTest, ToolbarButtonsShareTheWidthLessTheMargins) {
    struct Case {
        int buttons;
        double width;
    };
    // The 320-point bar less 10 points at each side leaves 300, divided into whole points: 300 / 7
    // gives 42, and the remainder stays unused at the right.
    for (const Case& c : {Case{3, 100}, Case{7, 42}, Case{1, 300}}) {
        SCOPED_TRACE(c.buttons);
        auto bar = make<CustomToolbar>(CGRectMake(0, 0, 320, 40));
        window->addSubview(bar);
        for (int i = 0; i < c.buttons; ++i) bar->addButton("第" + std::to_string(i));
        ASSERT_EQ(bar->buttons().size(), size_t(c.buttons));
        for (int i = 0; i < c.buttons; ++i) {
            EXPECT_EQ(bar->buttons()[i]->frame(), CGRectMake(10 + i * c.width, 0, c.width, 40));
            EXPECT_EQ(bar->buttons()[i]->tag(), 1000 + i);
        }
        // The slider already lies under the first button although nothing is chosen yet, which is
        // what index -1 says.
        EXPECT_EQ(bar->sliderImageView()->frame(), CGRectMake(10, 0, c.width, 40));
        EXPECT_EQ(bar->currentIndex(), -1);
        // The pictures lie under the buttons, background first.
        EXPECT_EQ(bar->subviews()[0], bar->bgImageView());
        EXPECT_EQ(bar->subviews()[1], bar->sliderImageView());
        bar->removeFromSuperview();
    }
    auto bar = make<CustomToolbar>(CGRectMake(0, 0, 320, 40));
    // An empty title adds no button.
    bar->addButton("");
    EXPECT_TRUE(bar->buttons().empty());
}

TEST_F(WidgetsTest, ToolbarChoosingByCodeAndByTap) {
    auto bar = make<CustomToolbar>(CGRectMake(0, 0, 320, 50));
    auto listener = make<BarListener>();
    bar->setDelegate(listener);
    // Without animation the slider's frame can be compared right after a tap.
    bar->setAnimationSwitch(false);
    window->addSubview(bar);
    for (const char* t : {"海域预报", "渔场预报", "近海"}) bar->addButton(t);
    // This has to refer to the bar's own list, since b[4] is read through it after two more
    // buttons have been added.
    const auto& b = bar->buttons();

    // Each round starts from index 2, so the fall back to 0 shows as a real change: an index
    // outside 0 to 2 selects the first button and is not ignored.
    for (int outside : {-1, 3}) {
        bar->setSelectIndex(2);
        bar->setSelectIndex(outside);
        EXPECT_EQ(bar->currentIndex(), 0) << outside;
        EXPECT_TRUE(isWhite(b[0]));
        EXPECT_FALSE(isWhite(b[2]));
    }
    EXPECT_TRUE(listener->picks.empty()) << "choosing by code tells nobody";

    // Three buttons of 100 points start at x = 10, so the middle one spans 110 to 210.
    tap(CGPointMake(160, 25)); // the middle button
    EXPECT_EQ(listener->picks, std::vector<int>{1});
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_EQ(bar->sliderImageView()->frame(), b[1]->frame());
    EXPECT_TRUE(isWhite(b[1]));
    EXPECT_FALSE(isWhite(b[0]));
    tap(CGPointMake(160, 25)); // the chosen one again
    // Tapping the chosen button again is not reported, unlike in the drop-down list, where a
    // repeated pick is.
    EXPECT_EQ(listener->picks, std::vector<int>{1});

    // A button added after a choice whitens the first again and puts the slider back under it.
    bar->addButton("远海");
    EXPECT_TRUE(isWhite(b[0]));
    EXPECT_TRUE(isWhite(b[1]));
    // Four buttons now share the 300 points, 75 each.
    EXPECT_EQ(bar->sliderImageView()->frame(), CGRectMake(10, 0, 75, 50));

    // The font size applies to buttons added later.
    bar->setFontSize(14);
    bar->addButton("港口");
    EXPECT_EQ(b[0]->titleLabel()->font()->pointSize(), 16);
    EXPECT_EQ(b[4]->titleLabel()->font()->pointSize(), 14);

    bar->removeAllObject();
    EXPECT_TRUE(bar->buttons().empty());
    // Removing the buttons leaves the last index standing, so it must not be used to look up a
    // button without checking the list.
    EXPECT_EQ(bar->currentIndex(), 1);
}

TEST_F(WidgetsTest, DropDownUnfoldsToOneRowPerTextUpToNineAndAHalf) {
    const double h = 30;
    struct Case {
        int texts; // -1: no list given
        double unfoldedRows, tableRows;
    };
    // The unfolded height is the button's row plus the table. Up to ten texts get a full row each,
    // so 10 texts make 11 × 30 = 330 points; from 11 on the table stops at 9.5 rows and the whole
    // at 315. With no list ever given the frame is 4.5 rows while the table has none.
    for (const Case& c : {Case{-1, 4.5, 0}, Case{0, 1, 0}, Case{4, 5, 4}, Case{10, 11, 10}, Case{11, 10.5, 9.5},
                          Case{40, 10.5, 9.5}}) {
        SCOPED_TRACE(c.texts);
        auto list = make<DropDownList>(CGRectMake(160, 10, 150, h));
        window->addSubview(list);
        if (c.texts >= 0) list->setList(names(c.texts));
        // The unfolded frame is worked out as soon as the list is set, before any tap.
        EXPECT_EQ(list->newFrame(), CGRectMake(160, 10, 150, h * c.unfoldedRows));
        list->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_TRUE(list->getShowList());
        EXPECT_EQ(list->frame(), list->newFrame());
        // The table starts right below the button and is 2 points narrower at each side.
        EXPECT_EQ(list->listView()->frame(), CGRectMake(2, h, 146, h * c.tableRows));
        advance(0.5);
        EXPECT_EQ(list->listView()->alpha(), 1);
        list->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_FALSE(list->getShowList());
        EXPECT_EQ(list->frame(), CGRectMake(160, 10, 150, h));
        list->removeFromSuperview();
    }
}

TEST_F(WidgetsTest, DropDownPickFoldsAndReportsEveryPick) {
    auto sibling = make<UIView>(CGRectMake(0, 40, 320, 200));
    auto list = make<DropDownList>(CGRectMake(160, 10, 150, 30));
    auto listener = make<ListListener>();
    list->setDelegate(listener);
    window->addSubview(list);
    // The sibling is added last and covers the area where the rows will appear, so the list has to
    // come to the front on unfolding or the sibling would take the taps.
    window->addSubview(sibling);
    EXPECT_EQ(list->button()->titleForState(UIControlStateNormal), "无");
    list->setList({"福州", "厦门", "建阳"});
    list->button()->setTitle_forState("选择雷达站", UIControlStateNormal);

    // The unfolded list lies above its siblings and takes the tap on its second row.
    tap(CGPointMake(200, 25));
    ASSERT_TRUE(list->getShowList());
    EXPECT_EQ(window->subviews().back(), list);
    advance(0.5);
    // The list starts at y = 10 and its button is 30 high; 45 points further down is the middle of
    // the second 30-point row, index 1.
    tap(CGPointMake(200, 10 + 30 + 45));
    EXPECT_EQ(listener->picks, std::vector<int>{1});
    EXPECT_FALSE(list->getShowList());
    EXPECT_EQ(list->frame().size.height, 30);
    EXPECT_EQ(list->button()->titleForState(UIControlStateNormal), "选择雷达站") << "the owner sets the title";

    // The same row again still reaches the delegate.
    tap(CGPointMake(200, 25));
    advance(0.5);
    tap(CGPointMake(200, 10 + 30 + 45));
    EXPECT_EQ(listener->picks, std::vector<int>({1, 1}));

    // Folded, a tap where the rows were reaches the sibling, not the list.
    tap(CGPointMake(200, 10 + 30 + 45));
    // Folded, the list ends at y = 40, so a tap at y = 85 falls outside it.
    EXPECT_EQ(listener->picks.size(), 2u);

    // A new list while unfolded shows at the next unfold.
    list->setShowList(true);
    list->setList(names(5));
    // The table keeps its old three rows while open; only folding and unfolding again brings in
    // the five new ones.
    EXPECT_EQ(list->listView()->numberOfRowsInSection(0), 3);
    list->setShowList(true); // unchanged: nothing happens
    EXPECT_EQ(list->listView()->numberOfRowsInSection(0), 3);
    list->setShowList(false);
    list->setShowList(true);
    EXPECT_EQ(list->listView()->numberOfRowsInSection(0), 5);
}
