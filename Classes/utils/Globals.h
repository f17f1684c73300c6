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

// A packaged list's root that is held only while used. A root assigned to it is kept as it is;
// after readWhenAsked() the list is read from its file when asked for and kept only as long as
// someone holds the root it handed out (a city picker), so the large city list takes no memory
// while no screen shows it. Null when nothing was assigned, or the file cannot be read.
class PackagedList {
public:
    explicit PackagedList(const char* name) : m_name(name) {}
    PackagedList& operator=(Ref<TreeNode> root);
    void reset();
    void readWhenAsked();

    Ref<TreeNode> get() const;
    operator Ref<TreeNode>() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    const char* m_name;
    Ref<TreeNode> m_assigned;
    bool m_readable = false;
    mutable Weak<TreeNode> m_read;
};

// Root nodes of the packaged province, city and scenic-spot lists (the start screen reads the
// province list and lets the other two be read when a screen asks for them).
extern Ref<TreeNode> gProvinceListTree;
extern PackagedList gCityListTree;
extern PackagedList gLandscapeListTree;

// Lookup tables built by the root screen when its view loads and emptied when it goes away.
// A code missing from a table has no entry.
using ImageNameTable = std::map<std::string, std::string>;
extern ImageNameTable gWeatherIconTable;       // weather code -> icon ("23" -> "w10.png")
extern ImageNameTable gLifeIndexIconTable;     // service icon path -> packaged icon
extern ImageNameTable gWeatherBackgroundTable; // weather code -> background ("23" -> "w9.jpg")

// The table's image for a key, "" when the table has none.
std::string imageNameInTable(const ImageNameTable& table, const std::string& key);
