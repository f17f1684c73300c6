/*
 * Defines the program-wide state and lets a packaged list hand out either a root it owns, once
 * assigned, or one parsed from XML on request and held only weakly.
 */
#include "Globals.h"

#include "NSPaths.h"
#include "TreeNode.h"
#include "XMLParser.h"

std::string gServiceUrl;
Weak<MainViewController> gMainViewController;
Weak<RootViewController> gRootViewController;
Ref<MessageOverlay> gStatusHud;
Weak<UIView> gBackgroundDimView;
bool gAutoSpeakFlag = false;
bool gFirstSpeechFlag = false;
Ref<TreeNode> gProvinceListTree;
PackagedList gCityListTree("cityList");
PackagedList gLandscapeListTree("landscapeList");
ImageNameTable gWeatherIconTable;
ImageNameTable gLifeIndexIconTable;
ImageNameTable gWeatherBackgroundTable;

std::string imageNameInTable(const ImageNameTable& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

PackagedList& PackagedList::operator=(Ref<TreeNode> root) {
    m_assigned = std::move(root);
    // Turns reading off, so assigning null (as reset does) leaves the list empty until
    // readWhenAsked.
    m_readable = false;
    m_read.reset();
    return *this;
}

void PackagedList::reset() { *this = nullptr; }

void PackagedList::readWhenAsked() {
    m_assigned.reset();
    m_readable = true;
}

Ref<TreeNode> PackagedList::get() const {
    if (m_assigned || !m_readable) return m_assigned;
    if (auto root = m_read.lock()) return root;
    Ref<TreeNode> root;
    if (auto path = NSBundleResourcePath(m_name, "xml"); !path.empty())
        if (auto bytes = readFileContents(path)) root = XMLParser::sharedInstance()->parseXMLFromData(*bytes);
    // Callers share one tree while someone holds it; after that, or after a failed read, the next
    // call (a bool test included) tries the file again.
    m_read = root;
    return root;
}
