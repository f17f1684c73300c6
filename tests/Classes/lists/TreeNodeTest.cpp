// Node trees built from small documents: every lookup over one fixture as a table, the
// shape the parser gives (leaf values, whitespace, attributes, parent links), broken and
// empty documents, the dump and teardown.
#include "Json.h"
#include "NSPaths.h"
#include "TreeNode.h"
#include "XMLParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include "TestDataDir.h"

namespace {

// An unreadable file is recorded as a failure with its name and gives null, as does a document
// that can't be parsed, so callers assert on the result before using it.
Ref<TreeNode> parseFixture(const std::string& file) {
    auto bytes = readFileContents(std::string(QINGYU_TEST_DATA) + "/" + file);
    EXPECT_TRUE(bytes) << file;
    return bytes ? XMLParser::sharedInstance()->parseXMLFromData(*bytes) : nullptr;
}

// Missing text becomes JSON null, which keeps it distinct from an empty string in the comparisons.
Json opt(const std::optional<std::string>& s) { return s ? Json(*s) : Json(); }
// A missing node reads as "<no node>" and a node without text as null, so the two can't be
// mistaken for each other.
Json leafOf(const Ref<TreeNode>& n) { return n ? opt(n->leafvalue) : Json("<no node>"); }
Json keyOf(const Ref<TreeNode>& n) { return n ? Json(n->key) : Json(); }
Json leavesOf(const TreeNode::NodeList& nodes) {
    Json out = Json::array();
    for (const auto& n : nodes) out.push_back(leafOf(n));
    return out;
}

// Each lookup is reduced to one Json value, which lets strings, lists, booleans and missing
// results share a single table and a single comparison.
struct LookupCase {
    const char* what;
    std::function<Json(TreeNode&)> run;
    Json expected;
};

TEST(TreeNodeTest, LookupsOverOneDocument) {
    auto root = parseFixture("tree.xml");
    ASSERT_TRUE(root);
    // The rows depend on the fixture's exact order and repeats. Its root holds deep (with name
    // "inner"), name "direct", group (id "g1"), group (id "g2" and sub "found"), empty, dup
    // "first", dup "second" and mixed. That is why the path group, sub finds nothing: the first
    // group has no sub and the second is not tried.
    const std::vector<LookupCase> cases = {
        {"objectForKey prefers a direct child over an earlier deeper match",
         [](TreeNode& r) { return leafOf(r.objectForKey("name")); }, "direct"},
        {"objectForKey searches inside the children in order",
         [](TreeNode& r) { return leafOf(r.objectForKey("sub")); }, "found"},
        {"objectForKey finds the first of several", [](TreeNode& r) { return leafOf(r.objectForKey("id")); }, "g1"},
        {"objectForKey without a match", [](TreeNode& r) { return keyOf(r.objectForKey("missing")); }, nullptr},
        {"leafForKey", [](TreeNode& r) { return opt(r.leafForKey("dup")); }, "first"},
        {"leafForKey without a match", [](TreeNode& r) { return opt(r.leafForKey("missing")); }, nullptr},
        {"leafForKey of an element without text", [](TreeNode& r) { return opt(r.leafForKey("empty")); }, nullptr},
        {"objectsForKey in pre-order", [](TreeNode& r) { return leavesOf(r.objectsForKey("name")); },
         Json::array({"inner", "direct"})},
        {"objectsForKey without a match", [](TreeNode& r) { return leavesOf(r.objectsForKey("missing")); },
         Json::array()},
        {"leavesForKey skips nodes without text", [](TreeNode& r) { return Json(r.leavesForKey("id")); },
         Json::array({"g1", "g2"})},
        {"objectForKeys with an empty path is the node itself",
         [](TreeNode& r) { return Json(r.objectForKeys({}).get() == &r); }, true},
        {"objectForKeys follows the path",
         [](TreeNode& r) { return leafOf(r.objectForKeys({"deep", "name"})); }, "inner"},
        {"objectForKeys tries only the first child with the key",
         [](TreeNode& r) { return keyOf(r.objectForKeys({"group", "sub"})); }, nullptr},
        {"objectForKeys does not search deeper", [](TreeNode& r) { return keyOf(r.objectForKeys({"sub"})); }, nullptr},
        {"leafForKeys", [](TreeNode& r) { return opt(r.leafForKeys({"group", "id"})); }, "g1"},
        {"leafForKeys without a match", [](TreeNode& r) { return opt(r.leafForKeys({"group", "nope"})); }, nullptr},
        {"keys keep repeats", [](TreeNode& r) { return Json(r.keys()); },
         Json::array({"deep", "name", "group", "group", "empty", "dup", "dup", "mixed"})},
        {"allKeys: each key, then the keys inside", [](TreeNode& r) { return Json(r.allKeys()); },
         Json::array({"deep", "name", "name", "group", "id", "group", "id", "sub", "empty", "dup", "dup", "mixed"})},
        {"uniqKeys", [](TreeNode& r) { return Json(r.uniqKeys()); },
         Json::array({"deep", "dup", "empty", "group", "mixed", "name"})},
        {"uniqAllKeys", [](TreeNode& r) { return Json(r.uniqAllKeys()); },
         Json::array({"deep", "dup", "empty", "group", "id", "mixed", "name", "sub"})},
        {"leaves skip children without text", [](TreeNode& r) { return Json(r.leaves()); },
         Json::array({"direct", "first", "second", "one<two>three&four中"})},
        {"allLeaves", [](TreeNode& r) { return Json(r.allLeaves()); },
         Json::array({"inner", "direct", "g1", "g2", "found", "first", "second", "one<two>three&four中"})},
        {"dictionaryForChildren: a later key wins", [](TreeNode& r) { return Json(r.dictionaryForChildren()); },
         Json{{"dup", "second"}, {"mixed", "one<two>three&four中"}, {"name", "direct"}}},
        {"count and element at index answer like the children list",
         [](TreeNode& r) {
             // With eight children, index 7 is the last one and index 8 is just past the end,
             // which answers null instead of failing.
             return Json::array({r.count(), keyOf(r.objectAtIndex(1)), keyOf(r[7]), keyOf(r.lastObject()),
                                 keyOf(r.objectAtIndex(8))});
         },
         Json::array({8, "name", "mixed", "mixed", nullptr})},
        {"iteration visits the children in order",
         [](TreeNode& r) {
             Json keys = Json::array();
             // Walks the node itself, not its children list, so this covers the node's own begin
             // and end.
             for (const auto& child : r) keys.push_back(child->key);
             return Json(keys == Json(r.keys()));
         },
         true},
        {"attributes", [](TreeNode& r) { return Json(r.attribute); }, Json{{"kind", "test"}, {"version", "2"}}},
    };
    // A failing row does not stop the loop; its description names it and the remaining rows are
    // still checked.
    for (const auto& c : cases) EXPECT_EQ(c.run(*root), c.expected) << c.what;
}

TEST(TreeNodeTest, ShapeOfTheBuiltTree) {
    auto root = parseFixture("tree.xml");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->key, "root");
    EXPECT_TRUE(root->parent.expired());
    // Whitespace between rows is character data of the enclosing element.
    ASSERT_TRUE(root->hasLeafValue());
    EXPECT_EQ(root->leafvalue->find_first_not_of(" \n\t"), std::string::npos);
    auto empty = root->objectForKey("empty");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->hasLeafValue());
    EXPECT_TRUE(empty->isLeaf());
    ASSERT_TRUE(empty->children); // the parser always gives a list
    // The link upwards is weak, so it has to be locked before use and lasts only as long as
    // something else holds the parent.
    EXPECT_EQ(empty->parent.lock(), root);
    // The only sub lies in the second group, so this also shows that a node found by a deep search
    // is linked to its direct parent, not to the node the search began from.
    EXPECT_EQ(root->objectForKey("sub")->parent.lock()->key, "group");

    // Elements holding only text: rows carry no leaf value, fields their text.
    auto list = parseFixture("textonly.xml");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    EXPECT_FALSE(list->hasLeafValue());
    EXPECT_FALSE(list->objectAtIndex(0)->hasLeafValue());
    EXPECT_EQ(list->objectAtIndex(0)->objectAtIndex(1)->leafvalue, "福州");
    EXPECT_EQ(list->objectAtIndex(1)->objectAtIndex(0)->leafvalue, "2");
    // The second row has a single field, so index 1 is already past its end.
    EXPECT_EQ(list->objectAtIndex(1)->objectAtIndex(1), nullptr);

    // A plain node has nothing, and answers lookups with nothing.
    auto plain = TreeNode::treeNode();
    // Unlike a parsed node, a plain one has no list at all, not even an empty one, and the lookups
    // below have to cope with that.
    EXPECT_FALSE(plain->children);
    EXPECT_TRUE(plain->isLeaf());
    EXPECT_EQ(plain->count(), 0u);
    EXPECT_EQ(plain->objectForKey("x"), nullptr);
    // An empty path ends where it starts, so the node comes back even though it has no children.
    EXPECT_EQ(plain->objectForKeys({}), plain);
    EXPECT_TRUE(plain->allKeys().empty());
}

