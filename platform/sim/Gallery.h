#pragma once
// A gallery of every widget kind, the app the front ends show until the client exists.
#include "UIApplication.h"
#include "UIWindow.h"

#include <functional>
#include <string>

class UINavigationController;

class GalleryAppDelegate : public NSObject, public UIApplicationDelegate {
public:
    bool application_didFinishLaunchingWithOptions(UIApplication*, const Json&) override;
    Ref<UIWindow> window() const override { return m_window; }
    const Ref<UINavigationController>& navigationController() const { return m_nav; }

private:
    Ref<UIWindow> m_window;
    Ref<UINavigationController> m_nav;
};

// The headless tour of the gallery (screenshots into the output folder).
extern const char* const kGalleryTour;

// The texts of the gallery's sample controls: the app's own (set before the gallery opens);
// neutral ones until then.
struct GallerySamples {
    std::string heading = "Gallery";  // the bold heading over the text samples
    std::string alertTitle = "Gallery"; // the sample alert's and the text message result's title
    std::string alertMessage = "A sample alert.";
    std::string smsBody = "A sample text message.";
};
void setGallerySamples(GallerySamples samples);
const GallerySamples& gallerySamples();

// The screens of the system controls (tables, text input, pickers, web view, panels), pushed
// from the gallery's second screen.
class UIViewController;
Ref<UIViewController> GalleryControlsScreen();

// A program's own screens in the gallery: each entry added here is a row of a second section
// of the controls menu ("更多控件"), opening the screen its maker builds.
void GalleryAddEntry(const std::string& title, std::function<Ref<UIViewController>()> makeScreen);
