#pragma once

// The serialised form in which hosts receive and hand in whole models: a JSON
// description of counts and one binary block (vertices, triangle indices,
// normals, line indices, then colours as written, or texture coordinates and
// RGBA texels as read). Injected models are named by the block's content hash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "ARE/AREMesh.h"
#include "ARE/AREModelID.h"
#include "Base/KRVExport.h"

namespace KRV {

class BinarySerializerOutputStream;

struct KW_EXPORT SerializedModelDescription {
  uint64_t binaryOffset = 0;
  uint64_t vertexCount = 0;
  uint64_t triangleIndexCount = 0;
  uint64_t lineIndexCount = 0;
  uint64_t normalCount = 0;
  uint64_t uvCount = 0;
  uint64_t textureWidth = 0;
  uint64_t textureHeight = 0;
};

struct KW_EXPORT InjectedModel {
  /// "model:injected:" followed by the Base64 SHA-1 of the block.
  std::string name;
  std::shared_ptr<ARE::Mesh> mesh;
};

/// Required counts throw ParameterWrongType (type "UInt64") when missing or
/// not unsigned integers; "uvCount", "textureWidth", "textureHeight" default to 0.
KW_EXPORT SerializedModelDescription readSerializedModelDescription(const Json::Value& description);

/// Merges the meshes (each under its own transform) into one block appended
/// to the stream and returns its description.
KW_EXPORT Json::Value serializeModel(const std::vector<std::shared_ptr<ARE::Mesh>>& meshes,
                                     BinarySerializerOutputStream& stream);

/// Rebuilds the mesh of a serialised model. Reads beyond the block, indices
/// beyond the vertices and per-vertex arrays shorter than the vertices throw
/// CommandInternalProblem "Out of bounds access.".
KW_EXPORT InjectedModel deserializeModel(const uint8_t* data, size_t size, const Json::Value& description);

/// The Base64 text (28 characters, RFC 4648 alphabet with padding) of the
/// SHA-1 digest of the bytes: the content hash of model files and blocks.
KW_EXPORT std::string computeContentHash(const uint8_t* data, size_t size);

/// "injected:" followed by the Base64 SHA-1 of the bytes the counts cover.
KW_EXPORT std::string computeSerializedModelHash(const uint8_t* data, size_t size,
                                                 const SerializedModelDescription& description);

/// "model:" followed by computeSerializedModelHash.
KW_EXPORT std::string getModelHashFromSerializedModel(const uint8_t* data, size_t size,
                                                      const Json::Value& description);

/// The 32-bit FNV-1a of the name, its bytes taken as signed 8-bit values.
KW_EXPORT ARE::ModelID makeModelID(const std::string& name);

}  // namespace KRV
