#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_ElementTarget.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelG/ModelG_ModelBuilder.h"
#include "modelg/DS3DXMLModelG_ColorStack.h"
#include "schema/DS3DXMLSchema_Instance3D.h"
#include "schema/DS3DXMLSchema_InstanceRep.h"
#include "schema/DS3DXMLSchema_Reference3D.h"
#include "schema/DS3DXMLSchema_ReferenceRep.h"

namespace ferrox::internal {

// Makes the kit elements of the product structure through the kit's model
// builder: a reference becomes an assembly, an instance or a representation
// instance an instance, a representation reference a part whose polygonal
// representation a provider feeds later. An instance gets its relative
// matrix (the default view's for its path, else its own) as placement, and
// the default view's colour for its path as appearance when that colour is
// complete. The archive's millimetres, in placements and tessellation, are
// multiplied by `scale` into the model's unit. Map creates an element; VisitEnter links it where the walk is
// (first tells a new element from a shared one); VisitLeave goes back up.
class DS3DXMLModelG_ProductStructureConverter {
public:
  using Target = boost::intrusive_ptr<ModelData_ElementTarget>;

  explicit DS3DXMLModelG_ProductStructureConverter(const ModelData_Model& model, double scale = 1.0);

  // What the default view gives the instance about to be entered.
  void SetCurrentColor(const DS3DXMLSchema_RGBAColor* color) { myCurrentColor = color; }
  void SetCurrentRelativeMatrix(const std::vector<double>* matrix) { myCurrentMatrix = matrix; }

  Target Map(const DS3DXMLSchema_Reference3D& reference);
  Target Map(const DS3DXMLSchema_Instance3D& instance);
  Target Map(const DS3DXMLSchema_InstanceRep& instance);
  Target Map(const DS3DXMLSchema_ReferenceRep& representation);

  void VisitEnter(const DS3DXMLSchema_Instance3D& instance, const Target& element, bool first);
  void VisitLeave(const DS3DXMLSchema_Instance3D& instance, const Target& element);
  template <class Entity>
  void VisitEnter(const Entity&, const Target& element, bool first) {
    myBuilder.VisitEnter(element, first);
  }
  template <class Entity>
  void VisitLeave(const Entity&, const Target&) {
    myBuilder.VisitLeave();
  }

private:
  double myScale;
  const DS3DXMLSchema_RGBAColor* myCurrentColor = nullptr;
  const std::vector<double>* myCurrentMatrix = nullptr;
  ModelG_ModelBuilder myBuilder;
  ModelData_AppearanceRepository myRepository;  // shares the target model's store
  DS3DXMLModelG_ColorStack myColors;
};

}  // namespace ferrox::internal
