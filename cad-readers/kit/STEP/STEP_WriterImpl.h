#pragma once

#include <string>

namespace ferrox {

class ModelData_Model;

// STEP_Writer's implementation over OpenCASCADE's STEPCAFControl_Writer,
// the STEP module's writer (libFerroxSTEP.so): the model's B-reps through
// an XCAF document, faceted shells as records of their own
// (STEP_FacetedRecords). Throws Base_Exception on a failure.
class STEP_WriterImpl {
public:
  static void Write(const ModelData_Model& model, const std::string& path);
};

}  // namespace ferrox
