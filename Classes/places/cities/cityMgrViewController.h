#pragma once
// City management: the saved cities (at most nine) as tiles of the editable icon grid with
// their current weather, and an add tile while there is room. A tile tap makes that city the
// current city ("crtCity") and returns to the home screen; the add tile opens the city
// picker; delete mode removes cities and reorders them. The screen is the only writer of the
// user defaults "crtCity" and "cityManger".
#include "CityRecord.h"
#include "PlaceScreens.h"
#include "SstqModel.h"
#include "UIGridView.h"
#include "UIImageView.h"
#include "UINavigationController.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "addCityController.h"

#include <map>
#include <string>
#include <vector>

class DAReloadActivityButton;

class cityMgrViewControllerDelegate {
public:
    virtual ~cityMgrViewControllerDelegate() = default;
    // The stored current city may have changed: re-read "crtCity" and reload.
    virtual void choseCityBack() = 0;
};

class cityMgrViewController : public UIViewController,
                              public UINavigationControllerDelegate,
                              public UIGridViewDelegate,
                              public UIGridViewDataSource,
                              public addCityControllerDelegate,
                              public ZYNetworkHelperDelegate,
                              public PlaceScreens::GridDeleteMode<cityMgrViewController> {
public:
    static constexpr std::size_t kMaxCities = 9;
    static constexpr int kFlagBatch = 222;
    static constexpr int kFlagOne = 223;

    explicit cityMgrViewController(const std::string& nibName = "cityMgrViewController");
    ~cityMgrViewController() override;

    Ref<cityMgrViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<cityMgrViewControllerDelegate>& d) { m_delegate = d; }
    // The navigation controller's delegate to put back when the screen is left (not owned).
    Ref<NSObject> parentClass() const { return m_parentClass.lock(); }
    void setParentClass(const Ref<NSObject>& p) { m_parentClass = p; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Grid data source and delegate.
    long gridItemCount(UIGridView* grid) override;
    Ref<UIGridItem> gridItemWithIndex_withIndex(UIGridView* grid, long index) override;
    void viewSelectedWithIndex_withIndex(UIGridView* grid, long index) override;
    void viewDeletedWithIndex_withIndex(UIGridView* grid, long index) override;
    void viewExchangeWithIndex_withIndex1_withIndex2(UIGridView* grid, long from, long to) override;

    // Picker result.
    void didSelectedCity(const CityRecord& city) override;

    // Service replies (didFailedWithCache is not answered).
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    void navigationController_didShowViewController_animated(UINavigationController* nav, UIViewController* vc,
                                                             bool animated) override;

    // Its own steps.
    void creatNagBar();
    void getCacheData();
    void refreshCash();
    void refreshClick();
    void getSstq();
    void getOneSstq(const std::string& city);
    void delayAction();
    void addCityClick();
    void backClick();

    // Read access for tests.
    const Ref<UIGridView>& gridView() const { return m_gridView; }
    const std::vector<CityRecord>& cities() const { return m_array; }
    const std::map<std::string, Ref<SstqModel>>& weatherData() const { return m_weatherData; }
    bool firstIn() const { return m_firstIn; }
    Ref<DAReloadActivityButton> refreshBtn() const { return m_refreshBtn.lock(); }

    std::string description() const override { return "<cityMgrViewController>"; }

private:
    friend class PlaceScreens::GridDeleteMode<cityMgrViewController>;
    Json indexEnvelope(const std::string& city) const;
    void storeWeatherFromReply(const Json& reply);
    void saveList() const;
    void countBatchAnswer();
    void finishBatch();
    void sendBatch();
    void restoreParentAsNavigationDelegate();

    Weak<cityMgrViewControllerDelegate> m_delegate;
    Ref<UIGridView> m_gridView;
    std::vector<CityRecord> m_array;
    std::map<std::string, Ref<SstqModel>> m_weatherData;
    Weak<NSObject> m_parentClass;
    bool m_firstIn = false;
    Weak<UIImageView> m_cmBg;
    std::size_t cityCount = 0;
    std::size_t m_batchSize = 0; // requests of the running batch still owed an answer
    Weak<DAReloadActivityButton> m_refreshBtn;
};
