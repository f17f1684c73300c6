#pragma once
// The document tree of a web page: parsed by an HTML5 parser (which repairs malformed markup
// the way browsers do), changed by the page's scripts, and written back to HTML for layout.
// Nodes are reached by a number that stays valid while the node is in the tree, so a script's
// handle on a node that was replaced finds nothing instead of freed memory.
#include "WebPageLimits.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// CSS text with its numbers clamped to what layout can hold: lengths in absolute units to
// 10000, relative ones (em, rem, ex, ch, bare numbers such as line heights) to 100, and
// percentages to 1000, each keeping its sign and unit.
std::string WebClampCSSNumbers(const std::string& css);

struct WebNode {
    enum Kind { Element, Text, Comment };
    Kind kind = Element;
    std::string tag; // lower case
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // a text or comment node's content
    std::vector<std::unique_ptr<WebNode>> children;
    WebNode* parent = nullptr;
    std::uint64_t id = 0;

    const std::string* attribute(const std::string& name) const;
    void setAttribute(const std::string& name, const std::string& value);
};

class WebDOM {
public:
    // `firstId`: where node numbers start (a page parsed elsewhere to replace another goes on
    // from the other's numbers, so no old handle names a new node).
    explicit WebDOM(std::uint64_t firstId = 1);
    std::uint64_t nextId() const { return m_nextId; }
    // Nodes reachable by number (the tree's and those scripts made).
    std::size_t size() const { return m_nodes.size(); }
    // Replaces the tree by the parsed page; the tree always has html, head and body. Markup
    // past the page's bounds (its size, elements, nesting) is left out; cut() tells.
    void parse(const std::string& html);
    bool cut() const { return m_cut; }

    WebNode* root() const { return m_root.get(); }
    WebNode* node(std::uint64_t id) const;
    WebNode* body() const;
    WebNode* head() const;
    // The first element with the id attribute, in document order (null when none).
    WebNode* elementById(const std::string& id) const;
    // Every element of the tag, in document order.
    std::vector<WebNode*> elementsByTag(const std::string& tag) const;

    std::string title() const;
    // Sets the text of the first title element, making one in the head when there is none
    // (nothing without a head either).
    void setTitle(const std::string& title);

    static std::string innerHTML(const WebNode* node);
    void setInnerHTML(WebNode* node, const std::string& html);
    // Text content of a node (scripts and styles included, as the DOM gives it).
    static std::string textContent(const WebNode* node);
    void setTextContent(WebNode* node, const std::string& text);

    // Scripts' changes. A new element is outside the tree until appended; false (nothing
    // changed) where the change would break the tree or its bounds: appending a node into
    // itself or below itself, past the nesting bound, or a child that is not the parent's.
    WebNode* createElement(const std::string& tag);
    bool appendChild(WebNode* parent, WebNode* child);
    bool removeChild(WebNode* parent, WebNode* child);
    // One property of the element's style attribute ("" when unset); an empty value removes it.
    static std::string styleProperty(const WebNode* node, const std::string& name);
    void setStyleProperty(WebNode* node, const std::string& name, const std::string& value);
    // The node's element ancestors and itself, innermost first.
    std::vector<WebNode*> path(WebNode* node) const;
    // The whole page as HTML.
    std::string html() const;
    // The page as the layout shows it: form controls become boxes (spans with the attribute
    // data-web-control holding the control's node number) showing a field's value or a
    // button's label; hidden fields show nothing.
    // With `tagNodes`, every element carries data-web-node with its node number, so a point on
    // the laid-out page finds its element.
    std::string layoutHTML(bool tagNodes = false) const;

    // Forms: the form a control belongs to (null when none), whether a node is a submit
    // button, and the name-value pairs a submission by the button sends, in document order
    // (disabled and nameless controls left out, unchecked boxes too).
    WebNode* formOf(const WebNode* control) const;
    static bool isSubmitButton(const WebNode* node);
    static std::vector<std::pair<std::string, std::string>> formFields(const WebNode* form, const WebNode* submitter);

    // Set by every change; the owner clears it when it has laid the page out again.
    bool changed() const { return m_changed; }
    void clearChanged() { m_changed = false; }
    // Counts every change (a new page included): what a copy of the page made earlier shows.
    unsigned revision() const { return m_revision; }

    // Deeper markup is flattened at this depth, so no walk of the tree can run out of stack.
    static constexpr int kMaxDepth = 200;

private:
    void adopt(WebNode* parent, std::unique_ptr<WebNode> child);
    void forget(WebNode* node);
    std::vector<std::unique_ptr<WebNode>> parseBody(const std::string& html);
    std::unique_ptr<WebNode> m_root;
    std::map<std::uint64_t, std::unique_ptr<WebNode>> m_detached; // made or removed by scripts
    bool m_cut = false;
    std::map<std::uint64_t, WebNode*> m_nodes;
    std::uint64_t m_nextId = 1;
    bool m_changed = true;
    unsigned m_revision = 0;
    void touch() {
        m_changed = true;
        ++m_revision;
    }
};
