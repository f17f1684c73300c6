// The gallery's second part: tables, text input with the keyboard, pickers, the web view and
// the system panels (alert, action sheet, SMS composer).
#include "Gallery.h"

#include "MFMessageComposeViewController.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIDatePicker.h"
#include "UINavigationController.h"
#include "UIPickerView.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UITextField.h"
#include "UITextView.h"
#include "UIWebView.h"

namespace {

// Cells are recycled under the one identifier "cell", so a reused cell still carries its previous
// row. That is why text, detail and accessory are all set on every call, with "" clearing an old
// detail.
Ref<UITableViewCell> textCell(UITableView* t, const std::string& text, const std::string& detail,
                              UITableViewCellAccessoryType accessory) {
    auto cell = t->dequeueReusableCellWithIdentifier("cell");
    if (!cell) cell = make<UITableViewCell>(UITableViewCellStyleValue1, "cell");
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(detail);
    cell->setAccessoryType(accessory);
    return cell;
}

// Shows the sample places as a table whose rows can be deleted and moved. The screen is both data
// source and delegate, and edits go into its own `sections`, from which the table is answered.
class TableScreen : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // A copy taken when the screen is built. Deleting or moving rows leaves the gallery's samples
    // alone, and a newly opened screen starts from the full list again.
    GallerySamples::Groups sections = gallerySamples().tablePlaces;

    void viewDidLoad() override {
        setTitle("表格");
        auto v = view();
        m_table = make<UITableView>(v->bounds(), UITableViewStylePlain);
        // Both flexible sizes let the table follow its superview when that changes size, for
        // example after a rotation.
        m_table->setAutoresizingMask(UIViewAutoresizing(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
        auto self = selfRef<TableScreen>();
        m_table->setDataSource(self);
        m_table->setDelegate(self);
        v->addSubview(m_table);
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle_style_target_action(
            "编辑", UIBarButtonItemStyleBordered, self, [](TableScreen* s) { s->toggleEditing(); }));
    }
    void toggleEditing() {
        m_table->setEditing_animated(!m_table->isEditing(), true);
        // Reads the state after the toggle, so the button names what the next tap does: "完成" while
        // editing, "编辑" otherwise.
        navigationItem()->rightBarButtonItem()->setTitle(m_table->isEditing() ? "完成" : "编辑");
        navigationItem()->setRightBarButtonItem(navigationItem()->rightBarButtonItem());
    }
    long numberOfSectionsInTableView(UITableView*) override { return long(sections.size()); }
    long tableView_numberOfRowsInSection(UITableView*, long s) override { return long(sections[size_t(s)].second.size()); }
    std::string tableView_titleForHeaderInSection(UITableView*, long s) override { return sections[size_t(s)].first; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) override {
        const auto& name = sections[size_t(p.section())].second[size_t(p.row())];
        // The mark belongs to the position, not to the name: whichever place stands first in
        // section 0 when its cell is built gets the checkmark and `currentDetail`.
        bool current = p.section() == 0 && p.row() == 0;
        return textCell(t, name, current ? gallerySamples().currentDetail : "", current ? UITableViewCellAccessoryCheckmark
                                                                   : UITableViewCellAccessoryDisclosureIndicator);
    }
    bool tableView_canMoveRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    void tableView_commitEditingStyle_forRowAtIndexPath(UITableView* t, UITableViewCellEditingStyle,
                                                        const NSIndexPath& p) override {
        // The editing style is not looked at, so each commit is taken as a deletion. The name
        // leaves `sections` before the table is told, so row counts asked for during the animation
        // are already the new ones.
        auto& rows = sections[size_t(p.section())].second;
        rows.erase(rows.begin() + p.row());
        t->deleteRowsAtIndexPaths_withRowAnimation({p}, UITableViewRowAnimationFade);
    }
    // The table has its own view of the move; this brings `sections` into line with it, within one
    // section or across two.
    void tableView_moveRowAtIndexPath_toIndexPath(UITableView*, const NSIndexPath& from, const NSIndexPath& to) override {
        auto& a = sections[size_t(from.section())].second;
        // Copied rather than referenced, because the erase below shifts or destroys the string in
        // the vector.
        std::string name = a[size_t(from.row())];
        a.erase(a.begin() + from.row());
        auto& b = sections[size_t(to.section())].second;
        // `b` may be the same vector as `a`, already one shorter. Moving row 0 to row 1 in {One,
        // Two} leaves {Two}, and inserting at 1 gives {Two, One}. The limit to `b.size()` keeps a
        // larger row number from going past the end.
        b.insert(b.begin() + std::min<long>(to.row(), long(b.size())), name);
    }
    void tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) override {
        t->deselectRowAtIndexPath_animated(p, true);
    }

private:
    Ref<UITableView> m_table;
};

