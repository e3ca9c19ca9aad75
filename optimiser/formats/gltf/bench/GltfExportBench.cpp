// GLB writing and Draco compression against the libraries a user would call
// instead: tinygltf writing the same grid model as GLB, and the bare Draco
// encoder on the same batch.
#include "GridGlb.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/TinyGltf.h"
#include "obj/fuzz/FuzzQuietLog.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <benchmark/benchmark.h>
#include <draco/compression/encode.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Two pairs of benchmarks run on inputs that are built once in function-local statics and fetched
// before the timed loops. For GLB writing, the grid is imported, prepared and then copied for each
// pass, while the reference parses the same GLB once and writes the resulting model repeatedly.
// For Draco, both sides encode the same streams and indices from one shared input. The written
// files go to the temporary directory under fixed names and are removed once their size has been
// read.
std::string scratchFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// The grid as an asset, read once.
const tsnx::Asset& gridAsset() {
    static const tsnx::Asset asset = [] {
        tsnx::fuzz::quietLog();
        tsnx::Asset a;
        const std::vector<std::uint8_t>& glb = tsnx::bench::gridGlb();
        tsnx::importGLTFFromMemory(glb.data(), glb.size(), a, true, "", false);
        return a;
    }();
    return asset;
}

// The grid prepared for the writer once, without the vertex-cache
// reordering.
const tsnx::PreparedGltfAsset& preparedGrid() {
    static const tsnx::PreparedGltfAsset prepared = [] {
        // The setting is reached through a pointer to shared state, so its value is saved,
        // switched off just for the preparation and put back. Otherwise later benchmarks in this
        // process would run with the changed value.
        auto* reorder = tsnx::getBoolSetting(tsnx::BoolSettingId::ExportOptimizeFaceOrder);
        const bool saved = reorder->value;
        reorder->value = false;
        tsnx::PreparedGltfAsset p;
        tsnx::prepareGltfExport(gridAsset(), true, p);
        reorder->value = saved;
        return p;
    }();
    return prepared;
}

// The document building and writing of a prepared asset, the work the
// reference does on a model already in glTF form. Each pass writes a fresh
// copy (the writer unifies the meshes in place), made and freed outside the
// timed region.
void BM_GlbExport(benchmark::State& state) {
    const tsnx::PreparedGltfAsset& prepared = preparedGrid();
    const std::string file = scratchFile("tsn_bench_export.glb");
    tsnx::GeoCompressionOptions none;
    none.method = 0;
    // Declared outside the loop so that a pass does not destroy its copy while the clock runs; the
    // next pass frees it while timing is paused.
    std::unique_ptr<tsnx::PreparedGltfAsset> copy;
    for (auto _ : state) {
        state.PauseTiming();
        // Frees the previous copy before the new one is built. Assigning alone would keep both in
        // memory for a moment.
        copy.reset();
        copy = std::make_unique<tsnx::PreparedGltfAsset>();
        copy->asset.deepCopy(prepared.asset);
        copy->texturesOk = prepared.texturesOk;
        state.ResumeTiming();
        benchmark::DoNotOptimize(tsnx::writePreparedGltf(*copy, file, "", true, false, none));
    }
    // The throughput counts the bytes of the written file, not of the input, so the size has to be
    // read before the file is removed.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(file)));
    std::filesystem::remove(file);
}

void BM_GlbExport_Reference(benchmark::State& state) {
    tinygltf::TinyGLTF gltf;
    tinygltf::Model model;
    std::string error, warning;
    const std::vector<std::uint8_t>& glb = tsnx::bench::gridGlb();
    // Parsed once ahead of the loop, so that the passes time the writing alone.
    gltf.LoadBinaryFromMemory(&model, &error, &warning, glb.data(), unsigned(glb.size()), "");
    const std::string file = scratchFile("tsn_bench_export_reference.glb");
    for (auto _ : state) {
        // Opening truncates the previous pass's output. The stream closes at the end of the pass,
        // so the final flush is timed too.
        std::ofstream out(file, std::ios::binary);
        // The last two arguments turn pretty-printing off and binary GLB output on.
        benchmark::DoNotOptimize(gltf.WriteGltfSceneToStream(&model, out, false, true));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(file)));
    std::filesystem::remove(file);
}

// A grid of 2 x 199 x 199 triangles with positions, normals and UVs, as the
// glTF writer hands it to the compressor.
constexpr std::uint32_t kDracoSide = 200;

// The streams run parallel by vertex, and the batch indices count vertices in them.
struct DracoInput {
    std::vector<tsnx::GltfAttributeStream> streams;
    std::vector<tsnx::GltfPrimitiveBatch> batches;
};

