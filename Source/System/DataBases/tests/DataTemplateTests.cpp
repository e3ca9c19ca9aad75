/*
 * Pins down how DataT values become XML text and come back, and how DataContainer and DataSet
 * carry them. The helpers run one object through an in-memory XMLSupport element, so no test
 * touches a file. Three routes into a value are kept apart because their rules differ: read() from
 * an element, setting through the "value" attribute, and copying or cloning. Several tests reuse
 * one object for successive reads, so an expectation may depend on what the previous read left
 * behind and the order of those lines matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "DataBases/KRVDataContainer.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVDataTemplate.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

using KRV::Testing::CapturedLog;

// Advances by one character after each hit, so overlapping matches count separately: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// The attribute "value" that write() puts on a fresh element.
template <typename T>
std::string written(const T& value) {
  // The attribute is fetched while the element opened by addChild is still current; after
  // leaveElement the lookup would no longer refer to it.
  std::ostringstream out;
  XMLSupport xml;
  xml.openWriteStream(&out);
  xml.addChild("E");
  DataT<T>(value).write(xml);
  std::string text;
  xml.getAttribute("value", text);
  xml.leaveElement();
  return text;
}

// Reads the element text `element` (e.g. "<E value='1'/>") into the object.
void readFrom(Base& object, const std::string& element) {
  // The root element is the current one after parsing, so read() sees the attributes and children
  // of `element` itself and its tag name plays no part here.
  XMLSupport xml;
  std::istringstream in(element);
  xml.parse(in);
  object.read(xml);
}

}  // namespace

using KRV::Testing::readElement;
using KRV::Testing::writeElement;

// Floating-point scalars are written with six significant digits, so 1/3 loses precision and
// 0.00001 switches to exponent form. Vector components carry 17 digits, which is why 0.1 shows as
// 0.10000000000000001, and each is followed by a space, even before the closing bracket.
TEST(DataT, TextForms) {
  EXPECT_EQ(written(true), "1");
  EXPECT_EQ(written(false), "0");
  EXPECT_EQ(written(-42), "-42");
  EXPECT_EQ(written(4000000000u), "4000000000");
  EXPECT_EQ(written(1.0 / 3.0), "0.333333");
  EXPECT_EQ(written(0.5f), "0.5");
  EXPECT_EQ(written(1e6f), "1e+06");
  EXPECT_EQ(written(0.0001), "0.0001");
  EXPECT_EQ(written(0.00001), "1e-05");
  EXPECT_EQ(written('x'), "x");
  EXPECT_EQ(written(' '), " ");
  EXPECT_EQ(written(Vector3d(0.1, 2, -3)), "[0.10000000000000001 2 -3 ]");
  EXPECT_EQ(written(Vector3d(1, 0.5, -2)), "[1 0.5 -2 ]");
}

TEST(DataT, ReadingRules) {
  struct IntCase {
    const char* element;
    int expected;
  };
  // Text is parsed as a leading number: " 12abc" gives 12 and "abc" gives 0. A missing or blank
  // attribute leaves the old value, and numbers beyond the int range stop at its limits. The
  // smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  const IntCase intCases[] = {
      {"<E value='7'/>", 7},          {"<E value=' 12abc'/>", 12},       {"<E value='abc'/>", 0},
      {"<E value=''/>", 99},          {"<E value='   '/>", 99},          {"<E/>", 99},
      {"<E value='-8'/>", -8},        {"<E value='+5'/>", 5},            {"<E value='99999999999'/>", 2147483647},
      {"<E value='-99999999999'/>", -2147483647 - 1},
  };
  for (const IntCase& c : intCases) {
    // The start value 99 tells an untouched object from one that was set to 0.
    DataT<int> object(99);
    readFrom(object, c.element);
    EXPECT_EQ(object.getValue(), c.expected) << c.element;
  }

  DataT<bool> flag;
  // A bool is read as a number: "true" has no leading digits and counts as 0, while a non-zero
  // number such as 2 is true.
  readFrom(flag, "<E value='true'/>");
  EXPECT_FALSE(flag.getValue());
  readFrom(flag, "<E value='2'/>");
  EXPECT_TRUE(flag.getValue());
  readFrom(flag, "<E value='0'/>");
  EXPECT_FALSE(flag.getValue());

  // This local variable hides the countOf() helper for the rest of the test, so log lines can't be
  // counted below it without renaming one of them.
  DataT<unsigned int> countOf(5);
  // Negative input clamps to 0 instead of wrapping to 4294967293, and too large input clamps to
  // the maximum.
  readFrom(countOf, "<E value='-3'/>");
  EXPECT_EQ(countOf.getValue(), 0u);
  readFrom(countOf, "<E value='99999999999'/>");
  EXPECT_EQ(countOf.getValue(), std::numeric_limits<unsigned int>::max());

  DataT<double> number(3.0);
  // Parsing stops at the first character that can't continue the number, so "-1.5e3xyz" is -1.5
  // times 1000. The word "nan" is not accepted as a number and gives 0.
  readFrom(number, "<E value='-1.5e3xyz'/>");
  EXPECT_EQ(number.getValue(), -1500.0);
  readFrom(number, "<E value='.5'/>");
  EXPECT_EQ(number.getValue(), 0.5);
  readFrom(number, "<E value='nan'/>");
  EXPECT_EQ(number.getValue(), 0.0);

  DataT<float> huge(1.0f);
  // 1e300 is beyond the float range and becomes infinity, unlike the integer types, which saturate
  // at their largest value.
  readFrom(huge, "<E value='1e300'/>");
  EXPECT_EQ(huge.getValue(), std::numeric_limits<float>::infinity());

  DataT<char> character(' ');
  readFrom(character, "<E value=' '/>");
  EXPECT_EQ(character.getValue(), ' ');
  readFrom(character, "<E value='xyz'/>");
  EXPECT_EQ(character.getValue(), 'x');

  DataT<Vector3d> vector(Vector3d(7, 8, 9));
  readFrom(vector, "<E value='1 2 3'/>");
  EXPECT_EQ(vector.getValue(), Vector3d(1, 2, 3));
  // Components are filled in order until one fails. From (1, 2, 3), "[4 x 6]" sets x to 4, turns
  // the failed y into 0 and never reaches z, which keeps the 3 of the previous read. The next
  // text, "[5 ", ends after x and leaves z alone in the same way.
  readFrom(vector, "<E value='[4 x 6]'/>");
  EXPECT_EQ(vector.getValue(), Vector3d(4, 0, 3));
  readFrom(vector, "<E value='[5 '/>");
  EXPECT_EQ(vector.getValue(), Vector3d(5, 0, 3));
}

TEST(DataT, RoundTripsAndPrecision) {
  DataT<double> third(1.0 / 3.0);
  DataT<double> back;
  // A double comes back as 0.333333 because the text form drops the remaining digits, whereas the
  // vector below survives unchanged thanks to its 17 digits.
  readElement(back, writeElement(third, "E"), "E");
  EXPECT_EQ(back.getValue(), 0.333333);

  const Vector3d v(0.1, 2, -3);
  DataT<Vector3d> vector(v);
  DataT<Vector3d> vectorBack;
  readElement(vectorBack, writeElement(vector, "E"), "E");
  EXPECT_EQ(vectorBack.getValue(), v);
}

TEST(DataT, DeprecatedValAttribute) {
  // Compared character for character with the logged message, spelling and newline included.
  const std::string warning = "The \"val\" attribute of DataT<ConatinerDataT> is deprecated. Use \"value\" instead.\n";
  CapturedLog log;
  DataT<int> object(1);
  readFrom(object, "<E val='5'/>");
  EXPECT_EQ(object.getValue(), 5);
  EXPECT_EQ(countOf(log.lines, warning), 1);
  // When both attributes are present "value" wins and no second warning appears; the captured log
  // accumulates, so the count stays at 1. With neither attribute, as in the last read, the 7
  // remains.
  readFrom(object, "<E value='7' val='5'/>");
  EXPECT_EQ(object.getValue(), 7);
  EXPECT_EQ(countOf(log.lines, warning), 1);
  readFrom(object, "<E other='3'/>");
  EXPECT_EQ(object.getValue(), 7);
}

TEST(DataT, ValueAttribute) {
  // Creating the object by its registered names shows that the factory yields the matching DataT
  // type, with value 0 and both attributes already attached.
  std::unique_ptr<Base> created = TypeFactory::create("DataBase", "DataT__double");
  auto* number = dynamic_cast<DataT<double>*>(created.get());
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->getValue(), 0.0);
  AttributeManager& attributes = number->getAttributes();
  EXPECT_EQ(attributes.size(), 2u);
  ASSERT_NE(attributes.getAttribute("temporary"), nullptr);
  ASSERT_NE(attributes.getAttribute("value"), nullptr);
  EXPECT_EQ(attributes.getAttributeS("value"), "0");
  EXPECT_EQ(attributes.getAttributeDescription("value"), "");
  EXPECT_TRUE(attributes.isEditable("value"));

  // Setting through the attribute renews the time stamp; read() does not.
  EXPECT_TRUE(attributes.setAttributeS("value", "2.5"));
  EXPECT_EQ(number->getValue(), 2.5);
  EXPECT_GT(number->getTimeStamp(), 0.0);
  // A recognisable stamp of 1.0 makes any renewal by read() visible.
  number->setTimeStamp(1.0);
  readFrom(*number, "<E value='4'/>");
  EXPECT_EQ(number->getTimeStamp(), 1.0);

  // The attribute parses from zero: garbage and empty texts set 0 and succeed.
  DataT<float> single;
  AttributeBase* value = single.getAttributes().getAttribute("value");
  ASSERT_NE(value, nullptr);
  struct Case {
    const char* text;
    float expected;
  };
  // An exponent without digits is dropped, so "2e" is 2 and "-1.5e+x" is -1.5, while "+.25E1" uses
  // its exponent and gives 2.5. Leading spaces and tabs are skipped.
  for (const Case& c : {Case{"2.5", 2.5f}, Case{" 7x", 7.0f}, Case{"abc", 0.0f}, Case{"", 0.0f}, Case{"2e", 2.0f},
                        Case{"-1.5e+x", -1.5f}, Case{"+.25E1", 2.5f}, Case{"\t3e-1", 0.3f}, Case{".", 0.0f}}) {
    // Resetting to 9 before each text proves that a result of 0 was written rather than left over.
    single.setValue(9.0f);
    EXPECT_TRUE(value->setValue(c.text)) << c.text;
    EXPECT_EQ(single.getValue(), c.expected) << c.text;
  }
  single.setValue(1e6f);
  EXPECT_EQ(value->getValue(), "1e+06");
  single.setValue(0.5f);
  EXPECT_EQ(value->getValue(), "0.5");

  // A clone of the attribute sets the same object.
  std::unique_ptr<AttributeBase> copy = value->clone();
  copy->setValue("3");
  EXPECT_EQ(single.getValue(), 3.0f);

  DataT<char> character;
  AttributeBase* charValue = character.getAttributes().getAttribute("value");
  EXPECT_TRUE(charValue->setValue("xyz"));
  EXPECT_EQ(character.getValue(), 'x');
  EXPECT_EQ(charValue->getValue(), "x");
  // Through the attribute, blanks are not a character: two spaces store the null character,
  // whereas read() accepts a single space as the value.
  EXPECT_TRUE(charValue->setValue("  "));
  EXPECT_EQ(character.getValue(), '\0');

  // The bool attribute accepts only "0" and "1".
  DataT<bool> flag;
  EXPECT_FALSE(flag.getAttributes().getAttribute("value")->setValue("true"));
  EXPECT_TRUE(flag.getAttributes().getAttribute("value")->setValue("1"));
  EXPECT_TRUE(flag.getValue());

  // An attribute without a setter is read-only.
  AttributeFunctionCaller<float> readOnly([] { return 1.0f; }, nullptr, "");
  EXPECT_FALSE(readOnly.isEditable());
  EXPECT_FALSE(readOnly.setValue("2"));
}

TEST(DataT, CloneAndCopy) {
  DataSet set;
  auto source = std::make_shared<DataT<int>>();
  source->setValue(17);
  source->setTemporary(true);
  // Storing the object in the set gives it its name, which the copies below either take over or
  // drop.
  set.set("counter", source);
  ASSERT_EQ(source->getName(), "counter");

  // clone() carries over the value alone; name, time stamp and temporary flag start afresh. The
  // copy constructor below takes all of them. Neither result has a "value" attribute: the one
  // entry left is "temporary".
  std::unique_ptr<DataBase> clone(source->clone());
  auto* cloned = dynamic_cast<DataT<int>*>(clone.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->getValue(), 17);
  EXPECT_EQ(cloned->getName(), "");
  EXPECT_EQ(cloned->getTimeStamp(), 0.0);
  EXPECT_FALSE(cloned->isTemporary());
  EXPECT_EQ(cloned->getAttributes().size(), 1u);
  EXPECT_NE(cloned->getAttributes().getAttribute("temporary"), nullptr);

  DataT<int> copy(*source);
  EXPECT_EQ(copy.getValue(), 17);
  EXPECT_EQ(copy.getName(), "counter");
  EXPECT_EQ(copy.getTimeStamp(), source->getTimeStamp());
  EXPECT_TRUE(copy.isTemporary());
  EXPECT_EQ(copy.getAttributes().size(), 1u);

  DataT<int> assigned;
  assigned = *source;
  EXPECT_EQ(assigned.getValue(), 17);
  // Assignment keeps the target's own "value" attribute, which reads the target.
  EXPECT_EQ(assigned.getAttributes().getAttributeS("value"), "17");
}

TEST(DataContainer, XmlFormAndWrongTags) {
  DataContainer<DataT<int>> ints;
  ints.push_back(DataT<int>(3));
  ints.push_back(DataT<int>(5));
  const std::string text = writeElement(ints, "DataContainer__int");
  // The match includes the line breaks and four-space indentation, so a change in XML formatting
  // fails here too.
  EXPECT_NE(text.find("<DataContainer__int>\n    <DataT__int value='3'/>\n    <DataT__int value='5'/>\n"),
            std::string::npos)
      << text;

  DataContainer<DataT<int>> back;
  readElement(back, text, "DataContainer__int");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].getValue(), 3);
  EXPECT_EQ(back[1].getValue(), 5);

  {
    CapturedLog log;
    DataContainer<DataT<float>> floats;
    // The element pushed first must disappear: read() discards the old contents even though both
    // DataT__int children are then refused, each with its own message.
    floats.push_back(DataT<float>(1.0f));
    readElement(floats, text, "DataContainer__int");
    EXPECT_EQ(floats.size(), 0u);
    EXPECT_EQ(countOf(log.lines, "DataContainer<DataType>::read unexpected tag -DataT__int-\n"), 2);
  }
  {
    CapturedLog log;
    // Reading replaces the former 3 and 5 rather than appending. The unknown child is reported and
    // skipped, and reading goes on with the next one.
    readFrom(back, "<C><DataT__int value='1'/><Other/><DataT__int value='2'/></C>");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].getValue(), 1);
    EXPECT_EQ(back[1].getValue(), 2);
    EXPECT_EQ(countOf(log.lines, "unexpected tag -Other-\n"), 1);
  }

  // An element without children empties the container; an empty one writes nothing.
  readFrom(back, "<C/>");
  EXPECT_EQ(back.size(), 0u);
  EXPECT_EQ(writeElement(back, "C").find("DataT__int"), std::string::npos);
  // The reported memory use does not grow with the number of elements.
  const int usage = back.getMemUsage();
  back.push_back(DataT<int>(1));
  EXPECT_EQ(back.getMemUsage(), usage);
}

TEST(DataContainer, InsideADataSetThroughTheRegistry) {
  DataSet set;
  auto container = std::make_shared<DataContainer<DataT<double>>>();
  container->push_back(DataT<double>(0.25));
  set.set("list", container);
  const std::string text = writeElement(set, "DataSet");

  // The second set starts empty, so a non-null typed lookup means that reading created the
  // container with its exact element type. The value 0.25 has few enough digits to survive the
  // text form.
  DataSet back;
  readElement(back, text, "DataSet");
  auto read = back.get<DataContainer<DataT<double>>>("list");
  ASSERT_NE(read, nullptr) << text;
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].getValue(), 0.25);
}
