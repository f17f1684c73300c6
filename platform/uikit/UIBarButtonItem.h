/*
 * Holds the data that the navigation bar and the toolbar show, without being views themselves. A
 * bar item keeps its look and its action, and hands out a view on request. Setters that change the
 * look drop the button made earlier, so that the next request builds a fresh one. A navigation
 * item groups the title, title view and bar items of one screen, and tells its bar about each
 * change through a bare back pointer that the bar sets and clears.
 */
#pragma once
// Bar items: a title, a picture, a custom view or a system item, with target-action.
#include "UIButton.h"

// Plain items are drawn without border or fill. The other two get a rounded box, which is blue for
// Done and takes the tint, if there is one, for Bordered.
enum UIBarButtonItemStyle { UIBarButtonItemStylePlain, UIBarButtonItemStyleBordered, UIBarButtonItemStyleDone };
// The two space items have no view. A toolbar turns them into distance between its other items,
// while a navigation bar shows nothing for them.
enum UIBarButtonSystemItem {
    UIBarButtonSystemItemDone,
    UIBarButtonSystemItemCancel,
    UIBarButtonSystemItemEdit,
    UIBarButtonSystemItemSave,
    UIBarButtonSystemItemAdd,
    UIBarButtonSystemItemFlexibleSpace,
    UIBarButtonSystemItemFixedSpace,
    UIBarButtonSystemItemRefresh,
};

// Items are meant to come from the factories below, which return a shared reference; barView and
// sendAction both ask for a reference to the item itself.
class UIBarButtonItem : public NSObject {
public:
    UIBarButtonItem() = default;
    static Ref<UIBarButtonItem> itemWithTitle(const std::string& title, UIBarButtonItemStyle style);
    static Ref<UIBarButtonItem> itemWithImage(const Ref<UIImage>& image, UIBarButtonItemStyle style);
    static Ref<UIBarButtonItem> itemWithCustomView(const Ref<UIView>& view);
    static Ref<UIBarButtonItem> itemWithSystemItem(UIBarButtonSystemItem item);
    // initWithTitle:style:target:action: and friends. F may take (T*, UIBarButtonItem*) or (T*).
    template <class T, class F>
    static Ref<UIBarButtonItem> itemWithTitle_style_target_action(const std::string& title, UIBarButtonItemStyle style,
                                                                  const Ref<T>& target, F action) {
        auto item = itemWithTitle(title, style);
        item->setTarget_action(target, action);
        return item;
    }
    template <class T, class F>
    static Ref<UIBarButtonItem> itemWithImage_style_target_action(const Ref<UIImage>& image, UIBarButtonItemStyle style,
                                                                  const Ref<T>& target, F action) {
        auto item = itemWithImage(image, style);
        item->setTarget_action(target, action);
        return item;
    }
    template <class T, class F>
    static Ref<UIBarButtonItem> itemWithSystemItem_target_action(UIBarButtonSystemItem sys, const Ref<T>& target, F action) {
        auto item = itemWithSystemItem(sys);
        item->setTarget_action(target, action);
        return item;
    }
    // Wraps the action so that both accepted signatures are stored as one type; invokeTargetAction
    // sorts out which arguments to pass. Setting it replaces the action set before.
    template <class T, class F> void setTarget_action(const Ref<T>& target, F action) {
        m_action = TargetAction<UIBarButtonItem*>(target, [action](T* t, UIBarButtonItem* item) {
            invokeTargetAction<UIBarButtonItem>(action, t, item);
        });
    }
    // The variant without a target: the closure must itself hold, or weakly watch, whatever it
    // uses.
    void setAction(std::function<void(UIBarButtonItem*)> fn) { m_action = TargetAction<UIBarButtonItem*>(std::move(fn)); }
    // The local reference keeps the item alive through the call, since an action may replace the
    // bar's items and so drop the last other reference to it.
    void sendAction() { auto keep = selfRef<UIBarButtonItem>(); m_action(this); }

