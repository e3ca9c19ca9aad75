#include "kit/ModelData/ModelData_ElementTarget.h"

namespace ferrox {

ModelData_ElementTarget::~ModelData_ElementTarget() = default;

}  // namespace ferrox
