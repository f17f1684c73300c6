#pragma once
// Whether a picture address may be fetched: an http or https address on the file server's
// own host (the settings' "fs" base), so a reply cannot point the client anywhere else.
#include <string>

namespace FileServerAddress {

// "scheme://host:port" of an http(s) address, lower-cased; "" for anything else.
std::string originOf(const std::string& address);
bool isOnFileServer(const std::string& address);

} // namespace FileServerAddress
