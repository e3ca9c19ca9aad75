/*
 * Sets up Base_Reader with the shared mesh-format reader, which takes both the glb and gltf
 * extensions here.
 */
#include "kit/Exchange/GLTF_Reader.h"

#include "kit/Exchange/Exchange_MeshFormatReader.h"

namespace ferrox {

GLTF_Reader::GLTF_Reader() : GLTF_Reader(Base_ReaderParameters()) {}

GLTF_Reader::GLTF_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(Exchange_MeshFormatReader::Create("GLTF_Reader", "glb gltf", 1000.0, true), parameters) {}

}  // namespace ferrox
