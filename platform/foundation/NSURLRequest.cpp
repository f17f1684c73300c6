/*
 * Finds request header values through the map's case-blind ordering.
 */
#include "NSURLRequest.h"

#include <strings.h>

const char* const NSURLErrorDomain = "NSURLErrorDomain";

bool NSCaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    // "Accept" and "ACCEPT" compare as 0, so they share one map entry.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
    auto it = m_headers.find(field);
    // Absent and empty fields look alike to callers.
    return it == m_headers.end() ? std::string() : it->second;
}
