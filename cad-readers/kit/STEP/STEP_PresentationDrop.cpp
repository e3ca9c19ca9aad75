/*
 * Spreads removal from a set of broken entities to the entities that use them, through a worklist
 * over the reverse reference graph. Each entity's mark steers the walk: 0 is untouched, 1 is taken
 * out, 2 is a holder whose list must be shortened. Drop alternates two phases until nothing
 * changes: Follow finds users, then Clean shortens the holders' lists, and a holder that cannot be
 * kept feeds the next round. The cause travels with each mark, so a refusal can name the broken
 * entity it started from.
 */
#include "kit/STEP/STEP_PresentationDrop.h"

#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepRepr_Representation.hxx>
#include <StepVisual_HArray1OfInvisibleItem.hxx>
#include <StepVisual_HArray1OfLayeredItem.hxx>
#include <StepVisual_Invisibility.hxx>
#include <StepVisual_PresentationLayerAssignment.hxx>

#include <utility>

namespace ferrox {

namespace {

// The members of a list that are not gone, in their order: the list itself
// where none is gone, null where all are.
template <class HArray, class ValueOf, class Gone>
Handle(HArray) Kept(const Handle(HArray)& list, const ValueOf& valueOf, const Gone& gone) {
  if (list.IsNull()) return list;
  std::vector<Standard_Integer> keep;
  // Indexes are collected from the list's own bounds, but the new array starts at 1: with bounds 1
  // to 4 and member 2 gone, keep is {1, 3, 4} and the result runs 1 to 3.
  for (Standard_Integer i = list->Lower(); i <= list->Upper(); ++i) {
    if (!gone(valueOf(list->Value(i)))) keep.push_back(i);
  }
  // Tested before the empty case, so a list that had no members to begin with comes back as itself
  // and does not count as emptied.
  if (keep.size() == static_cast<std::size_t>(list->Length())) return list;
  if (keep.empty()) return Handle(HArray)();
  const Handle(HArray) kept = new HArray(1, static_cast<Standard_Integer>(keep.size()));
  for (std::size_t k = 0; k < keep.size(); ++k) kept->SetValue(static_cast<Standard_Integer>(k) + 1, list->Value(keep[k]));
  return kept;
}

// Whether a list's holder keeps what is left of it: a new list where one
// was made, false where none is left.
template <class HArray, class Set>
bool Keep(const Handle(HArray)& list, const Handle(HArray)& kept, const Set& set) {
  // Compares handles, not contents. A null list yields a null result, which is equal here, so a
  // holder without a list is kept; the null test below must come second.
  if (kept == list) return true;
  if (kept.IsNull()) return false;
  set(kept);
  return true;
}

}  // namespace

// Entity numbers in the model start at 1, so the arrays have one slot more than there are entities
// and slot 0 stays unused.
STEP_PresentationDrop::STEP_PresentationDrop(const Handle(StepData_StepModel)& model, Graph graph)
    : myModel(model),
      myGraph(std::move(graph)),
      myMark(static_cast<std::size_t>(model->NbEntities()) + 1, 0),
      myCause(static_cast<std::size_t>(model->NbEntities()) + 1, 0) {}

// Also turns a holder's mark 2 into 1. Being queued in myWork is what makes Follow visit its
// users.
void STEP_PresentationDrop::Take(Standard_Integer n, Standard_Integer cause) {
  myMark[static_cast<std::size_t>(n)] = 1;
  myCause[static_cast<std::size_t>(n)] = cause;
  myDropped.push_back(n);
  myWork.push_back(n);
}

Standard_Integer STEP_PresentationDrop::Drop(const std::vector<Standard_Integer>& broken) {
  for (const Standard_Integer n : broken) {
    // A number listed twice in broken is taken only once; each broken entity is its own cause.
    if (myMark[static_cast<std::size_t>(n)] != 1) Take(n, n);
  }
  // Holders are cleaned once the users are all found, and again while one
  // left with nothing, or still referring to what is taken out, goes too.
  for (bool more = true; more;) {
    if (const Standard_Integer refused = Follow(); refused != 0) return refused;
    more = false;
    for (const Standard_Integer holder : myHolders) {
      // Holders still marked 2 are cleaned again each round, since a later removal may hit a list
      // already shortened. Every further round needs a holder to go from 2 to 1, so the loop ends.
      if (myMark[static_cast<std::size_t>(holder)] != 2 || Clean(holder)) continue;
      if (!myGraph.presentation(holder)) return myCause[static_cast<std::size_t>(holder)];
      Take(holder, myCause[static_cast<std::size_t>(holder)]);
      more = true;
    }
  }
  return 0;
}

Standard_Integer STEP_PresentationDrop::Follow() {
  while (!myWork.empty()) {
    const Standard_Integer at = myWork.back();
    myWork.pop_back();
    const Standard_Integer cause = myCause[static_cast<std::size_t>(at)];
    for (std::size_t k = myGraph.firstUser[static_cast<std::size_t>(at)]; k < myGraph.firstUser[static_cast<std::size_t>(at) + 1];
         ++k) {
      const Standard_Integer user = myGraph.users[k];
      // A marked user keeps its first cause, and cycles of references end here.
      if (myMark[static_cast<std::size_t>(user)] != 0) continue;
      const Handle(Standard_Transient) entity = myModel->Value(user);
      // Tested before presentation, so a representation that is not presentation loses list
      // members instead of causing a refusal.
      if (entity->IsKind(STANDARD_TYPE(StepRepr_Representation)) ||
          entity->IsKind(STANDARD_TYPE(StepVisual_PresentationLayerAssignment)) ||
          entity->IsKind(STANDARD_TYPE(StepVisual_Invisibility))) {
        myMark[static_cast<std::size_t>(user)] = 2;
        myCause[static_cast<std::size_t>(user)] = cause;
        myHolders.push_back(user);
      } else if (myGraph.presentation(user)) {
        Take(user, cause);
      } else {
        return cause;
      }
    }
  }
  return 0;
}

bool STEP_PresentationDrop::Clean(Standard_Integer n) {
  const auto gone = [this](const Handle(Standard_Transient)& entity) {
    const Standard_Integer number = entity.IsNull() ? 0 : myModel->Number(entity);
    // A null member or one not in the model has number 0 and stays in the list.
    return number > 0 && myMark[static_cast<std::size_t>(number)] == 1;
  };
  const auto itself = [](const Handle(Standard_Transient)& entity) { return entity; };
  const auto selected = [](const auto& select) { return select.Value(); };
  const Handle(Standard_Transient) entity = myModel->Value(n);
  bool kept = true;
  if (const auto representation = Handle(StepRepr_Representation)::DownCast(entity); !representation.IsNull()) {
    const Handle(StepRepr_HArray1OfRepresentationItem) items = representation->Items();
    kept = Keep(items, Kept(items, itself, gone), [&](const auto& list) { representation->SetItems(list); });
  } else if (const auto layer = Handle(StepVisual_PresentationLayerAssignment)::DownCast(entity); !layer.IsNull()) {
    const Handle(StepVisual_HArray1OfLayeredItem) items = layer->AssignedItems();
    kept = Keep(items, Kept(items, selected, gone), [&](const auto& list) { layer->SetAssignedItems(list); });
  } else if (const auto invisibility = Handle(StepVisual_Invisibility)::DownCast(entity); !invisibility.IsNull()) {
    const Handle(StepVisual_HArray1OfInvisibleItem) items = invisibility->InvisibleItems();
    kept = Keep(items, Kept(items, selected, gone), [&](const auto& list) { invisibility->SetInvisibleItems(list); });
  }
  if (!kept) return false;
  // What it refers to otherwise than through that list.
  std::vector<Standard_Integer> targets;
  myGraph.shared(n, targets);
  for (const Standard_Integer target : targets) {
    // A reference outside the list cannot be shortened away, so the holder itself must go.
    if (myMark[static_cast<std::size_t>(target)] == 1) return false;
  }
  return true;
}

}  // namespace ferrox
