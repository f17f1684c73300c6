#include "WebDocument.h"

WebDocument WebDocumentParse(const std::string&) { return {}; }
std::string WebResolveURL(const std::string&, const std::string& href) { return href; }
std::string WebDecodeEntities(const std::string& s) { return s; }
std::vector<std::string> WebDocument::links() const { return {}; }
std::string WebDocument::text() const { return {}; }
