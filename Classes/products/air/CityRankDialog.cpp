/*
 * Shows a city picker whose single table has two modes, switched by m_isSearch: the opener's
 * "province,city" rows, or the bare city names found by a search. m_tableData holds what is on
 * screen in either mode, while m_provinceAndcity and m_value keep the opener's lists so that
 * clearing the search can bring them back. The mode also decides how a row is drawn and which list
 * a tap reads, so flag and rows have to agree before each reload. The searchable list arrives
 * later through readFinish_withFlag, and the popup can be typed in or closed before that.
 */
#include "CityRankDialog.h"

#include "AirDialog.h"
#include "NSLog.h"
#include "NSString.h"
#include "UIImage.h"
#include "UIImageView.h"

#include <algorithm>

CityRankDialog::CityRankDialog(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
}

void CityRankDialog::build() {
    // Both layoutSubviews and setData_Value call this, in whichever order; the flag is set before
    // any subview is added, so a repeated call returns at once and nothing is built or read twice.
    if (m_built) return;
    m_built = true;
    auto self = selfRef<CityRankDialog>();
    auto panel = make<UIImageView>(CGRectMake(50, 20, 235, 350));
    panel->setImage(UIImage::imageNamed("弹窗.png"));
    addSubview(panel);

    // A touch anywhere outside the controls puts the keyboard away.
    auto outside = UIButton::buttonWithType(UIButtonTypeCustom);
    outside->setFrame(bounds());
    outside->setBackgroundColor(UIColor::clearColor());
    outside->addTarget_action_forControlEvents(self, &CityRankDialog::searchDone, UIControlEventTouchDown);
    // Added before the search bar, the table and the close button, so those lie above it and keep
    // their own touches.
    addSubview(outside);

    m_searchBar = make<UISearchBar>(CGRectMake(56, 61, 224, 45));
    m_searchBar->setPlaceholder("选择城市");
    m_searchBar->setBackgroundColor(UIColor::clearColor());
    // Walks a copy of the subview list, because removeFromSuperview changes the list being walked.
    for (const auto& v : std::vector<Ref<UIView>>(m_searchBar->subviews()))
        if (std::dynamic_pointer_cast<UISearchBarBackground>(v)) v->removeFromSuperview();
    if (auto bg = m_searchBar->backgroundView()) bg->removeFromSuperview();
    m_searchBar->setBarTintColor(UIColor::clearColor());
    m_searchBar->setDelegate(self);
    addSubview(m_searchBar);

    m_tableView = make<UITableView>(CGRectMake(56, 106, 224, 257), UITableViewStylePlain);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setAutoresizesSubviews(true);
    m_tableView->setDelegate(self);
    m_tableView->setDataSource(self);
    addSubview(m_tableView);

    auto close = UIButton::buttonWithType(UIButtonTypeCustom);
    close->setFrame(CGRectMake(62, 30, 30, 30));
    close->setBackgroundImage_forState(UIImage::imageNamed("btn_back1.png"), UIControlStateNormal);
    close->setTag(100);
    close->addTarget_action_forControlEvents(self, &CityRankDialog::buttonClick, UIControlEventTouchUpInside);
    addSubview(close);

    // Started last, so m_tableView exists by the time readFinish_withFlag reloads it.
    make<GetXMLData>()->startRead_withObject_withFlag("pm25city", self, kReadFlag);
}

void CityRankDialog::layoutSubviews() {
    UIView::layoutSubviews();
    build();
}

// The two lists are parallel: values[i] is the city handed on when rows[i] is tapped. build() runs
// first because the table to reload may not exist yet.
void CityRankDialog::setData_Value(const std::vector<std::string>& rows, const std::vector<std::string>& values) {
    build();
    m_provinceAndcity = rows;
    m_value = values;
    m_tableData = rows;
    m_tableView->reloadData();
}

