/*
 * Checks the status value type and the process-wide settings for error stream, log level, version
 * and thread count. The settings outlive a single test, so the stream and level are put back after
 * being changed.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <omp.h>

#include "base/CoreServices.h"
#include "base/Status.h"

namespace {

// A message alone implies code 4, and a code alone gives an empty message, not a null one.
TEST(StatusTest, ConstructorsGiveTheirCodesAndMessages) {
  struct Case {
    tsn::Status status;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {tsn::Status(), 0, ""},
      {tsn::Status("broken"), 4, "broken"},
      {tsn::Status(1, "failed"), 1, "failed"},
      {tsn::Status(4), 4, ""},
      {tsn::Status(3, "unsupported"), 3, "unsupported"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code(), c.code);
    EXPECT_STREQ(c.status.message(), c.message);
  }
}

TEST(StatusTest, CopiesAreIndependentAndSelfAssignmentKeepsTheStatus) {
  tsn::Status original(1, "first");
  tsn::Status copy(original);
  copy.setMessage("changed");
  EXPECT_STREQ(original.message(), "first");
  EXPECT_STREQ(copy.message(), "changed");

  tsn::Status& alias = original;
  // Source and destination are the same object here, so an assignment that released its message
  // before copying would lose "first".
  original = alias;
  EXPECT_EQ(original.code(), 1);
  EXPECT_STREQ(original.message(), "first");

  tsn::Status target;
  target = original;
  EXPECT_EQ(target.code(), 1);
  EXPECT_STREQ(target.message(), "first");
}

TEST(CoreServicesTest, StreamSlotsAndLevelAreReplaceable) {
  std::ostringstream captured;
  std::ostream& previous = tsn::errorStream();
  tsn::setErrorStream(captured);
  tsn::errorStream() << "message";
  EXPECT_EQ(captured.str(), "message");
  // The slot refers to the stream itself, so it must be restored before the local captured is
  // destroyed.
  tsn::setErrorStream(previous);
  EXPECT_EQ(&tsn::errorStream(), &previous);

  // This relies on the level still being 3 when the test starts.
  EXPECT_EQ(tsn::getLogLevel(), 3);
  tsn::setLogLevel(7);
  EXPECT_EQ(tsn::getLogLevel(), 7);
  tsn::setLogLevel(3);
  EXPECT_EQ(tsn::getVersion(), "5.4.3");
}

TEST(CoreServicesTest, ThreadCountZeroOrNegativeSelectsAllProcessors) {
  // Starting from an explicit 2 lets the next call show that a negative count replaces an earlier
  // setting.
  tsn::setThreadCount(2);
  EXPECT_EQ(omp_get_max_threads(), 2);
  tsn::setThreadCount(-3);
  EXPECT_EQ(omp_get_max_threads(), omp_get_num_procs());
  tsn::setThreadCount(0);
  EXPECT_EQ(omp_get_max_threads(), omp_get_num_procs());
}

} // namespace
