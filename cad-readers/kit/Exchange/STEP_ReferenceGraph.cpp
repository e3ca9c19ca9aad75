#include "kit/Exchange/STEP_ReferenceGraph.h"

namespace ferrox {

bool STEP_ReferenceGraph::AddInstance(long long id) {
  if (!myIndex.emplace(id, myIds.size()).second) {
    return false;
  }
  // The references read so far belong to the instances before.
  myFirsts.back() = myTargets.size();
  myIds.push_back(id);
  myMarks.push_back(0);
  myFirsts.push_back(myTargets.size());
  return true;
}

void STEP_ReferenceGraph::Resolve() {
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
    myFirsts[instance] = kept;
    for (std::size_t from = begin; from < end; ++from) {
      const auto found = myIndex.find(myTargets[from]);
      if (found != myIndex.end()) {
        myTargets[kept++] = static_cast<long long>(found->second);
      } else {
        myMarks[instance] |= kMissingTarget;
      }
    }
  }
  myFirsts.back() = kept;
  myTargets.resize(kept);
}

}  // namespace ferrox
