/*
 * Shows a channel's article titles in a table and loads them over the network. A request stores
 * the channel id and puts up an overlay; the reply or the failure takes it down, and a good reply
 * replaces m_titles before the table reloads. The row methods all read m_titles, treating the
 * index just past its end as the row that loads more. Tapping that row repeats the request with a
 * larger count, while tapping a title pushes its article page.
 */
#include "Information.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "MoreInfoViewController.h"
#include "NSLog.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RunLoop.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

Information::Information(CGRect frame) : UIView(frame), m_tableFrame(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

// Makes the table once, on first need, because its delegate and data source are references to this
// view, which the constructor cannot give. A call before the view is owned does nothing, and a
// later one tries again.
void Information::build() {
    if (m_table || !isOwned()) return;
    m_table = make<UITableView>(m_tableFrame, UITableViewStylePlain);
    m_table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_table->setBackgroundColor(UIColor::clearColor());
    m_table->setBackgroundView(nullptr);
    m_table->setAutoresizesSubviews(true);
    m_table->setShowsHorizontalScrollIndicator(true);
    m_table->setShowsVerticalScrollIndicator(false);
    m_table->setDelegate(selfRef<Information>());
    m_table->setDataSource(selfRef<Information>());
    addSubview(m_table);
}

Ref<UITableView> Information::m_tableView() {
    build();
    return m_table;
}

// Covers a view that is laid out before any titles are requested; once the table exists the call
// returns at once.
void Information::layoutSubviews() { build(); }

void Information::getInformation_withCount(const std::string& channelID, const std::string& count) {
    build();
    m_channelID = channelID;
    ProgressOverlay::showHUDAddedTo_animated(selfRef<UIView>(), false);
    // The page stays "1" and only the count grows, so each reply is meant to hold the list from
    // its start, not just the added titles.
    const Json envelope = RequestEnvelope::make("art_title", {{"channel", channelID}, {"page", "1"}, {"count", count}});
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope, selfRef<Information>(), kFlagTitles);
}

void Information::didFinishDownloadData_withFlag(const Json& data, int flag) {
    ProgressOverlay::hideHUDForView_animated(selfRef<UIView>(), false);
    if (flag == kFlagTitles) {
        const Json* list = ReplyFields::payload(data, "art_title");
        // Stays null when the payload is missing, is not an object or has no titles. The old list
        // is then kept and the message shown; an empty array, by contrast, clears the list without
        // a message.
        const Json* titles = list && list->is_object() && (*list).contains("titles") ? &(*list)["titles"] : nullptr;
        if (titles && titles->is_array()) {
            // Cleared first because the reply starts again from the first title; appending would
            // show the earlier ones twice.
            m_titles.clear();
            for (const Json& entry : *titles) {
                auto t = make<artTitleModel>();
                t->setTid(ReplyFields::text(entry, "tid"));
                t->setTitle(ReplyFields::text(entry, "title"));
                t->setPubt(ReplyFields::text(entry, "pubt"));
                m_titles.push_back(t);
            }
        } else {
            ShareFun::showError("暂无数据");
        }
    }
    if (m_table) m_table->reloadData();
}

// Leaves m_titles as it is, so the rows already loaded stay usable and the last row can be tapped
// again.
void Information::didFailed(int) {
    ProgressOverlay::hideHUDForView_animated(selfRef<UIView>(), false);
    FailureAlert::showShared();
}

long Information::tableView_numberOfRowsInSection(UITableView*, long) {
    // Ten titles make eleven rows, the last one for loading more. An empty list has no rows at
    // all, so that row is missing too.
    return m_titles.empty() ? 0 : static_cast<long>(m_titles.size()) + 1;
}

CGFloat Information::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    return p.row() < static_cast<long>(m_titles.size()) ? 65 : 40;
}

Ref<UITableViewCell> Information::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    // A cell found under this row's identifier is only detached, not refilled. The new cell made
    // below starts empty, so no labels from an earlier list remain in it.
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    cell->setBackgroundColor(UIColor::clearColor());
    auto content = cell->contentView();
    // Adds the translucent white backing of a row. It must be called before label, so that the
    // text lies above it.
    auto card = [&](CGRect r) {
        auto v = make<UIImageView>(r);
        v->setBackgroundColor(UIColor::whiteColor());
        v->setAlpha(0.8);
        content->addSubview(v);
    };
    auto label = [&](CGRect r, const std::string& text, CGFloat size) {
        auto l = ViewFactory::clearLabel(r, text, UIFont::fontWithName_size("Helvetica", size), UIColor::blackColor());
        content->addSubview(l);
        return l;
    };
    if (p.row() < static_cast<long>(m_titles.size())) {
        const auto& t = m_titles[static_cast<std::size_t>(p.row())];
        card(CGRectMake(0, 2, 320, 61));
        label(CGRectMake(10, 8, 300, 30), t->title(), 18);
        label(CGRectMake(10, 50, 100, 10), t->pubt(), 10);
    } else {
        card(CGRectMake(0, 2, 320, 36));
        auto more = label(CGRectMake(0, 0, 320, 40), "点击加载更多", 15);
        more->setTextAlignment(NSTextAlignmentCenter);
        more->setAdjustsFontSizeToFitWidth(true);
    }
    return cell;
}

void Information::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    // The highlight stays for 0.2 s. The weak reference lets the list be released in the meantime,
    // in which case nothing is deselected.
    Weak<Information> weak = selfRef<Information>();
    RunLoop::main().schedule(0.2, [weak] {
        if (auto self = weak.lock()) self->deselect();
    });
    if (p.row() < static_cast<long>(m_titles.size())) {
        const auto& t = m_titles[static_cast<std::size_t>(p.row())];
        auto page = make<MoreInfoViewController>("MoreInfoViewController");
        NSLog("----------------------------------------");
        NSLog("%s", t->tid().c_str());
        NSLog("----------------------------------------");
        page->updateData(t->tid());
        page->setM_channel(m_channelName);
        // This is a view, not a controller, so it pushes through the home screen's navigation
        // controller; without one the new page is simply dropped. The push is animated only on
        // systems below 7.
        if (auto* nav = HomeScreen::navigationController())
            nav->pushViewController_animated(page, UIDevice::currentDevice()->systemVersionNumber() < 7);
    } else if (p.row() == static_cast<long>(m_titles.size())) {
        // Counts from the titles received, not from the number last asked for: 10 titles lead to a
        // request for 20, and if 13 come back the next one asks for 23.
        getInformation_withCount(m_channelID, std::to_string(m_titles.size() + 10));
    }
}

void Information::deselect() {
    if (!m_table) return;
    if (auto sel = m_table->indexPathForSelectedRow()) m_table->deselectRowAtIndexPath_animated(*sel, true);
}
