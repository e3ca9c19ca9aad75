/*
 * Bounds a visitor walk with a stack of frames and a set of the records on the current path. Admit
 * pushes a frame for every VisitEnter, refused ones included, and Leave pops one for every
 * VisitLeave, so the two must stay paired. Once a depth or visit bound is hit, myStopped refuses
 * all later records.
 */
#include "INVBase_WalkGuard.h"

#include <algorithm>

#include "kit/Base/Base_Logger.h"

namespace ferrox::internal {

// An entity count of 0 counts as 1, so an empty section still gets visitsPerEntity visits; 10
// entities at 64 each give 640.
INVBase_WalkGuard::INVBase_WalkGuard(INVBase_EntityVisitor& inner, std::string sectionName, std::size_t entityCount,
                                     std::size_t maxDepth, std::size_t visitsPerEntity)
    : myInner(inner),
      mySection(std::move(sectionName)),
      myMaxDepth(maxDepth),
      myVisitBudget(visitsPerEntity * std::max<std::size_t>(entityCount, 1)) {}

bool INVBase_WalkGuard::Admit(const void* record) {
  myFrames.push_back({record, false, false});
  if (myStopped) {
    return false;
  }
  if (myPath.count(record) != 0) {
    if (mySkippedCycles++ == 0) {
      Warn("Inventor: " + mySection + " records link back into their own path; the link is not followed");
    }
    return false;
  }
  // myPath holds only the ancestors here, so with a maximum of 3 a record with three ancestors is
  // refused. The cycle test comes first, so a link back at full depth is skipped without stopping
  // the walk.
  if (myPath.size() >= myMaxDepth) {
    myStopped = true;
    Warn("Inventor: " + mySection + " records nest deeper than " + std::to_string(myMaxDepth) +
         " levels; the walk stops there");
    return false;
  }
  if (myVisits >= myVisitBudget) {
    myStopped = true;
    Warn("Inventor: " + mySection + " records take more than " + std::to_string(myVisitBudget) +
         " visits; the walk stops there");
    return false;
  }
  ++myVisits;
  myFrames.back().entered = true;
  return true;
}

bool INVBase_WalkGuard::Entered(bool descend) {
  if (descend) {
    Frame& frame = myFrames.back();
    // Only a record the inner visitor descends into joins the path, so one it declined can be met
    // again without counting as a cycle.
    frame.onPath = myPath.insert(frame.record).second;
  }
  return descend;
}

bool INVBase_WalkGuard::Leave() {
  if (myFrames.empty()) {
    return false;
  }
  const Frame frame = myFrames.back();
  myFrames.pop_back();
  if (frame.onPath) {
    myPath.erase(frame.record);
  }
  // Tests entered rather than onPath: a record whose VisitEnter returned false still gets its
  // VisitLeave.
  return frame.entered;
}

void INVBase_WalkGuard::Warn(const std::string& text) const {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text),
                     {"INV/src/INVBase/INVBase_WalkGuard", "INVBase_WalkGuard::Admit", __LINE__});
  }
}

}  // namespace ferrox::internal
