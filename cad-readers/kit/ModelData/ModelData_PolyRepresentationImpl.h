/*
 * Content behind a polygonal representation handle: the triangle sets gathered so far, their
 * level, and the providers that can still supply more. A provider's Feed receives the
 * representation, not this object, so it adds its sets through the public handle.
 */
#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_LazyContent.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox {

class ModelData_PolyRepresentation;

// The content of a polygonal representation: triangle sets at one level of
// detail (ModelData_RM_CoarsePoly, _MediumPoly or _FinePoly).
class FERROX_EXPORT ModelData_PolyRepresentationImpl : public ModelData_BaseObject::Impl {
public:
  class FERROX_EXPORT Provider : public Base_HandledObject {
  public:
    ~Provider() override;
    virtual void Feed(ModelData_PolyRepresentation& representation) = 0;
    // Not pure, unlike the form above, so a provider need only implement the one without a status.
    virtual void Feed(ModelData_PolyRepresentation& representation, const Base_ProgressStatus& status);
  };

  int TypeId() const noexcept override;

  ModelData_LazyContent<Provider> lazy;
  unsigned level = ModelData_RM_FinePoly;
  std::vector<ModelData_IndexedTriangleSet> sets;
};

}  // namespace ferrox
