#pragma once
// Class-level makers of preset views; each returns a new view for the caller to place.
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UISegmentedControl.h"
#include "UITableView.h"
#include "UITextField.h"

class ViewFactory : public NSObject {
public:
    // (0, 0, 100, 30), clear background.
    static Ref<UILabel> label(const std::string& text);
    // System font 14 (or the size given), fitted to the text wrapped within the width:
    // (5, 0, w − 10, h + 10) for a text of size w × h; any number of lines, word wrapping.
    static Ref<UILabel> labelAuto_width(const std::string& text, CGFloat width);
    static Ref<UILabel> labelAuto_width_fontSize(const std::string& text, CGFloat width, CGFloat fontSize);
    // A label on a clear background: the text in the font and colour, with the alignment.
    static Ref<UILabel> clearLabel(CGRect frame, const std::string& text, const Ref<UIFont>& font,
                                   const Ref<UIColor>& color, NSTextAlignment alignment = NSTextAlignmentLeft);
    // The same in the font of that name and size.
    static Ref<UILabel> clearLabel(CGRect frame, const std::string& text, const char* fontName, CGFloat size,
                                   const Ref<UIColor>& color);
    // The same with the black shadow offset (1, 1) that the texts over weather pictures have.
    static Ref<UILabel> shadowedLabel(CGRect frame, const std::string& text, const Ref<UIFont>& font,
                                      const Ref<UIColor>& color, NSTextAlignment alignment = NSTextAlignmentLeft);
    // A plain button (0, 0, 100, 30) with the title in the system font 16 and background images
    // by name for the normal, highlighted and selected states.
    static Ref<UIButton> button_imgNormal_imgHightlight_imgSelected(const std::string& title, const std::string& normal,
                                                                    const std::string& highlighted, const std::string& selected);
    // A custom button (clear background) showing the picture of that name.
    static Ref<UIButton> imageButton(CGRect frame, const std::string& imageName);
    // A navigation bar item of such a button that sends the action when tapped.
    template <class T, class F>
    static Ref<UIBarButtonItem> imageBarItem(CGRect frame, const std::string& imageName, const Ref<T>& target,
                                             F action) {
        auto b = imageButton(frame, imageName);
        b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
        return UIBarButtonItem::itemWithCustomView(b);
    }
    static Ref<UIImageView> imageView(const std::string& imageName);
    // The picture of that name in the frame.
    static Ref<UIImageView> imageView(CGRect frame, const std::string& imageName);
    // The delegate must be a text field delegate (else the field has none).
    static Ref<UITextField> textField_text_placeHolder(const Ref<NSObject>& delegate, const std::string& text,
                                                       const std::string& placeholder);
    // Plain table (0, 0, 320, 300) with the object as delegate and data source.
    static Ref<UITableView> tableView(const Ref<NSObject>& delegate);
    // The clear table screens lay over their background: no separators, clear, no background
    // view, no vertical scroll indicator, the owner as delegate and data source.
    static Ref<UITableView> clearTable(CGRect frame, const Ref<NSObject>& owner,
                                       UITableViewStyle style = UITableViewStylePlain);
    // A new cell of the row for a table that builds its rows afresh: named "section_row",
    // default style, clear, without selection colour. A cell the table still shows under that
    // name (a null table is allowed) is taken off first.
    static Ref<UITableViewCell> freshClearCell(UITableView* table, const NSIndexPath& indexPath);
    // Scroll view (0, 0, 300, 200), content 300 × 200, bouncing, no indicators.
    static Ref<UIScrollView> scrollView(const Ref<NSObject>& delegate);
    // Sets up a scroll view that shows one zoomable picture: no indicators, zoom 0.5 to 4,
    // bouncing both ways, the owner as delegate.
    static void setUpPictureScroll(UIScrollView& scroll, const Ref<NSObject>& owner);
    // Segmented control (0, 0, 100, 30) of the items; a change of segment sends the action.
    template <class T, class F>
    static Ref<UISegmentedControl> segmentedControl_action_options(const Ref<T>& target, F action,
                                                                   const std::vector<std::string>& items) {
        auto s = make<UISegmentedControl>(items);
        s->setFrame(CGRectMake(0, 0, 100, 30));
        if (target) s->addTarget_action_forControlEvents(target, action, UIControlEventValueChanged);
        return s;
    }
};
