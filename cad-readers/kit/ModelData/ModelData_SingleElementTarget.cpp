/*
 * Hands back the element handle given at construction, without testing it, so an empty element
 * comes back as an empty one.
 */
#include "kit/ModelData/ModelData_SingleElementTarget.h"

namespace ferrox {

ModelData_SingleElementTarget::ModelData_SingleElementTarget(const ModelData_SceneGraphElement& element)
    : myElement(element) {}

ModelData_SingleElementTarget::~ModelData_SingleElementTarget() = default;

ModelData_SceneGraphElement ModelData_SingleElementTarget::SceneGraphElement() const { return myElement; }

}  // namespace ferrox
