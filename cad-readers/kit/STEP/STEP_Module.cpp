// The STEP module's one entry point: the kit core version it was built
// against, the factory of its reader, which takes no parameters of its own,
// and its writer.
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "kit/Exchange/Exchange_StepModuleInterface.h"
#include "kit/STEP/STEP_ReaderImpl.h"
#include "kit/STEP/STEP_WriterImpl.h"

namespace {

ferrox::Base_Reader_Private* CreateReader(const boost::intrusive_ptr<ferrox::Base_ReaderParametersImpl>&) {
  return new ferrox::STEP_ReaderImpl();
}

const ferrox::Exchange_StepModule kModule{ferrox::kFerroxCoreVersion, &CreateReader, &ferrox::STEP_WriterImpl::Write};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ferrox::Exchange_StepModule* ferrox_step_module() {
  return &kModule;
}
