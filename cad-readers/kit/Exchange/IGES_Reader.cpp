/*
 * Wraps a module reader in Base_Reader.
 */
#include "kit/Exchange/IGES_Reader.h"

#include "kit/Exchange/Exchange_ModuleReader.h"

namespace ferrox {

IGES_Reader::IGES_Reader() : IGES_Reader(Base_ReaderParameters()) {}

// The counted pointer keeps the parameters' body alive for the module reader after the default
// constructor's temporary is gone.
IGES_Reader::IGES_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_ModuleReader>(
                      "IGES_Reader", "libFerroxIGES.so",
                      boost::intrusive_ptr<Base_ReaderParametersImpl>(&parameters.Body())),
                  parameters) {}

}  // namespace ferrox
