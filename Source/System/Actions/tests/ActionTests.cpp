/*
 * Checks the basic Action behaviour: the state of a new object, its key table, the log lines of a
 * rejected key and the names the type factory gives. Small subclasses of PlainAction stand in for
 * real actions, and a log capture collects what the key checks report. The factory test registers
 * its types first, because createAction throws for a name it does not know.
 */
#include <gtest/gtest.h>

#include "ActionTestSupport.h"
#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

// These types differ only in their names. The factory test uses them to cover how a default name
// is derived from a type name.
class XAction : public PlainAction {};
class SmartImageResizeAction : public PlainAction {};
class SelfNamedAction : public PlainAction {
 public:
  // A name set in the constructor must survive creation by the factory, which names only actions
  // that have none of their own.
  SelfNamedAction() { setName("Mine"); }
};
class BareAction : public PlainAction {};
class NoSuffixType : public PlainAction {};

TEST(Action, FreshState) {
  PlainAction a;
  EXPECT_EQ(a.getName(), "Action");
  EXPECT_TRUE(a.isEnabled());
  EXPECT_FALSE(a.getContinue());
  EXPECT_TRUE(a.getKeys().empty());
  EXPECT_EQ(a.getCategory(), "Action");
  ASSERT_EQ(a.getAttributes().size(), 1u);
  EXPECT_EQ(a.getAttributes().getAttributeS("Continue"), "0");
  EXPECT_EQ(a.getAttributes().getAttributeDescription("Continue"),
            "if this flag is set by an action, which returns false, actionpipe::apply does a continue");
  EXPECT_TRUE(a.getAttributes().setAttributeS("Continue", "1"));
  EXPECT_TRUE(a.getContinue());
  EXPECT_EQ(a.getLastApplyTime(), 0.0);
  EXPECT_EQ(a.getApplyCount(), 0u);
  EXPECT_STREQ(CategoryTraits::getCategory<Action>(), "Action");
}

class SlotAction : public PlainAction {
 public:
  using Action::initKey;
};

TEST(Action, KeyTable) {
  SlotAction a;
  // Writing index 2 of an empty table grows it to three entries. Indexes 0 and 1 are filled with
  // an empty key, an empty description and the direction KeyInOut.
  EXPECT_EQ(a.initKey(2, "c", "third, in", Action::KeyIn, "n"), 0u);
  ASSERT_EQ(a.getKeys().size(), 3u);
  EXPECT_EQ(a.getKeys()[0].key, "");
  EXPECT_EQ(a.getKeys()[1].description, "");
  EXPECT_EQ(a.getKeys()[1].direction, Action::KeyInOut);
  EXPECT_EQ(a.getKeys()[2].note, "n");
  // A second initKey on the same index replaces the entry and adds none.
  a.initKey(2, "d", "again", Action::KeyOut, "");
  EXPECT_EQ(a.getKeys().size(), 3u);
  EXPECT_EQ(a.getKey(2), "d");
  EXPECT_EQ(a.getKeys()[2].direction, Action::KeyOut);

  EXPECT_EQ(a.getKey(7), "undefKey");
  a.getKey(7) = "changed";  // the undefined key is an ordinary text
  EXPECT_EQ(a.getKey(9), "changed");
  EXPECT_EQ(a.getKey(2), "d");

  // Each list entry is followed by a semicolon, the last one too, so two entries give
  // "left;right;" and an empty list gives an empty key.
  a.setKeyList(0, {"left", "right"});
  EXPECT_EQ(a.getKey(0), "left;right;");
  a.setKeyList(0, {"a"});
  EXPECT_EQ(a.getKey(0), "a;");
  a.setKeyList(0, {});
  EXPECT_EQ(a.getKey(0), "");

  // The prefix ends before the last dot: "a.b.c" gives "a.b". Without a dot, or with the dot in
  // front, it is empty.
  struct Case {
    const char* key;
    const char* prefix;
  } cases[] = {{"tracker.pose", "tracker"}, {"a.b.c", "a.b"}, {"calib", ""}, {".x", ""}, {"a.", "a"}};
  for (const Case& c : cases) EXPECT_EQ(Action::getKeyPrefix(c.key), c.prefix) << c.key;
}

TEST(Action, SetKeyBeyondTheTableLogsAndChangesNothing) {
  registerTestTypes();
  LogCapture log;
  ProbeAction two;
  two.setKey(5, "k");
  EXPECT_EQ(two.getKey(0), "image");
  PlainAction none;
  none.setKey(0, "k");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "ERROR: ProbeAction::setKey: failed to set key \"k\" at index 5 because max allowed index is 1 "
            "(_vKeys.size()=2)\n");
  // PlainAction is registered under the type name "PlainTestType".
  EXPECT_EQ(lines[1], "ERROR: PlainTestType::setKey: failed to set key \"k\" at index 0 because Action has no keys\n");
}

TEST(Action, FactoryNamesActionsAfterTheirType) {
  TypeFactory::registerType(makeTypeDescriptor<XAction>("XAction", "Action"));
  TypeFactory::registerType(makeTypeDescriptor<SmartImageResizeAction>("SmartImageResizeAction", "Action"));
  TypeFactory::registerType(makeTypeDescriptor<SelfNamedAction>("SelfNamedAction", "Action"));
  // Cutting the suffix from "Action" itself would leave nothing, so this type keeps its full name.
  TypeFactory::registerType(makeTypeDescriptor<BareAction>("Action", "Action"));
  TypeFactory::registerType(makeTypeDescriptor<NoSuffixType>("NoSuffixType", "Action"));
  struct Case {
    const char* type;
    const char* name;
  } cases[] = {{"SmartImageResizeAction", "SmartImageResize"},
               {"XAction", "X"},
               {"Action", "Action"},
               {"SelfNamedAction", "Mine"},
               {"NoSuffixType", "NoSuffixType"}};
  for (const Case& c : cases) {
    std::unique_ptr<Action> action = TypeFactory::createAction(c.type);
    ASSERT_TRUE(action) << c.type;
    EXPECT_EQ(action->getName(), c.name) << c.type;
    // The plain create() names it as well.
    std::unique_ptr<Base> base = TypeFactory::create("Action", c.type);
    EXPECT_EQ(dynamic_cast<Action&>(*base).getName(), c.name);
  }
  EXPECT_THROW(TypeFactory::createAction("NoSuchAction"), RuntimeException);
}

}  // namespace
