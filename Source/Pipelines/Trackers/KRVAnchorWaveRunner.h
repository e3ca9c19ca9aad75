#pragma once

// Runs one frame of a forest of anchors on a thread pool: every given start
// anchor is one task; a task's step answers the children to run next, each
// with its prior, and those run as tasks of the next wave. The pool has a
// single submitting owner, so follow-up tasks are handed back to the calling
// thread, which submits each wave once the previous one has finished; every
// anchor is still run by exactly one task and independent anchors of a wave
// run in parallel.
//
// A step that throws posts no children; the other tasks and the children of
// the other anchors still run, and the first failure is rethrown once
// everything has finished.

#include <cstddef>
#include <exception>
#include <functional>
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
void runAnchorWaves(Threading::ThreadPoolBase& pool, std::vector<AnchorRun<AnchorT, PriorT>> wave,
                    const std::function<std::vector<AnchorRun<AnchorT, PriorT>>(AnchorT&, const std::optional<PriorT>&)>& step) {
  std::exception_ptr failure;
  while (!wave.empty()) {
    // One result slot per task, written only by that task; wait() orders the
    // writes before the reads below.
    std::vector<std::vector<AnchorRun<AnchorT, PriorT>>> next(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) {
      try {
        pool.submit([&wave, &next, &step, i] { next[i] = step(*wave[i].anchor, wave[i].prior); });
      } catch (...) {
        // A single-threaded pool runs the task inside submit and lets its
        // exception out there.
        if (!failure) failure = std::current_exception();
      }
    }
    try {
      pool.wait();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    std::vector<AnchorRun<AnchorT, PriorT>> following;
    for (auto& runs : next) following.insert(following.end(), runs.begin(), runs.end());
    wave = std::move(following);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace KRV
