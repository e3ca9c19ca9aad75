// Threads: two trackers asking the shared cache for one model file at once
// get nodes of one load.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "TrackingFramework/Base/KRVModelCache.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

using namespace KRV;

TEST(ModelCacheThreads, OneFileIsLoadedOnceForTwoThreads) {
  auto mem = std::make_shared<VFS::MemScheme>();
  mem->addString("m/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  getVFSContext()->registerScheme("kwtestcachethreads", mem,
                                  {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  for (int round = 0; round < 4; ++round) {
    // A fresh cache in every round means both threads start with nothing loaded, so the race for
    // the first load is repeated four times.
    ModelCache cache;
    ARE::Model first, second;
    auto load = [&cache](ARE::Model& into) {
      // Each thread collects issues in its own list; the cache is the only object they share.
      InitIssueList issues;
      into = cache.get("kwtestcachethreads:/m/tri.obj", issues);
    };
    std::thread a(load, std::ref(first));
    std::thread b(load, std::ref(second));
    a.join();
    b.join();
    // Asserted first because the comparison below indexes into both child lists.
    ASSERT_EQ(first.children.size(), 1u);
    ASSERT_EQ(second.children.size(), 1u);
    // Equal pointers, not just equal geometry, show that both results stem from one load.
    EXPECT_EQ(first.children[0], second.children[0]);
  }
  getVFSContext()->removeTemporarySchemes();
}
