/*
 * Checks the questions that can be asked of a bounded history of tracking state codes. Codes enter
 * at the front, so the newest is read first, and a full history drops its oldest code. The queries
 * look at a number of newest codes, or at the unbroken run that starts at the newest one. Most
 * checks are tables of a history, its arguments and the expected answers, with the inputs printed
 * on failure. The last test covers capacity, including zero and a size that cannot be allocated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelTracker/KRVTrackingStateHistory.h"

using namespace KRV;

namespace {

// A history holding `newestFirst`, with room for 1000 codes.
TrackingStateHistory historyOf(const std::vector<int32_t>& newestFirst) {
  TrackingStateHistory history(1000);
  // Walks the list backwards because pushFront makes each code the newest: for {2, 4, 1} it pushes
  // 1, 4, 2, which leaves 2 at the front.
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) history.pushFront(*it);
  return history;
}

// Code 0 counts as tracked and 1 as critical; 2 and 4 count as neither. For {2, 4, 4, 1} a count
// of 3 stops just before the 1, so the answer is false, while -1 reaches it. With a count of 0
// there is nothing to contradict the two "all" queries, so they are true even for an empty
// history.
TEST(TrackingStateHistory, TrackedOrCriticalQueries) {
  struct Case {
    std::vector<int32_t> codes;  // newest first
    int32_t n;
    bool any;
    bool allTracked;
    bool allCritical;
  };
  const std::vector<Case> cases = {
      {{2, 4, 1}, 3, true, false, false},
      {{2, 4, 4, 1}, 3, false, false, false},
      {{2, 4, 4, 1}, -1, true, false, false},  // a negative count covers everything
      {{0, 0, 1}, 0, false, true, true},       // n = 0
      {{0, 0, 1}, 2, true, true, false},
      {{0, 0, 1}, 3, true, false, false},
      {{1, 1}, 2, true, false, true},
      {{1, 1}, 3, true, false, false},  // fewer codes than asked
      {{}, 5, false, false, false},
      {{}, 0, false, true, true},
  };
  for (const Case& c : cases) {
    const TrackingStateHistory history = historyOf(c.codes);
    const std::string label = ::testing::PrintToString(c.codes) + " n=" + std::to_string(c.n);
    EXPECT_EQ(history.anyTrackedOrCritical(c.n), c.any) << label;
    EXPECT_EQ(history.allTracked(c.n), c.allTracked) << label;
    EXPECT_EQ(history.allCritical(c.n), c.allCritical) << label;
  }
  // A negative count covers everything only for anyTrackedOrCritical. The two "all" queries answer
  // false to it, even when the single code held would match.
  EXPECT_FALSE(historyOf({0}).allTracked(-1));
  EXPECT_FALSE(historyOf({1}).allCritical(-1));

  EXPECT_FALSE(historyOf({}).isNewestTrackedOrCritical());
  EXPECT_TRUE(historyOf({1, 4}).isNewestTrackedOrCritical());
  EXPECT_FALSE(historyOf({2, 0}).isNewestTrackedOrCritical());
}

// Two limits, each exceeded only by a strictly greater count. The frame limit applies to the
// length of the leading run of 2s and 3s, and only when its flag is set; the visible limit applies
// to the 2s in that run, and -1 turns it off. {2, 3, 2, 0} has a run of 3 with two 2s. Exceeding
// either limit is enough.
TEST(TrackingStateHistory, SlamPredictionExhausted) {
  struct Case {
    std::vector<int32_t> codes;
    uint32_t frameLimit;
    bool frameLimitSet;
    int32_t objectVisibleLimit;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{2, 3, 2, 0}, 2, true, -1, true},    // run 3 > 2
      {{2, 3, 2, 0}, 3, true, -1, false},   // run 3 is not > 3
      {{2, 3, 2, 0}, 0, false, 1, true},    // two 2s > 1
      {{2, 3, 2, 0}, 0, false, 2, false},
      {{2, 3, 2, 0}, 0, false, -1, false},  // no limit at all
      {{2, 3, 2, 0}, 5, true, 1, true},     // frame limit not reached, visible limit exceeded
      {{0, 2, 2, 2}, 0, true, 0, false},    // the run starts at the newest code
      {{3, 3, 3}, 0, false, 0, false},      // out of view only
      {{}, 0, true, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(historyOf(c.codes).slamPredictionExhausted(c.frameLimit, c.frameLimitSet, c.objectVisibleLimit),
              c.expected)
        << ::testing::PrintToString(c.codes) << " " << c.frameLimit << " " << c.frameLimitSet << " "
        << c.objectVisibleLimit;
}

TEST(TrackingStateHistory, CapacityBoundsWhatIsKept) {
  TrackingStateHistory history(2);
  history.pushFront(4);
  history.pushFront(4);
  history.pushFront(0);  // drops the oldest 4
  // The history is now 0, 4 from newest to oldest. A count of 1 reads just the 0; a count of 3
  // asks for more codes than are held.
  EXPECT_TRUE(history.allTracked(1));
  EXPECT_FALSE(history.allTracked(3));
  history.pushFront(4);
  history.pushFront(4);
  EXPECT_FALSE(history.anyTrackedOrCritical(-1));  // the 0 has been dropped
  // A critical code goes in first so that the next answer would be true if clear() left anything
  // behind.
  history.pushFront(1);
  history.clear();
  EXPECT_FALSE(history.isNewestTrackedOrCritical());

  // With capacity 0 a push is accepted but nothing is kept.
  TrackingStateHistory none(0);
  none.pushFront(0);
  EXPECT_FALSE(none.isNewestTrackedOrCritical());
  EXPECT_TRUE(none.allTracked(0));

  // Caught by hand rather than with EXPECT_THROW because the message is checked too.
  try {
    TrackingStateHistory tooLarge(std::numeric_limits<std::size_t>::max());
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "circular_buffer");
  }
}

}  // namespace
