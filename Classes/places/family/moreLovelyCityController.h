#pragma once
// The family cities' weather as horizontal pages, one per city of "lovelyCity" in list order,
// opened at the tapped city and looping from two pages on; the share button shares the
// weather of the city on the current page with a screenshot. It shows the records the list
// fetched and requests nothing.
#include "JIXScrollView.h"
#include "LovelyCityViewController.h"
#include "UIImageView.h"
#include "UIViewController.h"
#include "lovelyMore.h"

#include <string>
#include <vector>

class moreLovelyCityController : public UIViewController, public JIXScrollViewDelegate {
public:
    explicit moreLovelyCityController(const std::string& nibName = "moreLovelyCityController");

    void setDetailCity_withTag(const std::string& city, long index) { tag = index; }
    void setCity_tq(const Ref<CityWeatherTable>& table) { city_tq = table; }
    void createScrollView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void leftBtn();
    void share();

    // Read access for tests.
    const Ref<JIXScrollView>& scrollView() const { return m_scrollView; }
    const std::vector<std::string>& favCity() const { return fav_city; }
    // The share text of page p, as share() would hand it on (nothing without weather).
    std::optional<std::string> shareTextOfPage(long p) const;

    std::string description() const override { return "<moreLovelyCityController>"; }

private:
    std::vector<std::string> fav_city;
    Ref<CityWeatherTable> city_tq;
    long tag = 0;
    Ref<JIXScrollView> m_scrollView;
    Weak<UIImageView> m_gdBg;
};