    const std::string& title() const { return m_title; }
    // Dropping m_view is what makes the new title reach the screen: barView would otherwise return
    // the button with the old one. The setters for image, style and tint do the same for the same
    // reason.
    void setTitle(const std::string& t) { m_title = t; m_view.reset(); }
    Ref<UIImage> image() const { return m_image; }
    void setImage(const Ref<UIImage>& i) { m_image = i; m_view.reset(); }
    Ref<UIView> customView() const { return m_custom; }
    void setCustomView(const Ref<UIView>& v) { m_custom = v; m_view.reset(); }
    UIBarButtonItemStyle style() const { return m_style; }
    void setStyle(UIBarButtonItemStyle s) { m_style = s; m_view.reset(); }
    CGFloat width() const { return m_width; }
    // Read when barView builds the button, and at each toolbar layout when the item is a fixed
    // space.
    void setWidth(CGFloat w) { m_width = w; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    Ref<UIColor> tintColor() const { return m_tint; }
    void setTintColor(const Ref<UIColor>& c) { m_tint = c; m_view.reset(); }
    bool isFlexibleSpace() const { return m_system && m_systemItem == UIBarButtonSystemItemFlexibleSpace; }
    bool isFixedSpace() const { return m_system && m_systemItem == UIBarButtonSystemItemFixedSpace; }

    // The view a bar shows for the item (made once; a custom view is itself).
    Ref<UIView> barView();

private:
    std::string m_title;
    Ref<UIImage> m_image;
    // m_custom is supplied from outside and is returned as it is; m_view is the button barView
    // made and may be dropped and rebuilt at need.
    Ref<UIView> m_custom, m_view;
    UIBarButtonItemStyle m_style = UIBarButtonItemStylePlain;
    bool m_system = false;
    UIBarButtonSystemItem m_systemItem = UIBarButtonSystemItemDone;
    // Zero means the button is sized from its content.
    CGFloat m_width = 0;
    bool m_enabled = true;
    int m_tag = 0;
    Ref<UIColor> m_tint;
    TargetAction<UIBarButtonItem*> m_action;
};

// A navigation item: what the bar shows for one screen.
class UINavigationBar;
// Setters for what the bar shows end in changed(), so a shown item updates its bar with no further
// call. A new property that affects the bar must do likewise.
class UINavigationItem : public NSObject {
public:
    explicit UINavigationItem(const std::string& title = "") : m_title(title) {}
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& t) { m_title = t; changed(); }
    Ref<UIView> titleView() const { return m_titleView; }
    void setTitleView(const Ref<UIView>& v) { m_titleView = v; changed(); }
    Ref<UIBarButtonItem> leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(const Ref<UIBarButtonItem>& i) { m_left = i; changed(); }
    // The animation flag is ignored here and in the other animated setters; the change takes the
    // same path as the plain call.
    void setLeftBarButtonItem_animated(const Ref<UIBarButtonItem>& i, bool) { setLeftBarButtonItem(i); }
    Ref<UIBarButtonItem> rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(const Ref<UIBarButtonItem>& i) { m_right = i; changed(); }
    void setRightBarButtonItem_animated(const Ref<UIBarButtonItem>& i, bool) { setRightBarButtonItem(i); }
    Ref<UIBarButtonItem> backBarButtonItem() const { return m_back; }
    // Used when this item is the bar's back item, not its top one. Layout takes only the title
    // from it, for the bar's own back button.
    void setBackBarButtonItem(const Ref<UIBarButtonItem>& i) { m_back = i; changed(); }
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool h) { m_hidesBack = h; changed(); }
    void setHidesBackButton_animated(bool h, bool) { setHidesBackButton(h); }

    // For the bar alone, which calls it when it takes an item on, lets it go or is destroyed.
    void setBarInternal(UINavigationBar* bar) { m_bar = bar; }

private:
    void changed();
    std::string m_title;
    Ref<UIView> m_titleView;
    Ref<UIBarButtonItem> m_left, m_right, m_back;
    bool m_hidesBack = false;
    // Not owned, and null while the item is on no bar. It stays valid because the bar clears it in
    // its destructor.
    UINavigationBar* m_bar = nullptr;
};