TEST(TreeNodeTest, BrokenAndEmptyDocuments) {
    // Reading stops at the first error; the open elements built so far are kept.
    auto cut = parseFixture("truncated.xml");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->key, "list");
    ASSERT_EQ(cut->count(), 2u);
    EXPECT_EQ(cut->objectAtIndex(1)->keys(), (std::vector<std::string>{"a", "b"}));
    // The text read before the break is stored although the element was never closed.
    EXPECT_EQ(cut->objectAtIndex(1)->objectAtIndex(1)->leafvalue, "cut");

    auto& parser = *XMLParser::sharedInstance();
    // The wrong closing tag ends the reading. The second row keeps its text "2", and the third,
    // well formed as it is, is never reached.
    auto stopped = parser.parseXMLFromData("<list><row>1</row><row>2</wrong><row>3</row></list>");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->leaves(), (std::vector<std::string>{"1", "2"}));

    // A second document element is not part of the document.
    auto twoRoots = parser.parseXMLFromData("<a><x/></a><b/>");
    ASSERT_TRUE(twoRoots);
    EXPECT_EQ(twoRoots->key, "a");
    EXPECT_TRUE(twoRoots->parent.expired());

    // None of these yields a document element. The last starts with the UTF-16 byte order mark but
    // goes on in single bytes, so its element can't be read either.
    for (const char* doc : {"", "   ", "<?xml version=\"1.0\"?>", "plain text", "\xff\xfe<a/>"})
        EXPECT_EQ(parser.parseXMLFromData(doc), nullptr) << doc;

    EXPECT_EQ(parser.parseXMLFromURL(std::string(QINGYU_TEST_DATA) + "/missing.xml"), nullptr);
    // A source that can't be loaded ends in null just like a missing file, so callers have one
    // failure to check for.
    EXPECT_EQ(parser.parseXMLFromURL("http://127.0.0.1:1/list.xml"), nullptr);
    // Both plain paths and file URLs are accepted; the other tests pass plain paths.
    auto byUrl = parser.parseXMLFromURL("file://" + std::string(QINGYU_TEST_DATA) + "/textonly.xml");
    ASSERT_TRUE(byUrl);
    EXPECT_EQ(byUrl->key, "list");
}

