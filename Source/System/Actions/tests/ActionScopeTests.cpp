/*
 * Checks how an ActionScope behaves with either half absent, when it is created over existing
 * contents, and after a reset while a weak scope still refers to its former objects.
 */
#include <gtest/gtest.h>

#include "ActionTestSupport.h"
#include "DataBases/KRVDataSet.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

TEST(ActionScope, IncompleteScopes) {
  ActionScope empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_FALSE(empty.init());
  // An incomplete scope fails init, yet apply reports true.
  EXPECT_TRUE(empty.apply());
  empty.deinit();
  ActionScope setOnly(std::make_shared<DataSet>(), nullptr);
  EXPECT_FALSE(setOnly.init());
  EXPECT_TRUE(setOnly.apply());
  ActionScope pipeOnly(nullptr, std::make_shared<ActionPipe>());
  EXPECT_FALSE(pipeOnly.isValid());
  EXPECT_FALSE(pipeOnly.init());
}

TEST(ActionScope, CreateResetAndWeakLock) {
  LogCapture log;
  ActionScope scope;
  scope.create();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(scope.isValid());
  EXPECT_TRUE(scope.init());
  EXPECT_TRUE(scope.apply());
  EXPECT_EQ(scope.actionPipe->getName(), "Action");

  // The copy keeps the old objects alive, so the new ones cannot reuse their addresses and the
  // inequality checks are reliable.
  const ActionScope before = scope;
  scope.create();
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "WARNING: ActionScope::create(), previous dataset has been overriden.\n");
  EXPECT_EQ(lines[1], "WARNING: ActionScope::create(), previous actionpipe has been overriden.\n");
  EXPECT_NE(before.dataSet, scope.dataSet);
  EXPECT_NE(before.actionPipe, scope.actionPipe);

  ActionScopeWeak weak(scope);
  // Holding only the pipe means that after reset the weak scope can recover just one half, and
  // lock returns a scope that is not valid.
  std::shared_ptr<ActionPipe> keep = scope.actionPipe;
  scope.reset();
  EXPECT_FALSE(scope.dataSet);
  EXPECT_FALSE(scope.actionPipe);
  {
    const ActionScope locked = weak.lock();
    EXPECT_FALSE(locked.dataSet);
    EXPECT_EQ(locked.actionPipe, keep);
    EXPECT_FALSE(locked.isValid());
  }
  keep.reset();
  EXPECT_FALSE(weak.lock().actionPipe);
}

}  // namespace
