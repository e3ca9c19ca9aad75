/*
 * Builds the INV reader as a Base_Reader over an Exchange_ModuleReader, which holds a counted
 * pointer to the body of the same parameters.
 */
#include "kit/Exchange/INV_Reader.h"

#include "kit/Exchange/Exchange_ModuleReader.h"

namespace ferrox {

INV_Reader::INV_Reader() : INV_Reader(INV_ReaderParameters()) {}

INV_Reader::INV_Reader(const INV_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_ModuleReader>(
                      "INV_Reader", "libFerroxINV.so", boost::intrusive_ptr<Base_ReaderParametersImpl>(&parameters.Body())),
                  parameters) {}

}  // namespace ferrox
