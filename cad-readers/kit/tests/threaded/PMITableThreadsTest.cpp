// PMI tables under threads: the first accesses of four threads feed a table
// once, its elements are read whole by every thread, and a part's PMI and
// property tables are fed one at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PropertyTable.h"

namespace ferrox_pmi_table_threads_test {

using namespace ferrox;

// Both providers below share these two counters, so a PMI feed running beside a property feed is
// caught as well as two of the same kind.
std::atomic<int> theRunning{0};
std::atomic<int> theOverlaps{0};

// The value before the increment is nonzero just when another feed has entered and not yet left.
// The yield invites other threads to run while this feed is still counted, which makes an overlap
// more likely to show. Every Feed that calls this has to decrement theRunning at its end.
void Enter() {
  if (theRunning.fetch_add(1) != 0) theOverlaps.fetch_add(1);
  std::this_thread::yield();
}

class Notes : public ModelData_PMITable::Provider {
public:
  void Feed(ModelData_PMITable& table) const override {
    Enter();
    feeds.fetch_add(1);
    // Each element gets two components, a text and a polyline, so the 50 elements give the 100
    // components the reading threads count.
    for (int i = 0; i < 50; ++i) {
      ModelData_PMIGraphicalElement element = ModelData_PMIGraphicalElement::Create();
      element.AddText("NOTE", ModelData_Point(i, 0, 0), 2.5);
      element.AddPolyline({ModelData_Point(i, 0, 0), ModelData_Point(i, 5, 0)});
      table.Add(ModelData_PMIData(element));
    }
    theRunning.fetch_sub(1);
  }
  mutable std::atomic<int> feeds{0};
};

class Rows : public ModelData_PropertyTable::Provider {
public:
  void Feed(ModelData_PropertyTable& table) const override {
    Enter();
    for (int i = 0; i < 50; ++i) table.Add("row", i);
    theRunning.fetch_sub(1);
  }
};

TEST(FerroxPMITableThreads, FirstAccessesFeedOnceAndOnePartAtATime) {
  ModelData_Part part = ModelData_Part::Create("Bracket");
  ModelData_PMITable pmi = ModelData_PMITable::Create();
  boost::intrusive_ptr<Notes> notes(new Notes());
  pmi.AddProvider(notes);
  part.AddPMI(pmi);
  ModelData_PropertyTable properties = ModelData_PropertyTable::Create();
  properties.AddProvider(boost::intrusive_ptr<Rows>(new Rows()));
  part.AddProperties(properties);

  std::vector<std::thread> threads;
  std::atomic<int> complete{0};
  // Threads 0 and 2 read the PMI, 1 and 3 the properties, so two threads compete for each table
  // and both tables of the one part are wanted at once.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      if (t % 2 == 0) {
        int components = 0;
        for (const ModelData_PMIData& data : pmi.Data()) {
          components += static_cast<int>(data.GraphicalElement().Components().size());
        }
        // A thread that saw a half-fed table counts fewer components and adds 0, which leaves the
        // total below 4.
        complete.fetch_add(components == 100 ? 1 : 0);
      } else {
        complete.fetch_add(properties.Properties().size() == 50 ? 1 : 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(complete.load(), 4);
  EXPECT_EQ(notes->feeds.load(), 1);
  EXPECT_EQ(theOverlaps.load(), 0);
}

}  // namespace ferrox_pmi_table_threads_test
