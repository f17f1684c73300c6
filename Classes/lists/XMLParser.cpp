#include "XMLParser.h"

#include "NSPaths.h"

// The reader is GLib's markup parser (GLib comes with pango): it reports element starts,
// ends and character data as they occur, and stops at the first error.
#include <glib.h>

namespace {

// The state of one parse: the open elements, innermost last, under a pseudo-root.
struct TreeBuilder {
    std::vector<Ref<TreeNode>> stack;
    Ref<TreeNode> pseudoRoot;

    TreeBuilder() {
        pseudoRoot = TreeNode::treeNode();
        pseudoRoot->children.emplace();
        stack.push_back(pseudoRoot);
    }

    void didStartElement(const char* name, const char** attrNames, const char** attrValues) {
        auto node = TreeNode::treeNode();
        const auto& top = stack.back();
        node->parent = top;
        if (!top->children) top->children.emplace();
        top->children->push_back(node);
        node->key = name;
        for (int i = 0; attrNames && attrNames[i]; ++i) node->attribute[attrNames[i]] = attrValues[i];
        node->children.emplace();
        stack.push_back(node);
    }

    void foundCharacters(const char* text, gsize len) {
        if (len == 0) return;
        auto& leaf = stack.back()->leafvalue;
        if (leaf) leaf->append(text, len);
        else leaf = std::string(text, len);
    }

    void didEndElement() {
        if (stack.size() > 1) stack.pop_back();
    }

    // The document element, detached from the pseudo-root; null when there was none.
    Ref<TreeNode> finish() {
        Ref<TreeNode> result = pseudoRoot->lastObject();
        pseudoRoot->children.reset();
        pseudoRoot->leafvalue.reset();
        pseudoRoot->attribute.clear();
        pseudoRoot->key.clear();
        stack.clear();
        if (result) result->parent.reset();
        return result;
    }
};

void onStart(GMarkupParseContext*, const gchar* name, const gchar** attrNames, const gchar** attrValues,
             gpointer user, GError** error) {
    auto* b = static_cast<TreeBuilder*>(user);
    // A second document element is not well formed: stop before it.
    if (b->stack.size() == 1 && b->pseudoRoot->count() > 0) {
        g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "extra content after the document element");
        return;
    }
    b->didStartElement(name, attrNames, attrValues);
}

void onEnd(GMarkupParseContext*, const gchar*, gpointer user, GError**) {
    static_cast<TreeBuilder*>(user)->didEndElement();
}

void onText(GMarkupParseContext*, const gchar* text, gsize len, gpointer user, GError**) {
    static_cast<TreeBuilder*>(user)->foundCharacters(text, len);
}

} // namespace

Ref<XMLParser> XMLParser::sharedInstance() {
    // Never destroyed: reading threads may still use it while the process exits.
    static Ref<XMLParser>* shared = new Ref<XMLParser>(make<XMLParser>());
    return *shared;
}

Ref<TreeNode> XMLParser::parseXMLFromData(const std::string& data) {
    TreeBuilder builder;
    GMarkupParser events{};
    events.start_element = onStart;
    events.end_element = onEnd;
    events.text = onText;
    GMarkupParseContext* ctx =
        g_markup_parse_context_new(&events, G_MARKUP_TREAT_CDATA_AS_TEXT, &builder, nullptr);
    GError* error = nullptr;
    // Reading ends at the first error; whatever was built up to there is kept.
    if (g_markup_parse_context_parse(ctx, data.data(), static_cast<gssize>(data.size()), &error))
        g_markup_parse_context_end_parse(ctx, &error);
    if (error) g_error_free(error);
    g_markup_parse_context_free(ctx);
    return builder.finish();
}

Ref<TreeNode> XMLParser::parseXMLFromURL(const std::string& url) {
    std::string path = url;
    if (url.rfind("file://", 0) == 0) {
        gchar* local = g_filename_from_uri(url.c_str(), nullptr, nullptr);
        if (!local) return nullptr;
        path = local;
        g_free(local);
    } else if (url.find("://") != std::string::npos) {
        return nullptr; // only local documents are read
    }
    auto bytes = readFileContents(path);
    return bytes ? parseXMLFromData(*bytes) : nullptr;
}
