/*
 * Fills a three-section table from one record and reacts to taps on it. sectionList maps a section
 * number to its list, and the row count, cell and tap callbacks go through it, so they agree on
 * what a row means: row 0 is the heading and row r shows entry r - 1. m_expandSec names the one
 * section unfolded by a tap, or is -1, and a change to it needs a reload. The last heading opens a
 * city dialog, whose buttons call the action set by setM_target.
 */
#include "mainVCinfoV.h"

#include "PageTable.h"

#include "Globals.h"
#include "JIXDialog.h"
#include "MainViewController.h"
#include "NSString.h"
#include "NSTimer.h"
#include "PluginDetailVC.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "ViewFactory.h"
#include "warningInfoView.h"

namespace {

Ref<UILabel> shadowedLabel(CGRect frame, const char* font, double size, const Ref<UIColor>& color,
                           const std::string& text) {
    return ViewFactory::shadowedLabel(frame, text, UIFont::fontWithName_size(font, size), color);
}

} // namespace

// Must run before updateView and deselect, which use m_table without a check.
void mainVCinfoV::initWithFrame(CGRect frame) {
    m_table = makePageTable(this, frame);
}

Ref<mainVCinfoV> mainVCinfoV::create(CGRect frame) {
    auto v = make<mainVCinfoV>();
    v->initWithFrame(frame);
    return v;
}

void mainVCinfoV::updateView(const Ref<warningModel>& model) {
    m_model = model;
    m_table->reloadData();
}

// Returns a pointer into the current record, or null without a record or for an unknown section.
// The pointer does not keep the record alive, so use it before m_model is replaced.
const std::vector<Ref<dwsModel>>* mainVCinfoV::sectionList(long section) const {
    if (!m_model) return nullptr;
    switch (section) {
    case 0: return &m_model->dws_sh_list();
    case 1: return &m_model->dws_province_list();
    case 2: return &m_model->dws_city_list();
    default: return nullptr;
    }
}

long mainVCinfoV::tableView_numberOfRowsInSection(UITableView*, long section) {
    const auto* list = sectionList(section);
    const long n = list ? long(list->size()) : 0;
    switch (section) {
    case 0:
        if (n == 0) return 0;
        // Collapsed, a long list shows its heading and three entries: 5 entries give 4 rows, and 6
        // once expanded. With 3 or fewer the state makes no difference.
        return (m_expandSec == 0 || n <= 3) ? n + 1 : 4;
    // Unlike the other two sections, this one keeps its heading when the list is empty, so the
    // count is then 1.
    case 1: return (m_expandSec == 1 || n <= 3) ? n + 1 : 4;
    case 2: return n == 0 ? 0 : n + 1;
    default: return 0;
    }
}

// Entries of section 0 carry a single line of text and stay at 35; the other entries have a second
// line and an icon, hence 50.
CGFloat mainVCinfoV::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    if (indexPath.section() == 0 || indexPath.row() == 0) return 35;
    return 50;
}

Ref<UITableViewCell> mainVCinfoV::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) {
    const long section = indexPath.section(), row = indexPath.row();
    const std::string identifier = stringWithFormat("infoView%d_%d", section, row);
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    auto background = make<UIImageView>(CGRectZero);
    auto selected = make<UIImageView>(CGRectZero);
    cell->setBackgroundView(background);
    cell->setSelectedBackgroundView(selected);
    auto content = cell->contentView();

    if (row == 0) {
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        background->setImage(UIImage::imageNamed("预警消息背景条-ios.png"));
        std::string title;
        if (m_model) title = section == 0 ? m_model->dws_sh_name()
                             : section == 1 ? m_model->dws_province_name()
                                            : m_model->dws_city_name();
        content->addSubview(shadowedLabel(CGRectMake(25, 5, 250, 30), "Helvetica-Bold", 18, UIColor::yellowColor(), title));
        if (section == 2) content->addSubview(ViewFactory::imageView(CGRectMake(268, 6, 30, 30), "otherCityBtn.png"));
        else content->addSubview(ViewFactory::imageView(CGRectMake(270, 7, 25, 25), m_expandSec == section ? "downArrow.png" : "rightArrow.png"));
        return cell;
    }

    const auto* list = sectionList(section);
    const long n = list ? long(list->size()) : 0;
    // With no list n is 0, so the first test returns before list is dereferenced. A null entry
    // also gives a blank cell.
    if (row > n || !(*list)[std::size_t(row - 1)]) return cell;
    const dwsModel& info = *(*list)[std::size_t(row - 1)];
    // The bottom picture goes on the last visible entry. With 5 entries in a foldable section that
    // is row 3 while collapsed and row 5 once expanded.
    const bool last = row == n || (section != 2 && m_expandSec != section && row == 3);
    background->setImage(UIImage::imageNamed(last ? "cellBg3.png" : "cellBg2.png"));
    selected->setImage(UIImage::imageNamed(last ? "cellBg3_s.png" : "cellBg2_s.png"));
    if (section == 0) {
        content->addSubview(shadowedLabel(CGRectMake(40, 5, 240, 20), "Helvetica", 15, UIColor::whiteColor(), info.desc()));
        return cell;
    }
    content->addSubview(ViewFactory::imageView(CGRectMake(30, 9, 35, 32), info.ico() + ".png"));
    content->addSubview(shadowedLabel(CGRectMake(67, 7, 240, 20), "Helvetica", 15, UIColor::whiteColor(), info.desc()));
    content->addSubview(shadowedLabel(CGRectMake(67, 28, 150, 15), "Helvetica", 12, UIColor::whiteColor(), info.pt()));
    return cell;
}

