#pragma once
// The small panel in the typhoon map's top-left corner: time, position, wind, pressure and
// wind-circle radii of one track point. One panel serves every map; its button collapses it
// to the time line and back, and that state stays from map to map.
#include "UIButton.h"
#include "UILabel.h"
#include "UIView.h"
#include "typhoonYearModel.h"

class tfDetailView : public UIView {
public:
    explicit tfDetailView(CGRect frame);
    static Ref<tfDetailView> shareTfDetailView();

    // Track point `index` of the record; a missing value shows as "N/A".
    void showData_withNum(const Ref<typhoonYearModel>& record, long index);
    void btnClick(UIButton* button);
    void setIfHidden(bool hidden) { setHidden(hidden); }

    // The eight value labels (time, longitude, latitude, maximum speed, force, pressure, the
    // seven- and ten-level radii) and the collapse button.
    Ref<UILabel> m_label[8];
    Ref<UIButton> m_btn;

    std::string description() const override { return "<tfDetailView>"; }

private:
    void build();
    // The button's content area: the panel's last 14 points, 2 in from the right.
    static UIEdgeInsets collapseArrowInsets(double panelHeight);
};
