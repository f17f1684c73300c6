/*
 * Builds and drives one shared panel of captions and values that lies over the map.
 * shareTfDetailView() creates it at 160 by 110 points and runs build(), so the labels exist before
 * showData_withNum() writes into them. The button covers the whole panel, and its selected state
 * records whether the panel is collapsed; btnClick() turns that state into a new frame. Data
 * written while the panel is collapsed still reaches the labels that are cut off.
 */
#include "tfDetailView.h"

#include "SharedInstance.h"
#include "UIFont.h"
#include "ViewFactory.h"

#include <mutex>

tfDetailView::tfDetailView(CGRect frame) : UIView(frame) {}

UIEdgeInsets tfDetailView::collapseArrowInsets(double panelHeight) {
    // The top inset takes up everything but the last 14 points: 96 at the full height of 110, 7 at
    // the collapsed height of 21.
    return UIEdgeInsetsMake(panelHeight - 14, 0, 0, 2);
}

Ref<tfDetailView> tfDetailView::shareTfDetailView() {
    return SharedInstance<tfDetailView, SharedExit::Destroyed>::get([] {
        auto shared = make<tfDetailView>(CGRectMake(0, 0, 160, 110));
        shared->build();
        return shared;
    });
}

void tfDetailView::build() {
    setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.1, 0.1, 0.1, 0.6));
    layer()->setCornerRadius(3);
    // Collapsing only shortens the frame, so clipping is what hides the lower rows.
    setClipsToBounds(true);
    struct Row {
        const char* caption;
        CGRect captionFrame, valueFrame;
    } rows[] = {
        {"时间:", {{5, 5}, {40, 15}}, {{45, 5}, {100, 15}}},
        {"经度:", {{5, 20}, {40, 15}}, {{45, 20}, {50, 15}}},
        {"纬度:", {{85, 20}, {40, 15}}, {{125, 20}, {50, 15}}},
        {"最大风速:", {{5, 35}, {80, 15}}, {{70, 35}, {75, 15}}},
        {"中心风力:", {{5, 50}, {80, 15}}, {{70, 50}, {75, 15}}},
        {"中心气压:", {{5, 65}, {80, 15}}, {{70, 65}, {75, 15}}},
        {"七级风圈半径:", {{5, 80}, {120, 15}}, {{95, 80}, {80, 15}}},
        {"十级风圈半径:", {{5, 95}, {120, 15}}, {{95, 95}, {80, 15}}},
    };
    auto label = [](CGRect f, const std::string& text) {
        return ViewFactory::clearLabel(f, text, UIFont::systemFontOfSize(13), UIColor::whiteColor());
    };
    // The table and m_label share the index, so the order of rows must match the order in which
    // showData_withNum() fills the labels.
    for (int i = 0; i < 8; ++i) {
        addSubview(label(rows[i].captionFrame, rows[i].caption));
        m_label[i] = label(rows[i].valueFrame, "");
        addSubview(m_label[i]);
    }
    m_btn = make<UIButton>(frame());
    m_btn->setTitle_forState("▲", UIControlStateNormal);
    m_btn->titleLabel()->setFont(UIFont::systemFontOfSize(10));
    m_btn->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
    // The arrow sits in the bottom-right corner of whatever height the panel has: the content
    // area is the panel's last 14 points, 2 in from the right edge (insetting the title alone
    // would leave it no room and draw it as an ellipsis).
    m_btn->setContentEdgeInsets(collapseArrowInsets(110));
    m_btn->addTarget_action_forControlEvents(selfRef<tfDetailView>(), &tfDetailView::btnClick, UIControlEventTouchUpInside);
    addSubview(m_btn);
}

void tfDetailView::showData_withNum(const Ref<typhoonYearModel>& record, long index) {
    // A null record or an index outside the track leaves the previous texts in place. The sign is
    // tested before the cast, which would turn -1 into a huge number.
    if (!record || index < 0 || size_t(index) >= record->ful_points().size()) return;
    const auto& p = record->ful_points()[size_t(index)];
    auto value = [](const std::string& v) { return v.empty() ? std::string("N/A") : v; };
    m_label[0]->setText(p->time().empty() ? "N/A" : typhoonTimeText(p->time()));
    m_label[1]->setText(value(p->jd()));
    m_label[2]->setText(value(p->wd()));
    m_label[3]->setText(value(p->fs_max()) + "m/s");
    m_label[4]->setText(value(p->fl()) + "级");
    m_label[5]->setText(value(p->qy()) + "hPa");
    m_label[6]->setText(value(p->fl_7()) + "km");
    m_label[7]->setText(value(p->fl_10()) + "km");
}

void tfDetailView::btnClick(UIButton* button) {
    button->setSelected(!button->isSelected());
    if (button->isSelected()) {
        button->setTitle_forState("▼", UIControlStateNormal);
        // The time row ends at 5 + 15 = 20, so a height of 21 keeps it in view.
        setFrame(CGRectMake(0, 0, 160, 21));
    } else {
        button->setTitle_forState("▲", UIControlStateNormal);
        setFrame(CGRectMake(0, 0, 160, 110));
    }
    // The panel's origin is (0, 0), so its frame also fits the button inside it. Without this step
    // the tap area and the arrow would keep the old height.
    button->setFrame(frame());
    button->setContentEdgeInsets(collapseArrowInsets(frame().size.height));
}