// The result is sorted without regard to case, so "ann" comes before "Bob" where byte order would
// put it last. Names differing only in case are then ordered among themselves, capitals first.
// Without that tie-break, "beijing", "Beijing", "beijing" could stay as it is, and the two equal
// names, not being neighbours, would both survive.
TEST(TreeNodeTest, UniqArrayDropsOnlyExactNeighbours) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{}, {}},
        {{"b", "a", "b"}, {"a", "b"}},
        {{"beijing", "Beijing", "beijing"}, {"Beijing", "beijing"}},
        {{"Zhou", "ann", "Bob"}, {"ann", "Bob", "Zhou"}},
        {{"福州", "北京", "福州"}, {"北京", "福州"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TreeNode::uniqArray(c.in), c.out) << Json(c.in).dump();
}

TEST(TreeNodeTest, DumpAndTeardown) {
    auto root = XMLParser::sharedInstance()->parseXMLFromData("<r><a>\n  x y \n</a><b><c>1</c></b></r>");
    ASSERT_TRUE(root);
    // Each level adds two dashes and the depth is padded to two places. Text is trimmed at both
    // ends but keeps its inner spaces, so "\n  x y \n" prints as (x y), and a node without text
    // ends after its key.
    EXPECT_EQ(root->dump(), "[ 0] Key: r \n"
                            "--[ 1] Key: a (x y)\n"
                            "--[ 1] Key: b \n"
                            "----[ 2] Key: c (1)\n");

    // Strong references to both nodes are kept so they can still be examined once they are cut out
    // of the tree.
    auto b = root->objectForKey("b");
    auto c = b->objectForKey("c");
    b->teardown();
    EXPECT_EQ(root->keys(), std::vector<std::string>{"a"});
    // The root is still alive here, so an expired link means teardown cleared it, not that the
    // parent went away. The same holds below for c, whose parent b is still held by the test.
    EXPECT_TRUE(b->parent.expired());
    EXPECT_EQ(b->count(), 0u);
    EXPECT_TRUE(c->parent.expired());
}

} // namespace
