/*
 * Lists cities and lets the user narrow them by typing and pick one. Two tables share this one
 * data source: the main table shows m_cityList, the search controller's table shows
 * m_searchResult, and listOf tells them apart by comparing the table pointer. New search text
 * rebuilds m_searchResult through matching before the results are reloaded. A tap in either table
 * hands the city to the weakly held delegate and then goes back. loadView supplies the layout
 * whose search bar viewDidLoad picks up.
 */
#include "citylistVC.h"

#include "NSString.h"
#include "RunLoop.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"

#include <algorithm>

namespace {
// An empty field does not match, but an empty search text is found at position 0 of any other
// field, so it lets every city with a filled field through.
bool fieldContains(const std::string& field, const std::string& text) { return !field.empty() && field.find(text) != std::string::npos; }
} // namespace

std::vector<Ref<cityModel>> citylistVC::matching(const std::vector<Ref<cityModel>>& list, const std::string& text) {
    std::vector<Ref<cityModel>> out;
    // Only the romanised forms are compared in upper case: "he" becomes "HE" and is found in a
    // pinyin of "hefei", raised to "HEFEI". The name is searched with the text exactly as typed.
    const std::string up = uppercaseString(text);
    for (const auto& c : list) {
        if (!c) continue;
        if (fieldContains(c->cityName(), text) || fieldContains(uppercaseString(c->py()), up) || fieldContains(uppercaseString(c->pinyin()), up)) out.push_back(c);
    }
    return out;
}

void citylistVC::loadView() {
    // The layout is registered once per name and before the base loadView runs, so it is in place
    // when the view is built. The outlet name "searchBar" must stay the same as the one
    // viewDidLoad asks for.
    if (!nibName().empty() && !hasLayout(nibName()))
        registerLayout(nibName(), [](UIViewController* owner) {
            auto root = make<UIView>(UIScreen::mainScreen()->bounds());
            auto bar = make<UISearchBar>(CGRectMake(0, 0, 320, 44));
            bar->setPlaceholder("请输入城市名或拼音");
            root->addSubview(bar);
            owner->setOutlet("searchBar", bar);
            return root;
        });
    BaseViewController::loadView();
}

void citylistVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<citylistVC>(), [](citylistVC* s) { s->backAction(); });
    setTitle("城市列表");
    setCancelRequestSwitch(false);
    m_searchBar = std::dynamic_pointer_cast<UISearchBar>(outlet("searchBar"));
    // A layout without that outlet still gets a bar; the code below uses m_searchBar without
    // checking it for null.
    if (!m_searchBar) {
        m_searchBar = make<UISearchBar>(CGRectMake(0, 0, 320, 44));
        m_searchBar->setPlaceholder("请输入城市名或拼音");
        view()->addSubview(m_searchBar);
    }
    m_search = UISearchDisplayController::withSearchBar_contentsController(m_searchBar, selfRef<citylistVC>());
    m_search->setDelegate(selfRef<citylistVC>());
    m_search->setSearchResultsDataSource(selfRef<citylistVC>());
    m_search->setSearchResultsDelegate(selfRef<citylistVC>());
    // The bar without its background.
    for (const auto& v : m_searchBar->subviews())
        if (std::dynamic_pointer_cast<UISearchBarBackground>(v)) {
            v->removeFromSuperview();
            // The removal changes the subview list being walked, so the loop must end here.
            break;
        }
    m_searchBar->setBarTintColor(UIColor::clearColor());

    // The table starts under the 44 high search bar and gives up the same 44 in height.
    m_tableView = make<UITableView>(CGRectMake(0, 44, 320, heightOfContent() + heightOfMenu() - 44), UITableViewStylePlain);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setAutoresizesSubviews(true);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setShowsVerticalScrollIndicator(true);
    m_tableView->setDelegate(selfRef<citylistVC>());
    m_tableView->setDataSource(selfRef<citylistVC>());
    view()->addSubview(m_tableView);
    m_searchResult.clear();
}

