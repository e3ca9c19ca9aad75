/*
 * Passes the base an Exchange_UnavailableReader that knows the reader's name, with the parameters
 * handed on beside it.
 */
#include "kit/Exchange/DXF_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

DXF_Reader::DXF_Reader() : DXF_Reader(Base_ReaderParameters()) {}

DXF_Reader::DXF_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("DXF_Reader"), parameters) {}

}  // namespace ferrox
