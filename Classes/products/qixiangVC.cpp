/*
 * Loads the catalogue of province sets, chooses the current one and shows it in the plug-in grid,
 * with a strip that drops down to switch sets. viewDidLoad() builds the title button and the grid
 * first, because getPluginList() writes to both. The chosen index is kept here and in the
 * settings, where pluginListView reads it to know its current button. Opening and closing both run
 * through provinceAction(); showProvince turns over only when an animation ends, and isInAnimation
 * blocks further toggles until then.
 */
#include "qixiangVC.h"

#include "ServiceHosts.h"

#include "CityRecord.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "PropertyList.h"
#include "RootScreen.h"
#include "ServiceHosts.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "setting.h"

qixiangVC::~qixiangVC() {
    // RootScreen laid the background and it was not added to this screen's view here, so it has to
    // be taken away explicitly.
    if (m_qxBg) m_qxBg->removeFromSuperview();
}

// A missing or non-array list gives an empty catalogue. Entries that are not objects are skipped,
// so an index counts the kept sets: in {A}, 5, {B} the set B has index 1.
std::vector<Ref<ProvincePlugsModel>> qixiangVC::catalogueFromJson(const Json& root) {
    std::vector<Ref<ProvincePlugsModel>> sets;
    const Json* list = jsonMember(root, "provincePlugs");
    if (!list || !list->is_array()) return sets;
    for (const Json& set : *list)
        if (set.is_object()) sets.push_back(ProvincePlugsModel::fromJson(set, false));
    return sets;
}

// The name must equal the province plus "省" exactly, so a set named without that suffix cannot
// match. The loop runs on after a hit: matches at 0 and 2 give 2.
std::optional<int> qixiangVC::indexOfProvince(const std::vector<Ref<ProvincePlugsModel>>& sets, const std::string& province) {
    if (province.empty()) return std::nullopt;
    std::optional<int> found;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i]->name() == province + "省") found = int(i);
    return found;
}

std::string qixiangVC::titleForSetName(const std::string& name) {
    const auto cut = rangeOfString(name, "省");
    // "福建省" becomes "福建气象"; a name without "省" is kept whole and gets the same ending.
    return (cut ? name.substr(0, *cut) : name) + "气象";
}

void qixiangVC::viewDidLoad() {
    auto self = selfRef<qixiangVC>();
    m_qxBg = RootScreen::layBackground("bg_weather.jpg");
    view()->setBackgroundColor(UIColor::clearColor());

    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);

    m_titleBtn = make<UIButton>(CGRectMake(0, 0, 210, 44));
    m_titleBtn->titleLabel()->setFont(UIFont::boldSystemFontOfSize(20));
    m_titleBtn->setTitleShadowColor_forState(UIColor::darkGrayColor(), UIControlStateNormal);
    m_titleBtn->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    m_titleBtn->addTarget_action_forControlEvents(self, &qixiangVC::provinceAction, UIControlEventTouchUpInside);
    navigationItem()->setTitleView(m_titleBtn);
    auto right = make<UIButton>(CGRectMake(0, 0, 44, 44));
    right->setImage_forState(UIImage::imageNamed("ico_apply.png"), UIControlStateNormal);
    right->setBackgroundColor(UIColor::clearColor());
    right->setShowsTouchWhenHighlighted(true);
    right->addTarget_action_forControlEvents(self, &qixiangVC::provinceAction, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(right));

    m_tableData.clear();
    // The stored index is the fallback; getPluginList() below replaces it if the city's province
    // has a set.
    m_provinceIndex = setting::sharedSetting()->provinceIndex();
    m_pluginVC = make<PluginViewController>("PluginViewController");
    view()->addSubview(m_pluginVC->view());

    getPluginList();
    showProvince = false;
}

