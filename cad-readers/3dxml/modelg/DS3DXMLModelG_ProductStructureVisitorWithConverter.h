#pragma once

#include <unordered_map>
#include <vector>

#include "modelg/DS3DXMLModelG_ProductStructureConverter.h"
#include "modelg/DS3DXMLModelG_PropertyPathProvider.h"

namespace ferrox::internal {

// Decides, during the walk of the structured model, what is converted and
// hands each entity to the converter. An entity met again is linked again
// as the element made the first time, and what lies below it is not walked
// again. An instance whose path the default view hides is dropped with all
// below it; a representation that carries no useful geometry (a "TECHREP"
// one, one without content, one without faces) is dropped with its
// representation instance.
class DS3DXMLModelG_ProductStructureVisitorWithConverter {
public:
  DS3DXMLModelG_ProductStructureVisitorWithConverter(DS3DXMLModelG_ProductStructureConverter& converter,
                                                     DS3DXMLModelG_PropertyPathProvider& paths)
      : myConverter(&converter), myPaths(&paths) {}

  bool VisitEnter(const DS3DXMLSchema_Instance3D& instance);
  void VisitLeave(const DS3DXMLSchema_Instance3D& instance);
  bool VisitEnter(const DS3DXMLSchema_InstanceRep& instance);
  void VisitLeave(const DS3DXMLSchema_InstanceRep& instance);
  bool VisitEnter(const DS3DXMLSchema_Reference3D& reference);
  void VisitLeave(const DS3DXMLSchema_Reference3D& reference);
  bool VisitEnter(const DS3DXMLSchema_ReferenceRep& representation);
  void VisitLeave(const DS3DXMLSchema_ReferenceRep& representation);

  // The test of useful geometry.
  static bool HasUsefulGeometry(const DS3DXMLSchema_ReferenceRep& representation);

private:
  template <class Entity>
  bool EnterCommon(const Entity& entity);
  template <class Entity>
  void LeaveCommon(const Entity& entity);

  std::unordered_map<const void*, DS3DXMLModelG_ProductStructureConverter::Target> myElements;
  DS3DXMLModelG_ProductStructureConverter* myConverter;
  DS3DXMLModelG_PropertyPathProvider* myPaths;
  std::vector<bool> myUseful;
};

}  // namespace ferrox::internal
