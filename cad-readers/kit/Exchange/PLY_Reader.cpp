/*
 * Hands Base_Reader a mesh-format reader created for "ply"; without arguments, it is built with
 * default reader parameters.
 */
#include "kit/Exchange/PLY_Reader.h"

#include "kit/Exchange/Exchange_MeshFormatReader.h"

namespace ferrox {

PLY_Reader::PLY_Reader() : PLY_Reader(Base_ReaderParameters()) {}

PLY_Reader::PLY_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(Exchange_MeshFormatReader::Create("PLY_Reader", "ply", 1.0, false), parameters) {}

}  // namespace ferrox
