/*
 * Turns the shown province set into a table of icon buttons and a tapped icon into a product
 * screen. setDataSource stores the sets and picks an index; shownSet and sectionList resolve that
 * index for the table callbacks, which lay out headings and rows. Each button carries its section
 * and item in its tag, and pluginAction decodes the tag, maps the plug-in id to an action and
 * calls the matching method, which builds the screen and pushes or presents it. The view must be
 * loaded before setDataSource is called, because viewDidLoad empties the stored sets.
 */
#include "PluginViewController.h"

#include "Fjfx.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "JXYuntuVC.h"
#include "LeiDaVC.h"
#include "NSString.h"
#include "PluginDetailVC.h"
#include "QxfwVC.h"
#include "SZYBListVC.h"
#include "TqzsVC.h"
#include "TrendVC.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "YuQingVC.h"
#include "YuntuVC.h"
#include "ZtybVC.h"
#include "imageVC.h"
#include "oceanWeatherVC.h"
#include "setting.h"
#include "typhoonVC.h"

namespace {

// Integer division keeps the thousands digit: 5008 gives 5.
int family(int pluginID) { return pluginID / 1000; }

} // namespace

// The last digits do not identify a product across families: 3004 is tflj but 4004 is tqzs, and
// zdsk is 5003 in one family and 6004 in another. A new id therefore needs its own case.
PluginViewController::Action PluginViewController::actionForPluginID(int id) {
    switch (id) {
    case 3001: case 4001: case 5000: case 6001: return Action::qxld;
    case 3002: case 4002: case 5001: case 6002: return Action::wxyt;
    case 3003: case 4003: case 5003: case 6004: return Action::zdsk;
    case 3004: case 5004: case 6005: return Action::tflj;
    case 3005: case 4004: case 5005: case 6006: return Action::tqzs;
    case 3006: case 5007: case 6007: return Action::szyb;
    case 4005: return Action::wdtj;
    case 4006: return Action::ylfb;
    case 5002: case 6003: return Action::hytq;
    case 5006: return Action::yqwd;
    case 5008: return Action::qxfw;
    case 5009: return Action::fjfx;
    case 5010: case 5011: return Action::qxwb;
    case 6008: return Action::ztyb;
    default: return Action::None;
    }
}

// Depends on the family alone, so an id without a product still gets an edition: 5999 gives 200,
// while 7001 gives 0.
int PluginViewController::editionForPluginID(int id) {
    switch (family(id)) {
    case 3: return 203;
    case 4: return 202;
    case 5: return 200;
    case 6: return 201;
    default: return 0;
    }
}

void PluginViewController::loadView() {
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}

void PluginViewController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::clearColor());
    navigationItem()->setHidesBackButton(true);
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto self = selfRef<PluginViewController>();
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, h - 115), self);
    m_tableView->setAutoresizesSubviews(true);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(m_tableView);
    // Sets handed over before the view loaded are discarded here; the table starts empty until
    // setDataSource is called.
    m_tableData.clear();
    m_shownIndex = setting::sharedSetting()->provinceIndex();
}

void PluginViewController::setDataSource(const std::vector<Ref<ProvincePlugsModel>>& sets) {
    m_tableData = sets;
    m_shownIndex = setting::sharedSetting()->provinceIndex();
    // With three sets, a stored index of 3 or -1 falls back to 0. For an empty list the index is 0
    // as well, and shownSet then returns null.
    if (m_shownIndex < 0 || m_shownIndex >= int(m_tableData.size())) m_shownIndex = 0;
    if (!m_tableData.empty() && m_tableView) m_tableView->reloadData();
}

// The pointer belongs to m_tableData and is good only until the sets are replaced. The range is
// checked on each call because setM_provinceIndex accepts any number.
const ProvincePlugsModel* PluginViewController::shownSet() const {
    if (m_shownIndex < 0 || m_shownIndex >= int(m_tableData.size())) return nullptr;
    return m_tableData[size_t(m_shownIndex)].get();
}

// Null means no set is shown or the section is neither 0 nor 1; a list without entries comes back
// as an empty vector, so callers test both cases.
const std::vector<Ref<PluginModel>>* PluginViewController::sectionList(long section) const {
    const ProvincePlugsModel* set = shownSet();
    if (!set) return nullptr;
    return section == 0 ? &set->channels() : section == 1 ? &set->channelsSub() : nullptr;
}

long PluginViewController::numberOfSectionsInTableView(UITableView*) { return shownSet() ? 2 : 0; }

long PluginViewController::tableView_numberOfRowsInSection(UITableView*, long section) {
    const auto* list = sectionList(section);
    // Rounds up to whole rows of four: 8 entries give 11 / 4 = 2 rows, 9 give 12 / 4 = 3, and none
    // give 3 / 4 = 0.
    return list ? long(list->size() + 3) / 4 : 0;
}

CGFloat PluginViewController::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return 80; }

