/*
 * Holds the graph in flat arrays: references are appended as raw ids with a boundary per instance,
 * and Resolve swaps them for instance indices after the last AddInstance, because an instance may
 * refer to one defined further on.
 */
#include "kit/Exchange/STEP_ReferenceGraph.h"

#include <algorithm>

namespace ferrox {

bool STEP_ReferenceGraph::AddInstance(long long id) {
  if (id >= 0 && id < kDenseIds && myIds.size() < std::numeric_limits<unsigned>::max()) {
    const std::size_t at = static_cast<std::size_t>(id);
    if (at >= myDense.size()) {
      myDense.resize(std::min<std::size_t>(std::max(at + 1, 2 * myDense.size()), kDenseIds), 0);
    }
    if (myDense[at] != 0 || myIndex.count(id) != 0) {
      return false;
    }
    myDense[at] = static_cast<unsigned>(myIds.size() + 1);
  } else if (IndexOf(id) >= 0 || !myIndex.emplace(id, myIds.size()).second) {
    return false;
  }
  // The references read so far belong to the instances before.
  myFirsts.back() = myTargets.size();
  myIds.push_back(id);
  myMarks.push_back(0);
  // With two references read for #10 before #20 begins, myFirsts goes from {0, 0} to {0, 2, 2}.
  myFirsts.push_back(myTargets.size());
  return true;
}

void STEP_ReferenceGraph::Resolve() {
  // A second pass would look up instance indices as if they were ids.
  if (myResolved) {
    return;
  }
  myResolved = true;
  myFirsts.back() = myTargets.size();
  // Each instance's references are compacted in place: those to an
  // undefined id are dropped.
  std::size_t kept = 0;
  for (std::size_t instance = 0; instance < myIds.size(); ++instance) {
    const std::size_t begin = myFirsts[instance];
    const std::size_t end = myFirsts[instance + 1];
    // kept never passes begin, so compacting cannot overwrite a reference still to be read.
    myFirsts[instance] = kept;
    for (std::size_t from = begin; from < end; ++from) {
      const long long target = IndexOf(myTargets[from]);
      if (target >= 0) {
        myTargets[kept++] = target;
      } else {
        myMarks[instance] |= kMissingTarget;
      }
    }
  }
  myFirsts.back() = kept;
  myTargets.resize(kept);
}

}  // namespace ferrox
