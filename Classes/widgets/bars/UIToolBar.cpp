/*
 * Lays items out in a scrolling strip and tracks which one is selected. The constructor builds the
 * views, attachParts puts them in place once a Ref holds the bar, and each accepted put appends a
 * button, icon and label at the next slot. The item index ties these together: it gives the slot's
 * x, the tags and the position in both icon lists. Taps arrive at click, code selects through
 * setSelectedIndex, and both swap icons through showIcon and move the selection background. Layout
 * type, font size and button state images are read when an item is put, so set them beforehand.
 */
#include "UIToolBar.h"

#include "NSNotificationCenter.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UILabel.h"
#include "ViewFactory.h"

#include <cmath>

namespace {
constexpr int kButtonTag = 100;
constexpr int kIconTag = 200;

Ref<UIImage> imageOrNull(const std::string& name) { return name.empty() ? nullptr : UIImage::imageNamed(name); }
} // namespace

UIToolBar::UIToolBar(CGRect frame) : UIView(frame) {
    CGRect all = CGRectMake(0, 0, frame.size.width, frame.size.height);
    m_bg = make<UIImageView>(all);
    setBackgroundColor(UIColor::clearColor());
    setCountPerPage(4);
    setCountMax(10);

    m_scrollView = make<UIScrollView>(all);
    m_scrollView->setBackgroundColor(UIColor::clearColor());
    m_scrollView->setContentSize(frame.size);
    m_scrollView->setBounces(true);
    m_scrollView->setUserInteractionEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
}

// Subviews can be attached only once a Ref owns the bar, so this runs on first use.
void UIToolBar::attachParts() {
    // An early call leaves m_attached false, so a later one tries again. The background goes in
    // first to lie under the strip.
    if (m_attached || !isOwned()) return;
    m_attached = true;
    addSubview(m_bg);
    addSubview(m_scrollView);
    m_scrollView->setDelegate(selfRef<UIToolBar>());
}

void UIToolBar::willMoveToSuperview(UIView*) { attachParts(); }
void UIToolBar::layoutSubviews() { attachParts(); }

int UIToolBar::putItem_icon_andSelecedIco(const std::string& title, const std::string& icon,
                                          const std::string& selectedIcon) {
    attachParts();
    ++m_toolbarCount;
    if (m_toolbarCount > m_toolbarCountMax) return -1;

    m_icoArr.push_back(icon);
    // Both lists grow here and are cleared together, so a check against the size of m_icoArr
    // covers both.
    m_seleIcoArr.push_back(selectedIcon.empty() ? icon : selectedIcon);

    const int i = m_toolbarCount - 1;
    // Slots are whole points wide: 320 points at 3 per page gives 106.67, floored to 106, so item
    // 2 starts at x 212 and its button covers 222 to 308.
    const CGFloat W = std::floor(m_itemSize.width);
    const CGFloat H = std::floor(m_itemSize.height);
    const CGFloat x = i * W;
    m_scrollView->setAlwaysBounceHorizontal(m_toolbarCount > m_toolbarCountPerPage);
    m_scrollView->setContentSize(CGSizeMake(W * m_toolbarCount, H));

    auto button = make<UIButton>(CGRectMake(x + 10, 0, W - 20, H), UIButtonTypeCustom);
    button->setBackgroundColor(UIColor::clearColor());
    button->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    button->setImage_forState(imageOrNull(m_sltImg), UIControlStateSelected);
    button->setImage_forState(imageOrNull(m_hlImg), UIControlStateHighlighted);
    button->setShowsTouchWhenHighlighted(true);
    button->setTag(kButtonTag + i);
    // selfRef needs a Ref on the bar, so an item put before one exists gets no tap action.
    if (isOwned()) button->addTarget_action_forControlEvents(selfRef<UIToolBar>(), &UIToolBar::click, UIControlEventTouchUpInside);
    m_scrollView->addSubview(button);

    auto iconView = make<UIImageView>(CGRectZero);
    iconView->setTag(kIconTag + i);
    iconView->setImage(imageOrNull(icon));
    iconView->setContentMode(UIViewContentModeScaleToFill);
    // The icon and the label lie over the button, so both must let touches through to it.
    iconView->setUserInteractionEnabled(false);
    m_scrollView->addSubview(iconView);

    auto label = ViewFactory::clearLabel(CGRectZero, title, UIFont::fontWithName_size("Helvetica", m_fontSize),
                                         UIColor::whiteColor(), NSTextAlignmentCenter);
    label->setUserInteractionEnabled(false);
    m_scrollView->addSubview(label);

    switch (m_type) {
    case TypeIconOnly:
        iconView->setFrame(CGRectMake(x + 10, 0, W - 20, H));
        label->setFrame(CGRectMake(x, 0, 0, 0));
        break;
    case TypeTitleOnly:
        iconView->setFrame(CGRectMake(x, 0, 0, 0));
        label->setFrame(CGRectMake(x + 10, 0, W - 20, H));
        break;
    default:
        // The icon keeps the top 34 points and the title the bottom 20. In a bar 49 high the title
        // starts at 29 and overlaps the icon's last 5 points.
        iconView->setFrame(CGRectMake(x + 10, 0, W - 20, 34));
        label->setFrame(CGRectMake(x, H - 20, W, 20));
        break;
    }
    return 0;
}

