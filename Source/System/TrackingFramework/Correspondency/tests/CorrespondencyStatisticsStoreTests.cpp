// The per-correspondence inlier history: counts over the last 10 flags, and
// the invalid id that ends an update.
#include <gtest/gtest.h>

#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyStatisticsStore.h"

using namespace KRV;

// Twelve updates pass through a history of ten, so steps 0 and 1 drop out and steps 2 to 11
// remain. Step 2 is the one outlier left for point 0.
TEST(CorrespondencyStatisticsStore, CountsTheLastTenFlags) {
  LineControlPointCorrespondencyContainer container;
  container.push_back(LineControlPointCorrespondency());
  container.push_back(LineControlPointCorrespondency());
  CorrespondencyStatisticsStore store;
  // An id that was never part of an update has no entry, and the lookup gives null.
  EXPECT_EQ(store.find(container[0].getID()), nullptr);
  // Point 0: 3 outliers then 9 inliers; point 1 always inlier.
  for (int step = 0; step < 12; ++step) {
    container[0].setInlier(step >= 3);
    container[1].setInlier(true);
    store.updateStatistics(container);
  }
  const CorrespondencyStatistics* first = store.find(container[0].getID());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), 10u);
  EXPECT_EQ(first->outlierCount, 1u);  // two of the three outliers left the history
  EXPECT_EQ(first->inlierCount, 9u);
  // Index 0 is the oldest flag kept, from step 2, and index 9 is the newest, from step 11.
  EXPECT_FALSE(first->flag(0));
  EXPECT_TRUE(first->flag(9));
  EXPECT_EQ(store.find(container[1].getID())->inlierCount, 10u);
}

// Elements are handled in container order. The first is counted before the invalid id in the
// middle is met, and the third is not reached, so one entry remains.
TEST(CorrespondencyStatisticsStore, InvalidIdEndsTheUpdate) {
  LineControlPointCorrespondencyContainer container;
  for (int i = 0; i < 3; ++i) container.push_back(LineControlPointCorrespondency());
  container[1].setID(Correspondency::kInvalidID);
  CorrespondencyStatisticsStore store;
  Testing::LogCapture log;
  store.updateStatistics(container);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Correspondency::updateStatistics() the correspondency container contains an element "
                              "with an invalid ID. The statistical evaluation will not be calculated!"),
            std::string::npos)
      << log.lines[0];
  EXPECT_EQ(store.size(), 1u);
  EXPECT_NE(store.find(container[0].getID()), nullptr);
  EXPECT_EQ(store.find(container[2].getID()), nullptr);
}
