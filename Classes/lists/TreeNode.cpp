/*
 * Searches, flattens, prints and takes apart trees of keyed nodes. The walks reach children
 * through begin() and end(), which give an empty range when a node has no list, so they need no
 * check of their own. Deep walks call themselves on each child, and the single-leaf lookups read
 * the value of whatever node the matching object lookup returns. Only teardown changes the tree,
 * using the children list downwards and the weak parent link upwards.
 */
#include "TreeNode.h"

#include "NSString.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace {
// begin() and end() call this separately, and their iterators compare validly only within one
// vector, hence a single static list.
const TreeNode::NodeList& emptyList() {
    static const TreeNode::NodeList none;
    return none;
}

// Unicode case folding, so that "Beijing" and "beijing" sort together.
std::string folded(const std::string& s) {
    gchar* f = g_utf8_casefold(s.c_str(), static_cast<gssize>(s.size()));
    if (!f) return s;
    std::string out(f);
    g_free(f);
    return out;
}
} // namespace

// Two passes, so a direct child beats a deeper match that comes earlier in the document. With
// children A (holding an X) and then X, "X" gives the direct one, while objectsForKey lists A's X
// first.
Ref<TreeNode> TreeNode::objectForKey(const std::string& aKey) const {
    for (const auto& child : *this)
        if (child->key == aKey) return child;
    for (const auto& child : *this)
        if (auto found = child->objectForKey(aKey)) return found;
    return nullptr;
}

// The first match decides: if it has no leaf value the result is empty, even when a later match
// has one.
std::optional<std::string> TreeNode::leafForKey(const std::string& aKey) const {
    auto node = objectForKey(aKey);
    return node ? node->leafvalue : std::nullopt;
}

TreeNode::NodeList TreeNode::objectsForKey(const std::string& aKey) const {
    NodeList out;
    for (const auto& child : *this) {
        // A match is still searched below, so nested elements of the same key are all listed,
        // outer before inner.
        if (child->key == aKey) out.push_back(child);
        auto inner = child->objectsForKey(aKey);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

std::vector<std::string> TreeNode::leavesForKey(const std::string& aKey) const {
    std::vector<std::string> out;
    for (const auto& node : objectsForKey(aKey))
        if (node->leafvalue) out.push_back(*node->leafvalue);
    return out;
}

Ref<TreeNode> TreeNode::objectForKeys(const std::vector<std::string>& keyPath) {
    // Also where the recursion ends: for {"a", "b"}, child a is asked for {"b"}, then its child b
    // for {} and returns itself.
    if (keyPath.empty()) return isOwned() ? selfRef<TreeNode>() : nullptr;
    for (const auto& child : *this) {
        if (child->key == keyPath.front())
            return child->objectForKeys(std::vector<std::string>(keyPath.begin() + 1, keyPath.end()));
    }
    return nullptr;
}

std::optional<std::string> TreeNode::leafForKeys(const std::vector<std::string>& keyPath) {
    auto node = objectForKeys(keyPath);
    return node ? node->leafvalue : std::nullopt;
}

std::vector<std::string> TreeNode::keys() const {
    std::vector<std::string> out;
    for (const auto& child : *this) out.push_back(child->key);
    return out;
}

std::vector<std::string> TreeNode::allKeys() const {
    std::vector<std::string> out;
    for (const auto& child : *this) {
        out.push_back(child->key);
        auto inner = child->allKeys();
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

std::vector<std::string> TreeNode::uniqArray(std::vector<std::string> texts) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(texts.size());
    for (auto& t : texts) keyed.emplace_back(folded(t), std::move(t));
    // Pairs order by folded text, then exact text, which puts equal texts side by side for the
    // loop below: b, a, A, A becomes A, a, b.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    for (auto& [fold, text] : keyed)
        if (out.empty() || out.back() != text) out.push_back(std::move(text));
    return out;
}

std::vector<std::string> TreeNode::leaves() const {
    std::vector<std::string> out;
    for (const auto& child : *this)
        if (child->leafvalue) out.push_back(*child->leafvalue);
    return out;
}

std::vector<std::string> TreeNode::allLeaves() const {
    std::vector<std::string> out;
    for (const auto& child : *this) {
        if (child->leafvalue) out.push_back(*child->leafvalue);
        auto inner = child->allLeaves();
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

std::map<std::string, std::string> TreeNode::dictionaryForChildren() const {
    std::map<std::string, std::string> out;
    // A later child without a leaf value leaves an earlier entry of the same key in place.
    for (const auto& child : *this)
        if (child->leafvalue) out[child->key] = *child->leafvalue;
    return out;
}

void TreeNode::dumpAtIndent_into(int depth, std::string& out) const {
    for (int i = 0; i < depth; ++i) out += "--";
    // Room for the longest 32-bit int: 11 characters, two brackets and the terminator make 14.
    char num[16];
    std::snprintf(num, sizeof num, "[%2d]", depth);
    out += num;
    out += " Key: " + key + " ";
    if (leafvalue) out += "(" + trim(*leafvalue) + ")";
    out += "\n";
    for (const auto& child : *this) child->dumpAtIndent_into(depth + 1, out);
}

std::string TreeNode::dump() const {
    std::string out;
    dumpAtIndent_into(0, out);
    return out;
}

void TreeNode::teardown() {
    // Keep this node alive while it leaves its parent's list.
    Ref<TreeNode> keep = isOwned() ? selfRef<TreeNode>() : nullptr;
    if (children) {
        // Each child's teardown erases it from this node's list, which would invalidate iterators
        // over the live vector; the copy also keeps the children alive meanwhile.
        NodeList snapshot = *children;
        for (const auto& child : snapshot) child->teardown();
    }
    if (auto p = parent.lock(); p && p->children) {
        auto& list = *p->children;
        list.erase(std::remove_if(list.begin(), list.end(), [this](const Ref<TreeNode>& n) { return n.get() == this; }),
                   list.end());
    }
    parent.reset();
}

Ref<TreeNode> TreeNode::objectAtIndex(std::size_t i) const {
    // count() is 0 without a list, so the optional is dereferenced only when it holds one.
    return i < count() ? (*children)[i] : nullptr;
}

std::string TreeNode::leafAtIndex(std::size_t i) const {
    auto node = objectAtIndex(i);
    return node && node->leafvalue ? *node->leafvalue : std::string();
}

Ref<TreeNode> TreeNode::lastObject() const { return count() ? children->back() : nullptr; }

TreeNode::NodeList::const_iterator TreeNode::begin() const {
    return children ? children->cbegin() : emptyList().cbegin();
}

TreeNode::NodeList::const_iterator TreeNode::end() const {
    return children ? children->cend() : emptyList().cend();
}

std::string TreeNode::description() const {
    return "<TreeNode " + key + " (" + std::to_string(count()) + " children)>";
}
