#pragma once
// A gallery of every widget kind, the app the front ends show until the client exists.
#include "UIApplication.h"
#include "UIWindow.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// The headless tour of the gallery (screenshots into the output folder), with the samples'
// typed text and link.
std::string galleryTour();

// The texts of the gallery's sample controls: the app's own (set before the gallery opens);
// neutral ones until then.
struct GallerySamples {
    std::string heading = "Gallery";  // the bold heading over the text samples
    std::string alertTitle = "Gallery"; // the sample alert's and the text message result's title
    std::string alertMessage = "A sample alert.";
    std::string smsBody = "A sample text message.";
    // The app's own samples: the paged pictures' two lines, the multi-line text, what the
    // tour types, the web page and the link in it the tour taps, the search field's
    // placeholder, the places of the table (its first row with `currentDetail`) and of the
    // pickers (a wheel of groups, one of their members).
    std::string skyLine = "Sunny 26°";
    std::string secondPageLine = "Page two";
    std::string multilineText = "Several lines of text,\nwrapped between words.";
    std::string typedText = "Text 26°";
    std::string webPage = "<html><head><title>Page</title></head><body><p id=\"now\">Loading</p>"
                          "<p><a href=\"http://127.0.0.1/more.html\">More</a></p>"
                          "<script>document.getElementById('now').innerHTML = 'Written by a script';</script></body></html>";
    std::string webLink = "More";
    std::string searchPlaceholder = "Search";
    std::string currentDetail = "Current";
    using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
    Groups tablePlaces{{"North", {"One", "Two"}}, {"South", {"Three"}}};
    Groups pickerPlaces{{"North", {"One", "Two"}}, {"South", {"Three"}}};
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