const DracoInput& dracoInput() {
    // Called here directly because this input does not go through gridGlb, which otherwise does
    // it. It comes before the large allocations below.
    tsnx::bench::keepHeapWarm();
    static const DracoInput input = [] {
        DracoInput in;
        std::vector<float> positions, normals, uvs;
        for (std::uint32_t y = 0; y < kDracoSide; ++y)
            for (std::uint32_t x = 0; x < kDracoSide; ++x) {
                // The last term gives the flat grid a small ripple: x = 3, y = 4 gives 12 % 7 = 5,
                // a height of 0.005.
                positions.insert(positions.end(), {float(x) * 0.01f, float(y) * 0.01f, float((x * y) % 7) * 0.001f});
                normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
                uvs.insert(uvs.end(), {float(x) / (kDracoSide - 1), float(y) / (kDracoSide - 1)});
            }
        const auto stream = [](const char* name, const char* type, int components, const std::vector<float>& values) {
            tsnx::GltfAttributeStream s;
            s.attributeName = name;
            s.accessorType = type;
            s.components = components;
            // Four bytes per float: 40,000 vertices with 3 components make 120,000 values, or
            // 480,000 bytes.
            s.bytes.resize(values.size() * 4);
            std::memcpy(s.bytes.data(), values.data(), s.bytes.size());
            return s;
        };
        in.streams = {stream("POSITION", "VEC3", 3, positions), stream("NORMAL", "VEC3", 3, normals),
                      stream("TEXCOORD_0", "VEC2", 2, uvs)};
        tsnx::GltfPrimitiveBatch batch;
        batch.material = 0;
        for (std::uint32_t y = 0; y + 1 < kDracoSide; ++y)
            for (std::uint32_t x = 0; x + 1 < kDracoSide; ++x) {
                // The corners of one cell, split along the diagonal a-d. At x = 0, y = 0 they are
                // 0, 1, 200 and 201, giving the triangles (0, 1, 201) and (0, 201, 200).
                const std::uint32_t a = y * kDracoSide + x, b = a + 1, c = a + kDracoSide, d = c + 1;
                batch.indices.insert(batch.indices.end(), {a, b, d, a, d, c});
            }
        in.batches = {batch};
        return in;
    }();
    return input;
}

void BM_DracoEncode(benchmark::State& state) {
    const DracoInput& in = dracoInput();
    tsnx::GeoCompressionOptions lossless;
    lossless.method = 1;
    for (auto _ : state) {
        // Created anew in each pass, so that no result of an earlier encode is carried into the
        // next.
        tsnx::GltfExportState export_;
        picojson::array primitives;
        benchmark::DoNotOptimize(tsnx::encodeMeshDraco(in.streams, in.batches, lossless, export_, primitives));
    }
}

void BM_DracoEncode_Reference(benchmark::State& state) {
    const DracoInput& in = dracoInput();
    for (auto _ : state) {
        draco::Mesh mesh;
        const std::uint32_t points = kDracoSide * kDracoSide;
        mesh.set_num_points(points);
        // Matched to the streams by position, so the order must stay that of dracoInput, with one
        // entry for each stream.
        const draco::GeometryAttribute::Type types[] = {draco::GeometryAttribute::POSITION, draco::GeometryAttribute::NORMAL,
                                                        draco::GeometryAttribute::TEX_COORD};
        for (std::size_t a = 0; a < in.streams.size(); ++a) {
            const tsnx::GltfAttributeStream& s = in.streams[a];
            draco::GeometryAttribute attribute;
            attribute.Init(types[a], nullptr, std::uint8_t(s.components), draco::DT_FLOAT32, false,
                           std::int64_t(s.vertexBytes()), 0);
            // The identity mapping makes point v use value v, and the mesh allocates storage for
            // all the points. The descriptor above therefore needs no buffer, and the values are
            // copied in afterwards.
            const int id = mesh.AddAttribute(attribute, true, points);
            for (std::uint32_t v = 0; v < points; ++v)
                mesh.attribute(id)->SetAttributeValue(draco::AttributeValueIndex(v), s.bytes.data() + v * s.vertexBytes());
        }
        const std::vector<std::uint32_t>& indices = in.batches[0].indices;
        for (std::size_t k = 0; k + 2 < indices.size(); k += 3)
            mesh.AddFace({draco::PointIndex(indices[k]), draco::PointIndex(indices[k + 1]), draco::PointIndex(indices[k + 2])});
        draco::Encoder encoder;
        // Speed 0 for encoding and decoding selects the slowest, strongest compression. No
        // quantisation is set, so the float values are kept exactly.
        encoder.SetSpeedOptions(0, 0);
        draco::EncoderBuffer buffer;
        benchmark::DoNotOptimize(encoder.EncodeMeshToBuffer(mesh, &buffer).ok());
    }
}

BENCHMARK(BM_GlbExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbExport_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DracoEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DracoEncode_Reference)->Unit(benchmark::kMillisecond);

} // namespace
