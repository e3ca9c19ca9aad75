#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/Exchange/Base_Reader_Private.h"

// What a reader module (libFerroxCAT.so, libFerroxDS3DXML.so,
// libFerroxINV.so) exports: one C entry point, FERROX_READER_MODULE_ENTRY,
// answering the kit core version it was built against and the factory of
// its reader implementation, given the reader's shared parameter body.

namespace ferrox {

// The version of this kit core; a module built against another is refused.
// (The shared library's version, cad-readers/kit/CMakeLists.txt.)
inline constexpr const char* kFerroxCoreVersion = "1.0.0";

struct Exchange_ReaderModule {
  const char* coreVersion;
  Base_Reader_Private* (*createReader)(const boost::intrusive_ptr<Base_ReaderParametersImpl>& parameters);
};

}  // namespace ferrox

#define FERROX_READER_MODULE_ENTRY "ferrox_reader_module"
extern "C" {
using FerroxReaderModuleEntry = const ferrox::Exchange_ReaderModule* (*)();
}