// Uses the same condition as the header view below, so an empty section takes up no heading space.
CGFloat PluginViewController::tableView_heightForHeaderInSection(UITableView*, long section) {
    const auto* list = sectionList(section);
    return list && !list->empty() ? 30 : 0;
}

Ref<UIView> PluginViewController::tableView_viewForHeaderInSection(UITableView*, long section) {
    const auto* list = sectionList(section);
    if (!list || list->empty()) return nullptr;
    // Cannot be null here, since sectionList has already found a list in the shown set.
    const ProvincePlugsModel* set = shownSet();
    auto header = make<UIView>(CGRectMake(0, 0, 320, 30));
    const std::string text = section == 0 ? set->title() : set->titleSub();
    // The length counts UTF-16 units, so four common Chinese characters count as 4 although they
    // take 12 bytes in UTF-8. The line then starts at 62, otherwise at 112 to clear a longer
    // title; both end at 300. The second section takes the short form whatever its title.
    const bool shortTitle = section != 0 || utf16Length(text) == 4;
    auto line = make<UIImageView>(shortTitle ? CGRectMake(62, 15, 238, 8) : CGRectMake(112, 15, 188, 8));
    if (auto image = UIImage::imageNamed("线条1.png")) line->setImage(image->stretchableImageWithLeftCapWidth_topCapHeight(10, 0));
    header->addSubview(line);
    auto label = ViewFactory::clearLabel(CGRectMake(10, 5, 240, 25), text, UIFont::boldSystemFontOfSize(12),
                                         UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 1));
    label->setShadowColor(UIColor::colorWithWhite_alpha(0.1, 1));
    label->setShadowOffset(CGSizeMake(1, 1));
    header->addSubview(label);
    return header;
}

Ref<UITableViewCell> PluginViewController::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    // Built afresh every time, never reused.
    const std::string identifier = std::to_string(indexPath.section()) + "_" + std::to_string(indexPath.row());
    // The buttons and labels are added as subviews, so a reused cell would pile new ones on top of
    // the old.
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::clearColor());
    const auto* list = sectionList(indexPath.section());
    if (!list) return cell;
    auto self = selfRef<PluginViewController>();
    for (long k = 0; k < 4; ++k) {
        // Row 2 covers items 8 to 11; with 9 entries the loop places item 8 and breaks at 9,
        // leaving the rest of the row blank.
        const long i = 4 * indexPath.row() + k;
        if (i >= long(list->size())) break;
        const Ref<PluginModel>& entry = (*list)[size_t(i)];
        // Columns are 72 points apart. Button and label share a centre: in column 0 the button
        // spans 25 to 75 and the label 20 to 80, both centred on 50.
        auto button = make<UIButton>(CGRectMake(25 + 72 * k, 5, 50, 50));
        button->setImage_forState(UIImage::imageNamed(entry->ico()), UIControlStateNormal);
        // Item 5 of section 1 gets tag 1005. The scheme holds only while a section has at most
        // 1000 items; item 1000 of section 0 would read as item 0 of section 1.
        button->setTag(int(indexPath.section() * 1000 + i));
        button->addTarget_action_forControlEvents(self, &PluginViewController::pluginAction, UIControlEventTouchUpInside);
        cell->contentView()->addSubview(button);
        auto label = ViewFactory::shadowedLabel(CGRectMake(20 + 72 * k, 60, 60, 15), entry->name(),
                                                UIFont::fontWithName_size("Helvetica", 13), UIColor::whiteColor(),
                                                NSTextAlignmentCenter);
        cell->contentView()->addSubview(label);
    }
    return cell;
}

// Reverses the tag: 1005 selects channelsSub and item 5, while 5 selects channels and item 5. The
// ranges are checked again because the index can change without a reload, leaving buttons of
// another set on screen.
void PluginViewController::pluginAction(UIButton* sender) {
    if (!sender || m_shownIndex >= int(m_tableData.size()) || m_shownIndex < 0) return;
    const int tag = sender->tag();
    const auto& set = m_tableData[size_t(m_shownIndex)];
    const auto& list = tag >= 1000 ? set->channelsSub() : set->channels();
    const int item = tag % 1000;
    if (item < 0 || item >= int(list.size())) return;
    // Copies the reference, so the entry stays alive during the action even if the sets are
    // replaced meanwhile.
    const Ref<PluginModel> entry = list[size_t(item)];
    switch (actionForPluginID(intValue(entry->pluginID()))) {
    case Action::qxld: qxldAction(entry); break;
    case Action::wxyt: wxytAction(entry); break;
    case Action::zdsk: zdskAction(entry); break;
    case Action::tflj: tfljAction(entry); break;
    case Action::tqzs: tqzsAction(entry); break;
    case Action::szyb: szybAction(entry); break;
    case Action::hytq: hytqAction(entry); break;
    case Action::yqwd: yqwdAction(entry); break;
    case Action::qxfw: qxfwAction(entry); break;
    case Action::fjfx: fjfxAction(entry); break;
    case Action::ztyb: ztybAction(entry); break;
    case Action::ylfb: ylfbAction(entry); break;
    case Action::wdtj: wdtjAction(entry); break;
    case Action::qxwb: qxwbAction(entry); break;
    case Action::None: break;
    }
}

