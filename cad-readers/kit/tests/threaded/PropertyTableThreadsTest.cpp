// Property tables under threads: the first accesses of four threads feed a
// table once, and a part's table and representation are fed one at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PropertyTable.h"

namespace ferrox_property_table_threads_test {

using namespace ferrox;

// Counts the feeds running at once on one part, through both kinds of
// content.
std::atomic<int> theRunning{0};
std::atomic<int> theOverlaps{0};

void Enter() {
  if (theRunning.fetch_add(1) != 0) theOverlaps.fetch_add(1);
  std::this_thread::yield();
}

class Rows : public ModelData_PropertyTable::Provider {
public:
  void Feed(ModelData_PropertyTable& table) const override {
    Enter();
    feeds.fetch_add(1);
    for (int i = 0; i < 100; ++i) table.Add("row", i);
    theRunning.fetch_sub(1);
  }
  mutable std::atomic<int> feeds{0};
};

class Triangles : public ModelData_PolyRepresentation::Provider {
public:
  void Feed(ModelData_PolyRepresentation& representation) const override {
    Enter();
    representation.Add(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}));
    theRunning.fetch_sub(1);
  }
};

TEST(FerroxPropertyTableThreads, FirstAccessesFeedOnceAndOnePartAtATime) {
  ModelData_Part part = ModelData_Part::Create("Bracket");
  ModelData_PropertyTable table = ModelData_PropertyTable::Create();
  boost::intrusive_ptr<Rows> rows(new Rows());
  table.AddProvider(rows);
  part.AddProperties(table);
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  poly.AddProvider(boost::intrusive_ptr<Triangles>(new Triangles()));
  part.AddRepresentation(poly);

  std::vector<std::thread> threads;
  std::atomic<int> complete{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      if (t % 2 == 0) {
        complete.fetch_add(table.Properties().size() == 100 ? 1 : 0);
      } else {
        complete.fetch_add(poly.Get().Size() == 1 ? 1 : 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(complete.load(), 4);  // every thread saw the whole content
  EXPECT_EQ(rows->feeds.load(), 1);
  EXPECT_EQ(theOverlaps.load(), 0);
}

}  // namespace ferrox_property_table_threads_test