void UIToolBar::showIcon(int idx, bool selected) {
    if (idx < 0 || idx >= static_cast<int>(m_icoArr.size())) return;
    auto view = std::dynamic_pointer_cast<UIImageView>(m_scrollView->viewWithTag(kIconTag + idx));
    if (view) view->setImage(imageOrNull(selected ? m_seleIcoArr[idx] : m_icoArr[idx]));
}

void UIToolBar::setSelectedIndex(int i) {
    // Refused puts raise the count without adding an item: only real items can be chosen.
    attachParts();
    if (i < 0 || i >= m_toolbarCount || i >= static_cast<int>(m_icoArr.size())) return;
    auto button = m_scrollView->viewWithTag(kButtonTag + i);
    if (!button) return;
    // Clearing the old icon comes first: when i is already selected, the reverse order would leave
    // it showing its plain icon.
    showIcon(m_toolbarIndex, false);
    showIcon(i, true);
    m_toolbarIndex = i;
    if (m_itemBg) m_itemBg->setFrame(button->frame());
    m_scrollView->scrollRectToVisible_animated(button->frame(), true);
}

void UIToolBar::click(UIButton* sender) {
    if (!sender) return;
    const int i = sender->tag() - kButtonTag;
    if (i < 0 || i >= static_cast<int>(m_icoArr.size())) return;
    if (i == m_toolbarIndex) {
        NSNotificationCenter::defaultCenter()->postNotificationName("menuSelectedCurrentItem",
                                                                    isOwned() ? selfRef() : nullptr, Json{{"idx", i}});
        return;
    }
    showIcon(m_toolbarIndex, false);
    showIcon(i, true);
    m_toolbarIndex = i;
    if (m_itemBg) {
        const CGRect target = sender->frame();
        if (m_hasAnimation) {
            auto bg = m_itemBg;
            UIView::animateWithDuration_animations(0.3, [bg, target] { bg->setFrame(target); });
        } else {
            m_itemBg->setFrame(target);
        }
    }
    // Told last, so the delegate already reads the new toolbarIndex.
    if (auto d = delegate()) d->DidSelectToolbar_withIdx(this, i);
}

int UIToolBar::removeAllButton() {
    attachParts();
    m_icoArr.clear();
    m_seleIcoArr.clear();
    // Item 0 counts as selected again, so a tap on the next first item posts the notification
    // instead of calling the delegate.
    m_toolbarIndex = 0;
    m_toolbarCount = 0;
    // The loop runs over a copy, since removing a view changes the strip's own list.
    auto views = m_scrollView->subviews();
    for (const auto& v : views) v->removeFromSuperview();
    m_itemBg = make<UIImageView>(CGRectMake(0, 0, m_itemSize.width, m_itemSize.height));
    m_itemBg->setImage(imageOrNull(m_sltImg));
    m_scrollView->addSubview(m_itemBg);
    return 0;
}

// Call before the first put or straight after removeAllButton: the count restarts at 0, but the
// icon lists and existing views stay. The item size comes from the frame at this moment, so a
// resized bar needs another call.
int UIToolBar::setCountPerPage(int n) {
    if (n == 0) return -1;
    m_toolbarCount = 0;
    m_toolbarCountPerPage = n;
    const CGRect f = frame();
    m_itemSize = CGSizeMake(f.size.width / n, f.size.height);
    return 0;
}

int UIToolBar::setCountMax(int n) {
    m_toolbarCountMax = n;
    return 0;
}

void UIToolBar::setBg(const std::string& imageName) {
    attachParts();
    m_bg->setImage(imageOrNull(imageName));
}

void UIToolBar::setHighlighted(const std::string& imageName) {
    if (imageName.empty()) return;
    m_hlImg = imageName;
}

void UIToolBar::setSelected(const std::string& imageName) {
    if (imageName.empty()) return;
    attachParts();
    m_sltImg = imageName;
    if (!m_itemBg) {
        m_itemBg = make<UIImageView>(CGRectMake(0, 0, m_itemSize.width, m_itemSize.height));
        // Under every item, whenever the image is first set.
        m_scrollView->insertSubview_atIndex(m_itemBg, 0);
    }
    m_itemBg->setImage(imageOrNull(imageName));
}