void mainVCinfoV::deselect() {
    if (auto selected = m_table->indexPathForSelectedRow()) m_table->deselectRowAtIndexPath_animated(*selected, true);
}

void mainVCinfoV::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    const long section = indexPath.section(), row = indexPath.row();
    if (row == 0) {
        if (section == 2) {
            selectCity();
            return;
        }
        // One value serves both foldable sections, so opening one closes the other. Tapping the
        // open one gives -1, which matches no section.
        m_expandSec = m_expandSec == section ? -1 : section;
        m_table->reloadData();
        return;
    }
    performAfterDelay(selfRef<NSObject>(), 0.1, [w = Weak<mainVCinfoV>(selfRef<mainVCinfoV>())] {
        if (auto self = w.lock()) self->deselect();
    });
    const auto* list = sectionList(section);
    // Past this check m_model is known to be set, because sectionList returns null without it.
    if (!list || row > long(list->size()) || !(*list)[std::size_t(row - 1)]) return;
    const Ref<dwsModel>& info = (*list)[std::size_t(row - 1)];
    if (section == 0) {
        auto home = gMainViewController.lock();
        if (!home) return;
        auto page = make<PluginDetailVC>("PluginDetailVC");
        home->presentModalViewController_animated(page, true);
        // Called for its side effect: a controller builds its view on first access, and the web
        // view is needed just below.
        page->view();
        if (page->m_webView) page->m_webView->setOpaque(true);
        page->setTitle(m_model->dws_sh_name());
        if (isWebAddress(info->url())) page->loadWebPage(info->url());
        return;
    }
    auto popup = warningInfoView::create(CGRectMake(8, 66, 303, 357));
    popup->setInfo(info);
    popup->show(true);
}

// Splitting "A;;B;" gives A and B, so doubled or trailing separators make no blank buttons.
std::vector<std::string> mainVCinfoV::chooserCities(const std::string& citys) {
    std::vector<std::string> cities;
    for (auto& part : componentsSeparatedByString(citys, ";"))
        if (!part.empty()) cities.push_back(part);
    return cities;
}

void mainVCinfoV::selectCity() {
    const auto cities = chooserCities(m_model ? m_model->citys() : std::string());
    // Rounds up to rows of three: 7 cities give 9 / 3 = 3 rows, so H is 120, the panel is 212 high
    // and y0 is 240 - 106 = 134. No cities give 0 rows and a panel of 92.
    const long rows = (long(cities.size()) + 2) / 3;
    const CGFloat H = 40.0 * double(rows);
    const CGFloat bgHeight = 92 + H;
    const CGFloat x0 = 160 - 244 / 2.0, y0 = 240 - bgHeight / 2;

    auto container = make<UIView>(CGRectMake(0, 0, 320, 480));
    container->setBackgroundColor(UIColor::clearColor());
    container->setOpaque(false);
    container->addSubview(ViewFactory::imageView(CGRectMake(x0, y0, 244, bgHeight), "下拉框弹出背景.png"));
    container->addSubview(ViewFactory::imageView(CGRectMake(x0 + 4, y0 + 5, 234, 30), "下拉框背景.png"));
    auto close = make<UIButton>(CGRectMake(x0 + 207, y0 + 6, 28, 28));
    close->setImage_forState(UIImage::imageNamed("cm_close.png"), UIControlStateNormal);
    close->setTag(100);
    close->addTarget_action_forControlEvents(selfRef<mainVCinfoV>(), &mainVCinfoV::closeDialog, UIControlEventTouchUpInside);
    container->addSubview(close);
    auto title = make<UILabel>(CGRectMake(x0 + 4, y0 + 5, 234, 30));
    title->setBackgroundColor(UIColor::clearColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setFont(UIFont::fontWithName_size("Helvetica-Bold", 18));
    title->setText("请选择城市");
    container->addSubview(title);
    container->addSubview(ViewFactory::imageView(CGRectMake(x0 + 4, y0 + 40, 234, 3), "下拉框弹出分割线.png"));

    // The city buttons capture the page weakly, so the open dialog does not keep it alive through
    // them.
    Weak<mainVCinfoV> weak = selfRef<mainVCinfoV>();
    for (std::size_t i = 0; i < cities.size(); ++i) {
        // With 7 cities, index 4 lands in column 1, row 1: x is 38 + 17 + 73 = 128 and y is 134 +
        // 50 + 40 = 224.
        auto button = make<UIButton>(CGRectMake(x0 + 17 + 73 * double(i % 3), y0 + 50 + 40 * double(i / 3), 60, 30));
        button->setTitle_forState(cities[i], UIControlStateNormal);
        button->setBackgroundImage_forState(UIImage::imageNamed("按钮.png"), UIControlStateNormal);
        button->addAction_forControlEvents(
            [weak](UIControl* sender) {
                auto self = weak.lock();
                if (!self || !sender) return;
                // This handler does not close the dialog itself; it only passes the tapped button
                // on to the receiver.
                self->m_cityAction(sender->selfRef<UIButton>());
            },
            UIControlEventTouchUpInside);
        container->addSubview(button);
    }
    container->addSubview(ViewFactory::imageView(CGRectMake(x0 + 123, y0 + 42 + H, 114, 42), "widget_logo.png"));

    auto dialog = make<JIXDialog>(CGRectMake(0, 0, 320, 480));
    dialog->setDialogView(container);
    t_dialog = dialog;
    dialog->show();
}

// Does nothing if no chooser was opened or it has already been destroyed.
void mainVCinfoV::closeDialog() {
    if (auto dialog = t_dialog.lock()) dialog->close();
}
