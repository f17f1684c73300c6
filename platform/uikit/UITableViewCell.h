#pragma once
// A table row: a content view with the standard labels and image, background and selected
// background views, a selection style and an accessory.
#include "UIImageView.h"
#include "UILabel.h"
#include "UIView.h"

enum UITableViewCellStyle {
    UITableViewCellStyleDefault,
    UITableViewCellStyleValue1,
    UITableViewCellStyleValue2,
    UITableViewCellStyleSubtitle,
};
enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone,
    UITableViewCellSelectionStyleBlue,
    UITableViewCellSelectionStyleGray,
};
enum UITableViewCellAccessoryType {
    UITableViewCellAccessoryNone,
    UITableViewCellAccessoryDisclosureIndicator,
    UITableViewCellAccessoryDetailDisclosureButton,
    UITableViewCellAccessoryCheckmark,
};
enum UITableViewCellEditingStyle {
    UITableViewCellEditingStyleNone,
    UITableViewCellEditingStyleDelete,
    UITableViewCellEditingStyleInsert,
};

class UITableViewCell : public UIView {
public:
    UITableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
    UITableViewCell() : UITableViewCell(UITableViewCellStyleDefault, "") {}
    static Ref<UITableViewCell> cellWithStyle_reuseIdentifier(UITableViewCellStyle style, const std::string& reuseIdentifier) {
        return make<UITableViewCell>(style, reuseIdentifier);
    }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    UITableViewCellStyle style() const { return m_style; }
    // Placed in the cell on first use (a view cannot take subviews while it is being made).
    const Ref<UIView>& contentView();
    // Made on first use, as the platform does.
    Ref<UILabel> textLabel();
    Ref<UILabel> detailTextLabel();
    Ref<UIImageView> imageView();

    Ref<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const Ref<UIView>& v);
    Ref<UIView> selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(const Ref<UIView>& v);
    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle s) { m_selectionStyle = s; setNeedsDisplay(); }
    UITableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(UITableViewCellAccessoryType a) { m_accessoryType = a; setNeedsLayout(); setNeedsDisplay(); }
    Ref<UIView> accessoryView() const { return m_accessoryView; }
    void setAccessoryView(const Ref<UIView>& v);

    bool isSelected() const { return m_selected; }
    virtual void setSelected_animated(bool s, bool animated);
    void setSelected(bool s) { setSelected_animated(s, false); }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted_animated(bool h, bool animated);
    void setHighlighted(bool h) { setHighlighted_animated(h, false); }
    bool isEditing() const { return m_editing; }
    virtual void setEditing_animated(bool e, bool animated);
    void setEditing(bool e) { setEditing_animated(e, false); }
    // Called before the table hands the cell out again from its reuse pool.
    virtual void prepareForReuse() {}

    // Set by the table: how the cell shows in editing mode and whether it draws a separator.
    void setEditingControlsInternal(UITableViewCellEditingStyle style, bool showsReorder, bool confirmingDelete,
                                    const std::string& deleteTitle);
    bool showsDeleteConfirmation() const { return m_confirmingDelete; }
    void setSeparatorInternal(const Ref<UIColor>& color) { m_separatorColor = color; setNeedsDisplay(); }
    // The editing controls' areas in the cell's bounds (empty when not shown).
    CGRect editingControlRect() const;
    CGRect reorderControlRect() const;
    CGRect deleteConfirmationRect() const;

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    void drawOverlay(CGRect rect) override;
    std::string visibleText() const override;
    std::string description() const override { return "<UITableViewCell " + m_reuseIdentifier + ">"; }

private:
    void refreshHighlight();
    void attachContent();
    UITableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    Ref<UIView> m_contentView;
    Ref<UILabel> m_textLabel, m_detailTextLabel;
    Ref<UIImageView> m_imageView;
    Ref<UIView> m_backgroundView, m_selectedBackgroundView, m_accessoryView;
    Ref<UIColor> m_separatorColor;
    UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyleBlue;
    UITableViewCellAccessoryType m_accessoryType = UITableViewCellAccessoryNone;
    UITableViewCellEditingStyle m_editingStyle = UITableViewCellEditingStyleNone;
    std::string m_deleteTitle;
    bool m_selected = false, m_highlighted = false, m_editing = false;
    bool m_showsReorder = false, m_confirmingDelete = false;
};
