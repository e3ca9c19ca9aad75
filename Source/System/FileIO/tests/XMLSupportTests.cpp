/*
 * Checks the XML reader and writer that share one cursor: the exact text of written documents,
 * number conversion, walking and editing a parsed tree, failures, and the object tables kept
 * beside the document. Writing starts with openWriteStream or openWrite, which set up the root
 * element; addChild moves down, leaveElement moves up, and close produces the output. Reading
 * starts with parse or openRead, after which hasChildren and nextElement together steer the walk.
 * The root name and version are static settings shared by the whole process, so the test that
 * changes them restores them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "Base/KRVBase.h"
#include "Base/KRVException.h"
#include "FileIO/KRVXMLSupport.h"

using namespace KRV;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The input stream is gone when this returns, so the tree must be complete by then; the tests go
// on using xml afterwards.
void parseText(XMLSupport& xml, const std::string& text) {
  std::istringstream in(text);
  xml.parse(in);
}

}  // namespace

TEST(XMLSupport, WritesTheDocumentFormatByteForByte) {
  std::ostringstream out;
  XMLSupport xml;
  EXPECT_TRUE(xml.openWriteStream(&out));
  xml.addChild("X");
  xml.setAttributeValue("v", 0.1);
  xml.leaveElement();
  EXPECT_TRUE(xml.close());
  // The root and its version come from openWriteStream. Attributes use single quotes, children are
  // indented by two spaces, and no line break follows the last tag.
  EXPECT_EQ(out.str(), kDecl + "<Korvelle2 version='2.0'>\n  <X v='0.1'/>\n</Korvelle2>");
}

TEST(XMLSupport, NumberAndBoolTexts) {
  std::ostringstream out;
  XMLSupport xml;
  xml.openWriteStream(&out);
  // No child was added, so these attributes land on the root, which is why its own version
  // attribute turns up at the end of the list.
  xml.setAttributeValue("a", 1.0);
  xml.setAttributeValue("b", 1e-7);
  xml.setAttributeValue("c", 123456789012345678.0);
  xml.setAttributeValue("d", true);
  xml.setAttributeValue("e", std::numeric_limits<uint64_t>::max());
  xml.setAttributeValue("f", -5);
  // Floating-point values are written with up to 15 significant digits. The float is widened
  // first, so 0.1f becomes 0.100000001490116 and not 0.1.
  xml.setAttributeValue("g", 0.1f);
  xml.setAttributeValue("h", 4000000000u);
  std::vector<std::string> texts;
  for (const std::string& name : xml.getAttributeNames()) {
    std::string text;
    xml.getAttribute(name, text);
    texts.push_back(name + "=" + text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a=1", "b=1e-07", "c=1.23456789012346e+17", "d=1",
                                             "e=18446744073709551615", "f=-5", "g=0.100000001490116", "h=4000000000",
                                             "version=2.0"}));
}

TEST(XMLSupport, AttributesInByteOrderTextAndComment) {
  std::ostringstream out;
  XMLSupport xml;
  xml.openWriteStream(&out);
  xml.addChild("E");
  xml.setAttribute("b", "1");
  xml.setAttribute("a", "2");
  xml.setAttribute("B", "3");
  xml.setAttribute("b", "4");  // replaces
  xml.leaveElement();
  xml.addChild("T");
  xml.addText("5");
  // Text is a node of its own and becomes the current one, so it takes one leaveElement to get
  // back to T and another to reach the root. An element without text needs just one.
  xml.leaveElement();  // stays on T
  EXPECT_EQ(xml.getElementName(), "T");
  xml.leaveElement();
  EXPECT_EQ(xml.getElementName(), "Korvelle2");
  // Makes an ordinary element named comment, which has to be left like any other. setComment below
  // instead writes a real XML comment after the root.
  xml.addCommentElement("note");
  xml.leaveElement();
  xml.setComment("trailer");
  xml.close();
  EXPECT_EQ(out.str(), kDecl +
                           "<Korvelle2 version='2.0'>\n  <E B='3' a='2' b='4'/>\n  <T>5\n  </T>\n"
                           "  <comment value='note'/>\n</Korvelle2>\n<!-- \ntrailer -->");
}

// Numbers read as a C-locale stream reads them, whatever the text's form.
TEST(XMLSupport, NumberAttributesReadAsTheStreamReadsThem) {
  struct Case {
    const char* text;
    bool doubleOk;
    double doubleValue;  // starts as 7
    bool intOk;
    int32_t intValue;  // starts as 7
  };
  const double max = std::numeric_limits<double>::max();
  // A failed read may still change the value. Text without a number gives 0, overflow gives the
  // nearest limit, so 2147483648 as an int32 is refused but leaves 2147483647. Trailing characters
  // are ignored, so "-2.5e-3" reads as the integer -2. "1ex" fails as a double because its
  // exponent has no digits, yet gives 1 as an integer.
  const std::vector<Case> cases = {
      {"0.10000000000000001", true, 0.1, true, 0},
      {"-2.5e-3", true, -2.5e-3, true, -2},
      {".5", true, 0.5, false, 0},
      {"-0", true, 0.0, true, 0},
      {"2147483647", true, 2147483647.0, true, 2147483647},
      {"2147483648", true, 2147483648.0, false, 2147483647},
      {"-2147483649", true, -2147483649.0, false, -2147483647 - 1},
      {"+3", true, 3, true, 3},
      {" 4", true, 4, true, 4},
      {"5 ", true, 5, true, 5},
      {"1e5x", true, 1e5, true, 1},
      {"1ex", false, 0, true, 1},
      {"1e999", false, max, true, 1},
      {"1e-400", true, 0, true, 1},
      {"inf", false, 0, false, 0},
      {"", false, 7, false, 7},  // nothing to read: the value stays
  };
  for (const Case& c : cases) {
    XMLSupport xml;
    parseText(xml, std::string("<R v='") + c.text + "'/>");
    // The cursor already stands on the root after parsing; enterChild accepts the current element
    // as a match and stays there.
    ASSERT_TRUE(xml.enterChild("R"));
    double d = 7;
    EXPECT_EQ(xml.getAttributeValue("v", d), c.doubleOk) << c.text;
    EXPECT_EQ(d, c.doubleValue) << c.text;
    int32_t i = 7;
    EXPECT_EQ(xml.getAttributeValue("v", i), c.intOk) << c.text;
    EXPECT_EQ(i, c.intValue) << c.text;
  }
}

TEST(XMLSupport, ReadCursorWalksTheTree) {
  XMLSupport xml;
  parseText(xml, "<R a=' 42' b='true' c='12abc' d='x'><A><A1/></A><B>text</B><C/></R>");
  EXPECT_EQ(xml.getMode(), 1u);
  EXPECT_EQ(xml.getElementName(), "R");
  EXPECT_TRUE(xml.enterChild("R"));
  EXPECT_EQ(xml.getElementName(), "R");

  int value = 0;
  EXPECT_TRUE(xml.getAttributeValue("a", value));
  EXPECT_EQ(value, 42);
  bool flag = true;
  // Booleans are read as numbers, matching the written form 1 or 0, so the word true is refused.
  EXPECT_FALSE(xml.getAttributeValue("b", flag));
  EXPECT_TRUE(xml.getAttributeValue("c", value));
  EXPECT_EQ(value, 12);
  double number = 7;
  EXPECT_FALSE(xml.getAttributeValue("d", number));
  // Text that is not a number sets the value to 0, while a missing attribute, checked next, leaves
  // the 7 untouched. A default set beforehand therefore survives only when the attribute is
  // absent.
  EXPECT_EQ(number, 0);
  number = 7;
  EXPECT_FALSE(xml.getAttributeValue("missing", number));
  EXPECT_EQ(number, 7);

  std::string name;
  ASSERT_TRUE(xml.hasChildren());
  ASSERT_TRUE(xml.nextElement(name));
  EXPECT_EQ(name, "A");
  // hasChildren does more than answer: after it returns true, nextElement goes down to the first
  // child instead of on to the next sibling.
  EXPECT_TRUE(xml.hasChildren());
  EXPECT_TRUE(xml.nextElement(name));
  EXPECT_EQ(name, "A1");
  EXPECT_FALSE(xml.hasChildren());
  EXPECT_FALSE(xml.nextElement(name));  // A1 is the last child
  EXPECT_EQ(name, "A1");
  xml.leaveElement();
  // Back on A with no new call of hasChildren, the cursor moves on to B and does not enter A a
  // second time.
  EXPECT_TRUE(xml.nextElement(name));
  EXPECT_EQ(name, "B");
  std::string text;
  EXPECT_TRUE(xml.getText(text));
  EXPECT_EQ(text, "text");
  EXPECT_FALSE(xml.hasChildren());
  EXPECT_TRUE(xml.nextElement(name));  // hasChildren false: moves to the sibling
  EXPECT_EQ(name, "C");
  EXPECT_FALSE(xml.nextElement(name));
  xml.leaveElement();
  EXPECT_EQ(xml.getElementName(), "R");
  EXPECT_FALSE(xml.nextElement(name));  // the root has no parent
  EXPECT_EQ(name, "R");
  xml.leaveElement();
  EXPECT_EQ(xml.getElementName(), "R");

  // A1 is a grandchild of R, so the search reaches below the direct children.
  EXPECT_TRUE(xml.enterChild("A1"));
  EXPECT_FALSE(xml.enterChild("B"));  // not below A1
  // The failed search left the cursor on A1, so that is the element removed. The cursor is then on
  // R, although A was the parent.
  EXPECT_TRUE(xml.removeCurrentElement());
  EXPECT_EQ(xml.getElementName(), "R");
  EXPECT_FALSE(xml.enterChild("A1"));
  // The root cannot be removed.
  EXPECT_FALSE(xml.removeCurrentElement());
  xml.close();
  EXPECT_FALSE(xml.getAttribute("a", text));
}

TEST(XMLSupport, LongChildListsAreWalkedInOrder) {
  std::string document = "<R>";
  for (int i = 0; i < 20000; ++i) document += "<E i='" + std::to_string(i) + "'><S/></E>";
  document += "</R>";
  XMLSupport xml;
  parseText(xml, document);
  ASSERT_TRUE(xml.hasChildren());
  std::string name;
  int expected = 0;
  // The call of hasChildren before the loop leads into the first E. Inside, the cursor visits S
  // and returns to E, so the loop condition finds the next sibling; without leaveElement it would
  // stop at S, which has none.
  while (xml.nextElement(name)) {
    int i = -1;
    ASSERT_TRUE(xml.getAttributeValue("i", i));
    ASSERT_EQ(i, expected++);
    ASSERT_TRUE(xml.hasChildren());
    xml.nextElement(name);
    xml.leaveElement();
  }
  EXPECT_EQ(expected, 20000);
}

TEST(XMLSupport, ParseFailuresThrowAndWarningsCount) {
  // In order: a mismatched end tag, a namespace name that is a relative URI, no document at all,
  // and two root elements. Even the second, which is well-formed, is refused.
  for (const char* text : {"<a><b></a>", "<a xmlns='relative'/>", "", "<a/><b/>"}) {
    XMLSupport xml;
    try {
      parseText(xml, text);
      FAIL() << text;
    } catch (const ParsingException& e) {
      // Searching backwards from position 0 can only match at the start, so this tests the prefix
      // and leaves the parser's own wording open.
      EXPECT_EQ(std::string(e.what()).rfind("ParsingException at line -1: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(xml.getMode(), 0u);
  }
}

TEST(XMLSupport, FilesAndMissingFiles) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("kwxml" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "doc.xml").string();
  {
    XMLSupport xml;
    ASSERT_TRUE(xml.openWrite(path));
    xml.addChild("IntrinsicDataPerspective");
    xml.setAttributeValue("calibrated", false);
    xml.leaveElement();
    EXPECT_TRUE(xml.close());
  }
  {
    XMLSupport xml;
    xml.openRead(path);
    EXPECT_TRUE(xml.enterChild("IntrinsicDataPerspective"));
    bool calibrated = true;
    EXPECT_TRUE(xml.getAttributeValue("calibrated", calibrated));
    EXPECT_FALSE(calibrated);
  }
  XMLSupport xml;
  // Missing folders are not created. The object stays usable after the failure, and close reports
  // false again, so a caller that checks only close still learns of it.
  EXPECT_FALSE(xml.openWrite((folder / "no" / "such" / "x.xml").string()));
  xml.addChild("A");
  EXPECT_FALSE(xml.close());
  try {
    xml.openRead((folder / "missing.xml").string());
    FAIL();
  } catch (const FileNotFoundException& e) {
    EXPECT_EQ(std::string(e.what()), (folder / "missing.xml").string());
  }
  std::filesystem::remove_all(folder);
}

TEST(XMLSupport, SharedObjectsAndCrossReferenceIds) {
  XMLSupport xml;
  auto first = std::make_shared<Base>();
  auto second = std::make_shared<Base>();
  EXPECT_TRUE(xml.registerObject(7, first));
  // The first object registered under an id stays; a second one is refused and does not replace
  // it.
  EXPECT_FALSE(xml.registerObject(7, second));
  EXPECT_EQ(xml.findObject(7), first);
  EXPECT_EQ(xml.findObject(8), nullptr);
  xml.clearObjects();
  EXPECT_EQ(xml.findObject(7), nullptr);

  std::ostringstream out;
  xml.openWriteStream(&out);
  bool isNew = false;
  const uint64_t a = xml.getCrossRefID(first.get(), &isNew);
  EXPECT_TRUE(isNew);
  const uint64_t b = xml.getCrossRefID(second.get());
  EXPECT_EQ(xml.getCrossRefID(first.get(), &isNew), a);
  EXPECT_FALSE(isNew);
  EXPECT_NE(a, b);
  xml.close();
  xml.openWriteStream(&out);
  // Second is asked for first in this document and so gets the id that first had before. Ids are
  // thus meaningful only within one document.
  EXPECT_EQ(xml.getCrossRefID(second.get()), a);  // a new document counts afresh
}

TEST(XMLSupport, RootNameAndVersionAreSettings) {
  XMLSupport::setRootElementName("Other");
  XMLSupport::setDocumentVersion("3.0");
  std::ostringstream out;
  XMLSupport xml;
  xml.openWriteStream(&out);
  xml.close();
  // Put back because other tests here compare against the usual root name and version.
  XMLSupport::setRootElementName("Korvelle2");
  XMLSupport::setDocumentVersion("2.0");
  EXPECT_EQ(out.str(), kDecl + "<Other version='3.0'/>");
}
