#pragma once
// The quantized, sparse and compressed fixtures written by gltfpack and
// glTF-Transform (in gltf/tests/data), with the model each was written from
// and the quantization it used.
#include <string>

namespace tsnx::test {

struct ToolFixture {
    const char* file;
    const char* source; // the uncompressed model it was written from
    int positionBits, normalBits, uvBits;
};

// gltfpack 0.18 with its defaults (positions 14 bits, normals 8, UVs 12) and
// -cc (EXT_meshopt_compression with filters); glTF-Transform's quantize
// (14, 10, 12), meshopt (its own quantization), draco (14, 10, 12), both
// combined, and sparse (lossless).
inline const ToolFixture kToolFixtures[] = {
    {"armchair_gltfpack.glb", "armchair", 14, 8, 12},
    {"armchair_gltfpack_cc.glb", "armchair", 14, 8, 12},
    {"helmet_gltfpack.glb", "helmet", 14, 8, 12},
    {"helmet_gltfpack_cc.glb", "helmet", 14, 8, 12},
    {"armchair_gt_quantize.glb", "armchair", 14, 10, 12},
    {"helmet_gt_quantize.glb", "helmet", 14, 10, 12},
    {"armchair_gt_meshopt.glb", "armchair", 14, 8, 12},
    {"helmet_gt_meshopt.glb", "helmet", 14, 8, 12},
    {"armchair_gt_draco.glb", "armchair", 14, 10, 12},
    {"helmet_gt_draco.glb", "helmet", 14, 10, 12},
    {"armchair_gt_quantize_draco.glb", "armchair", 14, 10, 12},
    {"helmet_gt_quantize_draco.glb", "helmet", 14, 10, 12},
    {"armchair_gt_sparse.glb", "armchair", 24, 24, 24},
    {"helmet_gt_sparse.glb", "helmet", 24, 24, 24},
};

// The uncompressed model's path below the formats folder.
inline std::string toolFixtureSource(const ToolFixture& fixture) {
    return std::string(fixture.source) == "armchair" ? "gltf/fuzz/corpus/armchair.glb" : "gltf/tests/data/helmet.glb";
}

} // namespace tsnx::test
