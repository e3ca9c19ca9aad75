// The registry's lookups from two threads at once: once it is made, the
// pointer-form conversions only read (ThreadSanitizer runs this).
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "SparseFrameHistory/KRVTypeIDResolver.h"

using namespace KRV;

// The conversions only read once the registry is made.
TEST(TypeIDResolver, ConversionsFromTwoThreads) {
  std::vector<int32_t> items;
  for (const TypeRecord* r : TypeIDResolver::getTypeList())
    if ((r->name.ends_with("CItem") || r->name.ends_with("IItem")) && !r->name.starts_with("NON_ACCESSIBLE"))
      items.push_back(r->id);
  auto work = [&items](std::vector<int32_t>& out) {
    for (int round = 0; round < 50; ++round)
      for (int32_t i : items) {
        const int32_t p = TypeIDResolver::getPointerTypeID(i);
        out.push_back(TypeIDResolver::getPointerTypeID(p));
      }
  };
  std::vector<int32_t> a, b;
  std::thread t1(work, std::ref(a));
  std::thread t2(work, std::ref(b));
  t1.join();
  t2.join();
  EXPECT_EQ(a, b);
  for (std::size_t k = 0; k < items.size(); ++k) EXPECT_EQ(a[k], items[k]);
}
