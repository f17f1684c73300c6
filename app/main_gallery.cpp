// qingyu-gallery: the platform's widget gallery, in the desktop window or headless, under the
// client's names and with its sample texts (its own widgets: qingyu --gallery).
#include "ClientGallery.h"
#include "ClientIdentity.h"
#include "Gallery.h"
#include "SimApp.h"

int main(int argc, char** argv) {
    setAppIdentity(clientIdentity());
    setGallerySamples(clientGallerySamples());
    return SimAppMain(argc, argv, [] { return std::static_pointer_cast<UIApplicationDelegate>(make<GalleryAppDelegate>()); },
                         galleryTour());
}
