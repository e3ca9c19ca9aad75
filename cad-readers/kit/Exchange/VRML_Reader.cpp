/*
 * Sets up Base_Reader with a VRML_ReaderImpl of its own, which does the parsing and conversion.
 */
#include "kit/Exchange/VRML_Reader.h"

#include "kit/Exchange/VRML_ReaderImpl.h"

namespace ferrox {

VRML_Reader::VRML_Reader() : VRML_Reader(Base_ReaderParameters()) {}

VRML_Reader::VRML_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<VRML_ReaderImpl>(), parameters) {}

}  // namespace ferrox
