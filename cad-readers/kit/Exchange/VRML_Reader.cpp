#include "kit/Exchange/VRML_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

VRML_Reader::VRML_Reader() : VRML_Reader(Base_ReaderParameters()) {}

VRML_Reader::VRML_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("VRML_Reader"), parameters) {}

}  // namespace ferrox
