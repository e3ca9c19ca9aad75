/*
 * Sends document events to the XML writer and compares the text it produces, the message of the
 * exception it throws, or the state it ends in. The writer follows the document's structure as a
 * state machine: startDocument comes first, then an optional DTD, one root element and
 * endDocument, and an event at the wrong point is refused with a SAXException. A small fixture
 * pairs a writer with a string stream, and a helper turns an expected exception into its message,
 * so that refusals read as string comparisons.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "XML/XMLWrapWriter.h"

using namespace XMLWrap;

namespace {

// Written by default at startDocument; a line break follows it only when autoIndent is on.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

struct Fixture {
  Fixture() {
    writer.output = &out;
  }
  AttributesImpl none;
  XMLWriter_XML writer;
  std::ostringstream out;
  // Passes the name as both local and qualified name with an empty URI, and uses the shared empty
  // list when no attributes are given.
  void start(const std::string& name, const AttributesImpl* attributes = nullptr) {
    writer.startElement("", name, name, attributes ? *attributes : none);
  }
  void end(const std::string& name) { writer.endElement("", name, name); }
};

// Returns a marker text when nothing is thrown, so a missing refusal fails the comparison.
// Exceptions of other types pass through and fail the test.
std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const SAXException& e) {
    return e.message;
  }
  return "<no exception>";
}

}  // namespace

TEST(XMLWrapWriter, IndentedDocumentByteForByte) {
  for (bool emptyTags : {true, false}) {
    Fixture f;
    f.writer.autoIndent = true;
    f.writer.emptyTags = emptyTags;
    AttributesImpl attributes;
    attributes.addAttribute("", "k", "k", "CDATA", "v");
    f.writer.startDocument();
    f.start("a", &attributes);
    f.start("b");
    f.end("b");
    f.writer.characters("x<y");
    f.end("a");
    f.writer.endDocument();
    // The child element goes on its own line, indented by two spaces, but the text after it
    // follows directly, because a line break there would add to the character data. The end tag of
    // a gets its own line since a has a child element.
    EXPECT_EQ(f.out.str(), kDecl + "\n<a k='v'>\n  " + (emptyTags ? "<b/>" : "<b></b>") + "x&lt;y\n</a>");
  }
}

TEST(XMLWrapWriter, EmptyRootDeclarationAndEscaping) {
  struct Case {
    bool emptyTags, declaration, indent;
    std::string attribute, text, expected;
  };
  // Attribute values are delimited by single quotes, so ' becomes &apos; while the double quote
  // stays; a line feed becomes &#xA;, and > and tab are left as they are. In text, & < > are
  // escaped, but quotes and line feeds are not.
  const std::vector<Case> cases = {
      {true, true, false, "", "", kDecl + "<a/>"},
      {false, true, false, "", "", kDecl + "<a></a>"},
      {true, false, true, "", "", "<a/>"},
      {true, false, false, "l\n'\"<&>\t", "", "<a k='l&#xA;&apos;\"&lt;&amp;>\t'/>"},
      {true, false, false, "", "& < > \" '\n", "<a>&amp; &lt; &gt; \" '\n</a>"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.writer.emptyTags = c.emptyTags;
    f.writer.xmlDeclaration = c.declaration;
    f.writer.autoIndent = c.indent;
    AttributesImpl attributes;
    // An empty string in the table means that the attribute is left out, not that it has an empty
    // value.
    if (!c.attribute.empty()) attributes.addAttribute("", "k", "k", "CDATA", c.attribute);
    f.writer.startDocument();
    f.start("a", &attributes);
    if (!c.text.empty()) f.writer.characters(c.text);
    f.end("a");
    f.writer.endDocument();
    EXPECT_EQ(f.out.str(), c.expected);
  }
}

TEST(XMLWrapWriter, CDataCommentsAndProcessingInstructions) {
  Fixture f;
  f.writer.xmlDeclaration = false;
  f.writer.startDocument();
  f.start("a");
  // A section without characters leaves no trace: the expected output holds a single CDATA
  // section, the one from the second pair.
  f.writer.startCDATA();
  f.writer.endCDATA();
  f.writer.startCDATA();
  f.writer.characters("a]]b");
  // The refused text writes nothing and leaves the section open, so the endCDATA below still
  // succeeds. The earlier "a]]b" passes because "]]" alone does not end a section.
  EXPECT_EQ(messageOf([&] { f.writer.characters("x]]>y"); }), "You cannot put \"]]>\" into a CDATA section");
  f.writer.endCDATA();
  f.writer.comment("a--b");
  EXPECT_EQ(messageOf([&] { f.writer.comment("ends-->"); }), "You cannot put \"-->\" into a comment");
  f.writer.processingInstruction("t", "");
  EXPECT_EQ(messageOf([&] { f.writer.ignorableWhitespace(" x"); }),
            "You cannot put non-whitespace characters into ignorable whitespace");
  f.end("a");
  EXPECT_EQ(f.out.str(), "<a><![CDATA[a]]b]]><!--a--b--><?t ?></a>");
}

TEST(XMLWrapWriter, DocumentTypeDeclaration) {
  {
    Fixture f;
    f.writer.xmlDeclaration = false;
    f.writer.startDocument();
    // An empty public identifier selects the SYSTEM form, and with no declarations before endDTD
    // the square brackets are left out.
    f.writer.startDTD("a", "", "a.dtd");
    f.writer.endDTD();
    f.start("a");
    f.end("a");
    EXPECT_EQ(f.out.str(), "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>");
  }
  {
    Fixture f;
    f.writer.autoIndent = true;
    f.writer.startDocument();
    // A public identifier selects the PUBLIC form, which writes the system identifier even when it
    // is empty. The declarations that follow make the writer open the bracketed part.
    f.writer.startDTD("a", "-//P", "");
    f.writer.elementDecl("a", "(#PCDATA)");
    f.writer.attributeDecl("a", "k", "CDATA", "", "");
    f.writer.internalEntityDecl("e", "v");
    f.writer.unparsedEntityDecl("u", "", "u.bin", "n");
    f.writer.endDTD();
    f.start("a");
    f.end("a");
    EXPECT_EQ(f.out.str(), kDecl +
                               "\n<!DOCTYPE a PUBLIC \"-//P\" \"\" [\n    <!ELEMENT a (#PCDATA)>\n"
                               "    <!ATTLIST a k CDATA  \"\">\n    <!ENTITY e \"v\">\n"
                               "    <!ENTITY u SYSTEM \"u.bin\" NDATA n>\n]>\n<a/>");
  }
}

TEST(XMLWrapWriter, RefusesEventsOutOfOrder) {
  Fixture f;
  // A refused event must leave the state as it was, which is why this same writer can go on to
  // startDocument and a root element below.
  EXPECT_EQ(messageOf([&] { f.start("a"); }), "You cannot start an element at this point");
  f.writer.startDocument();
  EXPECT_EQ(messageOf([&] { f.writer.startDocument(); }), "You cannot start a document at this point");
  EXPECT_EQ(messageOf([&] { f.writer.characters("x"); }), "You cannot write character data at this point");
  EXPECT_EQ(messageOf([&] { f.writer.endDTD(); }), "You cannot end a DTD at this point");
  f.start("a");
  EXPECT_EQ(messageOf([&] { f.writer.endDocument(); }), "You cannot end the document at this point");
  EXPECT_EQ(messageOf([&] { f.writer.elementDecl("a", "ANY"); }),
            "You cannot write an element declaration at this point");
  EXPECT_EQ(messageOf([&] { f.end("b"); }), "Name mismatch between start and end element");
  EXPECT_EQ(f.writer.state, XMLWriter::InElement);
  f.end("a");  // the element stayed open and ends correctly
  // The root has ended, so a second one is refused, while endDocument is still accepted.
  EXPECT_EQ(messageOf([&] { f.start("second"); }), "You cannot start an element at this point");
  f.writer.endDocument();
  EXPECT_EQ(f.writer.state, XMLWriter::DocumentEnded);
  // Brings an ended writer back to the state in which startDocument is accepted and empties the
  // stack of open elements.
  f.writer.reset();
  EXPECT_EQ(f.writer.state, XMLWriter::Initial);
  EXPECT_TRUE(f.writer.openElements.empty());
}

TEST(XMLWrapWriter, NamespacesGoIntoTheNextStartTag) {
  Fixture f;
  f.writer.xmlDeclaration = false;
  f.writer.startDocument();
  // Mappings are held back until the next start tag and then written in the order they came; the
  // empty prefix gives a plain xmlns.
  f.writer.startPrefixMapping("", "urn:d");
  f.writer.startPrefixMapping("p", "urn:p");
  f.start("p:a");
  f.end("p:a");
  EXPECT_EQ(f.out.str(), "<p:a xmlns='urn:d' xmlns:p='urn:p'/>");
}

TEST(XMLWrapWriter, NullOutputChecksButWritesNothing) {
  // No output is set here, yet the events still move the state forward, up to AfterRoot since
  // endDocument is not sent.
  XMLWriter_XML writer;
  AttributesImpl none;
  writer.startDocument();
  writer.startElement("", "a", "a", none);
  writer.endElement("", "a", "a");
  EXPECT_EQ(writer.state, XMLWriter::AfterRoot);
}

TEST(XMLWrapWriter, RegistryAndFeatures) {
  for (const char* name : {"xml", "XML", "Xml"}) EXPECT_NE(dynamic_cast<XMLWriter_XML*>(createXMLWriter(name).get()), nullptr);
  EXPECT_EQ(messageOf([] { createXMLWriter("foo"); }), "Unknown XML Writer: \"foo\"");
  auto writer = createXMLWriter();
  EXPECT_TRUE(writer->getFeature(kEmptyTagsFeature));
  EXPECT_FALSE(writer->getFeature(kAutoIndentFeature));
  EXPECT_TRUE(writer->getFeature(kXmlDeclarationFeature));
  writer->setFeature(kAutoIndentFeature, true);
  EXPECT_TRUE(writer->getFeature(kAutoIndentFeature));
  // Features are found by their full constant; the short name alone is not recognized.
  EXPECT_EQ(messageOf([&] { writer->getFeature("auto-indent"); }), "Feature \"auto-indent\" not recognized");
  EXPECT_EQ(messageOf([&] { writer->setProperty("p", "v"); }), "Property \"p\" not recognized");
}
