#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "INVBase_EntityVisitor.h"

namespace ferrox::internal {

// Runs a visitor over a section's records with bounds, for walks over
// untrusted data: records link to each other, and a damaged section can make
// the links form a cycle (which would recurse forever) or share records
// (which multiplies the visits). Pass the guard to the root's Accept; it
// hands each visit on to the inner visitor unless
// - the record is already on the current path (a link back into it): that
//   link is skipped, with one warning per walk;
// - the path is MaxDepth records deep, or the walk has made
//   VisitsPerEntity × the section's entity count visits: the walk stops
//   there, with a warning, and the inner visitor keeps what it has.
// The inner visitor's VisitLeave is called exactly for the records whose
// VisitEnter it saw. A real graphics tree has no cycle and visits each
// record once.
class INVBase_WalkGuard : public INVBase_EntityVisitor {
public:
  static constexpr std::size_t kMaxDepth = 1024;
  static constexpr std::size_t kVisitsPerEntity = 64;

  INVBase_WalkGuard(INVBase_EntityVisitor& inner, std::string sectionName, std::size_t entityCount,
                    std::size_t maxDepth = kMaxDepth, std::size_t visitsPerEntity = kVisitsPerEntity);

  // What a section's budget is counted over: its entities, or, where more,
  // its records or a sixteenth of its bytes. A body manager is one entity
  // and one record holding an entry per body (an identifier, flags and a
  // box), so a part of many bodies has few entities and records and many
  // objects to visit.
  template <class Segment>
  static std::size_t ObjectsOf(const Segment& segment) {
    std::size_t bytes = 0;
    for (const auto size : segment.RecordSizes) bytes += size;
    return std::max({segment.Entities.size(), segment.RecordSizes.size(), bytes / 16});
  }

#define INV_GUARD_PAIR(Class)                                          \
  bool VisitEnter(const Class& entity) override {                     \
    return Admit(&entity) && Entered(myInner.VisitEnter(entity));     \
  }                                                                    \
  void VisitLeave(const Class& entity) override {                      \
    if (Leave()) myInner.VisitLeave(entity);                           \
  }
  INV_VISITED_CLASSES(INV_GUARD_PAIR)
#undef INV_GUARD_PAIR

  // Whether the walk ran into a bound, and how often a link back into the
  // path was skipped.
  bool Stopped() const noexcept { return myStopped; }
  std::size_t SkippedCycles() const noexcept { return mySkippedCycles; }

private:
  struct Frame {
    const void* record;
    bool entered;  // the inner visitor saw VisitEnter
    bool onPath;   // its parts are being visited
  };
  bool Admit(const void* record);
  bool Entered(bool descend);
  bool Leave();
  void Warn(const std::string& text) const;

  INVBase_EntityVisitor& myInner;
  std::string mySection;
  std::size_t myMaxDepth;
  std::size_t myVisitBudget;
  std::size_t myVisits = 0;
  std::size_t mySkippedCycles = 0;
  bool myStopped = false;
  std::vector<Frame> myFrames;
  std::unordered_set<const void*> myPath;
};

}  // namespace ferrox::internal
