#pragma once
// Addresses of web pages: resolving a link against its page, and the pieces the web view
// needs to decide how to load an address.
#include <string>

// Resolves a link against the page's address (absolute, scheme-relative, root-relative,
// relative with ./ and ../, query-only and fragment-only forms).
std::string WebResolveURL(const std::string& base, const std::string& href);
// The lower-case scheme of an address ("" when it has none).
std::string WebSchemeOf(const std::string& url);
// "file:///a/b%20c.html" or a plain path -> "/a/b c.html".
std::string WebFilePath(const std::string& url);
