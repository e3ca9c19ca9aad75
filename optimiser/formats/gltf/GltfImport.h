#pragma once
// glTF 2.0 reading into an asset: a .gltf text document, a .glb file, GLB on
// standard input or a document held in memory.
#include "asset/Asset.h"
#include "gltf/TinyGltf.h"
#include "material/ImportContext.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tsnx {

// Reads a .gltf (glb false) or .glb file into an empty asset; glb with an
// empty path reads GLB from standard input. False for a document that cannot
// be used (parser failure, material failure, no scene).
bool importGLTF(const std::string& path, Asset& asset, bool glb);

// The same from bytes in memory. External buffers and images are resolved
// against baseDirectory, or refused altogether when allowExternalFiles is
// false.
bool importGLTFFromMemory(const std::uint8_t* bytes, std::size_t size, Asset& asset, bool glb,
                          const std::string& baseDirectory, bool allowExternalFiles);

// The steps of one import, in the order the driver runs them.
bool importGltfMaterials(const tinygltf::Model& model, Asset& asset, ImportContext& context);
// Node tree of the converted scene, then the meshes it uses; fills nodeMap
// (glTF node index -> node id). False without scenes or for a tree deeper
// than the cache reader accepts.
bool importGltfMeshes(const tinygltf::Model& model, Asset& asset, std::map<int, std::int32_t>& nodeMap);
void importGltfAnimations(const tinygltf::Model& model, const std::map<int, std::int32_t>& nodeMap, Asset& asset);
// The accessor copied tightly packed; empty, with an error line, when it
// cannot be read.
std::shared_ptr<BufferData> makeAnimationBuffer(const tinygltf::Model& model, int accessor);

// Replaces the KHR_draco_mesh_compression data of every primitive by plain
// accessor contents; a primitive that cannot be decoded loses its attributes.
void decodeDracoPrimitives(tinygltf::Model& model);

// The parser refuses index accessors without a buffer view, which Draco
// primitives have: out receives the document (text or GLB) with those
// accessors pointed at the extension's buffer view. False, out untouched,
// when the document needs no change.
bool prepareDracoDocument(const std::uint8_t* bytes, std::size_t size, bool glb, std::vector<std::uint8_t>& out);

// The deepest node tree an import accepts.
constexpr int kMaxGltfNodeDepth = 1024;

} // namespace tsnx
