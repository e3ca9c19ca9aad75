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
#include <vector>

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
// Gives the largest quantisation bits the streams stored their attributes with.
Asset::DracoQuantization decodeDracoPrimitives(tinygltf::Model& model);

// Replaces every EXT_meshopt_compression buffer view by its decoded data.
// False, with the error logged, when a view's extension or data is unusable.
bool decodeMeshoptBufferViews(tinygltf::Model& model);

// Makes every accessor the import reads dense: a sparse one, and one without
// a buffer view (zeros, as glTF 2.0 reads it). False, with the error logged,
// when a range or index of one lies outside its data.
bool makeAccessorsDense(tinygltf::Model& model);

// The accessors the import reads: primitive attributes and indices, inverse
// bind matrices and animation samplers.
std::set<std::size_t> gltfReadAccessors(const tinygltf::Model& model);

// The zero-initialised bytes the accessors without a buffer view of one
// document may ask for.
constexpr std::size_t kMaxSparseZeroBytes = std::size_t(256) << 20;

// What the preparation of a document for the parser changed, for the import
// to undo or check after parsing.
struct GltfPreparation {
    // Index accessors without a view, given one for the parser.
    std::vector<int> zeroBase;
    // Buffers without uri (not a GLB's BIN chunk), given a placeholder.
    std::vector<int> bufferless;
    // Accessors of a type glTF 2.0 does not define, with that type.
    std::vector<std::pair<int, std::string>> unknownTypes;
    // Animation channels without a target node, taken out.
    std::size_t untargetedChannels = 0;
};

// The parser does not know the compression extensions and refuses index
// accessors without a buffer view: out receives the document (text or GLB)
// with the accessors of Draco primitives pointed at the extension's buffer
// view, sparse index accessors without one at their sparse indices' view,
// and the EXT_meshopt_compression fallback buffers replaced by a
// placeholder, and animation channels without a target node are left out.
// Thorough, for a document the parser refused: also buffers without uri
// (but a GLB's first, its BIN chunk) get a placeholder, index accessors
// without a view one, buffer data URIs the parser's form and unknown
// accessor types "SCALAR"; preparation says what. False, out untouched, when the document needs
// no change.
bool prepareGltfDocument(const std::uint8_t* bytes, std::size_t size, bool glb, std::vector<std::uint8_t>& out,
                         GltfPreparation& preparation, bool thorough = false);

// After parsing a prepared document: the views given for the parser are
// taken away, and an import that would read an accessor of an unknown type
// or from a buffer without data is refused with a message naming it; the
// channels left out are warned about. False, with the error logged, when
// refused.
bool applyGltfPreparation(tinygltf::Model& model, const GltfPreparation& preparation);

// The deepest nesting of arrays and objects a glTF document may have; the
// parsers descend recursively.
constexpr int kMaxGltfJsonDepth = 512;

// The extensions this reader implements; a document that requires another
// one is refused.
bool isImplementedGltfExtension(const std::string& name);

// The deepest node tree an import accepts.
constexpr int kMaxGltfNodeDepth = 1024;

} // namespace tsnx
