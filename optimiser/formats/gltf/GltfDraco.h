#pragma once
// Draco compression of exported meshes (KHR_draco_mesh_compression).
#include "gltf/GltfDocument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsnx {

// The geometry compression of a glTF export, from the settings:
// export:geometryCompression "draco" (1, lossless), "dracoLossy" (2, with
// the geoCompression quantisation bits), anything else 0 (none).
struct GeoCompressionOptions {
    GeoCompressionOptions();
    std::int32_t method = 0;
    std::int32_t positionQuantization = 14;
    std::int32_t normalQuantization = 10;
    std::int32_t uvQuantization = 12;
    // Bits of the generic attributes with method 2; 0 stores them without
    // loss, as the settings leave them. Only a model whose Draco source
    // quantised them (or a compaction that added them) sets these.
    std::int32_t tangentQuantization = 0;
    std::int32_t colorQuantization = 0;
    std::int32_t weightsQuantization = 0;
};

// One vertex attribute of an exported mesh: its bytes for every vertex.
struct GltfAttributeStream {
    std::string attributeName; // "POSITION", "NORMAL", ...
    const char* accessorType = "VEC3";
    std::int32_t components = 3;
    std::int32_t componentType = 5126; // 5126 float or 5123 unsigned short
    std::vector<std::uint8_t> bytes;
    std::size_t vertexBytes() const { return std::size_t(components) * (componentType == 5123 ? 2 : 4); }
};

// The triangles (vertex indices) of one material.
struct GltfPrimitiveBatch {
    std::int32_t material = -1;
    std::vector<std::uint32_t> indices;
};

// Compresses every batch into one Draco stream with its bufferView,
// accessors without bufferView and a primitive carrying the extension.
// False when a batch cannot be encoded.
bool encodeMeshDraco(const std::vector<GltfAttributeStream>& streams, const std::vector<GltfPrimitiveBatch>& batches,
                     const GeoCompressionOptions& options, GltfExportState& state, picojson::array& primitives);

} // namespace tsnx
