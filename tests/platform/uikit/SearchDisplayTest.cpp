// A search over a screen's list: results under the bar while there is text, reloads asked of
// the delegate, the no-results caption, and the end of the search.
#include "UIFixture.h"
#include "UISearchDisplayController.h"

namespace {

// Runs one search from focus to cancel against a delegate that is also the results table's data
// source. Text typed in the bar reaches the delegate as a search string; it refills the shared
// list of matches and answers true, and the table then takes its row count and cells from that
// list. A log of the delegate calls shows at the end which steps asked for a reload.
struct Results : NSObject, UITableViewDataSource, UITableViewDelegate, UISearchDisplayDelegate {
    std::vector<std::string> all{"福州", "厦门", "福清"};
    std::vector<std::string> shown;
    std::vector<std::string> log;
    long tableView_numberOfRowsInSection(UITableView*, long) override { return static_cast<long>(shown.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& p) override {
        auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, "c");
        cell->textLabel()->setText(shown[static_cast<std::size_t>(p.row())]);
        return cell;
    }
    void searchDisplayControllerWillBeginSearch(UISearchDisplayController*) override { log.push_back("begin"); }
    void searchDisplayControllerDidEndSearch(UISearchDisplayController*) override { log.push_back("end"); }
    bool searchDisplayController_shouldReloadTableForSearchString(UISearchDisplayController*, const std::string& s) override {
        // The old matches go first, so a search that finds nothing leaves zero rows. Matching is
        // by substring: 福 keeps 福州 and 福清, 福x keeps none, and an empty string would keep all
        // three.
        shown.clear();
        for (const auto& c : all)
            if (c.find(s) != std::string::npos) shown.push_back(c);
        log.push_back("reload " + s);
        return true;
    }
};

class SearchDisplayTest : public UIFixture {};

TEST_F(SearchDisplayTest, ResultsFollowTheTextAndTheSearchEndsOnCancel) {
    auto screen = make<UIViewController>();
    screen->view()->setFrame(CGRectMake(0, 0, 320, 480));
    window->addSubview(screen->view());
    auto bar = make<UISearchBar>(CGRectMake(0, 0, 320, 44));
    screen->view()->addSubview(bar);
    auto results = make<Results>();
    auto search = UISearchDisplayController::withSearchBar_contentsController(bar, screen);
    search->setDelegate(results);
    search->setSearchResultsDataSource(results);
    search->setSearchResultsDelegate(results);

    // Taking the focus is what starts the search; the later checks mean nothing if the bar refuses
    // it.
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(search->isActive());
    EXPECT_TRUE(bar->showsCancelButton());
    EXPECT_FALSE(search->isShowingResults()); // no text yet

    bar->searchField()->insertText("福");
    EXPECT_TRUE(search->isShowingResults());
    auto table = search->searchResultsTableView();
    // The bar is 44 high and starts at 0, so the results begin right under it.
    EXPECT_EQ(table->frame().origin.y, 44);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(search->noResultsLabel()->isHidden());

    // Nothing found: the caption shows; a screen may give it its own text, which stays.
    bar->searchField()->insertText("x");
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(search->noResultsLabel()->isHidden());
    search->noResultsLabel()->setText("无数据");
    // This reload does not ask the delegate again: the log below has no second entry for 福x.
    search->reloadResults();
    EXPECT_EQ(search->noResultsLabel()->text(), "无数据");

    bar->cancelButtonTapped();
    EXPECT_FALSE(search->isActive());
    EXPECT_FALSE(search->isShowingResults());
    EXPECT_EQ(bar->text(), "");
    // Cancel empties the text, but the log goes straight to the end, with no reload for the empty
    // string.
    EXPECT_EQ(results->log, (std::vector<std::string>{"begin", "reload 福", "reload 福x", "end"}));
    screen->view()->removeFromSuperview();
}

} // namespace
