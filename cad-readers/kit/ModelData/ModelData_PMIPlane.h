#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_BaseObject.h"
#include "kit/ModelData/ModelData_Plane.h"

namespace ferrox {

// The plane of PMI elements (an annotation plane), shared by the elements
// drawn in it and listed in their PMI table.
class FERROX_EXPORT ModelData_PMIPlane : public ModelData_BaseObject {
public:
  class FERROX_EXPORT Impl : public ModelData_BaseObject::Impl {
  public:
    explicit Impl(const ModelData_Plane& plane) : plane(plane) {}
    int TypeId() const noexcept override;
    const ModelData_Plane plane;
  };

  ModelData_PMIPlane() noexcept = default;
  // A new PMI plane on the plane; an empty plane stands for the XY plane of
  // the model.
  explicit ModelData_PMIPlane(const ModelData_Plane& plane);
  explicit ModelData_PMIPlane(const ModelData_BaseObject& object) noexcept;

  // The plane; an empty plane for an empty handle.
  ModelData_Plane Plane() const;
  // The plane's placement (the model's XY placement for an empty plane).
  ModelData_Axis3Placement Placement() const;
};

}  // namespace ferrox
