#pragma once
// The plug-in grid of the current province set: two sections of icons (the set's channels and
// its second list), four to a row, under their headings. A tapped icon opens the product
// screen its plug-in id names, configured for the edition of the id's family (3xxx 203,
// 4xxx 202, 5xxx 200, 6xxx 201). Icon tags: section × 1000 + item index.
#include "PluginModel.h"
#include "ProvincePlugsModel.h"
#include "UIButton.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <vector>

class PluginViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // The product screens, one per plug-in kind.
    enum class Action {
        None, qxld, wxyt, zdsk, tflj, tqzs, szyb, hytq, yqwd, qxfw, fjfx, ztyb, ylfb, wdtj, qxwb,
    };
    // The action of a plug-in id; None for an id of no product.
    static Action actionForPluginID(int pluginID);
    // The edition code of an id's family (0 outside the families).
    static int editionForPluginID(int pluginID);

    PluginViewController() : UIViewController("PluginViewController") {}
    explicit PluginViewController(const std::string& nibName) : UIViewController(nibName) {}

    // The layout supplies only the root view.
    void loadView() override;
    void viewDidLoad() override;

    // Keeps a copy; the set shown is setting's provinceIndex, or 0 when that is no index of it.
    void setDataSource(const std::vector<Ref<ProvincePlugsModel>>& sets);
    // The index of the set shown; the setter does not reload.
    int m_provinceIndex() const { return m_shownIndex; }
    void setM_provinceIndex(int i) { m_shownIndex = i; }
    const std::vector<Ref<ProvincePlugsModel>>& tableData() const { return m_tableData; }
    const Ref<UITableView>& tableView() const { return m_tableView; }

    void pluginAction(UIButton* sender);
    void qxldAction(const Ref<PluginModel>& plugin);
    void wxytAction(const Ref<PluginModel>& plugin);
    void zdskAction(const Ref<PluginModel>& plugin);
    void tfljAction(const Ref<PluginModel>& plugin);
    void tqzsAction(const Ref<PluginModel>& plugin);
    void szybAction(const Ref<PluginModel>& plugin);
    void hytqAction(const Ref<PluginModel>& plugin);
    void yqwdAction(const Ref<PluginModel>& plugin);
    void qxfwAction(const Ref<PluginModel>& plugin);
    void fjfxAction(const Ref<PluginModel>& plugin);
    void ztybAction(const Ref<PluginModel>& plugin);
    void ylfbAction(const Ref<PluginModel>& plugin);
    void wdtjAction(const Ref<PluginModel>& plugin);
    void qxwbAction(const Ref<PluginModel>& plugin);
    void backHomeAction();

    long numberOfSectionsInTableView(UITableView*) override;
    CGFloat tableView_heightForHeaderInSection(UITableView*, long section) override;
    Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) override;
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath&) override {}

    std::string description() const override { return "<PluginViewController>"; }

private:
    const ProvincePlugsModel* shownSet() const;
    const std::vector<Ref<PluginModel>>* sectionList(long section) const;
    // Pushes a product screen on the home screen's navigation stack.
    static void pushProduct(const Ref<UIViewController>& screen);

    Ref<UITableView> m_tableView;
    std::vector<Ref<ProvincePlugsModel>> m_tableData;
    int m_shownIndex = 0;
};
