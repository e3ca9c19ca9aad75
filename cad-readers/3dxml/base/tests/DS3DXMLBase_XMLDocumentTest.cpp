/*
 * Feeds short literal texts to the XML document and checks what its node handles give back, which
 * texts it accepts and the exact wording of its errors. ErrorOf turns a failed construction into
 * its message, Nested builds texts of a chosen depth, and Recorder writes a visitor walk as a
 * string. The handles point into the document, so each test keeps it alive while it queries them.
 */
#include "base/DS3DXMLBase_XMLDocument.h"

#include <gtest/gtest.h>

#include "base/DS3DXMLBase_Exception.h"

using ferrox::internal::DS3DXMLBase_Exception;
using ferrox::internal::DS3DXMLBase_XMLDocument;
using ferrox::internal::DS3DXMLBase_XMLNode;

namespace {

// The document is dropped as soon as it is built, so just the constructor is tested. An exception
// of another type passes through and fails the test.
std::string ErrorOf(const std::string& text, const std::string& entry = "Bench.3dxml") {
  try {
    DS3DXMLBase_XMLDocument document(text, entry);
  } catch (const DS3DXMLBase_Exception& error) {
    return error.what();
  }
  return "no error";
}

// Nested(2, "x") gives "<a><a>x</a></a>".
std::string Nested(int depth, const std::string& leaf = "") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += leaf;
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Writes the walk as text: "[name" on enter, "]" on leave, text nodes as "#".
struct Recorder : DS3DXMLBase_XMLNode::NodeVisitor {
  std::string Trace;
  std::string Stop;
  bool VisitEnter(const DS3DXMLBase_XMLNode& node) override {
    Trace += node.Name().empty() ? "[#" : "[" + node.Name();
    // With Stop left empty this refuses text nodes, whose name is empty too; they have no
    // children, so the trace loses nothing.
    return node.Name() != Stop;
  }
  void VisitLeave(const DS3DXMLBase_XMLNode&) override { Trace += "]"; }
};

}  // namespace

TEST(DS3DXMLBase_XMLDocument, QueriesKeepWhitespaceAndMatchExactly) {
  const auto document = std::make_unique<DS3DXMLBase_XMLDocument>(std::string("<a>\n  <b x=\"1\"/><b y='&amp;&#38;'/></a>"));
  const DS3DXMLBase_XMLNode a = document->GetFirstChild("a");
  ASSERT_FALSE(a.IsNull());
  EXPECT_EQ(a.Value(), "\n  ");
  const DS3DXMLBase_XMLNode first = a.GetFirstChild("");
  EXPECT_EQ(first.Name(), "");
  EXPECT_EQ(first.Value(), "\n  ");
  const DS3DXMLBase_XMLNode b = a.GetFirstChild("b");
  EXPECT_EQ(b.AttributeValue("x"), "1");
  EXPECT_EQ(b.AttributeValue("X"), "");
  // The first b has no y; that attribute belongs to the second one, read below.
  EXPECT_EQ(b.AttributeValue("y"), "");
  EXPECT_EQ(b.AttributeValue(""), "");
  const auto all = a.GetAllChildren("");
  // The whitespace node that GetFirstChild("") returned is left out here, as an empty name selects
  // elements alone.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], b);
  EXPECT_EQ(all[1].AttributeValue("y"), "&&");
  EXPECT_TRUE(a.GetFirstChild("B").IsNull());
  EXPECT_TRUE(a.GetAllChildren("c").empty());
}

TEST(DS3DXMLBase_XMLDocument, ParsesAsTheXmlParserDoes) {
  struct Case {
    std::string Text;
    std::string Root;  // empty: no top-level node
  };
  // End tag names are not compared, so "</c>" closes b. The last text is cut at its first zero
  // byte, or the stray "<" would be an error; its 14 bytes are 13 written characters and the
  // literal's own terminator.
  const std::vector<Case> cases{
      {"", ""},
      {"  \n ", ""},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><root/>", "root"},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>", "r"},
      {"<a><b></c></a>", "a"},
      {std::string("<z/>\0garbage<", 14), "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    DS3DXMLBase_XMLDocument document(c.Text);
    // An empty name takes a node of any kind, so this also shows that the declaration, comment and
    // DOCTYPE leave no node before the root.
    const DS3DXMLBase_XMLNode root = document.GetFirstChild("");
    if (c.Root.empty()) {
      EXPECT_TRUE(root.IsNull());
      EXPECT_TRUE(document.GetAllChildren("").empty());
    } else {
      ASSERT_FALSE(root.IsNull());
      EXPECT_EQ(root.Name(), c.Root);
    }
  }
  // An external entity is never fetched: its reference stays as written.
  DS3DXMLBase_XMLDocument doctype(std::string("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"));
  EXPECT_EQ(doctype.GetFirstChild("r").Value(), "&e;");
}

TEST(DS3DXMLBase_XMLDocument, MalformedTextNamesWhereAndWhich) {
  EXPECT_EQ(ErrorOf("abc"), "expected < at byte 0 in 'Bench.3dxml'");
  EXPECT_EQ(ErrorOf("<a><b>"), "unexpected end of data at byte 6 in 'Bench.3dxml'");
  EXPECT_EQ(ErrorOf("<a v=x/>"), "expected ' or \" at byte 5 in 'Bench.3dxml'");
  EXPECT_EQ(ErrorOf("<a>&#x110000;</a>"), "invalid numeric character entity at byte 3 in 'Bench.3dxml'");
}

TEST(DS3DXMLBase_XMLDocument, RefusesDeepAndHugeTextBeforeParsing) {
  EXPECT_EQ(ErrorOf(Nested(1024)), "no error");
  EXPECT_EQ(ErrorOf(Nested(1025), "Deep.3DRep"), "XML nested deeper than 1024 levels in 'Deep.3DRep'.");
  // rapidxml recurses into child elements, so the depth must be refused before it runs.
  EXPECT_EQ(ErrorOf(Nested(80000), "Deep.3DRep"), "XML nested deeper than 1024 levels in 'Deep.3DRep'.");
  // Markup that makes no element does not count towards the depth.
  std::string hidden = "<r>";
  for (int i = 0; i < 2000; ++i) hidden += "<!-- <a> --><![CDATA[<a>]]><?p <a> ?><b v=\"<a>\"/>";
  EXPECT_EQ(ErrorOf(hidden + "</r>"), "no error");
  // Every "=" in a start tag counts as an attribute: the root and 2^24 of them.
  const std::string many = "<r " + std::string(DS3DXMLBase_XMLDocument::MaxNodes, '=') + "/>";
  // A run of "=" is not valid XML either; getting this message and not a syntax error shows that
  // the count comes first.
  EXPECT_EQ(ErrorOf(many, "Many.3DRep"), "XML entry 'Many.3DRep' has more than 16777216 nodes.");
}

TEST(DS3DXMLBase_XMLDocument, AcceptWalksEveryNodeAndLeavesAfterARefusedEnter) {
  DS3DXMLBase_XMLDocument document(std::string("<r><a>t<b/></a><c/></r>"));
  Recorder all;
  document.GetFirstChild("r").Accept(all);
  EXPECT_EQ(all.Trace, "[r[a[#][b]][c]]");
  Recorder stopped;
  stopped.Stop = "r";
  // The refused root is still left, and its children are skipped.
  document.GetFirstChild("r").Accept(stopped);
  EXPECT_EQ(stopped.Trace, "[r]");
}
