#pragma once
// Adds the client's widget screens to the platform gallery (the entry "晴屿控件").
void ClientGalleryRegister();
