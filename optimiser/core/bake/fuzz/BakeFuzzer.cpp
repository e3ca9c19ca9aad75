// Fuzzes the bake core with source and target meshes read from the input:
// flattening with one or two instances (mirrored and singular transforms
// included), the seam gutters, the UV scene, the map transfer at 16 x 16
// with 1 and 4 samples over random map kinds, and the post-processing of the
// outputs.
#include "bake/BakeScene.h"
#include "bake/MapTransfer.h"
#include "bake/SeamGutters.h"
#include "geometry/Halfedges.h"
#include "image/MipChain.h"
#include "image/PostProcessing.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Turns the input bytes into two small meshes, their instances, a texture and a choice of maps,
// and runs them through the whole bake. Bytes are consumed strictly in order, so moving or adding
// a read changes what existing inputs mean. Input that the flattening or a caster build refuses
// ends the run early as a normal result. The meshes, texture and sources are locals reached
// through pointers, so they have to outlive the bake that uses them.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Reads past the end give 0, so short inputs still run to completion. For real() a 0 means
    // NaN, so coordinates missing from the input become NaN.
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    // Three codes in sixteen give NaN, infinity or a huge value and use one byte. The others read
    // a second, signed byte and give -2 to 1.984 in steps of 1/64: the bytes 3 and 0xC0 give -1.
    double real() {
        const std::uint8_t code = byte();
        switch (code % 16) {
        case 0: return std::nan("");
        case 1: return INFINITY;
        case 2: return 1e30;
        default: return (double(std::int8_t(byte())) / 64.0);
        }
    }
};

struct Mesh {
    tsn::UIntVector indices, uvIndices;
    tsn::DoubleVector positions, uvs;
};

