/*
 * Drives ActionPipe with probe actions whose results the tests choose, and checks the order of
 * calls, the log text and the timing figures. Probes given the fixture's journal write their calls
 * to it, so one comparison shows both which members ran and in what order. The later tests cover
 * editing the member list, lookup by name and type, traversal, and list changes from a second
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ActionTestSupport.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

struct PipeFixture : ::testing::Test {
  void SetUp() override {
    registerTestTypes();
    // No data set is needed, since the probes ignore the scope they are given.
    scope = ActionScope(nullptr, std::make_shared<ActionPipe>());
  }
  ActionScope scope;
  std::vector<std::string> journal;
};

TEST_F(PipeFixture, EmptyPipe) {
  LogCapture log;
  ActionPipe pipe;
  EXPECT_TRUE(pipe.init(scope));
  EXPECT_TRUE(pipe.apply(scope));
  EXPECT_EQ(pipe.size(), 0u);
  EXPECT_FALSE(pipe.find("x"));
  EXPECT_FALSE(pipe.get("x"));
  EXPECT_FALSE(pipe.contains("ActionPipe", nullptr));
  pipe.printActions();
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PipeFixture, ContinueRuleAndTiming) {
  ActionPipe pipe;
  pipe.setName("root");
  auto a = ProbeAction::named("A", &journal), b = ProbeAction::named("B", &journal),
       c = ProbeAction::named("C", &journal);
  // B fails without Continue, so the first apply stops there: C is not reached and its count stays
  // 0, while B's failed call still counts as 1.
  b->applyResult = false;
  pipe.add(a);
  pipe.add(b);
  pipe.add(c);
  {
    LogCapture log;
    EXPECT_FALSE(pipe.apply(scope));
    EXPECT_EQ(journal, (std::vector<std::string>{"apply A", "apply B"}));
    EXPECT_TRUE(log.contains("DEBUG: ActionPipe[root]::apply: Action 1 \"B\" returned FALSE -> end\n"));
  }
  EXPECT_EQ(a->getApplyCount(), 1u);
  EXPECT_EQ(b->getApplyCount(), 1u);
  EXPECT_EQ(c->getApplyCount(), 0u);
  EXPECT_GT(a->getLastApplyTime(), 0.0);

  journal.clear();
  // With Continue set, B still returns false, but the pipe goes on to C and itself returns true.
  b->getAttributes().setAttributeS("Continue", "1");
  EXPECT_TRUE(pipe.apply(scope));
  EXPECT_EQ(journal, (std::vector<std::string>{"apply A", "apply B", "apply C"}));
  EXPECT_EQ(a->getApplyCount(), 2u);
  EXPECT_GE(a->getTotalApplyTime(), a->getLastApplyTime());
  // The pipe's own figures: the sum of this call's member durations, count 0.
  EXPECT_NEAR(pipe.getLastApplyTime(), a->getLastApplyTime() + b->getLastApplyTime() + c->getLastApplyTime(), 1e-12);
  EXPECT_EQ(pipe.getApplyCount(), 0u);

  // A disabled member is neither applied nor timed; init still reaches it.
  journal.clear();
  c->setEnabled(false);
  EXPECT_TRUE(pipe.apply(scope));
  // C ran in the previous apply, so the 0.0 shows that its old duration is not carried over for a
  // skipped member.
  EXPECT_EQ(c->getLastApplyTime(), 0.0);
  EXPECT_EQ(c->getApplyCount(), 1u);
  EXPECT_TRUE(pipe.init(scope));
  EXPECT_EQ(c->inits.load(), 1);

  // Nested: the outer pipe times the inner pipe as one member.
  ActionPipe outer;
  // The copy holds the same member objects, so C is still disabled here. The outer pipe keeps the
  // count, which is why inner reaches 1 while pipe, applied directly, stayed at 0.
  auto inner = std::make_shared<ActionPipe>(pipe);
  outer.add(inner);
  outer.apply(scope);
  EXPECT_EQ(inner->getApplyCount(), 1u);
}

TEST_F(PipeFixture, InitFailuresAndEmptyEntries) {
  LogCapture log;
  ActionPipe pipe;
  pipe.setName("p");
  auto a = ProbeAction::named("A", &journal), c = ProbeAction::named("C", &journal);
  a->initResult = false;
  c->initResult = false;
  c->applyResult = false;
  pipe.add(a);
  pipe.add(nullptr);
  pipe.add(c);
  // init does not stop at a failure: A and C are both called, and the result is false. The null
  // entry is skipped but keeps its position, so C is reported as 2.
  EXPECT_FALSE(pipe.init(scope));
  EXPECT_TRUE(log.contains("WARNING: ActionPipe[p]::init: Action (0) \"A\" returned FALSE.\n"));
  EXPECT_TRUE(log.contains("WARNING: ActionPipe[p]::init: Action (2) \"C\" returned FALSE.\n"));
  EXPECT_FALSE(pipe.apply(scope));
  EXPECT_TRUE(log.contains("ActionPipe[p]::apply: Action 2 \"C\" returned FALSE -> end\n"));
  pipe.deinit(scope);
  EXPECT_EQ(journal, (std::vector<std::string>{"init A", "init C", "apply A", "apply C", "deinit A", "deinit C"}));
  log.clear();
  pipe.printActions();
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "DEBUG:   [0]: type ProbeAction, name A (enabled=1)\n");
  EXPECT_EQ(lines[1],
            "WARNING: ActionPipe's Action number 1 is NULL (probably ActionFalse not set in an IfAction)!!!\n");
}

TEST_F(PipeFixture, MemberOperations) {
  auto a = ProbeAction::named("A"), b = ProbeAction::named("B"), x = ProbeAction::named("X");
  ActionPipe pipe;
  pipe.add(a);
  pipe.add(b);
  pipe.insert(0, x);
  EXPECT_EQ(pipe.at(0), x);
  pipe.remove(x.get());
  // With A and B in the list, index 7 lies past the end and X is appended at 2.
  pipe.insert(7, x);
  EXPECT_EQ(pipe.at(2), x);
  EXPECT_EQ(pipe.indexOf(b), 1);

  pipe.add(a);  // held twice: remove takes the first entry only
  // A, B, X, A becomes B, X, A, so the remaining A is found at 2.
  pipe.remove(a);
  EXPECT_EQ(pipe.indexOf(a), 2);
  EXPECT_EQ(pipe.indexOf(ProbeAction::named("other")), -1);
  pipe.remove(ProbeAction::named("absent"));
  EXPECT_EQ(pipe.size(), 3u);

  // A copy shares the member objects but not the list.
  ActionPipe copy(pipe);
  EXPECT_EQ(copy.getName(), "Action");
  // B is the first member by now, so disabling it through the copy shows in the original.
  copy.at(0)->setEnabled(false);
  EXPECT_FALSE(b->isEnabled());
  copy.clear();
  EXPECT_EQ(pipe.size(), 3u);
  ActionPipe assigned;
  assigned.setName("kept");
  assigned = pipe;
  EXPECT_EQ(assigned.size(), 3u);
  EXPECT_EQ(assigned.getName(), "kept");
}

TEST_F(PipeFixture, FindGetContains) {
  LogCapture log;
  ActionPipe root;
  root.setName("root");
  auto outer = std::make_shared<ActionPipe>();
  outer->setName("outer");
  auto nestedX = ProbeAction::named("x");
  outer->add(nestedX);
  auto inner = ProbeAction::named("inner");
  outer->add(inner);
  auto x = ProbeAction::named("x");
  root.add(outer);
  root.add(x);
  auto leaf = ProbeAction::named("leaf");
  root.add(leaf);

  EXPECT_EQ(root.find("x"), nestedX);  // depth first
  EXPECT_EQ(root.find("outer"), outer);
  EXPECT_EQ(root.get("outer.inner"), inner);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(root.get("leaf.inner"));
  EXPECT_TRUE(log.contains("WARNING: ActionPipe::get(): Action with name leaf in root is not an ActionPipe\n"));

  log.clear();
  auto outer2 = std::make_shared<ActionPipe>();
  outer2->setName("outer");
  auto inner2 = ProbeAction::named("inner");
  outer2->add(inner2);
  root.add(outer2);
  // Both pipes named outer hold an inner. The first in list order wins, and the ambiguity is
  // logged once.
  EXPECT_EQ(root.get("outer.inner"), inner);
  EXPECT_EQ(log.count("ActionPipe::get(): multiple Actions with name outer found in root\n"), 1);
  // Only the second holds "only": it answers without a warning.
  auto only = ProbeAction::named("only");
  outer2->add(only);
  log.clear();
  EXPECT_EQ(root.get("outer.only"), only);
  EXPECT_TRUE(log.lines().empty());

  EXPECT_TRUE(root.contains(nullptr, "leaf"));
  EXPECT_FALSE(root.contains(nullptr, "inner"));  // nested pipes are not searched
  EXPECT_TRUE(root.contains("ActionPipe", nullptr));
  EXPECT_TRUE(root.contains("ProbeAction", "x"));
  // Type and name have to match on the same member: a ProbeAction and a member named outer both
  // exist, but outer is a pipe.
  EXPECT_FALSE(root.contains("ProbeAction", "outer"));
  EXPECT_FALSE(root.contains(nullptr, nullptr));
}

TEST_F(PipeFixture, TraverserOrder) {
  struct Recorder : ActionPipeTraverser {
    std::vector<std::string> calls;
    void enter(std::shared_ptr<Action> a) override { calls.push_back("enter " + a->getName()); }
    void leave(std::shared_ptr<Action> a) override { calls.push_back("leave " + a->getName()); }
  };
  auto pipe = std::make_shared<ActionPipe>();
  pipe->setName("pipe");
  auto q = std::make_shared<ActionPipe>();
  q->setName("Q");
  q->add(ProbeAction::named("B"));
  pipe->add(ProbeAction::named("A"));
  // The null entry must produce neither enter nor leave.
  pipe->add(nullptr);
  pipe->add(q);
  Recorder r;
  r.traverse(pipe);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"enter pipe", "enter A", "leave A", "enter Q", "enter B", "leave B",
                                               "leave Q", "leave pipe"}));
  Recorder flat;
  flat.recursive = false;
  flat.traverse(pipe);
  EXPECT_EQ(flat.calls, (std::vector<std::string>{"enter pipe", "leave pipe"}));
  Recorder none;
  none.traverse(nullptr);
  EXPECT_TRUE(none.calls.empty());
}

TEST_F(PipeFixture, ConcurrentListChangesWaitForApply) {
  // One thread applies the pipe, another adds and removes members: the pipe's
  // mutex keeps them apart (TSan checks the absence of races).
  auto pipe = std::make_shared<ActionPipe>();
  for (int i = 0; i < 4; ++i) pipe->add(ProbeAction::named("m"));
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    for (int i = 0; i < 500; ++i) {
      auto extra = ProbeAction::named("extra");
      pipe->add(extra);
      // Each round removes what it added, so the pipe is back to four members after the join.
      pipe->remove(extra);
    }
    stop = true;
  });
  int frames = 0;
  // The second condition guarantees at least ten applies even when the changer finishes first.
  while (!stop || frames < 10) {
    EXPECT_TRUE(pipe->apply(scope));
    ++frames;
  }
  // The thread captures locals by reference, so it must end before they go out of scope.
  changer.join();
  EXPECT_EQ(pipe->size(), 4u);
}

}  // namespace
