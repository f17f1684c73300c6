#pragma once
// Small pieces the family-city and travel screens share: bar buttons with an image, the
// product's plain notice, the stack positions they return to, and the text of a reply field.
#include "Json.h"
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
template <class T>
void startDeleteMode(UIGridView& grid, Ref<UIView>& bar, UINavigationController* nav, const Ref<T>& target,
                     void (T::*end)()) {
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
// "晴屿" with the message and the single button "确定".
void alert(const std::string& message);
// Pops to the screen at `index` when it is the expected one (animated as asked) and answers
// true; otherwise pops one screen, animated, and answers false.
bool popToIndexOr(UINavigationController* nav, std::size_t index,
                  const std::function<bool(const Ref<UIViewController>&)>& expected, bool animated = false);
// A reply value as text: strings as they are, numbers in their JSON form, else "".
std::string text(const Json& object, const char* key);
// "MM/dd" written as "MM月dd日"; "" when it does not parse.
std::string chineseDate(const std::string& gdt);
// The share text of one place's weather (name, date, weather, today's high~low, then up to
// two forecast days), framed by the share template; nothing without current conditions.
std::optional<std::string> weatherShareText(const std::string& name, const Ref<mainVCmainVModel>& record);
// The weather record of cts[0] of a reply payload ("b" -> name -> "cts"): cc and fc. Null
// when the reply has no first element; "cc"-less elements give a record without sstq.
Ref<mainVCmainVModel> recordFromReply(const Json& reply, const std::string& name, std::string* nm = nullptr);
} // namespace PlaceScreens
