/*
 * Keeps a button's titles, colours and pictures in maps keyed by control state and offers the
 * values for the state the button is in now. The current... getters call state() each time, so
 * their answer follows the enabled, selected and highlighted flags without being stored.
 * UIControl's touch handling calls the virtual setHighlighted, so the override here lets the
 * button react to a press as it does to selection and enabling. The inline setters ask for a
 * redraw when only the look changes, and for a new layout when insets or alignment move the
 * content.
 */
#pragma once
// Buttons: custom (pictures and text as given) and the system's rounded style, with a
// title, colours, images and background images per state.
#include "UIControl.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <map>

enum UIButtonType {
    UIButtonTypeCustom,
    UIButtonTypeRoundedRect,
    UIButtonTypeDetailDisclosure,
    UIButtonTypeInfoLight,
    UIButtonTypeInfoDark,
    UIButtonTypeContactAdd,
    // Has the same value as UIButtonTypeRoundedRect, so a switch cannot list both names as cases,
    // and buttonType() cannot tell which of the two was asked for.
    UIButtonTypeSystem = UIButtonTypeRoundedRect,
};

enum UIControlContentHorizontalAlignment {
    UIControlContentHorizontalAlignmentCenter,
    UIControlContentHorizontalAlignmentLeft,
    UIControlContentHorizontalAlignmentRight,
};

class UIButton : public UIControl {
public:
    UIButton() : UIButton(CGRectZero) {}
    explicit UIButton(CGRect frame, UIButtonType type = UIButtonTypeCustom);
    static Ref<UIButton> buttonWithType(UIButtonType type);
    UIButtonType buttonType() const { return m_type; }

    void setTitle_forState(const std::string& title, UIControlState state);
    void setTitleColor_forState(const Ref<UIColor>& color, UIControlState state);
    void setTitleShadowColor_forState(const Ref<UIColor>& color, UIControlState state);
    void setImage_forState(const Ref<UIImage>& image, UIControlState state);
    void setBackgroundImage_forState(const Ref<UIImage>& image, UIControlState state);
    std::string titleForState(UIControlState state) const;
    Ref<UIColor> titleColorForState(UIControlState state) const;
    Ref<UIImage> imageForState(UIControlState state) const;
    Ref<UIImage> backgroundImageForState(UIControlState state) const;
    // state() is a set of flags: a button both selected and highlighted is asked about under the
    // combined value, not under one of the two.
    std::string currentTitle() const { return titleForState(state()); }
    Ref<UIImage> currentImage() const { return imageForState(state()); }
    Ref<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Only the reference is const: a caller can change the label behind it but cannot put another
    // label in its place.
    const Ref<UILabel>& titleLabel() const { return m_titleLabel; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }
    bool showsTouchWhenHighlighted() const { return m_glow; }
    void setShowsTouchWhenHighlighted(bool g) { m_glow = g; setNeedsDisplay(); }
    bool adjustsImageWhenHighlighted() const { return m_adjustImage; }
    void setAdjustsImageWhenHighlighted(bool a) { m_adjustImage = a; setNeedsDisplay(); }
    bool adjustsImageWhenDisabled() const { return m_adjustDisabled; }
    void setAdjustsImageWhenDisabled(bool a) { m_adjustDisabled = a; setNeedsDisplay(); }
    UIEdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(UIEdgeInsets i) { m_contentInsets = i; setNeedsLayout(); }
    UIEdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(UIEdgeInsets i) { m_titleInsets = i; setNeedsLayout(); }
    UIEdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(UIEdgeInsets i) { m_imageInsets = i; setNeedsLayout(); }
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) { m_hAlign = a; setNeedsLayout(); }

    void setHighlighted(bool h) override;
    void setSelected(bool s) override;
    void setEnabled(bool e) override;
    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;
    void drawOverlay(CGRect rect) override;
    // The glow of a pressed button reaches 20 points around its centre.
    CGRect drawnArea(CGRect bounds) const override;
    std::string visibleText() const override { return currentTitle(); }
    std::string description() const override { return "<UIButton " + currentTitle() + ">"; }

private:
    // V is a string for titles and a Ref for colours and pictures, so the caller brings a `none`
    // of the fitting type.
    template <class V> static V lookup(const std::map<UIControlState, V>& m, UIControlState s, V none);
    void refresh();
    // It has neither an initialiser here nor a setter, so the constructor has to set it before
    // buttonType() is read.
    UIButtonType m_type;
    std::map<UIControlState, std::string> m_titles;
    std::map<UIControlState, Ref<UIColor>> m_titleColors, m_shadowColors;
    std::map<UIControlState, Ref<UIImage>> m_images, m_backgrounds;
    Ref<UILabel> m_titleLabel;
    Ref<UIImageView> m_imageView;
    bool m_glow = false, m_adjustImage = true, m_adjustDisabled = true;
    UIEdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
    UIControlContentHorizontalAlignment m_hAlign = UIControlContentHorizontalAlignmentCenter;
};
