#pragma once
// The drop-down strip of province buttons under the product menu's title: a dark veil that
// closes it when touched, and a strip that opens downwards with one button per set name
// (the button's picture is named by the name itself). The button of the current set
// (setting's provinceIndex when the strip was made) closes the strip; any other chooses.
#include "UIButton.h"
#include "UIView.h"

#include <string>
#include <vector>

class pluginListViewDelegate {
public:
    virtual ~pluginListViewDelegate() = default;
    virtual void didSelectedPlugin(int index) {}
    virtual void hideSelectPlugin() {}
};

class pluginListView : public UIView {
public:
    explicit pluginListView(CGRect frame);

    // Builds and opens the strip.
    void setDataSource(const std::vector<std::string>& names);
    void hidden();
    void selectPlugin(UIButton* sender);

    Ref<pluginListViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<pluginListViewDelegate>& d) { m_delegate = d; }
    int selectedRow() const { return m_selectedRow; }
    const Ref<UIView>& veil() const { return m_veil; }
    const Ref<UIView>& clipView() const { return m_clip; }
    const std::vector<Ref<UIButton>>& buttons() const { return m_buttons; }

    std::string description() const override { return "<pluginListView>"; }

private:
    Weak<pluginListViewDelegate> m_delegate;
    int m_selectedRow = 0;
    Ref<UIView> m_veil;
    Ref<UIView> m_clip;
    std::vector<Ref<UIButton>> m_buttons;
};
