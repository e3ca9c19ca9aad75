#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Pipelines/KRVThreadPool.h"
#include "Trackers/KRVAnchorTreeRunner.h"

using namespace KRV;

namespace {

struct FakeAnchor {
  std::string name;
  std::vector<FakeAnchor*> children;
  bool enabled = true;
  bool throws = false;
  int resets = 0;
  std::atomic<int> runs{0};
  int prior = -1;  // the prior it was run with, -1 for none
};

using FakeRun = AnchorRun<FakeAnchor, int>;

// Every anchor passes its depth on as the prior of its children.
std::vector<FakeRun> step(FakeAnchor& anchor, const std::optional<int>& prior) {
  anchor.runs.fetch_add(1);
  anchor.prior = prior.value_or(-1);
  if (anchor.throws) throw std::runtime_error("step of " + anchor.name + " failed");
  std::vector<FakeRun> next;
  for (FakeAnchor* child : anchor.children) next.push_back({child, prior.value_or(0) + 1});
  return next;
}

}  // namespace

TEST(AnchorTreeRunner, RunsThreeLevelsOnceEachWithTheirParentsPrior) {
  Threading::ThreadPool pool(4);
  // Eight roots, each with two children, each of those with two grandchildren.
  std::vector<std::unique_ptr<FakeAnchor>> all;
  auto make = [&](const std::string& name) {
    all.push_back(std::make_unique<FakeAnchor>());
    all.back()->name = name;
    return all.back().get();
  };
  std::vector<FakeRun> roots;
  for (int r = 0; r < 8; ++r) {
    FakeAnchor* root = make("r" + std::to_string(r));
    roots.push_back({root, std::nullopt});
    for (int c = 0; c < 2; ++c) {
      FakeAnchor* child = make(root->name + "c" + std::to_string(c));
      root->children.push_back(child);
      for (int g = 0; g < 2; ++g) child->children.push_back(make(child->name + "g" + std::to_string(g)));
    }
  }
  for (int frame = 0; frame < 3; ++frame) runAnchorTree<FakeAnchor, int>(pool, roots, step);
  ASSERT_EQ(all.size(), 56u);
  for (const auto& anchor : all) {
    EXPECT_EQ(anchor->runs.load(), 3) << anchor->name;
    const int depth = static_cast<int>(anchor->name.size() / 2) - 1;  // "r0", "r0c0", "r0c0g0"
    EXPECT_EQ(anchor->prior, depth == 0 ? -1 : depth) << anchor->name;
  }
}

// A child starts as soon as its own parent is done: while one root's step is
// still running, the other root's child runs on another thread.
TEST(AnchorTreeRunner, AChildDoesNotWaitForTheOtherRoots) {
  Threading::ThreadPool pool(2);
  FakeAnchor slow, fast, fastChild;
  slow.name = "slow";
  fast.children = {&fastChild};
  std::atomic<bool> sawChildWhileRunning{false};
  auto stepWaitingForTheChild = [&](FakeAnchor& anchor, const std::optional<int>& prior) {
    if (&anchor == &slow) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (fastChild.runs.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sawChildWhileRunning = fastChild.runs.load() == 1;
    }
    return step(anchor, prior);
  };
  runAnchorTree<FakeAnchor, int>(pool, {{&slow, std::nullopt}, {&fast, std::nullopt}}, stepWaitingForTheChild);
  EXPECT_TRUE(sawChildWhileRunning.load());
  EXPECT_EQ(fastChild.runs.load(), 1);
}

TEST(AnchorTreeRunner, AFailedStepSkipsItsChildrenButNotTheOthersAndIsRethrown) {
  for (bool singleThreaded : {false, true}) {
    std::unique_ptr<Threading::ThreadPoolBase> pool =
        Threading::createThreadPool(singleThreaded ? Threading::SingleThreaded : Threading::MultiThreaded);
    FakeAnchor bad, badChild, good, goodChild, goodGrandchild;
    bad.name = "bad";
    bad.throws = true;
    bad.children = {&badChild};
    good.children = {&goodChild};
    goodChild.children = {&goodGrandchild};
    const std::vector<FakeRun> roots = {{&bad, std::nullopt}, {&good, std::nullopt}};
    EXPECT_THROW((runAnchorTree<FakeAnchor, int>(*pool, roots, step)), std::runtime_error);
    EXPECT_EQ(badChild.runs.load(), 0);
    EXPECT_EQ(goodChild.runs.load(), 1);
    EXPECT_EQ(goodGrandchild.runs.load(), 1);
    // The pool is usable again for the next frame.
    bad.throws = false;
    runAnchorTree<FakeAnchor, int>(*pool, {{&bad, std::nullopt}}, step);
    EXPECT_EQ(badChild.runs.load(), 1);
  }
}

TEST(AnchorTreeRunner, AParentWithoutPoseHardResetsItsWholeSubtreeAndRunsNone) {
  // p -> {c1 -> g, c2 (disabled) -> h}
  FakeAnchor p, c1, c2, g, h;
  p.children = {&c1, &c2};
  c1.children = {&g};
  c2.children = {&h};
  c2.enabled = false;
  auto reset = [](FakeAnchor& a) { ++a.resets; };

  EXPECT_TRUE((followingRuns<FakeAnchor, int>(p, false, 7, reset)).empty());
  for (FakeAnchor* a : {&c1, &c2, &g, &h}) EXPECT_EQ(a->resets, 1);
  EXPECT_EQ(p.resets, 0);

  // With a pose: the enabled children with it as prior; the disabled one is
  // skipped with its subtree and not reset.
  const std::vector<FakeRun> runs = followingRuns<FakeAnchor, int>(p, true, 7, reset);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].anchor, &c1);
  EXPECT_EQ(runs[0].prior, 7);
  for (FakeAnchor* a : {&c1, &c2, &g, &h}) EXPECT_EQ(a->resets, 1);
}
