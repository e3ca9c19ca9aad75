/*
 * Checks the text interface of AttributeManager: local variables and getter/setter pairs are
 * registered under names, text goes in through setAttributeS, and the effect is read from the
 * variable or from getAttributeS. The Enum type and XML reading and writing are tested on top of
 * that. A LogCapture sees only the lines logged during its own scope, so the place where it is
 * declared decides which warnings a comparison covers. Warning texts are compared word for word,
 * so rewording one in the library breaks a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "Attributes/KRVAttributeManager.h"
#include "Attributes/KRVEnum.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// Collects every log line written while it lives.
using KRV::Testing::LogCapture;

// Ids follow the order of adding: "A" is 0 and "B" is 1. A fresh table stands at id 0, which the
// tests of refused input rely on.
Enum letters() {
  Enum e;
  e.add("A", "first");
  e.add("B", "second");
  return e;
}

}  // namespace

// The variables keep their values from one case to the next, so the order of the table matters: a
// refused input has to read back what the previous case for that name stored.
TEST(AttributeConversions, TextFormsOfEachType) {
  std::string text = "x";
  bool flag = false;
  char letter = '?';
  int number = 7;
  unsigned int count = 1;
  uint64_t big = 0;
  float single = 0;
  double real = 0;
  AttributeManager m("ActionConfig");
  m.addPointerAttribute("text", &text, "");
  m.addPointerAttribute("flag", &flag, "");
  m.addPointerAttribute("letter", &letter, "");
  m.addPointerAttribute("number", &number, "");
  m.addPointerAttribute("count", &count, "");
  m.addPointerAttribute("big", &big, "");
  m.addPointerAttribute("single", &single, "");
  m.addPointerAttribute("real", &real, "");

  struct Case {
    const char* name;
    const char* input;
    bool stored;
    const char* readBack;
  };
  // A number takes the leading part that parses, and "abc" counts as stored with value 0, which is
  // why number starts at 7. A bool accepts exactly "0" or "1", so " 1" is refused although " -3"
  // works for an int. Floating point reads back with six significant digits: 0.1234567 gives
  // 0.123457.
  const std::vector<Case> cases = {
      {"text", " a b ", true, " a b "},   {"flag", "1", true, "1"},        {"flag", "true", false, "1"},
      {"flag", "0", true, "0"},           {"flag", " 1", false, "0"},      {"letter", "  z y", true, "z"},
      {"number", "abc", true, "0"},       {"number", "12abc", true, "12"}, {"number", " -3", true, "-3"},
      {"count", "42", true, "42"},        {"big", "18446744073709551615", true, "18446744073709551615"},
      {"single", "0.25", true, "0.25"},   {"real", "0.1234567", true, "0.123457"},
      {"real", "1e300", true, "1e+300"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    EXPECT_EQ(m.setAttributeS(c.name, c.input), c.stored) << c.name << " " << c.input;
    EXPECT_EQ(m.getAttributeS(c.name), c.readBack) << c.name << " " << c.input;
  }
  // A refused flag is logged first by the accessor and then by the manager; only the first such
  // pair is compared. The ASSERT ends the test before an index could run past the end.
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0],
            "WARNING: AttributePointerAccessor::setValue, only 0 and 1 can be converted from string to bool. The "
            "attribute is not set correctly.\n");
  EXPECT_EQ(log.lines[1], "WARNING: AttributeManager::setAttributeS: attribute name \"flag\" could not be set properly.\n");
}

TEST(AttributeConversions, FunctionCallers) {
  int stored = 5;
  bool flagStored = false;
  AttributeManager m("DataBaseConfig");
  m.addFunctionAttribute<int>("n", [&] { return stored; }, [&](int v) { stored = v; }, "a number");
  // Computed at each read, so it follows later writes to "n": once that is 9, this gives 18.
  m.addGetter<int>("readOnly", [&] { return stored * 2; }, "");
  m.addGetter<bool>("flagRO", [&] { return flagStored; }, "");
  m.addFunctionAttribute<bool>("flag", [&] { return flagStored; }, [&](bool v) { flagStored = v; }, "");
  m.addFunctionAttribute<int>("noGetter", nullptr, [](int) {}, "");

  EXPECT_TRUE(m.setAttributeS("n", "x"));  // default 0 handed to the setter
  EXPECT_EQ(stored, 0);
  EXPECT_TRUE(m.setAttributeS("n", "9"));
  EXPECT_EQ(m.getAttributeS("readOnly"), "18");
  EXPECT_FALSE(m.isEditable("readOnly"));
  EXPECT_TRUE(m.isEditable("n"));
  EXPECT_EQ(m.getAttributeDescription("n"), "a number");

  LogCapture log;
  EXPECT_FALSE(m.setAttributeS("readOnly", "1"));
  EXPECT_FALSE(m.setAttributeS("flagRO", "1"));
  EXPECT_FALSE(m.setAttributeS("flag", "yes"));
  EXPECT_FALSE(flagStored);
  // Five lines for three refused writes: the int without a setter leaves only the manager's line,
  // while both bool attributes add one of their own before it.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "WARNING: AttributeManager::setAttributeS: attribute name \"readOnly\" could not be set "
                           "properly.\n",
                           "WARNING: AttributeFunctionCaller::setValue,  _setFunc has not been set.\n",
                           "WARNING: AttributeManager::setAttributeS: attribute name \"flagRO\" could not be set "
                           "properly.\n",
                           "WARNING: AttributeFunctionCaller::setValue, only 0 and 1 can be converted from string to "
                           "bool. The attribute is not set correctly.\n",
                           "WARNING: AttributeManager::setAttributeS: attribute name \"flag\" could not be set "
                           "properly.\n"}));
  // Calling an empty std::function throws, and the read path lets that reach the caller, whereas
  // the write path turns an exception from a setter into a false result.
  EXPECT_THROW(m.getAttributeS("noGetter"), std::bad_function_call);
}

// The exception stays inside setAttributeS, and its what() text ends the single warning.
TEST(AttributeManager, FailuresOfTheSetterAreReportedAsFailures) {
  AttributeManager m("ActionConfig");
  m.addFunctionAttribute<int>("throws", [] { return 0; }, [](int) { throw std::runtime_error("refused"); }, "");
  LogCapture log;
  EXPECT_FALSE(m.setAttributeS("throws", "1"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "WARNING: AttributeManager::setAttributeS: attribute name \"throws\" could not be set: refused\n");
}

TEST(AttributeManager, UniqueNamesReplacementAndUnknownNames) {
  int a = 1, b = 2, c = 3;
  AttributeManager m("ActionConfig");
  LogCapture log;
  m.addPointerAttribute("x", &a, "");
  // A taken name keeps its entry and the newcomer gets the next free suffix, so b is reached as
  // "x.0" and c as "x.1".
  m.addPointerAttribute("x", &b, "");
  m.addPointerAttribute("x", &c, "");
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "WARNING: ActionConfig::unique - entry \"x\" exists, new key = \"x.0\"\n",
                           "WARNING: ActionConfig::unique - entry \"x\" exists, new key = \"x.1\"\n"}));
  EXPECT_EQ(m.getAttributeS("x.1"), "3");
  // A function attribute replaces the entry of that name instead of getting a suffix, so the size
  // stays 3.
  m.addFunctionAttribute<int>("x", [] { return 9; }, nullptr, "");
  EXPECT_EQ(m.getAttributeS("x"), "9");
  EXPECT_EQ(m.size(), 3u);

  log.lines.clear();
  EXPECT_FALSE(m.setAttributeS("nope", "1"));
  EXPECT_EQ(m.getAttributeS("nope"), "");
  EXPECT_EQ(m.getAttribute("nope"), nullptr);
  EXPECT_EQ(m.getAttributeDescription("nope"), "");
  // An unknown name counts as editable, so true does not show that the attribute exists.
  EXPECT_TRUE(m.isEditable("nope"));
  m.addAttribute("null", nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "WARNING: AttributeManager::setAttributeS: attribute name \"nope\" not found.\n",
                           "WARNING: AttributeManager::getAttributeS: attribute name \"nope\" not found.\n",
                           "WARNING: AttributeManager::getAttribute: attribute name \"nope\" not found.\n",
                           "WARNING: AttributeManager::getAttributeDescription: attribute name \"nope\" not found.\n",
                           "WARNING: AttributeManager::isEditable: attribute name \"nope\" not found.\n",
                           "ERROR: AttributeManager::addAttribute(atd::string, AttributeBase*): Trying to set null, "
                           "but otherAttribute pointer is null.\n"}));

  AttributeManager other("Other");
  other.addAttributes(m, "p.");
  EXPECT_EQ(other.size(), 3u);
  EXPECT_EQ(other.getAttributeS("p.x.0"), "2");
  a = 5;
  // The copies in other do not depend on the entries of m: "p.x.0" still reads b after "x.0" is
  // gone here. Removing an absent name changes nothing.
  m.removeAttribute("x.0");
  m.removeAttribute("absent");
  EXPECT_EQ(m.size(), 2u);
  b = 8;
  EXPECT_EQ(other.getAttributeS("p.x.0"), "8");  // clones bind the same member
}

TEST(AttributeManager, XmlRoundTrip) {
  double real = 0.1234567;
  std::string text = "a'b";
  Enum choice = letters();
  choice = "B";
  bool flag = true;
  int ro = 4;
  AttributeManager source("ActionConfig");
  source.addPointerAttribute("real", &real, "");
  source.addPointerAttribute("text", &text, "");
  source.addPointerAttribute("choice", &choice, "");
  source.addPointerAttribute("flag", &flag, "");
  source.addGetter<int>("ro", [&] { return ro; }, "");

  std::ostringstream out;
  XMLSupport writer;
  writer.openWriteStream(&out);
  writer.addChild("Action");
  source.writeAttributes(writer);
  writer.leaveElement();
  writer.close();
  // Attributes come out in name order, not in the order of adding, and the getter-only "ro" is
  // written too. The apostrophe is escaped because values stand in single quotes.
  EXPECT_EQ(out.str(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvelle2 version='2.0'>\n  <Action>\n"
            "    <ActionConfig choice='B' flag='1' real='0.123457' ro='4' text='a&apos;b'/>\n  </Action>\n"
            "</Korvelle2>");

  double real2 = 0;
  std::string text2;
  Enum choice2 = letters();
  bool flag2 = false;
  AttributeManager target("ActionConfig");
  target.addPointerAttribute("real", &real2, "");
  target.addPointerAttribute("text", &text2, "");
  target.addPointerAttribute("choice", &choice2, "");
  target.addPointerAttribute("flag", &flag2, "");
  // The document holds "ro" but there is no setter for it here, so reading gives the one warning
  // checked below while the other four values are still stored.
  target.addGetter<int>("ro", [] { return 0; }, "");

  XMLSupport reader;
  std::istringstream in(out.str());
  reader.parse(in);
  // The cursor has to stand on the parent, since readAttributes looks for a child with the
  // manager's name, "ActionConfig", and returns to the parent afterwards.
  ASSERT_TRUE(reader.enterChild("Action"));
  LogCapture log;
  target.readAttributes(reader);
  EXPECT_EQ(reader.getElementName(), "Action");
  EXPECT_DOUBLE_EQ(real2, 0.123457);
  EXPECT_EQ(text2, "a'b");
  EXPECT_EQ(choice2.get(), "B");
  EXPECT_TRUE(flag2);
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "WARNING: AttributeManager::setAttributeS: attribute name \"ro\" could not be set properly.\n"});

  // Without a matching child the cursor stays where it started.
  AttributeManager absent("Missing");
  absent.readAttributes(reader);
  EXPECT_EQ(reader.getElementName(), "Action");
}

TEST(Enum, TableIdsAndUndefinedValues) {
  // Id 0 has no name while the table is empty, so an id of 0 alone does not prove a defined value.
  Enum empty;
  EXPECT_EQ(empty.getId(), 0);
  EXPECT_EQ(empty.get(), "###UNDEFINED ENUM VALUE###");

  Enum e = letters();
  e = 5;
  EXPECT_EQ(e.getId(), -1);
  e = -3;
  EXPECT_EQ(e.getId(), -1);
  e.set(1);
  EXPECT_EQ(e.get(), "B");
  EXPECT_TRUE(e == 1);
  EXPECT_TRUE(e == std::string_view("B"));
  e = "a";  // case-sensitive
  EXPECT_EQ(e.getId(), -1);
  EXPECT_TRUE(e == std::string_view("###UNDEFINED ENUM VALUE###"));
  // Adding at id 3 leaves a gap at 2. The gap counts towards the size and has an empty name, while
  // id 7, beyond the table, gives the undefined text.
  e.add(3, "D", "fourth");
  EXPECT_EQ(e.size(), 4u);
  EXPECT_EQ(e.getName(2), "");
  EXPECT_EQ(e.getName(7), "###UNDEFINED ENUM VALUE###");
  EXPECT_EQ(e.getDescription(3), "fourth");
  EXPECT_THROW(e.add(-1, "x", ""), std::invalid_argument);

  Enum target = letters();
  AttributeManager m("ActionConfig");
  m.addPointerAttribute("e", &target, "");
  EXPECT_TRUE(m.setAttributeS("e", "  B trailing"));
  EXPECT_EQ(static_cast<int>(target), 1);
  // A word that matches no entry is still reported as set, so the return value does not tell
  // whether the enum now holds a defined value.
  EXPECT_TRUE(m.setAttributeS("e", "Z"));
  EXPECT_EQ(m.getAttributeS("e"), "###UNDEFINED ENUM VALUE###");
}

TEST(Enum, ReadDeprecatedInt) {
  struct Case {
    const char* value;
    bool result;
    int id;
    bool logged;
  };
  // The result says whether an int could be read, not whether it names an entry: "7" gives true
  // with id -1. "B" and 99999999999, which does not fit an int, give false, leave the id at 0 and
  // log nothing.
  const std::vector<Case> cases = {{"1", true, 1, true}, {"7", true, -1, true}, {"B", false, 0, false},
                                   {" +1x", true, 1, true}, {"99999999999", false, 0, false}};
  for (const Case& c : cases) {
    XMLSupport xml;
    // Another element comes first, so the lookup has to get past it to reach the one carrying the
    // attribute.
    std::istringstream in(std::string("<Action><Other/><ActionConfig mode='") + c.value + "'/></Action>");
    xml.parse(in);
    Enum e = letters();
    LogCapture log;
    EXPECT_EQ(e.readDeprecatedInt(xml, "mode"), c.result) << c.value;
    EXPECT_EQ(e.getId(), c.id) << c.value;
    EXPECT_EQ(xml.getElementName(), "Action");
    ASSERT_EQ(log.lines.size(), c.logged ? 1u : 0u) << c.value;
    if (c.logged) {
      EXPECT_EQ(log.lines[0], std::string("WARNING: Setting \"mode\" attribute by int (") + (c.id == 1 ? "1" : "7") +
                                  ") is deprecated. Please use one of the following Enum values: 0|A, 1|B\n");
    }
  }
  XMLSupport xml;
  std::istringstream in("<Action/>");
  xml.parse(in);
  Enum e = letters();
  EXPECT_FALSE(e.readDeprecatedInt(xml, "mode"));
}

TEST(AttributeConversions, VectorAndMatrixTexts) {
  OXM::Math::VectorF<double, 3> v(0.1, 2.0, -3.0);
  OXM::Math::MatrixF<double, 3, 3> m(1, 2, 3, 4, 5, 6, 7, 8, 0.1234567);
  AttributeManager a("ActionConfig");
  a.addPointerAttribute("v", &v, "");
  a.addPointerAttribute("m", &m, "");
  // Vector elements are written with 17 significant digits, enough to get the same double back.
  // Matrix elements keep six, so a matrix does not survive the trip through text exactly.
  EXPECT_EQ(a.getAttributeS("v"), "[0.10000000000000001 2 -3 ]");
  EXPECT_EQ(a.getAttributeS("m"), "[1  2  3  ; 4  5  6  ; 7  8  0.123457  ]");
  EXPECT_TRUE(a.setAttributeS("v", "[ 1.5 2.5  3.5]"));
  EXPECT_EQ(v[2], 3.5);
  EXPECT_TRUE(a.setAttributeS("m", "[9 8 7; 6 5 4; 3 2 1]"));
  EXPECT_EQ(m(2, 0), 3);
  EXPECT_EQ(m(0, 0), 9);
  // With six digits 1/3 would come back changed, so the exact comparisons below hold only because
  // of the longer vector form.
  OXM::Math::VectorF<double, 3> exact(0.1, 1.0 / 3, 1e-300);
  OXM::Math::VectorF<double, 3> back;
  AttributeManager b("ActionConfig");
  b.addPointerAttribute("e", &exact, "");
  b.addPointerAttribute("b", &back, "");
  EXPECT_TRUE(b.setAttributeS("b", b.getAttributeS("e")));
  EXPECT_EQ(back[1], exact[1]);
  EXPECT_EQ(back[2], exact[2]);
}
