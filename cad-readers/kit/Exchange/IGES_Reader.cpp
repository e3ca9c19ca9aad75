#include "kit/Exchange/IGES_Reader.h"

#include "kit/Exchange/IGES_ReaderImpl.h"

namespace ferrox {

IGES_Reader::IGES_Reader() : IGES_Reader(Base_ReaderParameters()) {}

IGES_Reader::IGES_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<IGES_ReaderImpl>(), parameters) {}

}  // namespace ferrox
