#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox {

// What a model builder (ModelG_BaseBuilder) creates and links: a counted
// object, held by boost::intrusive_ptr, that stands for a scene-graph
// element of the model being built (an assembly, an instance or a part).
// Readers keep targets in their caches of converted elements and enter them
// into the builder again where an element is shared.
class FERROX_EXPORT ModelData_ElementTarget : public Base_HandledObject {
public:
  ~ModelData_ElementTarget() override;

  // The element the target stands for; empty when it stands for none.
  virtual ModelData_SceneGraphElement SceneGraphElement() const = 0;
};

}  // namespace ferrox
