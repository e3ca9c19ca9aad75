#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_PolyRepresentationImpl.h"
#include "kit/ModelData/ModelData_PolyShapeList.h"
#include "kit/ModelData/ModelData_Representation.h"

namespace ferrox {

// A part's polygonal representation at one level of detail: triangle sets,
// each with its appearance. Content may come from providers, fed on first
// need (Get, Feed), not by IsNull or Level.
class FERROX_EXPORT ModelData_PolyRepresentation : public ModelData_Representation {
public:
  using Provider = ModelData_PolyRepresentationImpl::Provider;

  // level: ModelData_RM_CoarsePoly, _MediumPoly or _FinePoly (others give fine).
  static ModelData_PolyRepresentation Create(unsigned level = ModelData_RM_FinePoly);
  ModelData_PolyRepresentation() noexcept = default;
  explicit ModelData_PolyRepresentation(const ModelData_BaseObject& object) noexcept;

  unsigned Level() const noexcept;
  void AddProvider(const boost::intrusive_ptr<Provider>& provider);
  void Feed() const;

  void Add(ModelData_IndexedTriangleSet set);
  ModelData_PolyShapeList Get() const;

  ModelData_PolyRepresentationImpl& Impl() const noexcept { return *ImplAs<ModelData_PolyRepresentationImpl>(); }
};

}  // namespace ferrox
