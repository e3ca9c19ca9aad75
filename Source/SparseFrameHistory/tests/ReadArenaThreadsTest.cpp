// Objects of one read block given back from several threads at once, while
// the reading thread still fills the arena (ThreadSanitizer runs this; ASan
// and LeakSanitizer check that each block is freed once, after its last
// object).
#include <gtest/gtest.h>

#include <memory>
#include <memory_resource>
#include <thread>
#include <vector>

#include "SparseFrameHistory/KRVReadArena.h"

using namespace KRV;

TEST(ReadArena, ObjectsGoBackFromSeveralThreads) {
  struct Item {
    explicit Item(int v) : value(v) {}
    int value;
    double more[6] = {};
  };
  for (int round = 0; round < 20; ++round) {
    std::vector<std::shared_ptr<Item>> a, b;
    ReadArena arena(2048);
    for (int i = 0; i < 300; ++i)
      (i % 2 ? a : b).push_back(std::allocate_shared<Item>(std::pmr::polymorphic_allocator<Item>(&arena.resource()), i));
    long sumA = 0, sumB = 0;
    auto drop = [](std::vector<std::shared_ptr<Item>>& items, long& sum) {
      for (auto& item : items) {
        sum += item->value;
        item.reset();
      }
    };
    std::thread ta(drop, std::ref(a), std::ref(sumA));
    std::thread tb(drop, std::ref(b), std::ref(sumB));
    // The owner keeps allocating meanwhile; these go back with the arena's scope.
    std::vector<std::shared_ptr<Item>> more;
    for (int i = 0; i < 100; ++i)
      more.push_back(std::allocate_shared<Item>(std::pmr::polymorphic_allocator<Item>(&arena.resource()), i));
    ta.join();
    tb.join();
    EXPECT_EQ(sumA + sumB, 299L * 300 / 2);
  }
}
