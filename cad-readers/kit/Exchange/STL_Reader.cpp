/*
 * Sets up Base_Reader with the shared mesh-format implementation for "stl"; the default
 * constructor delegates with default parameters.
 */
#include "kit/Exchange/STL_Reader.h"

#include "kit/Exchange/Exchange_MeshFormatReader.h"

namespace ferrox {

STL_Reader::STL_Reader() : STL_Reader(Base_ReaderParameters()) {}

STL_Reader::STL_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(Exchange_MeshFormatReader::Create("STL_Reader", "stl", 1.0, false), parameters) {}

}  // namespace ferrox
