// Typhoon records from replies, the point panel and map places.
#include "PlaceMark.h"
#include "ScreenTest.h"
#include "UIStringDrawing.h"
#include "tfDetailView.h"
#include "typhoonYearModel.h"

#include <cmath>

namespace {

// A text is accepted when it is six digits holding month, day and hour, so "091514" splits into
// 09, 15 and 14. Too few digits, a letter, an empty text or month 13 give an empty string, not a
// partly filled one.
TEST(TyphoonRecords, TimeTextsFromMonthDayHour) {
    const std::pair<const char*, const char*> cases[] = {
        {"091514", "09月15日 14时"}, {"123123", "12月31日 23时"}, {"9151", ""}, {"0915x4", ""}, {"", ""}, {"131514", ""}};
    for (auto& [in, out] : cases) EXPECT_EQ(typhoonTimeText(in), out) << in;
    // The optional second argument replaces the default pattern: %1 takes the month, %2 the day
    // and %3 the hour. Playback titles on the map use this same pattern.
    EXPECT_EQ(typhoonTimeText("091514", "%1-%2 %3:00:00"), "09-15 14:00:00");
}

TEST(TyphoonRecords, RepliesReadTextAndNumbersAlikeAndSkipWrongEntries) {
    // The payload mixes text and numbers on purpose, since the getters hand back text for both:
    // 125.1 becomes "125.1" and 202611 becomes "202611". Of the three dotted_points entries, "bad"
    // and 7 are not objects and are dropped, which leaves one.
    Json payload = Json::parse(R"({"typhoon": {"name": "海葵", "code": 202611,
        "dotted_points": [{"jd": 125.1, "wd": "21.5", "tip": 24}, "bad", 7],
        "dotted_1_points": {"not": "a list"},
        "ful_points": [{"fl": 12, "fl_10": "80", "jd": "130.2", "wd": 18, "time": "091514", "qy": [1]}]}})");
    auto t = typhoonYearModel::typhoonFromPayload(payload);
    EXPECT_EQ(t->name(), "海葵");
    EXPECT_EQ(t->code(), "202611");
    ASSERT_EQ(t->dotted_points().size(), 1u);
    EXPECT_EQ(t->dotted_points()[0]->jd(), "125.1");
    EXPECT_EQ(t->dotted_points()[0]->tip(), "24");
    // An object where a list belongs reads as an empty list, the same as the absent
    // dotted_2_points.
    EXPECT_TRUE(t->dotted_1_points().empty());
    EXPECT_TRUE(t->dotted_2_points().empty());
    ASSERT_EQ(t->ful_points().size(), 1u);
    EXPECT_EQ(t->ful_points()[0]->fl(), "12");
    EXPECT_EQ(t->ful_points()[0]->wd(), "18");
    EXPECT_EQ(t->ful_points()[0]->qy(), ""); // a list is no value

    // The two readers treat missing data differently. A single typhoon still comes back as an
    // object with empty fields, while a list whose "typhoons" is not an array comes back as no
    // value, so callers must test it before use.
    auto empty = typhoonYearModel::typhoonFromPayload(Json::object());
    EXPECT_TRUE(empty->name().empty() && empty->ful_points().empty());
    EXPECT_FALSE(typhoonYearModel::listFromPayload(Json{{"typhoons", "x"}}));
    auto list = typhoonYearModel::listFromPayload(Json::parse(R"({"typhoons": [{"name": "a", "code": 1}, 3]})"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->code(), "1");
}

class PanelTest : public ScreenTest {};

