#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_BaseObject.h"

namespace ferrox {

// The base of a part's representations (B-rep, polygonal).
class FERROX_EXPORT ModelData_Representation : public ModelData_BaseObject {
public:
  ModelData_Representation() noexcept = default;

protected:
  using ModelData_BaseObject::ModelData_BaseObject;
};

}  // namespace ferrox