// A search bar, a one-line field and a multi-line text view on one screen, to try the keyboard
// with each.
class InputScreen : public UIViewController {
public:
    void viewDidLoad() override {
        setTitle("文字输入");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xeeeeee));
        auto search = make<UISearchBar>(CGRectMake(0, 0, 320, 44));
        search->setPlaceholder(gallerySamples().searchPlaceholder);
        v->addSubview(search);
        field = make<UITextField>(CGRectMake(10, 60, 300, 31));
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        field->setPlaceholder("昵称");
        v->addSubview(field);
        auto text = make<UITextView>(CGRectMake(10, 100, 300, 80));
        text->setText(gallerySamples().multilineText);
        text->setFont(UIFont::systemFontOfSize(15));
        v->addSubview(text);
    }
    void viewWillDisappear(bool) override {
        // Asks for whatever holds the focus, not just `field`, since the search bar or the text
        // view may have it. Without this the focus would outlive the screen.
        if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
    }
    Ref<UITextField> field;
};

// Two linked wheels over a date picker: wheel 0 lists the groups, and wheel 1 lists the members of
// the group chosen in wheel 0. No choice is stored here; the picker is asked for wheel 0's row
// whenever it is needed.
class PickerScreen : public UIViewController, public UIPickerViewDataSource, public UIPickerViewDelegate {
public:
    GallerySamples::Groups places = gallerySamples().pickerPlaces;

    void viewDidLoad() override {
        setTitle("选择器");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xeeeeee));
        m_picker = make<UIPickerView>(CGRectMake(0, 0, 320, 216));
        auto self = selfRef<PickerScreen>();
        m_picker->setDataSource(self);
        m_picker->setDelegate(self);
        // Starts the second wheel on its second member, without animation. It comes after the data
        // source is set because the wheel's rows come from there.
        m_picker->selectRow_inComponent_animated(1, 1, false);
        v->addSubview(m_picker);
        auto date = make<UIDatePicker>(CGRectMake(0, 220, 320, 216));
        date->setDatePickerMode(UIDatePickerModeDate);
        v->addSubview(date);
    }
    long numberOfComponentsInPickerView(UIPickerView*) override { return 2; }
    long pickerView_numberOfRowsInComponent(UIPickerView* p, long c) override {
        if (c == 0) return long(places.size());
        // A negative selection turns into a huge `size_t`, so the one comparison below covers both
        // "nothing selected" and "past the end" and gives 0 rows.
        const size_t group = size_t(p->selectedRowInComponent(0));
        return group < places.size() ? long(places[group].second.size()) : 0;
    }
    std::string pickerView_titleForRow_forComponent(UIPickerView* p, long row, long c) override {
        // For wheel 0 the row is itself the group; for wheel 1 the group comes from wheel 0's
        // current row.
        const size_t group = c == 0 ? size_t(row) : size_t(p->selectedRowInComponent(0));
        if (group >= places.size()) return "";
        if (c == 0) return places[group].first;
        auto& list = places[group].second;
        // The row may belong to the previous, longer group. With wheel 1 on row 1 of North {One,
        // Two}, turning wheel 0 to South {Three} leaves row 1 without a member, and it reads as
        // "".
        return size_t(row) < list.size() ? list[size_t(row)] : "";
    }
    void pickerView_didSelectRow_inComponent(UIPickerView* p, long, long c) override {
        // Only the group wheel changes what the other one lists; a turn of wheel 1 needs no
        // reload.
        if (c == 0) p->reloadComponent(1);
    }

private:
    Ref<UIPickerView> m_picker;
};

class WebScreen : public UIViewController, public UIWebViewDelegate {
public:
    void viewDidLoad() override {
        setTitle("网页");
        m_web = make<UIWebView>(view()->bounds());
        m_web->setScalesPageToFit(true);
        // Set before the load below, so that the delegate is there for the load's own callbacks.
        m_web->setDelegate(selfRef<WebScreen>());
        view()->addSubview(m_web);
        m_web->loadHTMLString_baseURL(gallerySamples().webPage, "http://127.0.0.1/");
    }
    // The page's title, which its script sets, goes to the navigation bar.
    void webViewDidFinishLoad(UIWebView* web) override { setTitle(web->stringByEvaluatingJavaScriptFromString("document.title")); }
    // The gallery stays on its page: a tapped link is only shown in the title.
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& r,
                                                           UIWebViewNavigationType type) override {
        // The first load of the sample page also passes through here and has to be let through;
        // refusing it would leave the screen empty.
        if (type != UIWebViewNavigationTypeLinkClicked) return true;
        setTitle("链接");
        return false;
    }

private:
    Ref<UIWebView> m_web;
};

