/*
 * Filters two trees into the section names and rows of a province picker and builds the views that
 * show them. A province row has its id in field 0 and its name in field 2; a city row names its
 * province by the id in field 1 and is searched by fields 2 to 4. toggleSection() turns a section
 * number into a province id, and loadCityList() gathers the rows with that id. A search replaces
 * both lists with matches from the whole tree, and clearing it rebuilds them from the same id.
 * Section numbers count visible provinces only, so hidden() and provinceRowOfSection() must agree.
 */
#include "ProvinceSectionList.h"

#include "NSNotificationCenter.h"
#include "NSString.h"
#include "UIKeyboard.h"
#include "UIFont.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"

namespace {
bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}
} // namespace

std::string ProvinceSectionList::field(const Ref<TreeNode>& row, std::size_t i) { return TreeNode::leafOf(row, i); }

bool ProvinceSectionList::setTrees(const Ref<TreeNode>& provinces, const Ref<TreeNode>& rows) {
    // Both trees are checked before either is stored, so a refused call leaves the earlier data
    // whole.
    if (!provinces || !rows) return false;
    m_province = provinces;
    m_allCity = rows;
    loadProvinceList();
    loadCityList();
    return true;
}

// Compares the exact name from field 2. Hiding a further province shifts the sections after it, so
// the offsets in provinceRowOfSection() have to change as well.
bool ProvinceSectionList::hidden(const std::string& province) const {
    switch (m_layout) {
    case Layout::AllProvinces: return false;
    case Layout::Cities: return province == "自动定位";
    case Layout::Spots: return province == "国际城市" || province == "自动定位" || province == "钓鱼岛";
    }
    return false;
}

void ProvinceSectionList::loadProvinceList() {
    m_provinceData.clear();
    // The province tree is held weakly; once it has gone, the names stay cleared and the list has
    // no provinces.
    auto provinces = m_province.lock();
    if (!provinces) return;
    for (auto& row : *provinces) {
        std::string name = field(row, 2);
        if (!hidden(name)) m_provinceData.push_back(name);
    }
}

void ProvinceSectionList::loadCityList() {
    m_rows.clear();
    auto all = m_allCity;
    // The rows were cleared above, so a negative id, meaning no province, leaves an empty list.
    if (!all || m_provinceId < 0) return;
    for (auto& row : *all)
        if (intValue(field(row, 1)) == m_provinceId) m_rows.push_back(row);
}

Ref<TreeNode> ProvinceSectionList::provinceRowOfSection(long section) const {
    auto provinces = m_province.lock();
    if (!provinces || section < 0) return nullptr;
    long row = section;
    if (m_layout == Layout::Cities) row = section + 1;
    // Steps over tree rows 0 and 10: section 0 is row 1, section 8 is row 9, and section 9 is row
    // 11. Cities steps over row 0 alone, so its section 3 is row 4.
    if (m_layout == Layout::Spots) row = section <= 8 ? section + 1 : section + 2;
    // The bound is tested on the shifted row: in the Cities layout with 5 tree rows, section 4
    // would be row 5 and gives null.
    if (std::size_t(row) >= provinces->count()) return nullptr;
    return provinces->objectAtIndex(std::size_t(row));
}

void ProvinceSectionList::toggleSection(long section) {
    // Starting closed with sec -1, a tap on section 3 opens it and a second tap closes it. With 3
    // open, a tap on 5 first flips isShow to false, and the branch below sets it to true again.
    isShow = !isShow;
    if (section != sec) {
        isShow = true;
        sec = section;
    }
    auto row = provinceRowOfSection(sec);
    // The id is set even when the section closes. The rows are then still loaded, and
    // numberOfRows() hides them through isShow.
    m_provinceId = row ? intValue(field(row, 0)) : -1;
    loadCityList();
}

void ProvinceSectionList::search(const std::string& text) {
    // isShow, sec and m_provinceId are untouched by a search, so the section that was open before
    // it shows its rows again.
    if (text.empty()) {
        loadProvinceList();
        loadCityList();
        isSearch = false;
        return;
    }
    isSearch = true;
    // Without names headerView() answers null, so the matches appear without province headers.
    m_provinceData.clear();
    m_rows.clear();
    const std::string wanted = uppercaseString(text);
    auto all = m_allCity;
    if (!all) return;
    for (auto& row : *all) {
        // Field 2 must contain the text as typed, while fields 3 and 4 are compared in upper case
        // on both sides, so "bei" also finds "BeiJing" there. A match anywhere in the field
        // counts.
        if (contains(field(row, 2), text) || contains(uppercaseString(field(row, 3)), wanted) ||
            contains(uppercaseString(field(row, 4)), wanted))
            m_rows.push_back(row);
    }
}

long ProvinceSectionList::numberOfRows(long section) const {
    // In a search the section number is ignored and the whole result is counted.
    if (isSearch) return long(m_rows.size());
    return isShow && section == sec ? long(m_rows.size()) : 0;
}

