// The module's one entry point: the kit core version it was built against
// and the factory of its reader, given the reader's shared parameter body.
#include "impl/CATImpl_Reader.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"

namespace {

ferrox::Base_Reader_Private* CreateReader(const boost::intrusive_ptr<ferrox::Base_ReaderParametersImpl>& parameters) {
  return new ferrox::internal::CATImpl_Reader(parameters);
}

const ferrox::Exchange_ReaderModule kModule{ferrox::kFerroxCoreVersion, &CreateReader};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ferrox::Exchange_ReaderModule* ferrox_reader_module() {
  return &kModule;
}
