#include <gtest/gtest.h>

#include "cpptempl/cpptemplData.h"

using namespace cpptempl;

namespace {

data_map nested() {
  data_map c;
  c["c"] = "leaf";
  data_map b;
  b["b"] = data_ptr(std::move(c));
  data_map top;
  top["a"] = data_ptr(std::move(b));
  top["s"] = "text";
  return top;
}

TEST(TemplateData, SlotsHandlesAndKinds) {
  data_map map;
  EXPECT_FALSE(map.has("x"));
  data_ptr& slot = map["x"];
  EXPECT_TRUE(map.has("x"));
  EXPECT_TRUE(slot.isNull());
  EXPECT_THROW(slot->getString(), TemplateException);  // a null handle is never read through
  EXPECT_EQ(stringOf(slot), "");

  slot = "value";
  EXPECT_EQ(slot->kind(), 0u);
  EXPECT_EQ(slot->getString(), "value");
  try {
    slot->getList();
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Can't get list from non-list data object");
  }
  try {
    slot->getMap();
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Can't get map from non-map data object");
  }
  try {
    slot.push_back(data_ptr(std::string("x")));
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Can't get list from non-list data object");
  }
  EXPECT_EQ(slot->getString(), "value");

  data_ptr list;
  list.push_back(data_ptr(std::string("a")));
  EXPECT_EQ(list->kind(), 1u);
  try {
    list->getString();
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Can't get string from non-string data object");
  }
  EXPECT_FALSE(list->isEmpty());
  EXPECT_TRUE(Data(std::string()).isEmpty());
}

TEST(TemplateData, SharingRules) {
  // A shared list sees appends through every handle; assigning a string or a
  // map gives the handle a new value and leaves the other holders alone.
  data_ptr list;
  list.push_back(data_ptr(std::string("a")));
  data_ptr shared = list;
  shared.push_back(data_ptr(std::string("b")));
  EXPECT_EQ(list->getList().size(), 2u);

  data_map first;
  first["l"] = list;
  first["s"] = "one";
  data_ptr copy;
  copy = first;
  first["s"] = "two";
  first["new"] = "x";
  EXPECT_EQ(copy->getMap().find("s")->get()->getString(), "one");
  EXPECT_FALSE(copy->getMap().has("new"));
  list.push_back(data_ptr(std::string("c")));
  EXPECT_EQ((*copy->getMap().find("l"))->getList().size(), 3u);

  data_map target;
  target["keep"] = "k";
  target["s"] = "old";
  target.insertAll(first);
  EXPECT_EQ(target["s"]->getString(), "two");
  EXPECT_EQ(target["keep"]->getString(), "k");
}

TEST(TemplateData, LookupValue) {
  data_map data = nested();
  struct Case {
    const char* key;
    const char* text;
    bool found;
  } cases[] = {
      {"s", "text", true},
      {"a.b.c", "leaf", true},
      {"missing", "{$missing}", false},
      {"x.y", "{$x.y}", false},     // absent head: placeholder of the whole key
      {"a.zz", "{$zz}", false},     // present head: placeholder of the tail only
      {"a.b.", "{$}", false},       // trailing dot: empty tail
      {"\"quoted\"", "quoted", false},
      {"\"\"word\"\"", "word", false},
      {"\"in\"ner\"", "in\"ner", false},
      {"a.\"x.y\"", "x.y", false},  // a quoted tail is a literal, dots included
      {"a.b.\"c\"", "c", false},
  };
  for (const Case& c : cases) {
    bool found = true;
    const data_ptr value = lookupValue(data, c.key, found);
    EXPECT_EQ(value->getString(), c.text) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
  }
  try {
    lookupValue(data, "s.x");
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Can't get map from non-map data object");
  }

  // The result shares the value, and a later assignment to the entry does not change it.
  const data_ptr before = lookupValue(data, "s");
  data["s"] = "changed";
  EXPECT_EQ(before->getString(), "text");

  // Deep dotted paths are walked without recursion.
  data_map deep;
  std::string key = "k";
  data_map* level = &deep;
  for (int i = 0; i < 5000; ++i) {
    data_ptr& slot = (*level)["k"];
    slot = data_map();
    level = &slot->getMap();
    key += ".k";
  }
  (*level)["k"] = "bottom";
  bool found = false;
  EXPECT_EQ(lookupValue(deep, key, found)->getString(), "bottom");
  EXPECT_TRUE(found);
}

}  // namespace
