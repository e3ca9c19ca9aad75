#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/Exchange/Base_Reader_Private.h"

// What the STEP module (libFerroxSTEP.so) exports: one C entry point,
// FERROX_STEP_MODULE_ENTRY, answering the kit core version it was built
// against, the factory of its STEP reader and its STEP writer. The module is
// loaded the first time a STEP file is read or written, so that a process
// converting other CAD files never loads OpenCASCADE's STEP translator.

namespace ferrox {

class ModelData_Model;

struct Exchange_StepModule {
  const char* coreVersion;
  // STEP_Reader's implementation, given the reader's shared parameter body.
  Base_Reader_Private* (*createReader)(const boost::intrusive_ptr<Base_ReaderParametersImpl>& parameters);
  // Writes the model as STEP at path (STEP_Writer). Throws Base_Exception on
  // a failure.
  void (*write)(const ModelData_Model& model, const std::string& path);
};

}  // namespace ferrox

#define FERROX_STEP_MODULE_ENTRY "ferrox_step_module"
extern "C" {
using FerroxStepModuleEntry = const ferrox::Exchange_StepModule* (*)();
}
