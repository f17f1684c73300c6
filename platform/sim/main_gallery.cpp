// qingyu-gallery: the widget gallery in the desktop window or headless.
#include "Gallery.h"
#include "SimApp.h"

int main(int argc, char** argv) {
    return QingyuAppMain(argc, argv, [] { return std::static_pointer_cast<UIApplicationDelegate>(make<GalleryAppDelegate>()); },
                         kGalleryTour);
}
