#pragma once
// Addresses of web pages: resolving a link against its page, and the pieces the web view
// needs to decide how to load an address.
#include <cstddef>
#include <string>

// Resolves a link against the page's address (absolute, scheme-relative, root-relative,
// relative with ./ and ../, query-only and fragment-only forms).
std::string WebResolveURL(const std::string& base, const std::string& href);
// The lower-case scheme of an address ("" when it has none).
std::string WebSchemeOf(const std::string& url);
// "file:///a/b%20c.html" or a plain path -> "/a/b c.html".
std::string WebFilePath(const std::string& url);

#include <optional>
#include <vector>

// Whether a page at this address may load local files: only local pages (file: addresses).
bool WebIsLocalPage(const std::string& pageURL);
// The folders local pages may read from: the application's home and its packaged resources.
std::vector<std::string> WebLocalFolders();
// Reads a local file for a page: only a regular file inside WebLocalFolders(), opened
// without blocking (no FIFOs, devices or /proc), at most `max` bytes. `refused` tells a file
// that is outside the folders or not a regular file from one that is missing.
std::optional<std::string> WebReadLocalFile(const std::string& path, std::size_t max, bool* refused = nullptr);
