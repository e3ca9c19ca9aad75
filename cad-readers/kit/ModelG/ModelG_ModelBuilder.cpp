/*
 * Supplies the root step of the base builder, whose VisitEnter calls LinkRoot while its stack is
 * empty.
 */
#include "kit/ModelG/ModelG_ModelBuilder.h"

namespace ferrox {

ModelG_ModelBuilder::ModelG_ModelBuilder(const ModelData_Model& model) : myModel(model) {}

ModelG_ModelBuilder::~ModelG_ModelBuilder() = default;

void ModelG_ModelBuilder::LinkRoot(const ModelData_SceneGraphElement& element) { myModel.AddRoot(element); }

}  // namespace ferrox
