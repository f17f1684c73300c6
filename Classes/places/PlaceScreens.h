#pragma once
// Small pieces the family-city and travel screens share: delete mode of their grids, the
// product's plain notice, the stack positions they return to, and the text of a reply field.
#include "Json.h"
#include "NSNotificationCenter.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UIGridView.h"
#include "UINavigationController.h"

#include <functional>
#include <string>

class mainVCmainVModel;

namespace PlaceScreens {
// Delete mode's done bar: the top bar picture with the "完成" button, slid down over the
// navigation bar of `nav`. Answers the bar and hands out its button for the caller to wire.
Ref<UIView> showDoneBar(UINavigationController* nav, Ref<UIButton>& done);
// Delete mode of a grid screen: the grid's delete mode goes on where it is not yet (a long
// press has turned it on already), and the done bar is shown once, its button calling `end`.
template <class T, class End>
void startDeleteMode(UIGridView& grid, Ref<UIView>& bar, UINavigationController* nav, const Ref<T>& target, End end) {
    if (!grid.deleteActiving()) {
        grid.setDeleteActiving(true);
        grid.showDeleteAnimation();
    }
    if (bar || !nav) return;
    Ref<UIButton> done;
    bar = showDoneBar(nav, done);
    done->addTarget_action_forControlEvents(target, end, UIControlEventTouchUpInside);
}
// Ends delete mode: the done bar slides up and goes, the grid leaves delete mode. Nothing
// when delete mode is off.
void endDeleteMode(UIGridView& grid, Ref<UIView>& bar);

// Delete mode of a grid screen with an add tile (the city manager, the travel favourites): the
// edit button and the "editCity" notice start it, the done button and going to the background
// end it, and the add tile leaves while it is on and comes back after it while there is room.
// `Screen` (a view controller) holds the grid in m_gridView and the items in m_array, and lets
// this base see them.
template <class Screen>
class GridDeleteMode {
public:
    void editClick() {
        auto& s = screen();
        if (!s.m_gridView) return;
        startDeleteMode(*s.m_gridView, t_editBar, s.navigationController(), s.template selfRef<Screen>(),
                        [](Screen* screen) { screen->cancelDeleteAnimation(); });
    }
    void cancelDeleteAnimation() {
        if (auto& grid = screen().m_gridView) endDeleteMode(*grid, t_editBar);
    }
    void enterBackgroud() { cancelDeleteAnimation(); }

    // Read access for tests.
    bool showAdd() const { return m_showAdd; }
    const Ref<UIView>& editBar() const { return t_editBar; }

protected:
    static constexpr const char* kAddIdentifier = "add";

    ~GridDeleteMode() {
        if (t_editBar) t_editBar->removeFromSuperview();
    }

    // From now on the "editCity" notice starts delete mode and going to the background ends it.
    void observeDeleteModeNotices() {
        auto self = screen().template selfRef<Screen>();
        Weak<Screen> weak = self;
        auto center = NSNotificationCenter::defaultCenter();
        center->addObserver(self, "applicationDidEnterBackground", [weak](const NSNotification&) {
            if (auto s = weak.lock()) s->enterBackgroud();
        });
        center->addObserver(self, "editCity", [weak](const NSNotification&) {
            if (auto s = weak.lock()) s->editClick();
        });
    }
    // From now on the grid's delete mode takes the add tile off and, once over, puts it back
    // while there are fewer than `most` items; the grid is reloaded either way.
    void observeAddTile(std::size_t most) {
        auto self = screen().template selfRef<Screen>();
        Weak<Screen> weak = self;
        self->m_gridView->deleteActivingObservable().addObserver(self, [weak, most](const NSKeyValueChange<bool>& change) {
            auto s = weak.lock();
            if (!s || !s->m_gridView) return;
            if (change.newValue && s->m_showAdd) s->dropAddTile();
            else if (!change.newValue && s->m_array.size() < most) s->m_showAdd = true;
            s->m_gridView->reloadData();
        });
    }
    // Takes the add tile off the grid (the list is full, or delete mode is on).
    void dropAddTile() {
        if (auto& grid = screen().m_gridView)
            if (auto add = grid->dequeueReusableCellWithIdentifier(kAddIdentifier)) add->removeFromSuperview();
        m_showAdd = false;
    }

    bool m_showAdd = false;
    Ref<UIView> t_editBar;

private:
    Screen& screen() { return static_cast<Screen&>(*this); }
};
// Pops to the screen at `index` when it is the expected one (animated as asked) and answers
// true; otherwise pops one screen, animated, and answers false.
bool popToIndexOr(UINavigationController* nav, std::size_t index,
                  const std::function<bool(const Ref<UIViewController>&)>& expected, bool animated = false);
// "MM/dd" written as "MM月dd日"; "" when it does not parse.
std::string chineseDate(const std::string& gdt);
} // namespace PlaceScreens