void qixiangVC::getPluginList() {
    const Json city = NSUserDefaults::standardUserDefaults()->objectForKey("crtCity");
    const std::string province = cityRecordText(city, "province");
    const std::string path = NSBundleResourcePath("plug", "plist");
    // A missing or unreadable file ends as an empty object and so as an empty catalogue: the title
    // is then not set and provinceAction() opens nothing.
    const std::optional<Json> root = path.empty() ? std::nullopt : PropertyList::readFile(path);
    m_tableData = catalogueFromJson(ServiceHosts::followServiceUrlIn(root.value_or(Json::object())));
    // Of two sets of the same name the later wins; without a match the stored set stays.
    if (const auto found = indexOfProvince(m_tableData, province)) {
        m_provinceIndex = *found;
        auto s = setting::sharedSetting();
        s->setProvinceIndex(*found);
        s->saveSetting();
    }
    updateTitle();
    m_pluginVC->setDataSource(m_tableData);
}

void qixiangVC::updateTitle() {
    // A stored index may lie beyond the catalogue just read; the title then stays as it was.
    if (m_provinceIndex >= 0 && m_provinceIndex < int(m_tableData.size()))
        m_titleBtn->setTitle_forState(titleForSetName(m_tableData[size_t(m_provinceIndex)]->name()), UIControlStateNormal);
}

void qixiangVC::provinceAction() {
    if (isInAnimation) return;
    if (showProvince) {
        hideProvince();
        return;
    }
    std::vector<std::string> names;
    // The names are the first entries of the catalogue in its own order, so a button's index is
    // also the index of its set.
    for (std::size_t i = 0; i < m_tableData.size() && i < 4; ++i) names.push_back(m_tableData[i]->name());
    if (names.empty()) return;
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    m_pluginListView = make<pluginListView>(CGRectMake(0, -8, 320, h - 105));
    m_pluginListView->setDelegate(selfRef<qixiangVC>());
    m_pluginListView->setDataSource(names);
    view()->addSubview(m_pluginListView);

    isInAnimation = true;
    // The stop handler holds the screen weakly: it does not keep it alive and does nothing if the
    // screen has gone before the animation ends.
    Weak<qixiangVC> weak = selfRef<qixiangVC>();
    auto grid = m_pluginVC->view();
    UIView::beginAnimations_context("show", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    UIView::setAnimationDidStopSelector([weak](const std::string& id, bool, void*) {
        if (auto self = weak.lock()) self->animationStop(id);
    });
    // The strip's view starts at y -8 and opens to 92 points, so its lower edge is at 84, where
    // the grid's top moves to. The inset works on both edges: a grid at y 0 with height 400 goes
    // to y 84 with height 232.
    grid->setFrame(CGRectInset(grid->frame(), 0, 84));
    UIView::commitAnimations();
}

// Expects an open strip, because it undoes the inset made on opening: y 84 and height 232 go back
// to 0 and 400. The strip only fades here; animationStop() removes it.
void qixiangVC::hideProvince() {
    isInAnimation = true;
    Weak<qixiangVC> weak = selfRef<qixiangVC>();
    auto grid = m_pluginVC->view();
    auto strip = m_pluginListView;
    UIView::beginAnimations_context("hide", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    UIView::setAnimationDidStopSelector([weak](const std::string& id, bool, void*) {
        if (auto self = weak.lock()) self->animationStop(id);
    });
    if (strip) strip->setAlpha(0);
    grid->setFrame(CGRectInset(grid->frame(), 0, -84));
    UIView::commitAnimations();
}

void qixiangVC::animationStop(const std::string& animationID) {
    // After "show" the strip must stay; any other end of an animation removes it and drops the
    // reference.
    if (animationID != "show" && m_pluginListView) {
        m_pluginListView->removeFromSuperview();
        m_pluginListView.reset();
    }
    showProvince = !showProvince;
    isInAnimation = false;
}

void qixiangVC::didSelectedPlugin(int index) {
    m_provinceIndex = index;
    auto s = setting::sharedSetting();
    s->setProvinceIndex(index);
    s->saveSetting();
    updateTitle();
    m_pluginVC->setDataSource(m_tableData);
    // The strip is open when one of its buttons is touched, so this toggle closes it.
    provinceAction();
}

void qixiangVC::hideSelectPlugin() { provinceAction(); }
