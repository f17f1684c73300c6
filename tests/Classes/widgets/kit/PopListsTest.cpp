// The two pop-up lists: the panel in its own mask window and the fading sheet.
#include "../containers/WidgetFixture.h"

#include "PopListView.h"
#include "UITableViewCell.h"
#include "popList.h"

namespace {

// Both selection callbacks append to the same vector, so a test that runs several rounds clears it
// in between to see one round alone. cancels counts the sheet's cancel callback; popList has no
// counterpart here.
struct Chooser : NSObject, popListDelegate, PopListViewDelegate {
    std::vector<long> chosen;
    int cancels = 0;
    void didSelectPopListIndex_withIndex(popList*, long index) override { chosen.push_back(index); }
    bool PopListView_didSelectedIndex(PopListView*, long index) override {
        chosen.push_back(index);
        return true;
    }
    bool PopListViewDidCancel() override {
        ++cancels;
        return true;
    }
};
// Answers neither of the sheet's callbacks.
struct Silent : NSObject, PopListViewDelegate {};

class PopListsTest : public WidgetTest {
protected:
    // The mask window is reached through static calls and can outlive a test that stops at a
    // failed ASSERT with a list still open. It is dismissed before the base fixture tears down its
    // own window.
    void TearDown() override {
        popList::maskWindowDismiss();
        WidgetTest::TearDown();
    }
    // Rows and delegate are set before show(). Draining the run loop and forcing a layout make the
    // cells exist, so a caller can fetch one and convert its coordinates at once. The default
    // frame covers x 60–260 and y 100–220, which leaves {20, 400} outside it.
    Ref<popList> shown(std::vector<std::string> texts, CGRect frame = CGRectMake(60, 100, 200, 120)) {
        auto list = make<popList>(frame);
        list->setM_dataSource(texts);
        list->setDelegate(chooser);
        list->show();
        RunLoop::main().runUntilIdle();
        list->layoutIfNeeded();
        return list;
    }
    Ref<Chooser> chooser = make<Chooser>();
};

TEST_F(PopListsTest, PopListRowsChoiceAndOutsideTap) {
    // Without a data source the table must answer zero rows.
    auto empty = make<popList>(CGRectMake(0, 0, 200, 100));
    window->addSubview(empty);
    empty->m_tableView()->layoutIfNeeded();
    EXPECT_EQ(empty->m_tableView()->numberOfRowsInSection(0), 0);
    empty->removeFromSuperview();

    auto list = shown({"福州", "厦门", "泉州"});
    auto mask = popList::maskWindow();
    ASSERT_TRUE(mask);
    EXPECT_EQ(list->superview(), mask);
    // One shown list accounts for two subviews: its closing button and the list itself. Two lists
    // therefore make four in the next test.
    EXPECT_EQ(mask->subviews().size(), 2u);
    EXPECT_EQ(mask->subviews()[0]->tag(), 1000) << "the list lies above its closing button";
    auto second = list->m_tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 0));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->frame().size.height, 30);
    EXPECT_EQ(second->reuseIdentifier(), "popList cell 0_1");
    // Three rows allow 0 to 2. A report for 7 or -1 would show up in the comparison with {1} after
    // the tap.
    list->setSelectIndex(7); // outside the rows: nothing
    list->setSelectIndex(-1);

    tap(second->convertPointToScreen({100, 15}));
    EXPECT_EQ(chooser->chosen, std::vector<long>{1});
    EXPECT_FALSE(popList::maskWindow()) << "the list and its window are gone";
    EXPECT_FALSE(list->superview());

    // A tap outside closes without telling anyone.
    chooser->chosen.clear();
    // The first window is gone by now, so this show() has to build a new one.
    list = shown({"福州", "厦门", "泉州"});
    tap({20, 400});
    EXPECT_TRUE(chooser->chosen.empty());
    EXPECT_FALSE(popList::maskWindow());
}

TEST_F(PopListsTest, TwoListsShareTheWindowAndCloseOnlyThemselves) {
    // The frames span x 10–150 and 170–310 and both end at y 150, so neither list covers the other
    // and {160, 400} misses both.
    auto a = shown({"一", "二"}, CGRectMake(10, 60, 140, 90));
    auto mask = popList::maskWindow();
    auto b = shown({"三", "四"}, CGRectMake(170, 60, 140, 90));
    EXPECT_EQ(popList::maskWindow(), mask) << "a second show reuses the window";
    EXPECT_EQ(mask->subviews().size(), 4u);
    tap({160, 400}); // outside both: the top button, the second list's
    EXPECT_FALSE(b->superview());
    EXPECT_EQ(a->superview(), mask);
    EXPECT_EQ(popList::maskWindow(), mask);
    EXPECT_EQ(mask->subviews().size(), 2u);
    // With b already closed, close() takes away the last list and the window with it. The tap
    // above left the window up because a was still in it.
    a->close();
    EXPECT_FALSE(popList::maskWindow()) << "the window goes with the last list";
}

TEST_F(PopListsTest, SheetFadesOutOnAChoiceOrATapOutsideWhateverItsDelegateAnswers) {
    // Four rounds: a delegate that answers and one that does not, each with a choice and with a
    // tap outside.
    for (bool silent : {false, true}) {
        for (bool choose : {true, false}) {
            SCOPED_TRACE(std::string(silent ? "silent" : "answering") + (choose ? " choice" : " outside"));
            chooser->chosen.clear();
            chooser->cancels = 0;
            auto sheet = make<PopListView>("更新频率", std::vector<std::string>{"每 30 分钟", "每 1 小时"});
            auto quiet = make<Silent>();
            if (silent) sheet->setDelegate(quiet);
            else sheet->setDelegate(chooser);
            sheet->showInView_animated(window, true);
            // The alpha reads 1 as soon as the call returns, before the clock has moved. The 0.4 s
            // then pass before the sheet is tapped.
            EXPECT_EQ(sheet->alpha(), 1);
            advance(0.4);
            sheet->tableView()->layoutIfNeeded();
            auto cell = sheet->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 0));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), "每 1 小时");
            if (choose) tap(cell->convertPointToScreen({60, 20}));
            else tap({160, 20}); // above the list
            // The tap starts the fade but does not remove the sheet; it leaves its superview
            // within the next 0.4 s of clock time.
            EXPECT_EQ(sheet->superview(), window) << "still fading";
            advance(0.4);
            EXPECT_FALSE(sheet->superview());
            // In the silent rounds the removal checked above is the whole result. Otherwise a
            // choice gives {1} and no cancel, and a tap outside gives no index and one cancel.
            if (!silent) {
                EXPECT_EQ(chooser->chosen, choose ? std::vector<long>{1} : std::vector<long>{});
                EXPECT_EQ(chooser->cancels, choose ? 0 : 1);
            }
        }
    }
}

} // namespace