void CityRankDialog::readFinish_withFlag(Ref<TreeNode> root, int flag) {
    if (flag != kReadFlag || m_closed) return; // a read ending after the popup closed is dropped
    m_pmcityNode = std::move(root);
    NSLog("pm25city list load finish!");
    // Text typed while the list was being read is looked up now.
    if (m_isSearch) {
        filter();
        m_tableView->reloadData();
    }
}

// Rebuilds the rows from leaf 1 (the name) and leaf 2 (the pinyin) of each entry. The name is
// compared as typed, the pinyin with both sides in upper case: "bei" becomes "BEI" and is found in
// "BEIJING". A match anywhere in the text counts.
void CityRankDialog::filter() {
    m_tableData.clear();
    if (!m_pmcityNode) return; // nothing to look in yet: no rows rather than the opener's rows
    const std::string typed = uppercaseString(m_searchText);
    for (const auto& city : *m_pmcityNode) {
        if (!city) continue;
        const std::string name = city->leafAtIndex(1);
        if (name.empty()) continue;
        const std::string pinyin = city->leafAtIndex(2);
        const bool hit = rangeOfString(name, m_searchText).has_value() ||
                         rangeOfString(uppercaseString(pinyin), typed).has_value();
        // Entries sharing a name give one row, at the place of the first; list order is kept.
        if (hit && std::find(m_tableData.begin(), m_tableData.end(), name) == m_tableData.end())
            m_tableData.push_back(name);
    }
}

void CityRankDialog::searchBar_textDidChange(UISearchBar*, const std::string& searchText) {
    m_searchText = searchText;
    if (searchText.empty()) {
        m_tableData = m_provinceAndcity;
        m_isSearch = false;
    } else {
        m_isSearch = true;
        filter();
    }
    m_tableView->reloadData();
}

void CityRankDialog::searchBarSearchButtonClicked(UISearchBar*) {
    if (m_searchBar) m_searchBar->resignFirstResponder();
}

void CityRankDialog::searchDone(UIControl*) {
    if (m_searchBar) m_searchBar->resignFirstResponder();
}

// m_closed is set first so that a read still running is ignored when it ends. Leaving the
// superview may drop the last owner, so callers hold their own reference across this call.
void CityRankDialog::close() {
    m_closed = true;
    if (m_searchBar) m_searchBar->resignFirstResponder();
    removeFromSuperview();
}

void CityRankDialog::buttonClick(UIControl*) {
    auto keep = selfRef<CityRankDialog>();
    close();
}

Ref<UITableViewCell> CityRankDialog::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    // A new cell is made on each call, so labels never pile up in a reused one.
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault,
                                      stringWithFormat("%ld_%ld", indexPath.section(), indexPath.row()));
    cell->setBackgroundColor(UIColor::clearColor());
    const std::size_t row = std::size_t(indexPath.row());
    const std::string text = row < m_tableData.size() ? m_tableData[row] : "";
    if (m_isSearch) {
        cell->contentView()->addSubview(airDialogRowLabel(text, CGRectMake(5, 0, 200, 30)));
    } else {
        // "广东,深圳" gives 广东 at x 5 and 深圳 at x 55; text without a comma leaves the second column
        // blank.
        const auto parts = componentsSeparatedByString(text, ",");
        cell->contentView()->addSubview(airDialogRowLabel(parts.empty() ? "" : parts[0], CGRectMake(5, 0, 50, 30)));
        cell->contentView()->addSubview(airDialogRowLabel(parts.size() > 1 ? parts[1] : "", CGRectMake(55, 0, 100, 30)));
    }
    return cell;
}

void CityRankDialog::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    auto d = delegate();
    if (!d) return;
    const std::size_t row = std::size_t(indexPath.row());
    // A found row is already the city name; an opener's row also contains the province, so its
    // city comes from m_value at the same index.
    const auto& source = m_isSearch ? m_tableData : m_value;
    if (row >= source.size()) return;
    // Copied, since the source is a member list that the delegate's handler could refill through
    // setData_Value.
    const std::string city = source[row];
    auto keep = selfRef<CityRankDialog>(); // alive until this handler returns
    d->selectTable(city);
    close();
}
