/*
 * Checks how the two attribute list types find entries by index, by qualified name, or by URI and
 * local name. A search with getIndex answers -1 when nothing matches, while the value and type
 * accessors throw std::out_of_range. The typed list can also carry algorithm data and turn it into
 * text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "XML/XMLWrapSAX.h"

using namespace XMLWrap;

TEST(XMLWrapAttributes, EmptyListFindsNothingAndIndexThrows) {
  AttributesImpl plain;
  EncodingAlgorithmAttributesImpl typed;
  for (const Attributes* list : {static_cast<const Attributes*>(&plain), static_cast<const Attributes*>(&typed)}) {
    EXPECT_EQ(list->getLength(), 0u);
    EXPECT_EQ(list->getIndex("a"), -1);
    EXPECT_EQ(list->getIndex("", "a"), -1);
    EXPECT_THROW(list->getValue(0), std::out_of_range);
    EXPECT_THROW(list->getValue("a"), std::out_of_range);
    EXPECT_THROW(list->getType("", "a"), std::out_of_range);
  }
}

TEST(XMLWrapAttributes, FirstMatchWinsAndSetAttributesReplacesAll) {
  AttributesImpl list;
  // The first two entries share the name p:k and differ in URI, so the name finds entry 0 while
  // ("v", "k") reaches entry 1.
  list.addAttribute("u", "k", "p:k", "CDATA", "1");
  list.addAttribute("v", "k", "p:k", "CDATA", "2");
  list.addAttribute("", "", "", "CDATA", "empty");
  EXPECT_EQ(list.getIndex("p:k"), 0);
  EXPECT_EQ(list.getValue("p:k"), "1");
  EXPECT_EQ(list.getValue("v", "k"), "2");
  EXPECT_EQ(list.getIndex(""), 2);
  EXPECT_EQ(list.getIndex("P:K"), -1);  // case-sensitive

  EncodingAlgorithmAttributesImpl five;
  for (int i = 0; i < 5; ++i) five.addAttribute("", "x", "x", "CDATA", std::to_string(i));
  // Five entries shrink to three, and the plain attributes take the values for "no algorithm": -1,
  // an empty URI and null.
  five.setAttributes(list);
  ASSERT_EQ(five.getLength(), 3u);
  EXPECT_EQ(five.getURI(1), "v");
  EXPECT_EQ(five.getValue(1), "2");
  EXPECT_EQ(five.getAlgorithmIndex(1), -1);
  EXPECT_EQ(five.getAlgorithmURI(1), "");
  EXPECT_EQ(five.getAlgorithmData(1), nullptr);
}

TEST(XMLWrapAttributes, TypedValueTextMadeOnIndexRequestOnly) {
  EncodingAlgorithmAttributesImpl list;
  list.addAttribute("", "b", "b", "CDATA", "urn:base64", 1, std::make_unique<Base64Data>(std::string("abc")));
  // Call order matters: the index form below converts the bytes "abc" to YWJj and stores the text,
  // which the name form then returns.
  EXPECT_EQ(list.getValue("b"), "");  // name form: the stored text, unconverted
  EXPECT_EQ(list.getValue(0), "YWJj");
  EXPECT_EQ(list.getValue("b"), "YWJj");  // kept after the conversion
  EXPECT_EQ(list.getAlgorithmIndex("b"), 1);
  EXPECT_EQ(list.getAlgorithmURI("", "b"), "urn:base64");
  EXPECT_NE(list.getAlgorithmData(0), nullptr);
}
