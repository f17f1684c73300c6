#pragma once
// The product menu, the screen of the bottom menu's tab 1: "<province>气象" over the plug-in
// grid of the current province set. The catalogue comes from the packaged "plug.plist"; the
// set named after the current city's province (with "省") becomes the current one and is
// kept in the settings. The title and the right button open a strip of at most four set
// buttons that switches the set; the bottom menu stays shown.
#include "PluginViewController.h"
#include "ProvincePlugsModel.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UIViewController.h"
#include "pluginListView.h"

#include <optional>
#include <string>
#include <vector>

class qixiangVC : public UIViewController, public pluginListViewDelegate {
public:
    qixiangVC() = default;
    ~qixiangVC() override;

    void viewDidLoad() override;
    // Reads the catalogue, picks the current city's set and hands the catalogue to the grid.
    void getPluginList();
    // Opens or closes the strip; ignored while its animation runs.
    void provinceAction();
    void hideProvince();
    void animationStop(const std::string& animationID);
    void didSelectedPlugin(int index) override;
    void hideSelectPlugin() override;

    // The catalogue of a "provincePlugs" dictionary (sets without their second lists).
    static std::vector<Ref<ProvincePlugsModel>> catalogueFromJson(const Json& root);
    // The index of the last set named "<province>省"; none for an empty province.
    static std::optional<int> indexOfProvince(const std::vector<Ref<ProvincePlugsModel>>& sets, const std::string& province);
    // "<part of the name before 省>气象".
    static std::string titleForSetName(const std::string& name);

    const std::vector<Ref<ProvincePlugsModel>>& tableData() const { return m_tableData; }
    int provinceIndex() const { return m_provinceIndex; }
    const Ref<UIButton>& titleButton() const { return m_titleBtn; }
    const Ref<PluginViewController>& pluginVC() const { return m_pluginVC; }
    const Ref<pluginListView>& pluginList() const { return m_pluginListView; }
    bool isShowingProvince() const { return showProvince; }
    bool isAnimating() const { return isInAnimation; }

    std::string description() const override { return "<qixiangVC>"; }

private:
    void updateTitle();

    Ref<UIImageView> m_qxBg;
    Ref<UIButton> m_titleBtn;
    std::vector<Ref<ProvincePlugsModel>> m_tableData;
    int m_provinceIndex = 0;
    Ref<PluginViewController> m_pluginVC;
    Ref<pluginListView> m_pluginListView;
    bool showProvince = false;
    bool isInAnimation = false;
};
