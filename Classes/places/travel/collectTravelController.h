#pragma once
// The favourite scenic spots "景点收藏": up to nine names ("travelCity") on the editable icon
// grid with each spot's current weather, an add item while there is room, a tap that opens
// the spot's weather, and the grid's delete mode to remove and reorder them.
#include "PlaceScreens.h"
#include "SstqModel.h"
#include "UIGridView.h"
#include "UIImageView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "addLovelyCityController.h"

#include <map>
#include <string>
#include <vector>

class collectTravelController : public UIViewController,
                                public UIGridViewDataSource,
                                public UIGridViewDelegate,
                                public addLovelyCityControllerDelegate,
                                public ZYNetworkHelperDelegate,
                                public PlaceScreens::GridDeleteMode<collectTravelController> {
public:
    static constexpr std::size_t kMaxSpots = 9;
    static constexpr int kFlagSpot = 156;

    explicit collectTravelController(const std::string& nibName = "collectTravelController");
    ~collectTravelController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long gridItemCount(UIGridView* grid) override;
    Ref<UIGridItem> gridItemWithIndex_withIndex(UIGridView* grid, long index) override;
    void viewSelectedWithIndex_withIndex(UIGridView* grid, long index) override;
    void viewDeletedWithIndex_withIndex(UIGridView* grid, long index) override;
    void viewExchangeWithIndex_withIndex1_withIndex2(UIGridView* grid, long from, long to) override;
    void didSelectedCity(const std::string& name) override;
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    void backClick();
    void addCityClick();
    void refreshClick();
    void creatNagBar();
    void getSstq();

    // Read access for tests.
    const Ref<UIGridView>& gridView() const { return m_gridView; }
    const std::vector<std::string>& spots() const { return m_array; }
    const std::map<std::string, Ref<SstqModel>>& weatherData() const { return m_weatherData; }

    std::string description() const override { return "<collectTravelController>"; }

private:
    friend class PlaceScreens::GridDeleteMode<collectTravelController>;
    void save() const;

    Ref<UIGridView> m_gridView;
    std::vector<std::string> m_array;
    std::map<std::string, Ref<SstqModel>> m_weatherData;
    Weak<UIImageView> m_gdBg;
    std::size_t m_batchSize = 0;    // requests of the running batch
    std::size_t m_batchAnswers = 0; // of them answered so far
};
