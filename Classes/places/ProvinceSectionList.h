#pragma once
// The list logic the place pickers share: the packaged provinces as collapsible sections, the
// rows of a packaged city or scenic-spot list for the open province, and the search over all
// rows by name (as typed) or by either romanised form (any letter case). The screens keep
// their own table, search bar and what a row means; this holds the sections, the open
// section and the matching rows, and builds the header, the row cell and the table frame that
// all of them show alike.
#include "TreeNode.h"
#include "UIButton.h"
#include "UISearchBar.h"
#include "UITableView.h"

#include <string>
#include <vector>

struct NSNotification;

class ProvinceSectionList {
public:
    // Which province rows become sections, and which row a section stands for.
    enum class Layout {
        AllProvinces, // every province row, section s is row s (the saved-city picker)
        Cities,       // all but "自动定位"; section s is row s + 1
        Spots,        // all but "国际城市", "自动定位", "钓鱼岛"; section s is row s + 1 up to 8, then s + 2
    };

    explicit ProvinceSectionList(Layout layout = Layout::AllProvinces) : m_layout(layout) {}
    void setLayout(Layout layout) { m_layout = layout; }
    Layout layout() const { return m_layout; }

    // Both roots are needed; the trees are not owned (they live for the whole process).
    bool setTrees(const Ref<TreeNode>& provinces, const Ref<TreeNode>& rows);
    Ref<TreeNode> provinces() const { return m_province.lock(); }
    Ref<TreeNode> allRows() const { return m_allCity; }

    // The section titles; the rows of the open province.
    void loadProvinceList();
    void loadCityList();
    // The province row a section stands for (null when there is none).
    Ref<TreeNode> provinceRowOfSection(long section) const;

    // A header tap: the open section closes, another one opens (and the one open before
    // closes); the rows become those of the section's province.
    void toggleSection(long section);
    // Search text: empty brings the sections back with the province open before; any other
    // text lists every row that matches, in list order, in one section without a header.
    void search(const std::string& text);

    // Table shape.
    long numberOfSections() const { return isSearch ? 1 : long(m_provinceData.size()); }
    long numberOfRows(long section) const;
    CGFloat headerHeight() const { return isSearch ? 0 : 40; }
    static constexpr CGFloat kRowHeight = 38;

    // The header of a section: a 300 x 40 view whose button (tagged with the section) is
    // handed back for the caller's actions, the title, a blue line and the open/closed arrow
    // (none in `arrowlessSection`). Null without titles or outside them.
    Ref<UIView> headerView(long section, long arrowlessSection, Ref<UIButton>& button) const;
    // A new row cell showing `text` (an old cell under the same identifier leaves the table).
    static Ref<UITableViewCell> cell(UITableView* table, const NSIndexPath& indexPath, const std::string& text);
    // The table's frame with a keyboard of that height over the screen.
    static CGRect tableFrame(CGFloat keyboardHeight);
    // The pickers' search bar (10, 0, 300, 45) without its background, and their table at
    // tableFrame(0): plain, clear, no separators, vertical indicator only.
    static Ref<UISearchBar> makeSearchBar(const Ref<UISearchBarDelegate>& delegate);
    static Ref<UITableView> makeTable(const Ref<UITableViewDataSource>& dataSource,
                                      const Ref<UITableViewDelegate>& delegate);
    // The keyboard notifications' end-frame height and animation duration; the table
    // animated to end above a keyboard of that height.
    static CGFloat keyboardHeight(const NSNotification& note);
    static double keyboardDuration(const NSNotification& note);
    static void fitTable(const Ref<UITableView>& table, CGFloat keyboardHeight, double duration);
    // The header button's pressed colour and back.
    static void changeColor(UIButton* button);
    static void resetColor(UIButton* button);

    // Field i of a list row ("" when missing).
    static std::string field(const Ref<TreeNode>& row, std::size_t i);

    std::vector<std::string>& provinceData() { return m_provinceData; }
    const std::vector<std::string>& provinceData() const { return m_provinceData; }
    const std::vector<Ref<TreeNode>>& rows() const { return m_rows; }

    long m_provinceId = -1;
    long sec = -1;
    bool isShow = false;
    bool isSearch = false;

private:
    bool hidden(const std::string& province) const;

    Layout m_layout;
    Weak<TreeNode> m_province;
    // Held while the picker lives: the large lists are read for the screens that show them.
    Ref<TreeNode> m_allCity;
    std::vector<std::string> m_provinceData;
    std::vector<Ref<TreeNode>> m_rows;
};
