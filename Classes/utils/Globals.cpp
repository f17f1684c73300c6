#include "Globals.h"

std::string gServiceUrl;
Weak<MainViewController> gMainViewController;
Weak<RootViewController> gRootViewController;
Ref<MessageOverlay> gStatusHud;
Weak<UIView> gBackgroundDimView;
bool gAutoSpeakFlag = false;
bool gFirstSpeechFlag = false;
Ref<TreeNode> gProvinceListTree;
Ref<TreeNode> gCityListTree;
Ref<TreeNode> gLandscapeListTree;
ImageNameTable gWeatherIconTable;
ImageNameTable gLifeIndexIconTable;
ImageNameTable gWeatherBackgroundTable;

std::string imageNameInTable(const ImageNameTable& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}