Ref<UIView> ProvinceSectionList::headerView(long section, long arrowlessSection, Ref<UIButton>& button) const {
    // Cleared first, so a null header never comes with a button left over from an earlier call.
    button.reset();
    if (m_provinceData.empty() || section < 0 || std::size_t(section) >= m_provinceData.size()) return nullptr;
    auto header = UIView::view(CGRectMake(0, 0, 300, 40));
    header->setBackgroundColor(UIColor::clearColor());
    header->setOpaque(false);
    button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 300, 40));
    // The tag carries the section number to the tap handling, which passes it to toggleSection()
    // and uses it for the scroll offset.
    button->setTag(int(section));
    header->addSubview(button);
    auto label = ViewFactory::clearLabel(CGRectMake(0, 0, 300, 40), "    " + m_provinceData[std::size_t(section)],
                                         UIFont::fontWithName_size("Helvetica", 15), UIColor::whiteColor());
    header->addSubview(label);
    auto line = make<UIImageView>(UIImage::imageNamed("line_blue.png"));
    line->setFrame(CGRectMake(0, 37, 300, 5));
    header->addSubview(line);
    auto arrow = UIButton::buttonWithType(UIButtonTypeCustom);
    arrow->setFrame(CGRectMake(270, 15, 10, 10));
    // The arrow lies on top of the header button; with interaction off, a touch on it reaches the
    // button below.
    arrow->setUserInteractionEnabled(false);
    if (section != arrowlessSection) {
        // The same test as in numberOfRows() outside a search, so the open arrow goes with the
        // section whose rows are shown. The arrowless section keeps the small button but gets no
        // image.
        bool open = isShow && section == sec;
        arrow->setImage_forState(UIImage::imageNamed(open ? "arrow_white.png" : "arrow_white2.png"),
                                 UIControlStateNormal);
    }
    header->addSubview(arrow);
    return header;
}

Ref<UITableViewCell> ProvinceSectionList::cell(UITableView* table, const NSIndexPath& indexPath,
                                               const std::string& text) {
    std::string identifier = "cell " + std::to_string(indexPath.section()) + "_" + std::to_string(indexPath.row());
    // An old cell for this position is taken out and a new one built each time, so labels do not
    // pile up and no old text stays.
    if (table)
        if (auto old = table->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setAccessoryType(UITableViewCellAccessoryNone);
    cell->setBackgroundColor(UIColor::clearColor());
    auto label = ViewFactory::clearLabel(CGRectMake(10, 0, 300, 38), "       " + text,
                                         UIFont::fontWithName_size("Helvetica", 15), UIColor::whiteColor());
    cell->contentView()->addSubview(label);
    return cell;
}

// The table starts right below the 45-point search bar. On a 568-point screen it is 453 high, and
// 237 with a 216-point keyboard.
CGRect ProvinceSectionList::tableFrame(CGFloat keyboardHeight) {
    return CGRectMake(10, 45, 300, UIScreen::mainScreen()->bounds().size.height - 115 - keyboardHeight);
}

void ProvinceSectionList::changeColor(UIButton* button) {
    if (button) button->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0.4, 0.9, 1));
}

void ProvinceSectionList::resetColor(UIButton* button) {
    if (button) button->setBackgroundColor(nullptr);
}

Ref<UISearchBar> ProvinceSectionList::makeSearchBar(const Ref<UISearchBarDelegate>& delegate) {
    auto bar = make<UISearchBar>(CGRectMake(10, 0, 300, 45));
    bar->setPlaceholder("请输入城市名或拼音");
    bar->setBackgroundColor(UIColor::clearColor());
    bar->setDelegate(delegate);
    // Walks a copy of the subviews, because removing one changes the bar's own list during the
    // loop.
    for (auto& sub : std::vector<Ref<UIView>>(bar->subviews()))
        if (std::dynamic_pointer_cast<UISearchBarBackground>(sub)) {
            sub->removeFromSuperview();
            break;
        }
    if (auto bg = bar->backgroundView()) bg->removeFromSuperview();
    bar->setBarTintColor(UIColor::clearColor());
    return bar;
}

Ref<UITableView> ProvinceSectionList::makeTable(const Ref<UITableViewDataSource>& dataSource,
                                                const Ref<UITableViewDelegate>& delegate) {
    auto table = make<UITableView>(tableFrame(0), UITableViewStylePlain);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setClipsToBounds(true);
    table->setBackgroundColor(UIColor::clearColor());
    table->setOpaque(false);
    table->setBackgroundView(nullptr);
    table->setShowsHorizontalScrollIndicator(false);
    table->setShowsVerticalScrollIndicator(true);
    table->setDelegate(delegate);
    table->setDataSource(dataSource);
    return table;
}

CGFloat ProvinceSectionList::keyboardHeight(const NSNotification& note) {
    return UIKeyboardRectFromValue(note.userInfo.value(UIKeyboardFrameEndUserInfoKey, Json())).size.height;
}

double ProvinceSectionList::keyboardDuration(const NSNotification& note) {
    // 0.25 s is used when the notification carries no duration.
    return note.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, 0.25);
}

void ProvinceSectionList::fitTable(const Ref<UITableView>& table, CGFloat keyboardHeight, double duration) {
    if (!table) return;
    // Computed from the screen height and not from the present frame, so repeated keyboard notices
    // do not add up: 216 and then 252 on a 568-point screen ends at 201.
    CGRect target = tableFrame(keyboardHeight);
    UIView::animateWithDuration_animations(duration, [table, target] { table->setFrame(target); });
}
