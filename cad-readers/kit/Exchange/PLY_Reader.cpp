#include "kit/Exchange/PLY_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

PLY_Reader::PLY_Reader() : PLY_Reader(Base_ReaderParameters()) {}

PLY_Reader::PLY_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("PLY_Reader"), parameters) {}

}  // namespace ferrox
