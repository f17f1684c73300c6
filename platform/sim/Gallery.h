#pragma once
// A gallery of every widget kind, the app the front ends show until the client exists.
#include "UIApplication.h"
#include "UIWindow.h"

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

// The screens of the system controls (tables, text input, pickers, web view, panels), pushed
// from the gallery's second screen.
class UIViewController;
Ref<UIViewController> GalleryControlsScreen();
