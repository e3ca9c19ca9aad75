#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_ElementTarget.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox {

// An element target that stands for one scene-graph element, as the
// builder's CreateAssembly, CreateInstance and CreatePart make them. The
// target holds the element (a shared handle): changes made through either
// are the element's.
class FERROX_EXPORT ModelData_SingleElementTarget : public ModelData_ElementTarget {
public:
  explicit ModelData_SingleElementTarget(const ModelData_SceneGraphElement& element);
  ~ModelData_SingleElementTarget() override;

  ModelData_SceneGraphElement SceneGraphElement() const override;

private:
  ModelData_SceneGraphElement myElement;
};

}  // namespace ferrox
