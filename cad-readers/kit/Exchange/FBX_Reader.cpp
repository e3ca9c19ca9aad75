#include "kit/Exchange/FBX_Reader.h"

#include "kit/Exchange/Exchange_AssetReader.h"

namespace ferrox {

FBX_Reader::FBX_Reader() : FBX_Reader(Base_ReaderParameters()) {}

FBX_Reader::FBX_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_AssetReader>("FBX_Reader", "fbx", 1.0, true), parameters) {}

}  // namespace ferrox