void readMesh(Reader& in, Mesh& mesh) {
    // Between 3 and 34 vertices and 1 to 255 triangles, so a mesh is never empty.
    const std::uint32_t vertices = 3 + in.byte() % 32;
    const std::uint32_t triangles = 1 + in.byte() % 255;
    for (std::uint32_t i = 0; i < vertices * 3; ++i) mesh.positions.push_back(in.real());
    // Values from -1 to 1 land in the unit square, larger ones outside it, and NaN and infinity
    // pass through.
    for (std::uint32_t i = 0; i < vertices * 2; ++i) mesh.uvs.push_back(0.5 + 0.5 * in.real());
    for (std::uint32_t i = 0; i < triangles * 3; ++i) {
        // The modulo keeps indices in range, but a triangle may repeat a vertex and so have no
        // area. The UV corner uses the same index as the position.
        const std::uint32_t v = in.byte() % vertices;
        mesh.indices.push_back(v);
        mesh.uvIndices.push_back(v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    Mesh sourceMesh, targetMesh;
    readMesh(in, sourceMesh);
    readMesh(in, targetMesh);

    // The record stores the addresses of the mesh's arrays, so the mesh must stay in place while
    // the list is in use.
    auto records = [](Mesh& m, tsn::MeshRecordList& meshes) {
        tsn::MeshRecord r;
        r.indices = &m.indices;
        r.positions = &m.positions;
        r.uvSets[0] = {&m.uvIndices, &m.uvs};
        meshes.append(r);
    };
    tsn::MeshRecordList sourceMeshes, targetMeshes;
    records(sourceMesh, sourceMeshes);
    records(targetMesh, targetMeshes);
    tsn::InstanceRecordList sourceInstances, targetInstances;
    const int instanceCount = 1 + in.byte() % 2;
    for (int i = 0; i < instanceCount; ++i) {
        tsn::InstanceRecord instance;
        const std::uint8_t kind = in.byte() % 3;
        if (kind == 1) instance.transform[0] = -1; // mirrored
        if (kind == 2) instance.transform[5] = 0;  // singular
        targetInstances.append(instance);
    }
    sourceInstances.append(tsn::InstanceRecord{});

    tsn::UIntVector indices, uvIndices;
    tsn::DoubleVector positions, uvs;
    // Flattened from the same records and instances as the target caster below, so that the layout
    // and the caster describe the same triangles.
    if (!tsn::flattenInstances(targetMeshes, targetInstances, indices, positions, &uvIndices, &uvs).ok()) return 0;

    auto source = std::make_shared<tsn::RayCasterEmbree>();
    auto target = std::make_shared<tsn::RayCasterEmbree>();
    if (!source->build(sourceMeshes, sourceInstances).ok() || !target->build(targetMeshes, targetInstances).ok()) {
        return 0;
    }
    // The UV layout with its gutters, and the UV scene of its points.
    tsn::BakeUVs bakeUVs;
    bakeUVs.uvIndices = uvIndices.vec();
    bakeUVs.uvs = uvs.vec();
    std::vector<std::uint32_t> opposite;
    tsn::computeOppositeHalfedges(indices, tsn::coveredVertexCount(indices, positions.size() / 3), opposite, nullptr);
    // Has to come before the layout is copied, since the UV scene must hold the gutter triangles
    // as well.
    tsn::addSeamGutters(indices, positions, bakeUVs, opposite);
    Mesh layout;
    for (double v : bakeUVs.uvs) layout.positions.push_back(v);
    for (std::uint32_t i : bakeUVs.uvIndices) layout.indices.push_back(i);
    tsn::MeshRecordList layoutMeshes;
    tsn::MeshRecord layoutRecord;
    layoutRecord.indices = &layout.indices;
    layoutRecord.positions = &layout.positions;
    layoutMeshes.append(layoutRecord);
    tsn::InstanceRecordList layoutInstances;
    layoutInstances.append(tsn::InstanceRecord{});
    auto uvScene = std::make_shared<tsn::RayCasterEmbree>();
    if (!uvScene->build(layoutMeshes, layoutInstances).ok()) return 0;

    // Two by two texels of four bytes each. The view refers to this array instead of owning a
    // copy.
    std::uint8_t texture[16];
    for (auto& b : texture) b = in.byte();
    tsn::TextureView textureView;
    textureView.width = textureView.height = 2;
    textureView.format = tsn::RGBA8;
    textureView.data = texture;
    tsn::MipChain chain;
    tsn::buildMipChain(textureView, chain);
    tsn::TextureBindingArray bindings;
    tsn::TextureBinding binding;
    binding.view = textureView;
    binding.value[0] = binding.value[1] = binding.value[2] = binding.value[3] = 1.0;
    binding.skipSourceNormals = in.byte() % 2;
    bindings.append(binding);

    tsn::BakeSources sources;
    sources.source = source;
    sources.target = target;
    sources.occlusionCaster = source;
    sources.occlusionDistance = 0.1;
    // From 1 to 8 rays, never none.
    sources.occlusionRayCount = 1 + in.byte() % 8;

    const std::uint64_t side = 16;
    // Each pass builds a fresh context but goes on reading the input, so the passes with 1 and 4
    // samples may bake different maps.
    for (std::uint64_t samples : {1u, 4u}) {
        tsn::BakeContext context;
        context.width = context.height = side;
        context.sampleCount = samples;
        context.source = source;
        context.target = target;
        context.uvScene = uvScene;
        context.uvs = bakeUVs;
        context.targetTexelRatio.assign(context.uvs.triangleCount, 1.0);
        context.sourceTexelRatio = {std::vector<double>(std::size_t(source->triangleCount()), 1.0)};
        context.maxCageDistance = 0.5;
        context.sources = &sources;
        const int maps = 1 + in.byte() % 3;
        // Sized for all maps up front, so the data pointers given to the output views stay valid.
        // Each image holds 16 x 16 x 4 = 1024 floats.
        std::vector<std::vector<float>> pixels(std::size_t(maps), std::vector<float>(side * side * 4, 0.0f));
        for (int i = 0; i < maps; ++i) {
            tsn::TextureView out;
            out.width = out.height = side;
            out.format = tsn::RGBA32F;
            out.data = pixels[std::size_t(i)].data();
            context.outputs.push_back(out);
            tsn::BakeMap map;
            // Kinds run from 0 to 11 and so include 1, 4 and 5, for which sampleSource has no
            // value. Offset 4 lies just past the last channel of an RGBA output.
            map.kind = in.byte() % 12;
            map.channelOffset = in.byte() % 5;
            map.textureBindings = &bindings;
            // The key holds the texture's data address, the same one the binding's view carries.
            map.textures[{textureView.data, 0}] = tsn::makeShaderTexture(textureView, &chain);
            context.maps.push_back(map);
        }
        std::vector<std::uint8_t> coverage(side * side, 0);
        tsn::TextureView coverageView;
        coverageView.width = coverageView.height = side;
        coverageView.format = tsn::R8;
        coverageView.data = coverage.data();
        context.coverage = &coverageView;
        std::array<double, 2> range{0, 0};
        tsn::transferMaps(context, range, nullptr, false);
        // Each output passes through all three steps whatever its kind, so the normal repair also
        // meets values that are not normals.
        for (const tsn::TextureView& out : context.outputs) {
            tsn::repairNormalTexels(out, coverageView);
            tsn::maskedGaussianBlur(out, coverageView, tsn::gaussianKernel1D(1.5));
            tsn::dilateTexture(out, coverageView, 255, 2);
        }
    }
    // libFuzzer expects 0 from a completed run; failures show as crashes or sanitizer reports.
    return 0;
}