// One button for each system panel. The alert and the action sheet get no delegate, so their
// choices are not reported here, while the message composer reports back to this screen.
class PanelScreen : public UIViewController, public MFMessageComposeViewControllerDelegate {
public:
    void viewDidLoad() override {
        setTitle("面板");
        auto v = view();
        v->setBackgroundColor(UIColor::whiteColor());
        auto self = selfRef<PanelScreen>();
        // Pairs each title with the member function its button calls, so a new panel needs one
        // entry here and one method.
        const std::pair<const char*, void (PanelScreen::*)(UIControl*)> buttons[] = {
            {"提示框", &PanelScreen::alert}, {"操作表", &PanelScreen::sheet}, {"短信", &PanelScreen::sms}};
        double y = 20;
        for (auto& [title, action] : buttons) {
            auto b = make<UIButton>(CGRectMake(20, y, 280, 40), UIButtonTypeRoundedRect);
            b->setTitle_forState(title, UIControlStateNormal);
            b->addTarget_action_forControlEvents(self, action, UIControlEventTouchUpInside);
            v->addSubview(b);
            // Buttons are 40 high and 56 apart, which leaves a gap of 16: their tops are at 20, 76
            // and 132.
            y += 56;
        }
    }
    void alert(UIControl*) {
        make<UIAlertView>(gallerySamples().alertTitle, gallerySamples().alertMessage, nullptr, "知道了", std::vector<std::string>{"详情"})->show();
    }
    void sheet(UIControl*) {
        auto s = make<UIActionSheet>("分享到", nullptr, "取消", "", std::vector<std::string>{"新浪微博", "腾讯微博", "短信分享"});
        s->setActionSheetStyle(UIActionSheetStyleBlackTranslucent);
        s->showInView(view());
    }
    void sms(UIControl*) {
        // Asked before a composer is made: a device that cannot send texts gets an explanation
        // instead of the composer.
        if (!MFMessageComposeViewController::canSendText()) {
            make<UIAlertView>("", "不能发送，该设备不支持短信功能", nullptr, "确定")->show();
            return;
        }
        auto c = make<MFMessageComposeViewController>();
        c->setMessageComposeDelegate(selfRef<PanelScreen>());
        c->setBody(gallerySamples().smsBody);
        c->setRecipients({"13800000000"});
        presentModalViewController_animated(c, true);
    }
    void messageComposeViewController_didFinishWithResult(MFMessageComposeViewController*, MessageComposeResult r) override {
        // The composer does not close itself; its delegate has to. It is dismissed first, so the
        // result alert is not raised over a composer still being presented.
        dismissModalViewControllerAnimated(true);
        // Cancelling is the user's own choice and gets no alert. Of the other results, sent reads
        // "发送成功" and the rest "发送失败".
        if (r != MessageComposeResultCancelled)
            make<UIAlertView>(gallerySamples().alertTitle, r == MessageComposeResultSent ? "发送成功" : "发送失败", nullptr, "确定")->show();
    }
};

struct GalleryEntryItem {
    std::string title;
    std::function<Ref<UIViewController>()> make;
};
// The one list shared by `GalleryAddEntry` and the menu. As a function's static it is built on
// first use, so entries may be added even while other files' globals are being initialised.
std::vector<GalleryEntryItem>& galleryEntries() {
    static std::vector<GalleryEntryItem> entries;
    return entries;
}

class ControlsMenu : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // The order is tied to the switch in `tableView_didSelectRowAtIndexPath`, which goes by row
    // number; change both together.
    const std::vector<std::string> rows{"表格", "文字输入", "选择器", "网页", "面板"};
    void viewDidLoad() override {
        setTitle("控件");
        auto table = make<UITableView>(view()->bounds(), UITableViewStyleGrouped);
        auto self = selfRef<ControlsMenu>();
        table->setDataSource(self);
        table->setDelegate(self);
        view()->addSubview(table);
    }
    // The second section exists only once an entry was added, so a program without its own screens
    // shows no empty heading.
    long numberOfSectionsInTableView(UITableView*) override { return galleryEntries().empty() ? 1 : 2; }
    long tableView_numberOfRowsInSection(UITableView*, long section) override {
        return section == 0 ? long(rows.size()) : long(galleryEntries().size());
    }
    std::string tableView_titleForHeaderInSection(UITableView*, long section) override {
        return section == 0 ? "系统控件" : "程序控件";
    }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) override {
        const std::string& title = p.section() == 0 ? rows[size_t(p.row())] : galleryEntries()[size_t(p.row())].title;
        return textCell(t, title, "", UITableViewCellAccessoryDisclosureIndicator);
    }
    void tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) override {
        t->deselectRowAtIndexPath_animated(p, true);
        Ref<UIViewController> next;
        if (p.section() == 1) {
            // The maker runs on each tap, so what it returns decides whether the screen is new or
            // kept from before.
            next = galleryEntries()[size_t(p.row())].make();
        } else {
            switch (p.row()) {
            case 0: next = make<TableScreen>(); break;
            case 1: next = make<InputScreen>(); break;
            case 2: next = make<PickerScreen>(); break;
            case 3: next = make<WebScreen>(); break;
            // Takes row 4, "面板", and would also catch a row added to `rows` without a case of its
            // own.
            default: next = make<PanelScreen>(); break;
            }
        }
        // A maker may return null to open nothing; the row is then just deselected.
        if (next) navigationController()->pushViewController_animated(next, true);
    }
};

} // namespace

Ref<UIViewController> GalleryControlsScreen() { return make<ControlsMenu>(); }

// Rows appear in the order of the calls, and a repeated title gets a second row. Add entries
// before the menu opens, as the menu itself never reloads its table.
void GalleryAddEntry(const std::string& title, std::function<Ref<UIViewController>()> makeScreen) {
    galleryEntries().push_back({title, std::move(makeScreen)});
}
