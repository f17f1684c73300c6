#pragma once
// One element of a packaged XML list: its key (element name), attributes, the character
// data directly inside it and its child elements, with lookups by key. A node owns its
// children; the parent link is weak. Lookups never change the tree.
//
// A node also stands in for the list of its children: count(), objectAtIndex(i),
// lastObject(), operator[] and range-for over a node reach the children in document order.
#include "NSObject.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TreeNode : public NSObject {
public:
    using NodeList = std::vector<Ref<TreeNode>>;

    // A node with no key, no leaf value, no parent and no children list.
    TreeNode() = default;
    static Ref<TreeNode> treeNode() { return make<TreeNode>(); }

    // ---- fields
    Weak<TreeNode> parent;                         // null for a root
    std::optional<NodeList> children;              // absent until set; the parser always sets one
    std::map<std::string, std::string> attribute;  // the element's attributes
    std::string key;                               // the element's name
    std::optional<std::string> leafvalue;          // all character data directly inside; never ""

    // ---- derived
    bool isLeaf() const { return !children || children->empty(); }
    bool hasLeafValue() const { return leafvalue.has_value(); }

    // The first direct child with the key, else the first match found inside each child in
    // order; null when nothing matches.
    Ref<TreeNode> objectForKey(const std::string& aKey) const;
    std::optional<std::string> leafForKey(const std::string& aKey) const;
    // Every descendant with the key, in pre-order.
    NodeList objectsForKey(const std::string& aKey) const;
    std::vector<std::string> leavesForKey(const std::string& aKey) const;
    // A key path: the first direct child matching the first key is asked for the rest (later
    // children with the same key are not tried). An empty path gives the node itself.
    Ref<TreeNode> objectForKeys(const std::vector<std::string>& keyPath);
    std::optional<std::string> leafForKeys(const std::vector<std::string>& keyPath);

    // Keys of the direct children in order (repeats kept); allKeys adds each child's own
    // allKeys after its key.
    std::vector<std::string> keys() const;
    std::vector<std::string> allKeys() const;
    // Sorted case-insensitively (exact text breaks ties), then runs of exactly equal
    // neighbours reduced to one.
    static std::vector<std::string> uniqArray(std::vector<std::string> texts);
    std::vector<std::string> uniqKeys() const { return uniqArray(keys()); }
    std::vector<std::string> uniqAllKeys() const { return uniqArray(allKeys()); }
    // Leaf values of the direct children that have one; allLeaves descends as allKeys does.
    std::vector<std::string> leaves() const;
    std::vector<std::string> allLeaves() const;
    // Key to leaf value of the direct children with a leaf value; a later child wins.
    std::map<std::string, std::string> dictionaryForChildren() const;

    // "--" × depth, "[%2d] Key: <key> ", "(<trimmed leaf value>)" when there is one, "\n";
    // then each child's line at depth + 1.
    void dumpAtIndent_into(int depth, std::string& out) const;
    std::string dump() const;

    // Tears down the children (over a snapshot), then leaves the parent's children list.
    void teardown();

    // ---- the children list
    std::size_t count() const { return children ? children->size() : 0; }
    // Null when the index is outside the list.
    Ref<TreeNode> objectAtIndex(std::size_t i) const;
    Ref<TreeNode> operator[](std::size_t i) const { return objectAtIndex(i); }
    // The leaf value of the child at the index; "" when there is none (a list row's field).
    std::string leafAtIndex(std::size_t i) const;
    // The same of a row that may be null ("" then).
    static std::string leafOf(const Ref<TreeNode>& row, std::size_t i) { return row ? row->leafAtIndex(i) : std::string(); }
    Ref<TreeNode> lastObject() const;
    NodeList::const_iterator begin() const;
    NodeList::const_iterator end() const;

    std::string description() const override;
};
