#include "kit/Exchange/PLY_Reader.h"

#include "kit/Exchange/Exchange_AssetReader.h"

namespace ferrox {

PLY_Reader::PLY_Reader() : PLY_Reader(Base_ReaderParameters()) {}

PLY_Reader::PLY_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_AssetReader>("PLY_Reader", "ply", 1.0, false), parameters) {}

}  // namespace ferrox
