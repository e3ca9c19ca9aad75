// Progress statuses and scopes, and their bridge to OpenCASCADE's progress.
#include <gtest/gtest.h>

#include <Message_ProgressScope.hxx>

#include <vector>

#include "kit/Base/Base_OCCProgressIndicator.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox_progress_test {

using namespace ferrox;

TEST(FerroxProgress, NestedScopesWithWeightsAndRangesSumTo100) {
  Base_ProgressStatus status;
  std::vector<double> values;
  {
    Base_ProgressScope top(status);  // -1 on a status: the whole range
    top.SetRange(0, 4);
    {
      Base_ProgressScope first(top, 1);  // a quarter
      first.SetRange(0, 2);
      { Base_ProgressScope half(first, 1); }
      values.push_back(status.Value());
      { Base_ProgressScope rest(first, 1); }
      values.push_back(status.Value());
    }
    values.push_back(status.Value());
    {
      // Opened on the status: nests in the innermost open scope, top.
      Base_ProgressScope second(status, 2);
      { Base_ProgressScope inner(second, 50); }
      values.push_back(status.Value());
    }
    values.push_back(status.Value());
    { Base_ProgressScope remainder(top, -1); }  // takes the last step
    values.push_back(status.Value());
  }
  values.push_back(status.Value());
  const std::vector<double> expected = {12.5, 25, 25, 50, 75, 100, 100};
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_DOUBLE_EQ(values[i], expected[i]) << i;
  }
}

TEST(FerroxProgress, WeightsBeyondTheRestTakeTheRest) {
  Base_ProgressStatus status;
  Base_ProgressScope top(status, 100);
  {
    Base_ProgressScope big(top, 70);
    EXPECT_DOUBLE_EQ(big.SpanEnd(), 70);
  }
  {
    Base_ProgressScope more(top, 70);  // only 30 remain
    EXPECT_DOUBLE_EQ(more.SpanStart(), 70);
    EXPECT_DOUBLE_EQ(more.SpanEnd(), 100);
  }
  {
    Base_ProgressScope none(top, 10);  // nothing remains
    EXPECT_DOUBLE_EQ(none.SpanStart(), none.SpanEnd());
  }
  EXPECT_DOUBLE_EQ(status.Value(), 100);
}

TEST(FerroxProgress, DestructorCompletesItsRange) {
  Base_ProgressStatus status;
  {
    Base_ProgressScope top(status);
    top.SetRange(0, 10);
    {
      Base_ProgressScope three(top, 3);
      three.SetRange(0, 1000);  // no step of it is reported
      EXPECT_DOUBLE_EQ(status.Value(), 0);
    }
    EXPECT_DOUBLE_EQ(status.Value(), 30);
  }
  EXPECT_DOUBLE_EQ(status.Value(), 100);
  // A later outermost scope covers what is left: nothing.
  Base_ProgressScope again(status);
  EXPECT_DOUBLE_EQ(again.SpanStart(), 100);
}

TEST(FerroxProgress, CancellationIsSeenByEveryCopy) {
  Base_ProgressStatus status;
  Base_ProgressStatus copy = status;
  Base_ProgressStatus assigned;
  assigned = status;
  Base_ProgressStatus other;
  Base_ProgressScope scope(copy);
  EXPECT_FALSE(scope.WasCanceled());
  assigned.Cancel();
  EXPECT_TRUE(status.WasCanceled());
  EXPECT_TRUE(copy.WasCanceled());
  EXPECT_TRUE(scope.WasCanceled());
  EXPECT_FALSE(other.WasCanceled());
}

// The observer hears each rise once, through any copy, and may cancel the
// status while the work runs; a value that does not rise is not told.
TEST(FerroxProgress, TheObserverHearsRisesAndMayCancel) {
  Base_ProgressStatus status;
  std::vector<double> heard;
  Base_ProgressStatus(status).SetObserver([&heard, &status](double value) {
    heard.push_back(value);
    if (value >= 50) {
      status.Cancel();
    }
  });
  {
    Base_ProgressScope top(status);
    top.SetRange(0, 4);
    for (int step = 0; step < 4 && !top.WasCanceled(); ++step) {
      Base_ProgressScope one(top, 1);
    }
    status.Advance(10);  // below the value: nothing is told
  }
  EXPECT_EQ(heard, (std::vector<double>{25, 50, 100}));
  EXPECT_TRUE(status.WasCanceled());
  status.SetObserver({});
  Base_ProgressStatus other;
  other.SetObserver([&heard](double value) { heard.push_back(value); });
  other.Advance(5);
  EXPECT_EQ(heard.back(), 5);
}

TEST(FerroxProgress, OpenCASCADEProgressMovesTheScopeAndStopsOnCancel) {
  Base_ProgressStatus status;
  Base_ProgressScope top(status);
  top.SetRange(0, 2);
  {
    Base_ProgressScope second(top, 1);
    Handle(Base_OCCProgressIndicator) indicator = new Base_OCCProgressIndicator(second);
    Message_ProgressScope occ(indicator->Start(), "steps", 4);
    occ.Next();
    occ.Next();
    EXPECT_NEAR(status.Value(), 25, 1e-9);  // half of the first half
    EXPECT_FALSE(occ.UserBreak());
    status.Cancel();
    EXPECT_TRUE(occ.UserBreak());
    EXPECT_FALSE(occ.More());
  }
  EXPECT_DOUBLE_EQ(status.Value(), 50);
}

}  // namespace ferrox_progress_test