// Call it after viewDidLoad: before that there is no bar to take the placeholder, and viewDidLoad
// sets its own title.
void citylistVC::setMyTitle(const std::string& text) {
    setTitle(text);
    if (m_searchBar) m_searchBar->setPlaceholder("农垦名称或拼音");
}

void citylistVC::setBg() {
    auto bg = make<UIView>(CGRectMake(0, 0, 320, 480));
    bg->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.5));
    // Index 0 puts the half transparent black view behind the bar and the table.
    view()->insertSubview_atIndex(bg, 0);
}

void citylistVC::deselect() {
    if (!m_tableView) return;
    if (auto sel = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*sel, true);
}

// Row counts, cells and taps must all go through this choice, or a row index would be applied to
// the wrong list. Any table other than the results table, null included, gets the full list.
const std::vector<Ref<cityModel>>& citylistVC::listOf(UITableView* table) const {
    const bool results = m_search && table && table == m_search->searchResultsTableView().get();
    return results ? m_searchResult : m_cityList;
}

long citylistVC::tableView_numberOfRowsInSection(UITableView* tableView, long) { return static_cast<long>(listOf(tableView).size()); }

Ref<UITableViewCell> citylistVC::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, std::to_string(p.section()) + "_" + std::to_string(p.row()));
    cell->setBackgroundColor(UIColor::clearColor());
    const auto& list = listOf(tableView);
    // A row outside the list gets an empty cell instead of reading past the end.
    if (p.row() < 0 || p.row() >= static_cast<long>(list.size())) return cell;
    const bool results = tableView != m_tableView.get();
    auto label = make<UILabel>(CGRectMake(20, 10, 280, 25));
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::systemFontOfSize(16));
    label->setText(list[static_cast<std::size_t>(p.row())]->displayName());
    // White text is for the main table only; the results table has a white background, where it
    // would not be visible.
    if (!results) label->setTextColor(UIColor::whiteColor());
    cell->contentView()->addSubview(label);
    auto line = make<UIImageView>(CGRectMake(0, 37, 300, 5));
    line->setImage(UIImage::imageNamed("line_blue.png"));
    cell->contentView()->addSubview(line);
    return cell;
}

void citylistVC::tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    // The delayed deselect holds only a weak reference, so the timer does not keep a closed picker
    // alive.
    Weak<citylistVC> weak = selfRef<citylistVC>();
    RunLoop::main().schedule(0.2, [weak] {
        if (auto self = weak.lock()) self->deselect();
    });
    const auto& list = listOf(tableView);
    if (p.row() < 0 || p.row() >= static_cast<long>(list.size())) return;
    // The city is held by its own reference, and keep holds the picker, because the delegate may
    // replace the list or let go of the picker before backAction runs.
    const auto city = list[static_cast<std::size_t>(p.row())];
    auto keep = selfRef<citylistVC>();
    if (auto d = delegate()) d->didSelectCity_withCity(this, city);
    backAction();
}

void citylistVC::searchDisplayControllerWillBeginSearch(UISearchDisplayController*) {
    m_searchBar->setShowsCancelButton(true);
    // Layout is forced before the loop so that the cancel button just switched on is looked for
    // among up-to-date subviews.
    m_searchBar->layoutIfNeeded();
    for (const auto& v : m_searchBar->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(v)) b->setTitle_forState("取消", UIControlStateNormal);
}

void citylistVC::searchDisplayController_didLoadSearchResultsTableView(UISearchDisplayController*, UITableView* table) {
    table->setBackgroundColor(UIColor::whiteColor());
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
}

bool citylistVC::searchDisplayController_shouldReloadTableForSearchString(UISearchDisplayController* controller,
                                                                          const std::string& text) {
    m_searchResult = matching(m_cityList, text);
    if (m_searchResult.empty()) {
        // With no match the table is reloaded at once, so that its label for an empty result can
        // be found below and given the new text.
        controller->reloadResults();
        for (const auto& v : controller->searchResultsTableView()->subviews())
            if (auto l = std::dynamic_pointer_cast<UILabel>(v)) l->setText("无数据");
    }
    return true;
}
