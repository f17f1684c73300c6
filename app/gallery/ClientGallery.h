#pragma once
#include "Gallery.h"

// Adds the client's widget screens to the platform gallery (the entry "晴屿控件").
void ClientGalleryRegister();

// The client's texts for the platform gallery's sample controls.
GallerySamples clientGallerySamples();
