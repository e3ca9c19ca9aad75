/*
 * Connects the reader to its module by handing the base an Exchange_ModuleReader built with a
 * counted pointer to the same parameter body as the settings passed in.
 */
#include "kit/Exchange/CAT_Reader.h"

#include "kit/Exchange/Exchange_ModuleReader.h"

namespace ferrox {

CAT_Reader::CAT_Reader() : CAT_Reader(CAT_ReaderParameters()) {}

CAT_Reader::CAT_Reader(const CAT_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_ModuleReader>(
                      "CAT_Reader", "libFerroxCAT.so", boost::intrusive_ptr<Base_ReaderParametersImpl>(&parameters.Body())),
                  parameters) {}

}  // namespace ferrox
