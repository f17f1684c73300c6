// The client program: the front ends with the application delegate. Headless, it runs the
// tour: every app/tour/*.txt in file-name order, one script.
//
// Besides the front ends' options it takes --url-type N, written to the user defaults'
// url_type before launch (1 the local development service, 2 the test service), and
// --service-url URL, an http or https address that replaces the service url_type chooses, and
// --gallery, which opens the platform's widget gallery with the client's widgets in it
// (headless: the gallery's tour, then app/gallery-tour/*.txt).
#include "ClientGallery.h"
#include "ClientIdentity.h"
#include "FuvNewAppDelegate.h"
#include "Gallery.h"
#include "HeadlessDriver.h"
#include "NSUserDefaults.h"
#include "SimApp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


int main(int argc, char** argv) {
    setAppIdentity(clientIdentity());
    std::vector<char*> args;
    long long urlType = -1;
    bool gallery = false;
    std::string serviceUrl;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--gallery") {
            gallery = true;
            continue;
        }
        if (std::string(argv[i]) == "--service-url") {
            std::string why;
            if (i + 1 >= argc || !FuvNewAppDelegate::isUsableServiceUrl(argv[i + 1], &why)) {
                std::fprintf(stderr, "qingyu: --service-url needs an http:// or https:// address%s%s\n",
                             why.empty() ? "" : ": ", why.c_str());
                return 2;
            }
            serviceUrl = argv[++i];
            continue;
        }
        if (std::string(argv[i]) == "--url-type") {
            char* end = nullptr;
            if (i + 1 >= argc || (urlType = std::strtoll(argv[i + 1], &end, 10), *end != '\0')) {
                std::fprintf(stderr, "qingyu: --url-type needs a number\n");
                return 2;
            }
            ++i;
            continue;
        }
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    if (gallery) {
        ClientGalleryRegister();
        return SimAppMain(
            int(args.size() - 1), args.data(),
            [] { return std::static_pointer_cast<UIApplicationDelegate>(make<GalleryAppDelegate>()); },
            galleryTour() + HeadlessScriptOfFolder(QINGYU_GALLERY_TOUR_DIR));
    }
    const std::string tour = HeadlessScriptOfFolder(QINGYU_TOUR_DIR);
    return SimAppMain(
        int(args.size() - 1), args.data(),
        [urlType, serviceUrl]() -> Ref<UIApplicationDelegate> {
            // The app home is set by now: the choice goes into this home's user defaults.
            if (urlType >= 0) NSUserDefaults::standardUserDefaults()->setInteger_forKey(urlType, "url_type");
            FuvNewAppDelegate::setServiceUrlOverride(serviceUrl);
            return make<FuvNewAppDelegate>();
        },
        tour);
}
