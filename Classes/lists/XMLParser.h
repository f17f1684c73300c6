#pragma once
// Builds a TreeNode tree from an XML document. The reader reports element starts, ends and
// character data; each event grows the tree on a stack of the open elements. Every parse
// has its own stack, so parses running on different threads at once never mix.
//
// A document that is not well formed stops at the first error; the tree built up to there
// (open elements included) is the result. Null when the document gave no element.
#include "TreeNode.h"

#include <string>

class XMLParser : public NSObject {
public:
    // The one parser of the process, created on first use (safe from any thread).
    static Ref<XMLParser> sharedInstance();

    // UTF-8 document bytes.
    Ref<TreeNode> parseXMLFromData(const std::string& data);
    // A local file, by path or file:// address; null when it cannot be read.
    Ref<TreeNode> parseXMLFromURL(const std::string& url);

    std::string description() const override { return "<XMLParser>"; }
};
