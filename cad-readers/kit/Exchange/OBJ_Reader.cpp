/*
 * Hands Base_Reader a mesh-format reader created for "obj"; without arguments, it is built with
 * default reader parameters.
 */
#include "kit/Exchange/OBJ_Reader.h"

#include "kit/Exchange/Exchange_MeshFormatReader.h"

namespace ferrox {

OBJ_Reader::OBJ_Reader() : OBJ_Reader(Base_ReaderParameters()) {}

OBJ_Reader::OBJ_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(Exchange_MeshFormatReader::Create("OBJ_Reader", "obj", 1.0, false), parameters) {}

}  // namespace ferrox
