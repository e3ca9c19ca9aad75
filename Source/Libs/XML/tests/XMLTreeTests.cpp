/*
 * Checks the element tree by parsing small documents into a Node, inspecting its public fields and
 * comparing the text it writes. Two helpers carry most cases: one parses a string and hands back
 * the collected messages, the other returns the written text. The remaining cases build trees by
 * hand, where child nodes come from new because a parent takes ownership of them. An empty message
 * string stands for a parse without errors or warnings.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "XML/XMLTree.h"

using XMLTree::Node;

namespace {

const std::string kTreeDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Returns errors and warnings together as one string. The line variable starts at 0 and must come
// back as -1, so each call also checks that parse sets it, even when the document is refused.
std::string parseInto(Node& node, const std::string& document, uint32_t* count = nullptr) {
  std::istringstream in(document);
  std::string errors;
  int32_t line = 0;
  const uint32_t n = node.parse(in, &errors, &line);
  if (count) *count = n;
  EXPECT_EQ(line, -1);
  return errors;
}

std::string written(const Node& node, uint32_t options = 1) {
  std::ostringstream out;
  node.write(out, options);
  return out.str();
}

}  // namespace

// The prefixed a:k is dropped while the plain k stays. Text on both sides of a child element joins
// into one entry, but runs of nothing but white space add nothing: the line break after d is
// missing from the result and the blank CDATA section leaves c without text. The count of 4 is top
// plus its three children.
TEST(XMLTree, ParseKeepsLocalNamesAttributesAndMergedText) {
  Node root("root");
  uint32_t count = 0;
  EXPECT_EQ(parseInto(root,
                      "<a:top xmlns:a='urn:a' a:k='1' k='2'>\n  one<empty/>two\n  <c><![CDATA[   ]]></c>"
                      "<d><![CDATA[ x ]]><!-- c --></d>\n</a:top>",
                      &count),
            "");
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(root.name, "top");
  EXPECT_EQ(root.attributes, (std::map<std::string, std::string>{{"k", "2"}}));
  ASSERT_EQ(root.texts.size(), 1u);
  EXPECT_EQ(root.texts[0], "\n  one" "two\n  ");
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_TRUE(root.children[1]->texts.empty());
  EXPECT_EQ(root.children[2]->texts, std::vector<std::string>{" x "});
  EXPECT_EQ(root.children[0]->parent, &root);
}

TEST(XMLTree, ProblemsBecomeLinesAndWarningsCount) {
  Node root;
  const std::string errors = parseInto(root, "<a><b></a>");
  // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
  // parser's own wording open.
  EXPECT_EQ(errors.rfind("Error in line -1, column -1: ", 0), 0u) << errors;

  Node warned;
  // A namespace URI that is not absolute draws only a warning.
  const std::string warnings = parseInto(warned, "<a xmlns='relative'/>");
  EXPECT_EQ(warnings.rfind("Warning in line -1, column -1: ", 0), 0u) << warnings;
  EXPECT_EQ(warned.name, "a");
}

// The document is well formed, so its nesting is the sole reason to refuse it. The bound on the
// count shows that parsing stops near the limit instead of creating all 3000 nodes.
TEST(XMLTree, DeepDocumentIsRefused) {
  std::string document;
  for (int i = 0; i < 3000; ++i) document += "<a>";
  for (int i = 0; i < 3000; ++i) document += "</a>";
  Node root;
  uint32_t count = 0;
  EXPECT_FALSE(parseInto(root, document, &count).empty());
  EXPECT_LE(count, Node::kMaxParseDepth + 1);
}

TEST(XMLTree, WriteOrdersAttributesAndPutsTextAfterChildren) {
  Node root("a");
  root.setAttribute("z", "1");
  root.setAttribute("a", "2");
  auto* child = new Node("empty");
  child->setParent(&root);
  root.texts.push_back("onetwo");
  // Attributes come out in key order, not in the order they were set, because they live in a
  // std::map.
  EXPECT_EQ(written(root), kTreeDecl + "\n<a a='2' z='1'>\n  <empty/>onetwo\n</a>");

  Node cdata("t");
  cdata.texts = {"x", "y"};
  // Each entry of texts gets a CDATA section of its own; neighbours are not merged.
  EXPECT_EQ(written(cdata, Node::kWriteCDATA), kTreeDecl + "\n<t><![CDATA[x]]><![CDATA[y]]>\n</t>");
  std::ostringstream sink;
  // The result counts the nodes written: the root and its one child.
  EXPECT_EQ(root.write(sink, 1), 2u);
}

TEST(XMLTree, RoundTripThroughText) {
  Node original;
  // The line feed in v survives only if it is written as a character reference, since a parser
  // turns a literal one in an attribute value into a space.
  parseInto(original, "<r v='&apos;&#xA;&lt;'><c k='1'>t &amp; u</c><c/></r>");
  Node again;
  std::istringstream in(written(original));
  std::string errors;
  again.parse(in, &errors);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(*again.getAttribute("v"), "'\n<");
  ASSERT_EQ(again.children.size(), 2u);
  EXPECT_EQ(*again.children[0]->getAttribute("k"), "1");
  // The end tag's indentation follows the text and is read back as part of it.
  EXPECT_EQ(again.children[0]->texts[0], "t & u\n  ");
}

TEST(XMLTree, FindSetParentRemoveAndDestroy) {
  Node root("x");
  auto* a = new Node("x");
  auto* b = new Node("y");
  auto* c = new Node("x");
  a->setParent(&root);
  b->setParent(&root);
  c->setParent(a);

  std::vector<Node*> found;
  EXPECT_EQ(root.findChildren("x", found), 3u);
  // The search includes the starting node and reaches below direct children; a match is listed
  // ahead of its own descendants.
  EXPECT_EQ(found, (std::vector<Node*>{&root, a, c}));
  std::vector<Node*> none{b};
  EXPECT_EQ(root.findChildren("nothing", none), 0u);
  // A search without a match leaves the earlier contents of the vector alone.
  EXPECT_EQ(none, std::vector<Node*>{b});

  b->setParent(&root);  // already the parent: unchanged
  EXPECT_EQ(root.children, (std::vector<Node*>{a, b}));
  a->setParent(b);  // moved to the end of the new parent's list
  EXPECT_EQ(root.children, std::vector<Node*>{b});
  EXPECT_EQ(b->children, std::vector<Node*>{a});

  // A node is not its own descendant, so this is refused. The next call finds c two levels down
  // and detaches it without deleting it.
  EXPECT_FALSE(root.removeDescendant(&root));
  EXPECT_TRUE(root.removeDescendant(c));
  EXPECT_TRUE(a->children.empty());
  EXPECT_FALSE(root.removeDescendant(c));
  delete c;  // owned by the caller now

  // The destructor unlinks the node from its parent; otherwise b would keep a dangling pointer in
  // its list.
  delete a;  // leaves b's list
  EXPECT_TRUE(b->children.empty());

  // Copying takes the name but neither the parent nor the children, so two nodes never own the
  // same child.
  Node copy(*b);
  EXPECT_EQ(copy.name, "y");
  EXPECT_EQ(copy.parent, nullptr);
  EXPECT_TRUE(copy.children.empty());
}

TEST(XMLTree, DerivedKindCreatesChildrenOfItsKind) {
  struct Tagged : Node {
    using Node::Node;
    Node* createNode(const std::string& n) const override { return new Tagged(n); }
  };
  Tagged root;
  parseInto(root, "<a><b><c/></b></a>");
  ASSERT_EQ(root.children.size(), 1u);
  // Looks at the grandchild, to show that the derived kind carries on below the first level.
  EXPECT_NE(dynamic_cast<Tagged*>(root.children[0]->children[0]), nullptr);
}

// Attributes the document type declaration defaults are kept; one whose name
// is no qualified name is an error, as it is when written in the tag itself,
// so the tree never holds a name it cannot write back readably.
TEST(XMLTree, DefaultedAttributesFollowTheRulesOfWrittenOnes) {
  Node fixed;
  EXPECT_EQ(parseInto(fixed, "<!DOCTYPE a [<!ATTLIST a k (x|y) #FIXED \"x\">]><a/>"), "");
  EXPECT_EQ(fixed.attributes, (std::map<std::string, std::string>{{"k", "x"}}));

  // The first document also writes a valid k in the tag, so the error can come from the defaulted
  // :k alone.
  for (const char* document : {"<!DOCTYPE a [<!ATTLIST a :k CDATA \"x\">]><a k='x'/>", "<a :k='x'/>"}) {
    Node root;
    const std::string errors = parseInto(root, document);
    EXPECT_NE(errors.find("Failed to parse QName ':k'"), std::string::npos) << document << "\n" << errors;
  }
}
