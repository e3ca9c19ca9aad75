#pragma once

// Runs one frame of a forest of anchors on a thread pool: every given start
// anchor is one task; a task's step answers the children to run next, each
// with its prior, and the task posts one task per child to the same pool, so
// a child starts as soon as its parent's step is done, beside whatever else
// runs. Every anchor is run by exactly one task and independent anchors run
// in parallel; the call returns once the whole forest has run.
//
// A step that throws posts no children; the other tasks and the children of
// the other anchors still run, and the first failure is rethrown once
// everything has finished.

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Pipelines/KRVThreadPool.h"

namespace KRV {

template <typename AnchorT, typename PriorT>
struct AnchorRun {
  AnchorT* anchor = nullptr;
  std::optional<PriorT> prior;
};

/// What follows an anchor's step: with a valid pose its enabled children, in
/// order, each with the pose as prior (disabled ones are skipped with their
/// subtrees); without one nothing runs and every descendant, enabled or not,
/// is hard-reset, since its prior is gone.
template <typename AnchorT, typename PriorT>
std::vector<AnchorRun<AnchorT, PriorT>> followingRuns(AnchorT& anchor, bool poseValid, const PriorT& pose,
                                                      const std::function<void(AnchorT&)>& resetHard) {
  std::vector<AnchorRun<AnchorT, PriorT>> runs;
  if (!poseValid) {
    std::function<void(AnchorT&)> resetSubtree = [&](AnchorT& a) {
      for (AnchorT* child : a.children) {
        resetHard(*child);
        resetSubtree(*child);
      }
    };
    resetSubtree(anchor);
    return runs;
  }
  for (AnchorT* child : anchor.children) {
    if (child->enabled) runs.push_back({child, pose});
  }
  return runs;
}

template <typename AnchorT, typename PriorT>
void runAnchorTree(Threading::ThreadPoolBase& pool, const std::vector<AnchorRun<AnchorT, PriorT>>& roots,
                   const std::function<std::vector<AnchorRun<AnchorT, PriorT>>(AnchorT&, const std::optional<PriorT>&)>& step) {
  using Run = AnchorRun<AnchorT, PriorT>;
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto keepFailure = [&] {
    std::lock_guard<std::mutex> lock(failureMutex);
    if (!failure) failure = std::current_exception();
  };
  // The tasks refer to `run`, which lives until wait() has seen them all.
  std::function<void(const Run&)> run;
  auto post = [&](const Run& r) {
    try {
      pool.submit([&run, r] { run(r); });
    } catch (...) {
      keepFailure();
    }
  };
  run = [&](const Run& r) {
    std::vector<Run> next;
    try {
      next = step(*r.anchor, r.prior);
    } catch (...) {
      keepFailure();
      return;
    }
    for (const Run& child : next) post(child);
  };
  for (const Run& r : roots) post(r);
  try {
    pool.wait();
  } catch (...) {
    keepFailure();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace KRV
