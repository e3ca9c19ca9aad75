/*
 * Drives IfAction with two probe actions that write their calls into a shared journal, so both the
 * chosen branch and the order of init and apply can be checked. apply evaluates the condition,
 * enables one of the first two members, disables the other and then runs the members. The
 * conditions mostly read an attribute of an object in the data set, which a test changes between
 * calls. The last test reads the action from XML and writes it back.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ActionTestSupport.h"
#include "DataBases/KRVDataSet.h"
#include "Actions/KRVIfAction.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

class FlagObject : public DataBase {
 public:
  // The attribute refers to the member itself, so setting valid is enough to change the outcome of
  // the condition.
  FlagObject() { attributes.addPointerAttribute<std::string>("isValid", &valid, ""); }
  std::string valid = "1";
};

struct IfFixture : ::testing::Test {
  void SetUp() override {
    registerTestTypes();
    scope.create();
    flag = std::make_shared<FlagObject>();
    scope.dataSet->set("Extrinsic", flag);
    yes = ProbeAction::named("yes", &journal);
    no = ProbeAction::named("no", &journal);
    action = std::make_shared<IfAction>();
    action->add(yes);
    action->add(no);
    scope.actionPipe->add(action);
  }
  ActionScope scope;
  std::shared_ptr<FlagObject> flag;
  std::shared_ptr<ProbeAction> yes, no;
  std::shared_ptr<IfAction> action;
  std::vector<std::string> journal;
};

TEST_F(IfFixture, DefaultsAndBranchSelection) {
  EXPECT_EQ(action->getName(), "IfAction");
  EXPECT_EQ(action->getAttributes().getAttributeS("Condition"), "1");
  EXPECT_EQ(action->getAttributes().getAttributeS("ReinitActionsOnSwitch"), "0");
  // The count covers the two attributes above and Continue, which shows up in the written
  // configuration as well.
  EXPECT_EQ(action->getAttributes().size(), 3u);
  EXPECT_TRUE(action->apply(scope));
  EXPECT_TRUE(yes->isEnabled());
  EXPECT_FALSE(no->isEnabled());
  EXPECT_EQ(journal, std::vector<std::string>{"apply yes"});

  journal.clear();
  action->getAttributes().setAttributeS("Condition", "[Extrinsic:isValid]==1");
  flag->valid = "0";
  EXPECT_TRUE(action->apply(scope));
  EXPECT_FALSE(yes->isEnabled());
  EXPECT_TRUE(no->isEnabled());
  EXPECT_EQ(journal, std::vector<std::string>{"apply no"});
}

TEST_F(IfFixture, ThirdMemberAlwaysRunsAndASingleMemberHasNoFalseBranch) {
  auto extra = ProbeAction::named("extra", &journal);
  action->add(extra);
  // With a false condition member 0 is switched off and member 1 on. Member 2 belongs to no branch
  // and runs after them.
  action->setCondition("0");
  EXPECT_TRUE(action->apply(scope));
  EXPECT_EQ(journal, (std::vector<std::string>{"apply no", "apply extra"}));

  IfAction single;
  auto only = ProbeAction::named("only", &journal);
  single.add(only);
  single.setCondition("0");
  journal.clear();
  EXPECT_TRUE(single.apply(scope));
  EXPECT_FALSE(only->isEnabled());
  EXPECT_TRUE(journal.empty());
}

TEST_F(IfFixture, ParseFailureIsLoggedOnEveryApply) {
  LogCapture log;
  for (const char* condition : {"", "2"}) {
    action->setCondition(condition);
    // Both flags are set to true, a state that choosing a branch never leaves behind, so any
    // change by the failed apply would show.
    yes->setEnabled(true);
    no->setEnabled(true);
    EXPECT_FALSE(action->apply(scope));
    // The second call uses the same text and must log again, which gives two lines per condition.
    EXPECT_FALSE(action->apply(scope));
    EXPECT_TRUE(yes->isEnabled());  // flags untouched
    EXPECT_TRUE(no->isEnabled());
    EXPECT_EQ(log.count(std::string("ERROR: IfAction couldn't parse the condition ") + condition + " \n"), 2);
  }
  EXPECT_TRUE(journal.empty());
}

TEST_F(IfFixture, ReinitOnSwitch) {
  action->getAttributes().setAttributeS("ReinitActionsOnSwitch", "1");
  action->setCondition("[Extrinsic:isValid]==1");
  // Only a change of the value causes an init. The first "1" causes none, the step to "0"
  // initialises no, the repeated "0" does nothing, and the return to "1" initialises yes.
  for (const char* value : {"1", "0", "0", "1"}) {
    flag->valid = value;
    EXPECT_TRUE(action->apply(scope));
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"apply yes", "init no", "apply no", "apply no", "init yes",
                                               "apply yes"}));
  // A first apply with a false condition re-initialises the false branch.
  IfAction fresh;
  auto t = ProbeAction::named("t", &journal), f = ProbeAction::named("f", &journal);
  fresh.add(t);
  fresh.add(f);
  fresh.getAttributes().setAttributeS("ReinitActionsOnSwitch", "1");
  fresh.setCondition("0");
  f->initResult = false;
  journal.clear();
  EXPECT_FALSE(fresh.apply(scope));  // the repeated init failed: nothing applied
  EXPECT_EQ(journal, std::vector<std::string>{"init f"});
  journal.clear();
  // The switch was recorded although its init failed. The probe would still refuse an init, but
  // none is tried, and the branch is applied.
  EXPECT_TRUE(fresh.apply(scope));  // same value: no second init
  EXPECT_EQ(journal, std::vector<std::string>{"apply f"});
}

TEST_F(IfFixture, XmlReadReplacesMembersAndWriteCarriesTheConfiguration) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\">"
      "<IfAction category='Action' name='valid?'>"
      "<ActionConfig Condition='[Extrinsic:isValid]==1'/>"
      "<ActionPipe name='onTrue' enabled='0'><ProbeAction name='p'/></ActionPipe>"
      "<ProbeAction name='onFalse'/>"
      "</IfAction></Korvelle2>";
  ActionPipe root;
  // The first pass lets the pipe create the action from the element. The second reads the same
  // text straight into that action, which must end with two members and not four.
  for (int i = 0; i < 2; ++i) {
    std::istringstream in(text);
    XMLSupport xml;
    xml.parse(in);
    // These calls move the reader from the root element to the IfAction element, where both ways
    // of reading start.
    xml.hasChildren();
    std::string name;
    xml.nextElement(name);
    if (i == 0) {
      root.readSub(xml, name);
    } else {
      auto read = std::dynamic_pointer_cast<IfAction>(root.at(0));
      read->read(xml);  // reading again replaces the members
    }
  }
  ASSERT_EQ(root.size(), 1u);
  auto read = std::dynamic_pointer_cast<IfAction>(root.at(0));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getName(), "valid?");
  EXPECT_EQ(read->getCondition(), "[Extrinsic:isValid]==1");
  ASSERT_EQ(read->size(), 2u);
  // The enabled flag of a branch is taken from the file; it is only overwritten once apply picks a
  // branch.
  EXPECT_FALSE(read->at(0)->isEnabled());
  EXPECT_EQ(read->at(1)->getName(), "onFalse");

  const std::string written = writeXml([&](XMLSupport& xml) { root.writeSub(xml); });
  EXPECT_NE(written.find("<IfAction category='Action' enabled='1' name='valid?'>"), std::string::npos)
      << written;
  EXPECT_NE(written.find("<ActionConfig Condition='[Extrinsic:isValid]==1' Continue='0' "
                         "ReinitActionsOnSwitch='0'/>"),
            std::string::npos)
      << written;
  // The configuration has to be written ahead of the members.
  EXPECT_LT(written.find("<ActionConfig"), written.find("<ActionPipe"));
}

}  // namespace
