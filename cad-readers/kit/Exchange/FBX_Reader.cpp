/*
 * Sets up Base_Reader with the shared mesh-format reader for the fbx extension; the default
 * constructor delegates with default parameters.
 */
#include "kit/Exchange/FBX_Reader.h"

#include "kit/Exchange/Exchange_MeshFormatReader.h"

namespace ferrox {

FBX_Reader::FBX_Reader() : FBX_Reader(Base_ReaderParameters()) {}

FBX_Reader::FBX_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(Exchange_MeshFormatReader::Create("FBX_Reader", "fbx", 1.0, true), parameters) {}

}  // namespace ferrox
