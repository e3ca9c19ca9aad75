/*
 * Passes the model and the path on to the write function of the STEP module.
 */
#include "kit/Exchange/STEP_Writer.h"

#include "kit/Exchange/Exchange_ModuleLoader.h"

namespace ferrox {

void STEP_Writer::Write(const ModelData_Model& model, const std::string& path) {
  Exchange_ModuleLoader::LoadStep("STEP_Writer").write(model, path);
}

}  // namespace ferrox
