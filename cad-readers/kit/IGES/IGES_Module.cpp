// The IGES module's one entry point: the kit core version it was built
// against and the factory of its reader, which takes no parameters of its
// own.
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "kit/IGES/IGES_ReaderImpl.h"

namespace {

ferrox::Base_Reader_Private* CreateReader(const boost::intrusive_ptr<ferrox::Base_ReaderParametersImpl>&) {
  return new ferrox::IGES_ReaderImpl();
}

const ferrox::Exchange_ReaderModule kModule{ferrox::kFerroxCoreVersion, &CreateReader};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ferrox::Exchange_ReaderModule* ferrox_reader_module() {
  return &kModule;
}
