// The module's one entry point: the kit core version it was built against
// and the factory of its reader over the shared parameter body.
#include "INVImpl_Reader.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"

namespace {

ferrox::Base_Reader_Private* CreateReader(const boost::intrusive_ptr<ferrox::Base_ReaderParametersImpl>& parameters) {
  auto* body = dynamic_cast<ferrox::INVImpl_ReaderParameters*>(parameters.get());
  return new ferrox::internal::INVImpl_Reader(
      ferrox::INV_ReaderParameters(boost::intrusive_ptr<ferrox::INVImpl_ReaderParameters>(body)));
}

const ferrox::Exchange_ReaderModule kModule{ferrox::kFerroxCoreVersion, &CreateReader};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ferrox::Exchange_ReaderModule* ferrox_reader_module() {
  return &kModule;
}
