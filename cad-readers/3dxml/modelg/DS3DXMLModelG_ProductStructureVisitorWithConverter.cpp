/*
 * Steers the walk: each enter decides whether the converter sees the entity, and its result tells
 * whether to go below it. The code needs a leave for every enter, even one that returned false,
 * because path steps and the flags in myUseful are pushed on enter and popped on leave. Elements
 * are remembered by the address of their entity, so the entities must stay in place during the
 * walk.
 */
#include "modelg/DS3DXMLModelG_ProductStructureVisitorWithConverter.h"

#include <algorithm>

#include "schema/DS3DXMLSchema_CGREntities.h"

namespace ferrox::internal {

namespace {

// Whether the tree holds something the conversion can mesh: a faces set
// with faces (in a representation or one of its levels of detail), an
// extended set made only of faces, or a cylinder with rim points. The walk
// goes into bags and polygonal representations until something is found,
// and never into edge sets.
class UsefullGeometryChecker : public CATBase_CGRVoidEntityVisitor<true> {
public:
  bool VisitEnter(const CATCGRSchema_BagRep&) override { return !myFound; }
  bool VisitEnter(const CATCGRSchema_Cylinder3DRep& cylinder) override {
    if (!myFound) {
      myFound = !cylinder.cylinders.empty() && cylinder.cylinders.front() && !cylinder.cylinders.front()->points.empty();
    }
    return false;
  }
  bool VisitEnter(const CATCGRSchema_Edges&) override { return false; }
  bool VisitEnter(const CATCGRSchema_ExtendedPrimitiveSet& set) override {
    if (!myFound) {
      // A null entry fails the cast and, like a primitive that is not a face, keeps the whole set
      // from counting.
      myFound = std::all_of(set.primitives.begin(), set.primitives.end(), [](const CATCGRSchema_EntityHandle& p) {
        return dynamic_cast<const CATCGRSchema_Face*>(p.get()) != nullptr;
      });
    }
    return false;
  }
  bool VisitEnter(const CATCGRSchema_Faces& faces) override {
    // The flag is only ever raised, so an empty set met later does not undo a find.
    if (!faces.primitives.empty()) myFound = true;
    return false;
  }
  bool VisitEnter(const CATCGRSchema_PolygonalRep&) override { return !myFound; }
  bool Found() const { return myFound; }

private:
  bool myFound = false;
};

}  // namespace

bool DS3DXMLModelG_ProductStructureVisitorWithConverter::HasUsefulGeometry(
    const DS3DXMLSchema_ReferenceRep& representation) {
  if (representation.format == "TECHREP") return false;
  const auto* content = dynamic_cast<const CATCGRSchema_Representation*>(representation.representation);
  if (!content || !content->child) return false;
  UsefullGeometryChecker checker;
  content->child->Accept(checker);
  return checker.Found();
}

// Returns true only the first time an entity is met. Both branches enter the converter, so
// LeaveCommon has to follow even when this returns false.
template <class Entity>
bool DS3DXMLModelG_ProductStructureVisitorWithConverter::EnterCommon(const Entity& entity) {
  auto found = myElements.find(&entity);
  if (found != myElements.end()) {
    myConverter->VisitEnter(entity, found->second, false);
    return false;
  }
  DS3DXMLModelG_ProductStructureConverter::Target element = myConverter->Map(entity);
  myElements.emplace(&entity, element);
  myConverter->VisitEnter(entity, element, true);
  return true;
}

template <class Entity>
void DS3DXMLModelG_ProductStructureVisitorWithConverter::LeaveCommon(const Entity& entity) {
  auto found = myElements.find(&entity);
  if (found != myElements.end()) myConverter->VisitLeave(entity, found->second);
}

bool DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitEnter(const DS3DXMLSchema_Instance3D& instance) {
  // The step comes first, since visibility, colour and matrix are read for the path that ends in
  // this instance. A hidden instance gets its step too, because the leave pops one regardless.
  myPaths->PushPathStep(instance);
  if (!myPaths->CurrentVisibility()) return false;
  myConverter->SetCurrentColor(myPaths->CurrentColor());
  myConverter->SetCurrentRelativeMatrix(myPaths->CurrentRelativeMatrix());
  return EnterCommon(instance);
}

void DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitLeave(const DS3DXMLSchema_Instance3D& instance) {
  // Visibility has to be read before the pop, while the path still ends in this instance. A hidden
  // instance never entered the converter, so leaving it there would pop a colour and a builder
  // level that belong to an instance above.
  if (myPaths->CurrentVisibility()) LeaveCommon(instance);
  myPaths->PopPathStep();
}

bool DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitEnter(const DS3DXMLSchema_InstanceRep& instance) {
  // Testing the representation already here keeps an instance element from being made for content
  // that will be dropped. An instance without a reference has nothing to test and is kept.
  const bool useful = !instance.instanceOf || HasUsefulGeometry(*instance.instanceOf);
  myUseful.push_back(useful);
  return useful && EnterCommon(instance);
}

void DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitLeave(const DS3DXMLSchema_InstanceRep& instance) {
  if (myUseful.back()) LeaveCommon(instance);
  myUseful.pop_back();
}

bool DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitEnter(const DS3DXMLSchema_Reference3D& reference) {
  return EnterCommon(reference);
}

void DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitLeave(const DS3DXMLSchema_Reference3D& reference) {
  LeaveCommon(reference);
}

bool DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitEnter(const DS3DXMLSchema_ReferenceRep& representation) {
  // Below a representation instance the top flag is the answer already found for this content, so
  // the geometry is not searched twice. The flag is pushed again so that both leaves have one of
  // their own to pop.
  const bool useful = myUseful.empty() ? HasUsefulGeometry(representation) : bool(myUseful.back());
  myUseful.push_back(useful);
  return useful && EnterCommon(representation);
}

void DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitLeave(const DS3DXMLSchema_ReferenceRep& representation) {
  if (myUseful.back()) LeaveCommon(representation);
  myUseful.pop_back();
}

}  // namespace ferrox::internal
