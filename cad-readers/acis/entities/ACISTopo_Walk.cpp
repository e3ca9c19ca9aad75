// The topology walk of Accept: body → lumps → shells → faces → loops →
// coedges → edges → vertices. Chains (lumps, shells, faces and loops through
// Next, a loop's coedges through their ring) are followed until they end or
// come back to an entity met before, so a damaged chain cannot loop.
#include <unordered_set>

#include "ACISTopo_Body.h"
#include "ACISTopo_Coedge.h"
#include "ACISTopo_Edge.h"
#include "ACISTopo_Face.h"
#include "ACISTopo_Loop.h"
#include "ACISTopo_Lump.h"
#include "ACISTopo_Shell.h"
#include "ACISTopo_Vertex.h"
#include "base/ACISBase_EntityVisitor.h"

namespace ferrox::internal {

namespace {

// Calls Accept on each item from first onwards, moving on through the member that next selects.
// DownCast gives null for an empty target or one of another type, and either ends the chain.
template <typename T>
void VisitChain(const ACISBase_Pointer& first, ACISBase_Pointer T::*next, ACISBase_EntityVisitor& visitor) {
  // Insertion fails for an item already met, so a ring A, B, C, A visits three items and stops.
  // The set lasts for one call only: an edge used by two coedges is still visited twice.
  std::unordered_set<const T*> seen;
  for (auto item = opencascade::handle<T>::DownCast(first.Target); !item.IsNull() && seen.insert(item.get()).second;
       item = opencascade::handle<T>::DownCast((item.get()->*next).Target)) {
    item->Accept(visitor);
  }
}

// Visits a single target, and skips it when it is empty or not a T.
template <typename T>
void VisitOne(const ACISBase_Pointer& pointer, ACISBase_EntityVisitor& visitor) {
  const auto item = opencascade::handle<T>::DownCast(pointer.Target);
  if (!item.IsNull()) {
    item->Accept(visitor);
  }
}

}  // namespace

// A false from VisitEnter skips the children, but VisitLeave still runs, so enter and leave calls
// stay paired. The other Accept methods keep this rule.
void ACISTopo_Body::Accept(ACISBase_EntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    VisitChain(Lump, &ACISTopo_Lump::Next, visitor);
  }
  visitor.VisitLeave(*this);
}

void ACISTopo_Lump::Accept(ACISBase_EntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    VisitChain(Shell, &ACISTopo_Shell::Next, visitor);
  }
  visitor.VisitLeave(*this);
}

void ACISTopo_Shell::Accept(ACISBase_EntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    VisitChain(Face, &ACISTopo_Face::Next, visitor);
  }
  visitor.VisitLeave(*this);
}

void ACISTopo_Face::Accept(ACISBase_EntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    VisitChain(Loop, &ACISTopo_Loop::Next, visitor);
  }
  visitor.VisitLeave(*this);
}

void ACISTopo_Loop::Accept(ACISBase_EntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    VisitChain(Coedge, &ACISTopo_Coedge::Next, visitor);
  }
  visitor.VisitLeave(*this);
}

// Partner is not followed, so the walk stays within the current loop.
void ACISTopo_Coedge::Accept(ACISBase_EntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    VisitOne<ACISTopo_Edge>(Edge, visitor);
  }
  visitor.VisitLeave(*this);
}

void ACISTopo_Edge::Accept(ACISBase_EntityVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    VisitOne<ACISTopo_Vertex>(Start, visitor);
    // A closed edge starts and ends at one vertex, which is visited once.
    if (End.Target != Start.Target) {
      VisitOne<ACISTopo_Vertex>(End, visitor);
    }
  }
  visitor.VisitLeave(*this);
}

// Nothing lies below a vertex in the walk, so the result of VisitEnter is not needed.
void ACISTopo_Vertex::Accept(ACISBase_EntityVisitor& visitor) const {
  visitor.VisitEnter(*this);
  visitor.VisitLeave(*this);
}

}  // namespace ferrox::internal
