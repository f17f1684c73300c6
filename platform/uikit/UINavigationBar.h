/*
 * Declares the two bars that show rows of items, one for a navigation stack and one for tools. The
 * navigation bar keeps its items in stack order, bottom first, and derives the top and back items
 * from the end of that list. Changes to its look go through itemsChanged, while the toolbar's tint
 * and background only ask for a redraw. Taps on the back button leave through the delegate, so the
 * bar itself doesn't decide what is popped.
 */
#pragma once
// The bar over a navigation stack: the top item's title (or title view), its left and right
// items, and a back button to the item below unless hidden.
#include "UIBarButtonItem.h"

struct UITextAttributes {
    Ref<UIFont> font;
    Ref<UIColor> textColor;
    Ref<UIColor> shadowColor;
    // One point upwards, the same default as a UILabel's shadow.
    CGSize shadowOffset{0, -1};
};

class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    // The back button was tapped.
    virtual void navigationBarDidTapBack(UINavigationBar*) {}
};

class UINavigationBar : public UIView {
public:
    explicit UINavigationBar(CGRect frame = CGRectMake(0, 0, 320, 44));
    ~UINavigationBar() override;

    const std::vector<Ref<UINavigationItem>>& items() const { return m_items; }
    void setItems(const std::vector<Ref<UINavigationItem>>& items);
    Ref<UINavigationItem> topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    // The item just below the top: with A, B, C it is B. The size is checked first because it is
    // unsigned, and subtracting 2 from 0 or 1 would wrap to a huge index.
    Ref<UINavigationItem> backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2]; }

    // One image serves every bar metric; the metrics argument is ignored here and in the getter.
    void setBackgroundImage_forBarMetrics(const Ref<UIImage>& image, int metrics = 0) { m_background = image; itemsChanged(); }
    Ref<UIImage> backgroundImageForBarMetrics(int = 0) const { return m_background; }
    Ref<UIColor> tintColor() const { return m_tint; }
    void setTintColor(const Ref<UIColor>& c) { m_tint = c; itemsChanged(); }
    const UITextAttributes& titleTextAttributes() const { return m_titleAttributes; }
    void setTitleTextAttributes(const UITextAttributes& a) { m_titleAttributes = a; itemsChanged(); }
    UIBarButtonItemStyle barStyle() const { return UIBarButtonItemStylePlain; }
    // The bar keeps a plain pointer and doesn't own the delegate, so the delegate must outlive its
    // use here or be reset to null.
    void setDelegateInternal(UINavigationBarDelegate* d) { m_delegate = d; }

    void itemsChanged();
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    std::string visibleText() const override;

private:
    std::vector<Ref<UINavigationItem>> m_items;
    Ref<UIImage> m_background;
    Ref<UIColor> m_tint;
    UITextAttributes m_titleAttributes;
    UINavigationBarDelegate* m_delegate = nullptr;
    Ref<UILabel> m_titleLabel;
    Ref<UIButton> m_backButton;
    std::vector<Ref<UIView>> m_shown;
};

// A bar of items laid left to right; flexible spaces share what is left over.
class UIToolbar : public UIView {
public:
    explicit UIToolbar(CGRect frame = CGRectMake(0, 0, 320, 44));
    const std::vector<Ref<UIBarButtonItem>>& items() const { return m_items; }
    void setItems(const std::vector<Ref<UIBarButtonItem>>& items);
    // The animation flag is ignored; the items change at once.
    void setItems_animated(const std::vector<Ref<UIBarButtonItem>>& items, bool) { setItems(items); }
    Ref<UIColor> tintColor() const { return m_tint; }
    void setTintColor(const Ref<UIColor>& c) { m_tint = c; setNeedsDisplay(); }
    void setBackgroundImage(const Ref<UIImage>& image) { m_background = image; setNeedsDisplay(); }
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    std::vector<Ref<UIBarButtonItem>> m_items;
    std::vector<Ref<UIView>> m_shown;
    Ref<UIColor> m_tint;
    Ref<UIImage> m_background;
};
