/*
 * Writes pipes to XML, reads them back and checks what the reader accepts, ignores or rejects. For
 * input, document wraps a body in a root element and readInto steps past that root to the pipe
 * element. The last test covers a second form, in which the Continue flags of direct and nested
 * members are held as attributes of one element and applied in a separate step.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ActionTestSupport.h"
#include "Base/KRVException.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

// Parses `text` and reads its first element below the root into `pipe`.
void readInto(ActionPipe& pipe, const std::string& text) {
  std::istringstream in(text);
  XMLSupport xml;
  xml.parse(in);
  // ASSERT macros need a function returning void and leave only this helper, so the calling test
  // goes on after a failure here.
  ASSERT_TRUE(xml.hasChildren());
  std::string name;
  ASSERT_TRUE(xml.nextElement(name));
  // read expects the parser to stand on the pipe element, so hasChildren and nextElement must come
  // first.
  pipe.read(xml);
}

std::string document(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\">" + body + "</Korvelle2>";
}

struct XmlFixture : ::testing::Test {
  void SetUp() override { registerTestTypes(); }
};

TEST_F(XmlFixture, RoundTripWithKeysAndConfiguration) {
  ActionPipe pipe;
  pipe.setName("root");
  auto member = ProbeAction::named("probe");
  // Only slot 1 is changed; slot 0 is written with its default, image.
  member->setKey(1, "cam");
  member->setEnabled(false);
  member->setContinue(true);
  pipe.add(member);
  auto nested = std::make_shared<ActionPipe>();
  nested->setName("nested");
  nested->add(ProbeAction::named("deep"));
  pipe.add(nested);

  const std::string text = writeXml([&](XMLSupport& xml) { pipe.write(xml); });
  EXPECT_NE(text.find("<ActionPipe category='Action' enabled='1' name='root'>"), std::string::npos) << text;
  EXPECT_NE(text.find("<ProbeAction category='Action' enabled='0' name='probe'>"), std::string::npos) << text;
  EXPECT_NE(text.find("<key val='image'/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<key val='cam'/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<ActionConfig Continue='1'/>"), std::string::npos) << text;
  // The order matters because the reader takes keys only when Keys is the first child.
  EXPECT_LT(text.find("<Keys>"), text.find("<ActionConfig"));

  // Reading the pipe element gives its members; the name is the element's own business.
  auto root = std::make_shared<ActionPipe>();
  readInto(*root, text);
  // read leaves the pipe's own name alone, so it is set by hand for the text comparison at the
  // end.
  root->setName("root");
  ASSERT_EQ(root->size(), 2u);
  auto probe = std::dynamic_pointer_cast<ProbeAction>(root->at(0));
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->getName(), "probe");
  EXPECT_FALSE(probe->isEnabled());
  EXPECT_TRUE(probe->getContinue());
  EXPECT_EQ(probe->getKey(0), "image");
  EXPECT_EQ(probe->getKey(1), "cam");
  auto deep = std::dynamic_pointer_cast<ActionPipe>(root->at(1));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->getName(), "nested");
  EXPECT_EQ(deep->at(0)->getName(), "deep");
  // Writing what was read gives the same text.
  EXPECT_EQ(writeXml([&](XMLSupport& xml) { root->write(xml); }), text);
}

// The four members vary the order and content of Keys. A slot keeps its default when val is
// missing or empty, and later keys still go to their own slot: in the fourth member the empty
// first key leaves image and c lands in slot 1. A third key has no slot in ProbeAction and is
// logged.
TEST_F(XmlFixture, ReadingRules) {
  LogCapture log;
  ActionPipe p0;
  readInto(p0, document("<ActionPipe name='p'>"
                          "<Keys><key val='ignored'/></Keys>"
                          "<ProbeAction name='a' enabled='true'><ActionConfig Continue='1'/><Keys><key val='x'/></Keys></ProbeAction>"
                          "<ProbeAction enabled='0'><Keys/><ActionConfig Continue='1'/></ProbeAction>"
                          "<ProbeAction><Keys><key val='k0'/><key/><key val='k2'/></Keys></ProbeAction>"
                          "<ProbeAction><Keys><key val=''/><key val='c'/></Keys></ProbeAction>"
                          "</ActionPipe>"));
  ActionPipe* p = &p0;
  ASSERT_EQ(p->size(), 4u);  // "Keys" of a pipe is no member
  auto a = std::dynamic_pointer_cast<ProbeAction>(p->at(0));
  EXPECT_EQ(a->getName(), "a");
  EXPECT_TRUE(a->isEnabled());       // "true" is not a number: the flag stays
  EXPECT_TRUE(a->getContinue());     // attributes read
  EXPECT_EQ(a->getKey(0), "image");  // keys only when "Keys" is the first child
  auto b = p->at(1);
  EXPECT_EQ(b->getName(), "Probe");  // the factory's default name
  EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(b->getContinue());  // an empty "Keys" first does not stop the rest
  EXPECT_EQ(p->at(2)->getKey(0), "k0");
  EXPECT_EQ(p->at(2)->getKey(1), "camera");  // missing "val": default kept
  EXPECT_TRUE(log.contains("ProbeAction::setKey: failed to set key \"k2\" at index 2 because max allowed index is 1"));
  EXPECT_EQ(p->at(3)->getKey(0), "image");  // empty "val": default kept
  EXPECT_EQ(p->at(3)->getKey(1), "c");
}

TEST_F(XmlFixture, UnknownTypeStopsReadingWithTheFactoryMessage) {
  ActionPipe pipe;
  try {
    readInto(pipe, document("<ActionPipe><ProbeAction name='first'/><NoSuchActionType/><ProbeAction name='third'/>"
                            "</ActionPipe>"));
    // Reached only if the unknown type raised no exception.
    FAIL();
  } catch (const RuntimeException& e) {
    EXPECT_STREQ(e.what(), "Unknown typename 'NoSuchActionType' of category 'Action'");
  }
  ASSERT_EQ(pipe.size(), 1u);  // members read before the failure stay
  EXPECT_EQ(pipe.at(0)->getName(), "first");
}

TEST_F(XmlFixture, ReadingAppendsAndDepthIsLimited) {
  ActionPipe pipe;
  const std::string text = document("<ActionPipe><ProbeAction/></ActionPipe>");
  readInto(pipe, text);
  readInto(pipe, text);
  EXPECT_EQ(pipe.size(), 2u);

  std::string deep;
  // 200 nested levels must be refused with an exception; the test does not pin the exact limit.
  for (int i = 0; i < 200; ++i) deep += "<ActionPipe>";
  for (int i = 0; i < 200; ++i) deep += "</ActionPipe>";
  ActionPipe tooDeep;
  EXPECT_THROW(readInto(tooDeep, document(deep)), RuntimeException);
}

TEST_F(XmlFixture, BoolValues) {
  std::istringstream in(document("<e a=' 1' b='1x' c='2' d='yes' f='0'/>"));
  XMLSupport xml;
  xml.parse(in);
  std::string name;
  // These two calls move the parser onto e, whose attributes the loop below reads.
  xml.hasChildren();
  xml.nextElement(name);
  // Leading space and trailing text are tolerated, so " 1" and "1x" read as true, but the number 2
  // is rejected, and so is a word such as "yes".
  struct Case {
    const char* attribute;
    bool read;
    bool value;
  } cases[] = {{"a", true, true}, {"b", true, true}, {"c", false, false}, {"d", false, false},
               {"f", true, false}, {"missing", false, false}};
  for (const Case& c : cases) {
    bool value = false;
    EXPECT_EQ(xml.getAttributeValue<bool>(c.attribute, value), c.read) << c.attribute;
    if (c.read) {
      EXPECT_EQ(value, c.value) << c.attribute;
    }
  }
}

TEST_F(XmlFixture, SubActionConfig) {
  ActionPipe pipe;
  auto a = ProbeAction::named("A");
  auto p = std::make_shared<ActionPipe>();
  p->setName("P");
  auto b = ProbeAction::named("B");
  p->add(b);
  pipe.add(a);
  pipe.add(p);
  a->setContinue(true);
  b->setContinue(true);
  const std::string text = writeXml([&](XMLSupport& xml) { pipe.writeSubAttributes(xml); });
  // Names are built from the path of action names, so B inside P becomes _P_B_Continue.
  EXPECT_NE(text.find("<SubActionConfig _A_Continue='1' _P_B_Continue='1' _P_Continue='0'/>"),
            std::string::npos)
      << text;

  // Each flag is flipped away from its saved value, so the checks below pass only if the restore
  // works.
  a->setContinue(false);
  b->setContinue(false);
  p->setContinue(true);
  std::istringstream in(text);
  XMLSupport xml;
  xml.parse(in);
  pipe.readSubAttributes(xml);
  EXPECT_EQ(pipe.getSubActionConfig().size(), 3u);
  // The pipe holds the three values it read until this call hands them to the members and empties
  // the store.
  pipe.setSubAttributes();
  EXPECT_TRUE(a->getContinue());
  EXPECT_TRUE(b->getContinue());
  EXPECT_FALSE(p->getContinue());
  EXPECT_TRUE(pipe.getSubActionConfig().empty());
}

}  // namespace
