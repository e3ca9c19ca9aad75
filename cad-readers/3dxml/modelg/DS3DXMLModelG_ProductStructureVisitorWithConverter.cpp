#include "modelg/DS3DXMLModelG_ProductStructureVisitorWithConverter.h"

#include "schema/DS3DXMLSchema_CGREntities.h"

namespace ferrox::internal {

namespace {

// Whether the tree holds a non-empty face list, in a polygonal
// representation's own faces or in one of its levels of detail. Edge sets
// are not looked into.
class FaceFinder : public CATBase_CGRVoidEntityVisitor<true> {
public:
  bool VisitEnter(const CATCGRSchema_PolygonalRep& rep) override {
    for (const CATCGRSchema_EntityHandle& set : rep.primitiveSets) {
      const auto* faces = dynamic_cast<const CATCGRSchema_Faces*>(set.get());
      if (faces) {
        myFound = myFound || HoldsFace(*faces);
        break;
      }
    }
    for (const auto& level : rep.levelsOfDetail) {
      if (!level) continue;
      for (const auto& faces : level->faceSets) myFound = myFound || (faces && HoldsFace(*faces));
    }
    return false;
  }
  bool Found() const { return myFound; }

private:
  static bool HoldsFace(const CATCGRSchema_Faces& faces) {
    for (const CATCGRSchema_EntityHandle& primitive : faces.primitives) {
      if (dynamic_cast<const CATCGRSchema_Face*>(primitive.get())) return true;
    }
    return false;
  }
  bool myFound = false;
};

}  // namespace

bool DS3DXMLModelG_ProductStructureVisitorWithConverter::HasUsefulGeometry(
    const DS3DXMLSchema_ReferenceRep& representation) {
  if (representation.format == "TECHREP") return false;
  const auto* content = dynamic_cast<const CATCGRSchema_Representation*>(representation.representation);
  if (!content || !content->child) return false;
  FaceFinder finder;
  content->child->Accept(finder);
  return finder.Found();
}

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
  myPaths->PushPathStep(instance);
  if (!myPaths->CurrentVisibility()) return false;
  myConverter->SetCurrentColor(myPaths->CurrentColor());
  myConverter->SetCurrentRelativeMatrix(myPaths->CurrentRelativeMatrix());
  return EnterCommon(instance);
}

void DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitLeave(const DS3DXMLSchema_Instance3D& instance) {
  if (myPaths->CurrentVisibility()) LeaveCommon(instance);
  myPaths->PopPathStep();
}

bool DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitEnter(const DS3DXMLSchema_InstanceRep& instance) {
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
  const bool useful = myUseful.empty() ? HasUsefulGeometry(representation) : bool(myUseful.back());
  myUseful.push_back(useful);
  return useful && EnterCommon(representation);
}

void DS3DXMLModelG_ProductStructureVisitorWithConverter::VisitLeave(const DS3DXMLSchema_ReferenceRep& representation) {
  if (myUseful.back()) LeaveCommon(representation);
  myUseful.pop_back();
}

}  // namespace ferrox::internal