TEST_F(PanelTest, ShowsAPointWithNAForMissingValuesAndCollapses) {
    // One shared panel serves all callers, so its texts and its open or collapsed state outlive a
    // single use.
    auto panel = tfDetailView::shareTfDetailView();
    EXPECT_EQ(panel, tfDetailView::shareTfDetailView());
    auto t = typhoonYearModel::typhoonFromPayload(Json::parse(
        R"({"typhoon": {"ful_points": [{"time": "091514", "jd": "120.1", "wd": "23", "fs_max": "33", "qy": "965",
            "fl_7": "300", "fl_10": "120"}, {"time": "9151"}]}})"));
    panel->showData_withNum(t, 0);
    EXPECT_EQ(panel->m_label[0]->text(), "09月15日 14时");
    EXPECT_EQ(panel->m_label[3]->text(), "33m/s");
    // The unit stays behind the placeholder: fl is absent from point 0, so the label reads "N/A"
    // followed by its suffix.
    EXPECT_EQ(panel->m_label[4]->text(), "N/A级");
    EXPECT_EQ(panel->m_label[5]->text(), "965hPa");
    panel->showData_withNum(t, 1);
    EXPECT_EQ(panel->m_label[0]->text(), ""); // a time off the pattern
    EXPECT_EQ(panel->m_label[1]->text(), "N/A");
    panel->showData_withNum(t, 5); // no such point: unchanged
    EXPECT_EQ(panel->m_label[1]->text(), "N/A");

    // The glyph has room for itself (not an ellipsis) in the panel's bottom-right corner, in
    // both states.
    auto glyphFits = [&] {
        auto label = panel->m_btn->titleLabel();
        panel->m_btn->layoutIfNeeded();
        // The label's frame is in the button's coordinates, so it is converted to the panel's
        // before it is compared with the panel's bounds. Layout has to run first, or the frame
        // would be stale.
        const CGRect f = panel->m_btn->convertRect_toView(label->frame(), panel.get());
        const CGSize need = sizeWithFont(label->text(), label->font().get());
        const CGRect b = panel->bounds();
        EXPECT_GE(f.size.width, std::ceil(need.width)) << label->text();
        EXPECT_GE(f.size.height, std::floor(label->font()->lineHeight())) << label->text();
        EXPECT_TRUE(f.origin.x >= 0 && f.origin.y >= 0 && f.origin.x + f.size.width <= b.size.width &&
                    f.origin.y + f.size.height <= b.size.height)
            << label->text();
        EXPECT_GE(f.origin.x, b.size.width - 20) << label->text();
        EXPECT_GE(f.origin.y, b.size.height - 16) << label->text();
    };
    EXPECT_EQ(panel->m_btn->titleLabel()->text(), "▲");
    glyphFits();
    // A click toggles the height between 110 and 21, and the glyph turns with it.
    panel->btnClick(panel->m_btn.get());
    EXPECT_EQ(panel->frame().size.height, 21);
    EXPECT_EQ(panel->m_btn->titleForState(UIControlStateNormal), "▼");
    glyphFits();
    panel->btnClick(panel->m_btn.get());
    EXPECT_EQ(panel->frame().size.height, 110);
    EXPECT_EQ(panel->m_btn->titleForState(UIControlStateNormal), "▲");
    glyphFits();
}

// The mark takes its coordinate once, when it is created, but reads title and subtitle from the
// place on request. Hence latitude stays 21.5 after the place moves to 0, while the new name shows
// through.
TEST(MapPlaces, AMarkKeepsItsCoordinateAndFollowsItsPlacesTexts) {
    auto place = make<Place>();
    place->setName("当前位置");
    place->setDescription("中心风力:12");
    place->setLatitude(21.5);
    place->setLongitude(124);
    auto mark = PlaceMark::initWithPlace(place);
    mark->setMTag(-3);
    mark->setFl(-2);
    place->setLatitude(0);
    place->setName("时间:09月15日 14时");
    EXPECT_EQ(mark->coordinate().latitude, 21.5);
    EXPECT_EQ(mark->title(), "时间:09月15日 14时");
    EXPECT_EQ(mark->subtitle(), "中心风力:12");
    EXPECT_EQ(mark->mTag(), -3);
    EXPECT_EQ(mark->fl(), -2);
    EXPECT_EQ(PlaceMark::initWithPlace(make<Place>())->title(), "");
}

} // namespace
