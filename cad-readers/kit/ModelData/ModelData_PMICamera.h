#pragma once

#include "kit/ModelData/ModelData_Direction.h"
#include "kit/ModelData/ModelData_Point.h"

namespace ferrox {

// The camera of a saved PMI view, as the file gives it: two points (the eye
// and the point looked at) and the up direction.
class ModelData_PMICamera {
public:
  ModelData_PMICamera() = default;
  ModelData_PMICamera(const ModelData_Point& firstPoint, const ModelData_Point& secondPoint,
                      const ModelData_Direction& direction) noexcept
      : myFirst(firstPoint), mySecond(secondPoint), myDirection(direction) {}

  const ModelData_Point& FirstPoint() const noexcept { return myFirst; }
  const ModelData_Point& SecondPoint() const noexcept { return mySecond; }
  const ModelData_Direction& Direction() const noexcept { return myDirection; }

private:
  ModelData_Point myFirst;
  ModelData_Point mySecond;
  ModelData_Direction myDirection;
};

}  // namespace ferrox