// Without a navigation controller nothing is pushed. The push is animated only on systems below
// version 7.
void PluginViewController::pushProduct(const Ref<UIViewController>& screen) {
    if (auto* nav = HomeScreen::navigationController())
        nav->pushViewController_animated(screen, UIDevice::currentDevice()->systemVersionNumber() < 7);
}

// The count goes by family: 4001 gives edition 202 and count 6, 6001 gives 201 and 8, while 3001
// and 5000 keep the default of 5.
void PluginViewController::qxldAction(const Ref<PluginModel>& plugin) {
    const int id = intValue(plugin->pluginID());
    auto screen = make<LeiDaVC>("LeiDaVC");
    screen->setPlugin(editionForPluginID(id));
    switch (family(id)) {
    case 4: screen->setLeidaCount(6); break;
    case 6: screen->setLeidaCount(8); break;
    default: screen->setLeidaCount(5); break;
    }
    pushProduct(screen);
}

void PluginViewController::wxytAction(const Ref<PluginModel>& plugin) {
    const int id = intValue(plugin->pluginID());
    // Family 4 has a screen class of its own, so its edition and count are fixed here.
    if (id >= 4000 && id <= 4999) {
        auto screen = make<JXYuntuVC>();
        screen->setPlugin(202);
        screen->setYuntuCount(6);
        pushProduct(screen);
        return;
    }
    auto screen = make<YuntuVC>("YuntuVC");
    screen->setPlugin(editionForPluginID(id));
    // Only family 6 overrides the count; for 3002 and 5001 the screen keeps whatever count it
    // starts with.
    if (family(id) == 6) screen->setYuntuCount(8);
    pushProduct(screen);
}

void PluginViewController::zdskAction(const Ref<PluginModel>& plugin) {
    auto screen = make<TrendVC>("TrendVC");
    screen->setPlugin(editionForPluginID(intValue(plugin->pluginID())));
    pushProduct(screen);
}

// Ids 3004, 5004 and 6005 all open the same screen, with no edition passed.
void PluginViewController::tfljAction(const Ref<PluginModel>&) { pushProduct(make<typhoonVC>()); }

void PluginViewController::tqzsAction(const Ref<PluginModel>& plugin) {
    auto screen = make<TqzsVC>();
    screen->setPlugin(editionForPluginID(intValue(plugin->pluginID())));
    pushProduct(screen);
}

void PluginViewController::szybAction(const Ref<PluginModel>& plugin) {
    auto screen = make<SZYBListVC>();
    screen->setPlugin(editionForPluginID(intValue(plugin->pluginID())));
    pushProduct(screen);
}

void PluginViewController::hytqAction(const Ref<PluginModel>& plugin) {
    auto screen = make<oceanWeatherVC>();
    screen->setPlugin(editionForPluginID(intValue(plugin->pluginID())));
    pushProduct(screen);
}

void PluginViewController::yqwdAction(const Ref<PluginModel>&) {
    auto screen = make<YuQingVC>();
    // The only id mapped here is 5006, so the constant equals what editionForPluginID would
    // return.
    screen->setPlugin(200);
    pushProduct(screen);
}

void PluginViewController::qxfwAction(const Ref<PluginModel>&) { pushProduct(make<QxfwVC>()); }

void PluginViewController::fjfxAction(const Ref<PluginModel>&) { pushProduct(make<Fjfx>()); }

void PluginViewController::ztybAction(const Ref<PluginModel>&) { pushProduct(make<ZtybVC>()); }

// Shares its screen class and edition with ylfbAction; only the type, 0 here and 1 there, tells
// the two apart.
void PluginViewController::wdtjAction(const Ref<PluginModel>&) {
    auto screen = make<imageVC>();
    screen->setPlugin(202);
    screen->setType(0);
    pushProduct(screen);
}

void PluginViewController::ylfbAction(const Ref<PluginModel>&) {
    auto screen = make<imageVC>();
    screen->setPlugin(202);
    screen->setType(1);
    pushProduct(screen);
}

// Presented modally instead of pushed. The title is set after presenting because setTitle drops
// its text while the label does not exist, and a page that could not be presented is simply
// released.
void PluginViewController::qxwbAction(const Ref<PluginModel>& plugin) {
    auto page = make<PluginDetailVC>("PluginDetailVC");
    if (!HomeScreen::present(page)) return;
    page->setTitle(plugin->name());
    page->loadWebPage(plugin->url());
}

// Pops from this controller's own navigation stack, whereas pushProduct goes through the home
// screen's.
void PluginViewController::backHomeAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
