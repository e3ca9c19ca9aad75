#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelG/ModelG_BaseBuilder.h"

namespace ferrox {

// The builder of a model: elements entered with nothing around them become
// roots of the model (ModelData_Model::AddRoot). The builder holds a shared
// handle of the model.
class FERROX_EXPORT ModelG_ModelBuilder : public ModelG_BaseBuilder {
public:
  explicit ModelG_ModelBuilder(const ModelData_Model& model);
  ~ModelG_ModelBuilder() override;

  const ModelData_Model& Model() const noexcept { return myModel; }

protected:
  void LinkRoot(const ModelData_SceneGraphElement& element) override;

private:
  ModelData_Model myModel;
};

}  // namespace ferrox
