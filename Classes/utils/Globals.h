#pragma once
// Program-wide globals of the shell and services. All are main-thread state.
#include "NSObject.h"

#include <map>
#include <string>

class MainViewController;
class RootViewController;
class MessageOverlay;
class UIView;
class TreeNode;

// The weather service's address, chosen at launch by the user-defaults integer url_type
// (see ServiceHosts::serviceUrlForUrlType) and read by every request builder.
extern std::string gServiceUrl;

// The home screen (set by the home screen itself; the navigation controller owns it).
extern Weak<MainViewController> gMainViewController;
// The root screen, presenter of modal screens (set when its view loads, cleared when it goes).
extern Weak<RootViewController> gRootViewController;
// The one message overlay of the application (created at launch, lives for the process).
extern Ref<MessageOverlay> gStatusHud;
// The black dimming layer behind every screen (its superview, the navigation view, holds it).
extern Weak<UIView> gBackgroundDimView;

// A timed broadcast is due (set at launch from a local notification and when one arrives).
extern bool gAutoSpeakFlag;
// The next speech is the first of this launch.
extern bool gFirstSpeechFlag;

// Root nodes of the packaged province, city and scenic-spot lists (read by the start screen).
extern Ref<TreeNode> gProvinceListTree;
extern Ref<TreeNode> gCityListTree;
extern Ref<TreeNode> gLandscapeListTree;

// Lookup tables built by the root screen when its view loads and emptied when it goes away.
// A code missing from a table has no entry.
using ImageNameTable = std::map<std::string, std::string>;
extern ImageNameTable gWeatherIconTable;       // weather code -> icon ("23" -> "w10.png")
extern ImageNameTable gLifeIndexIconTable;     // service icon path -> packaged icon
extern ImageNameTable gWeatherBackgroundTable; // weather code -> background ("23" -> "w9.jpg")

// The table's image for a key, "" when the table has none.
std::string imageNameInTable(const ImageNameTable& table, const std::string& key);
