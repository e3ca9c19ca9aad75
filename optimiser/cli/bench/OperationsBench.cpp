// tsnx's UV unwrapping, transfer bake and image rendering against what a
// user would otherwise reach for, on generated scans: a noisy height field
// with normals, planar UVs and a procedural base-colour texture.
// - BM_UnwrapCommand: `tsnx -i scan100k.glb -u -e out.glb` as a child
//   process, against `gltf-transform unwrap in.glb out.glb --overwrite`
//   (xatlas) on the same file. Both written layouts are measured alike:
//   packing_efficiency is the share of a 2048 x 2048 atlas whose texels the
//   UV triangles cover (each texel once, nothing outside the atlas).
// - BM_BakeTransfer: the base colour of the 1,000,000-triangle scan baked
//   onto the 10,000-triangle scan at 2048 x 2048 with 4 samples per texel,
//   through tsnx::bakeMapsForAllMeshes, against a plain Embree loop: for the
//   same covered texels, 4 rays each along the low surface's interpolated
//   normal with rtcIntersect1 into the high scene (each ray starts one cage
//   distance behind the low surface, so that it meets the high surface on
//   either side), and a bilinear fetch of the source texture at the hit.
// - BM_RenderImageCommand: `tsnx -i scan1m.glb --render_image out.png`
//   (1024 x 1024, physically based shading, 4 samples per pixel) as a child
//   process, against a plain Embree loop of rtcIntersect16 packets of
//   primary rays over the same pixels and samples, from the camera fitted to
//   the scan's bounds, with a Lambert shade under a head light. The
//   reference reads the same file with the same reader and writes its image
//   as PNG with the same writer, so that both sides do the file work;
//   render_ms is its time without that work.
// A peer that is missing or does not run here skips its half. A brief run
// (KwBenchBrief.h) unwraps a 4,900-triangle scan and bakes and renders
// small sizes.
#include "BakeModels.h"
#include "BenchFiles.h"
#include "KwBenchBrief.h"
#include "KwBenchProcess.h"

#include "asset/Asset.h"
#include "gltf/GltfImport.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "operations/BakePipeline.h"
#include "settings/Settings.h"
#include "testsupport/EmbreeMeshScene.h"
#include "testsupport/PackingEfficiency.h"
#include "testsupport/TexelSampling.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"
#include "texture/TextureWriting.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using tsnbench::ModelFile;
using tsnbench::scratchFile;

// Rows of the generated height fields (4 rows^2 triangles) and the side of
// their textures.
constexpr double kScanNoise = 1e-4;

// The brief unwrap keeps to 4,900 triangles: the peer's time grows faster
// than the triangle count (measured here at a load of 13: 4.3 s for 4,900
// triangles, 9.3 s for 10,000, 28 s for 20,000).
int unwrapRows() { return kw::benchSize(158, 35); } // 99,856 or 4,900 triangles
int highRows() { return kw::benchSize(500, 50); }     // 1,000,000 or 10,000 triangles
int lowRows() { return kw::benchSize(50, 12); }       // 10,000 or 576 triangles
int textureSide() { return kw::benchSize(2048, 256); }
int bakeSide() { return kw::benchSize(2048, 256); }
int imageSide() { return kw::benchSize(1024, 128); }
constexpr int kSamples = 4;

tsnx::Asset texturedScan(int rows) {
    // The texture goes into the file as PNG.
    tsnx::setStringSettingByName("export:baseColorMapFormat", "png");
    return tsnx::test::scanField(rows, kScanNoise, textureSide());
}

const std::string& unwrapScan() {
    static const ModelFile file("tsn_bench_unwrap_scan", [] { return texturedScan(unwrapRows()); });
    return file.path;
}

const std::string& renderScan() {
    static const ModelFile file("tsn_bench_render_scan", [] { return texturedScan(highRows()); });
    return file.path;
}

bool exists(const std::string& path) { return !path.empty() && std::filesystem::exists(path); }

void reportUsage(benchmark::State& state, const kwbench::ChildUsage& usage) {
    state.counters["child_cpu_ms"] = benchmark::Counter(1e3 * usage.cpuSeconds, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_mib"] = usage.peakMiB;
}

// The UV layout of a written GLB file: UV set 0 of every mesh, all meshes in
// one atlas.
struct UVLayout {
    std::vector<double> uvs;
    std::vector<std::uint32_t> indices;
};

bool readUVLayout(const std::string& path, UVLayout& layout) {
    tsnx::Asset asset;
    if (!tsnx::importGLTF(path, asset, true)) return false;
    for (const auto& mesh : asset.meshes) {
        if (mesh->uvSets.empty() || mesh->uvIndexSets.empty()) continue;
        const std::uint32_t first = std::uint32_t(layout.uvs.size() / 2);
        layout.uvs.insert(layout.uvs.end(), mesh->uvSets[0].begin(), mesh->uvSets[0].end());
        for (const std::uint32_t i : mesh->uvIndexSets[0]) layout.indices.push_back(first + i);
    }
    return !layout.indices.empty();
}

// The charts of a layout: groups of UV triangles joined through shared UV
// vertices (a glTF vertex carries one UV, so a chart's border vertices are
// split from its neighbours').
std::size_t chartCount(const UVLayout& layout) {
    std::vector<std::uint32_t> parent(layout.uvs.size() / 2);
    for (std::uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto find = [&](std::uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t c = 0; c + 2 < layout.indices.size(); c += 3)
        for (std::size_t k = 1; k < 3; ++k) parent[find(layout.indices[c + k])] = find(layout.indices[c]);
    std::vector<bool> used(parent.size(), false);
    for (const std::uint32_t i : layout.indices) used[i] = true;
    std::size_t charts = 0;
    for (std::uint32_t i = 0; i < parent.size(); ++i) charts += used[i] && find(i) == i;
    return charts;
}

// packing_efficiency of the written layout (tsntest::uvPackingEfficiency
// over a 2048 x 2048 atlas) and its chart count.
void reportPacking(benchmark::State& state, const std::string& out) {
    UVLayout layout;
    if (!readUVLayout(out, layout)) {
        state.SkipWithError("the unwrapped file has no readable UV layout");
        return;
    }
    state.counters["packing_efficiency"] = tsntest::uvPackingEfficiency(layout.uvs, layout.indices, 2048);
    state.counters["charts"] = double(chartCount(layout));
}

// Runs one unwrap command per iteration on the scan, writing `out`, and
// reports its resources and the written layout's packing.
void runUnwrapCommand(benchmark::State& state, const std::string& program, const std::vector<std::string>& args,
                      const std::string& out, const char* failure) {
    kwbench::ChildUsage usage;
    bool ran = true;
    for (auto _ : state) {
        if (kwbench::runQuietly(program, args, usage) != 0) {
            state.SkipWithError(failure);
            ran = false;
            break;
        }
    }
    if (ran) {
        reportUsage(state, usage);
        reportPacking(state, out);
    }
    std::filesystem::remove(out);
}

void BM_UnwrapCommand(benchmark::State& state) {
    if (!exists(unwrapScan())) {
        state.SkipWithError("the model could not be written");
        return;
    }
    const std::string out = scratchFile("tsn_bench_unwrapped_ours");
    runUnwrapCommand(state, TSNX_PROGRAM, {"-i", unwrapScan(), "-u", "-e", out}, out, "tsnx failed");
}

void BM_UnwrapCommand_Reference(benchmark::State& state) {
    const std::string node = tsnbench::gltfTransform();
    if (node.empty()) {
        state.SkipWithError("gltf-transform does not run here");
        return;
    }
    if (!exists(unwrapScan())) {
        state.SkipWithError("the model could not be written");
        return;
    }
    const std::string out = scratchFile("tsn_bench_unwrapped_peer");
    runUnwrapCommand(state, node, {tsnbench::cliScript(), "unwrap", unwrapScan(), out, "--overwrite"}, out,
                     "gltf-transform failed");
}

// The two scans of the bake, made once: the high one textured, the low one
// with its planar UVs and no texture.
struct BakeScans {
    tsnx::Asset high = tsnx::test::scanField(highRows(), kScanNoise, textureSide());
    tsnx::Asset low() const { return tsnx::test::scanField(lowRows(), kScanNoise, 0); }
};

const BakeScans& bakeScans() {
    static const BakeScans scans;
    return scans;
}

// Base colour only, at the bake side with 4 samples per texel.
struct BakeSettingsScope {
    BakeSettingsScope() {
        saved = {tsnx::getIntSetting(tsnx::IntSettingId::BakingBaseColorMapResolution)->value,
                 tsnx::getIntSetting(tsnx::IntSettingId::BakingSampleCount)->value};
        savedNormal = tsnx::getBoolSetting(tsnx::BoolSettingId::BakingGenerateNormal)->value;
        tsnx::setIntSetting(tsnx::IntSettingId::BakingBaseColorMapResolution, bakeSide());
        tsnx::setIntSetting(tsnx::IntSettingId::BakingSampleCount, kSamples);
        tsnx::setBoolSetting(tsnx::BoolSettingId::BakingGenerateNormal, false);
    }
    ~BakeSettingsScope() {
        tsnx::setIntSetting(tsnx::IntSettingId::BakingBaseColorMapResolution, saved[0]);
        tsnx::setIntSetting(tsnx::IntSettingId::BakingSampleCount, saved[1]);
        tsnx::setBoolSetting(tsnx::BoolSettingId::BakingGenerateNormal, savedNormal);
    }
    std::array<std::int32_t, 2> saved{};
    bool savedNormal = true;
};

std::size_t coveredTexels(const tsnx::Mesh& mesh, std::uint64_t side) {
    const std::vector<double> uvs(mesh.uvSets[0].begin(), mesh.uvSets[0].end());
    const std::vector<std::uint32_t> indices(mesh.uvIndexSets[0].begin(), mesh.uvIndexSets[0].end());
    const auto cover = tsntest::texelCoverage(uvs, indices, side, side);
    return std::size_t(std::count_if(cover.begin(), cover.end(), [](std::uint32_t t) { return t != tsntest::kUncovered; }));
}

void BM_BakeTransfer(benchmark::State& state) {
    const BakeScans& scans = bakeScans();
    const BakeSettingsScope settings;
    tsnx::Asset source = scans.high;
    std::size_t maps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tsnx::Asset target = scans.low();
        state.ResumeTiming();
        const tsn::Status status = tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr);
        state.PauseTiming();
        if (!status.ok()) {
            state.SkipWithError((std::string("the bake failed: ") + status.message()).c_str());
            state.ResumeTiming();
            break;
        }
        const auto& material = target.getMaterial(target.meshes[0]->materialIndex);
        const auto colour = material.getTexture(tsnx::BaseColor);
        if (!colour || colour->image->image().width != std::uint64_t(bakeSide())) {
            state.SkipWithError("no base colour of the bake side was baked");
            state.ResumeTiming();
            break;
        }
        maps = 0;
        for (int slot = 0; slot < tsnx::kAttributeSlotCount; ++slot)
            maps += material.getTexture(tsnx::AttributeSlot(slot)) != nullptr;
        state.ResumeTiming();
    }
    state.counters["maps"] = double(maps);
    state.counters["covered_texels"] = double(coveredTexels(*scans.low().meshes[0], std::uint64_t(bakeSide())));
}

// The plain transfer: the high scan in an Embree scene, and for every
// texel that the low scan's UV layout covers, 4 rays along the low surface's
// interpolated normal and a bilinear fetch where each hits.
struct PlainTransferInput {
    std::vector<double> highPositions, highUVs;
    std::vector<std::uint32_t> highIndices, highUVIndices;
    tsn::TextureView highTexture;
    std::vector<double> lowPositions, lowNormals, lowUVs;
    std::vector<std::uint32_t> lowIndices, lowNormalIndices, lowUVIndices;
    double cage = 0.0;
};

PlainTransferInput plainTransferInput(const tsnx::Asset& high, const tsnx::Asset& low) {
    PlainTransferInput in;
    const tsnx::Mesh& h = *high.meshes[0];
    in.highPositions.assign(h.positions->begin(), h.positions->end());
    in.highIndices.assign(h.indices.begin(), h.indices.end());
    in.highUVs.assign(h.uvSets[0].begin(), h.uvSets[0].end());
    in.highUVIndices.assign(h.uvIndexSets[0].begin(), h.uvIndexSets[0].end());
    in.highTexture = high.materials.at(std::size_t(h.materialIndex))->getTexture(tsnx::BaseColor)->image->image();
    const tsnx::Mesh& l = *low.meshes[0];
    in.lowPositions.assign(l.positions->begin(), l.positions->end());
    in.lowIndices.assign(l.indices.begin(), l.indices.end());
    in.lowNormals.assign(l.normals.begin(), l.normals.end());
    in.lowNormalIndices.assign(l.normalIndices.begin(), l.normalIndices.end());
    in.lowUVs.assign(l.uvSets[0].begin(), l.uvSets[0].end());
    in.lowUVIndices.assign(l.uvIndexSets[0].begin(), l.uvIndexSets[0].end());
    // The bake's default cage: 1 % of the source's bounding-box diagonal.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < in.highPositions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], in.highPositions[i]);
        hi[i % 3] = std::max(hi[i % 3], in.highPositions[i]);
    }
    in.cage = 0.01 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                               (hi[2] - lo[2]) * (hi[2] - lo[2]));
    return in;
}

// Interpolates three-component values of triangle t at barycentric weights w.
std::array<double, 3> interpolate(const std::vector<double>& values, const std::vector<std::uint32_t>& indices,
                                  std::size_t t, const double w[3]) {
    std::array<double, 3> out{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const double* v = &values[3 * std::size_t(indices[3 * t + std::size_t(k)])];
        for (int c = 0; c < 3; ++c) out[std::size_t(c)] += w[k] * v[c];
    }
    return out;
}

// Returns the number of rays that hit; writes RGB8 texels into image.
std::size_t plainTransfer(const PlainTransferInput& in, std::uint64_t side, std::vector<std::uint8_t>& image) {
    const tsntest::EmbreeMeshScene scene(in.highPositions, in.highIndices);
    const std::vector<std::uint32_t> cover = tsntest::texelCoverage(in.lowUVs, in.lowUVIndices, side, side);
    image.assign(std::size_t(3 * side * side), 0);
    static constexpr double kOffsets[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    std::size_t hits = 0;
#pragma omp parallel for schedule(dynamic, 4) reduction(+ : hits)
    for (std::int64_t y = 0; y < std::int64_t(side); ++y) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (std::uint64_t x = 0; x < side; ++x) {
            const std::uint32_t t = cover[std::size_t(std::uint64_t(y) * side + x)];
            if (t == tsntest::kUncovered) continue;
            double sum[3] = {0, 0, 0};
            int found = 0;
            for (const auto& offset : kOffsets) {
                const double u = (double(x) + offset[0]) / double(side), v = (double(y) + offset[1]) / double(side);
                double w[3];
                tsntest::uvWeights(in.lowUVs, in.lowUVIndices, t, u, v, w);
                const auto p = interpolate(in.lowPositions, in.lowIndices, t, w);
                auto n = interpolate(in.lowNormals, in.lowNormalIndices, t, w);
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (!(length > 0)) continue;
                for (double& c : n) c /= length;
                RTCRayHit ray{};
                ray.ray.org_x = float(p[0] - in.cage * n[0]);
                ray.ray.org_y = float(p[1] - in.cage * n[1]);
                ray.ray.org_z = float(p[2] - in.cage * n[2]);
                ray.ray.dir_x = float(n[0]);
                ray.ray.dir_y = float(n[1]);
                ray.ray.dir_z = float(n[2]);
                ray.ray.tnear = 0.0f;
                ray.ray.tfar = float(2.0 * in.cage);
                ray.ray.mask = 0xFFFFFFFFu;
                ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rtcIntersect1(scene.scene(), &context, &ray);
                if (ray.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
                const std::size_t s = ray.hit.primID;
                const double hw[3] = {1.0 - ray.hit.u - ray.hit.v, ray.hit.u, ray.hit.v};
                double uv[2] = {0, 0};
                for (int k = 0; k < 3; ++k) {
                    const double* c = &in.highUVs[2 * std::size_t(in.highUVIndices[3 * s + std::size_t(k)])];
                    uv[0] += hw[k] * c[0];
                    uv[1] += hw[k] * c[1];
                }
                double texel[4];
                tsntest::sampleBilinear(in.highTexture, uv[0], uv[1], texel);
                for (int c = 0; c < 3; ++c) sum[c] += texel[c];
                ++found;
            }
            hits += std::size_t(found);
            if (found == 0) continue;
            for (int c = 0; c < 3; ++c)
                image[3 * (std::size_t(y) * side + x) + std::size_t(c)] = std::uint8_t(std::lround(sum[c] / found));
        }
    }
    return hits;
}

void BM_BakeTransfer_Reference(benchmark::State& state) {
    const BakeScans& scans = bakeScans();
    const PlainTransferInput in = plainTransferInput(scans.high, scans.low());
    const std::uint64_t side = std::uint64_t(bakeSide());
    std::vector<std::uint8_t> image;
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = plainTransfer(in, side, image);
        benchmark::DoNotOptimize(image.data());
    }
    const tsnx::Asset low = scans.low();
    const std::size_t covered = coveredTexels(*low.meshes[0], side);
    state.counters["covered_texels"] = double(covered);
    state.counters["hit_share"] = covered ? double(hits) / double(kSamples * covered) : 0.0;
}

std::vector<std::string> renderArguments(const std::string& input, const std::string& out) {
    const std::string side = std::to_string(imageSide());
    return {"-s", "rendering:imageWidth", side, "-s", "rendering:imageHeight", side, "-s", "rendering:sampleCount",
            std::to_string(kSamples), "-s", "rendering:shadingMode", "pbr", "-i", input, "--render_image", out};
}

void BM_RenderImageCommand(benchmark::State& state) {
    if (!exists(renderScan())) {
        state.SkipWithError("the model could not be written");
        return;
    }
    const std::string out = scratchFile("tsn_bench_render_ours", ".png");
    kwbench::ChildUsage usage;
    bool ran = true;
    for (auto _ : state) {
        if (kwbench::runQuietly(TSNX_PROGRAM, renderArguments(renderScan(), out), usage) != 0 || !exists(out)) {
            state.SkipWithError("tsnx failed");
            ran = false;
            break;
        }
    }
    if (ran) reportUsage(state, usage);
    std::filesystem::remove(out);
}

// The triangles of every mesh of the asset with their vertex normals, one
// corner per index (the generated scans place their meshes with identity
// transforms).
struct ShadedSurface {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    std::vector<float> cornerNormals; // three per corner
};

ShadedSurface shadedSurface(const tsnx::Asset& asset) {
    ShadedSurface surface;
    for (const auto& mesh : asset.meshes) {
        const std::uint32_t first = std::uint32_t(surface.positions.size() / 3);
        surface.positions.insert(surface.positions.end(), mesh->positions->begin(), mesh->positions->end());
        const bool normals = mesh->normalIndices.size() == mesh->indices.size();
        for (std::size_t c = 0; c < mesh->indices.size(); ++c) {
            surface.indices.push_back(first + mesh->indices[c]);
            for (int k = 0; k < 3; ++k)
                surface.cornerNormals.push_back(normals ? float(mesh->normals[3 * mesh->normalIndices[c] + std::size_t(k)])
                                                        : 0.0f);
        }
    }
    return surface;
}

// Renders side x side pixels with kSamples samples each into RGBA8 (row 0 at
// the bottom of the view) from the camera that fits the bounds: looking down
// -z with up +y, backed off from the centre until the bounds' larger side
// fills the vertical field of view of 0.8, and 1 % further.
void plainRender(const ShadedSurface& surface, std::uint32_t side, std::vector<std::uint8_t>& pixels) {
    const tsntest::EmbreeMeshScene scene(surface.positions, surface.indices);
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < surface.positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], surface.positions[i]);
        hi[i % 3] = std::max(hi[i % 3], surface.positions[i]);
    }
    const double t = std::tan(double(0.8f) / 2);
    const double distance = (hi[2] - lo[2]) / 2 + std::max((hi[1] - lo[1]) / (2 * t), (hi[0] - lo[0]) / (2 * t));
    const float eye[3] = {float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2),
                          float((lo[2] + hi[2]) / 2 + 1.01 * distance)};
    static constexpr float kOffsets[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    pixels.assign(std::size_t(4) * side * side, 0);
    const std::uint32_t tiles = (side + 3) / 4;
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t tile = 0; tile < std::int64_t(tiles) * tiles; ++tile) {
        const std::uint32_t x0 = std::uint32_t(tile % tiles) * 4, y0 = std::uint32_t(tile / tiles) * 4;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        float shade[16] = {}, cover[16] = {};
        for (const auto& offset : kOffsets) {
            alignas(64) int valid[16];
            alignas(64) RTCRayHit16 packet;
            for (int k = 0; k < 16; ++k) {
                const std::uint32_t x = x0 + std::uint32_t(k % 4), y = y0 + std::uint32_t(k / 4);
                valid[k] = x < side && y < side ? -1 : 0;
                const float sx = float(t) * (2.0f * (float(x) + offset[0]) / float(side) - 1.0f);
                const float sy = float(t) * (2.0f * (float(y) + offset[1]) / float(side) - 1.0f);
                const float l = std::sqrt(sx * sx + sy * sy + 1.0f);
                packet.ray.org_x[k] = eye[0];
                packet.ray.org_y[k] = eye[1];
                packet.ray.org_z[k] = eye[2];
                packet.ray.dir_x[k] = sx / l;
                packet.ray.dir_y[k] = sy / l;
                packet.ray.dir_z[k] = -1.0f / l;
                packet.ray.tnear[k] = 0.0f;
                packet.ray.tfar[k] = INFINITY;
                packet.ray.time[k] = 0.0f;
                packet.ray.mask[k] = 0xFFFFFFFFu;
                packet.ray.id[k] = 0;
                packet.ray.flags[k] = 0;
                packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
                packet.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
            }
            rtcIntersect16(valid, scene.scene(), &context, &packet);
            for (int k = 0; k < 16; ++k) {
                if (!valid[k] || packet.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID) continue;
                const std::size_t c = 3 * std::size_t(packet.hit.primID[k]);
                const float w[3] = {1.0f - packet.hit.u[k] - packet.hit.v[k], packet.hit.u[k], packet.hit.v[k]};
                float n[3] = {0, 0, 0};
                for (int j = 0; j < 3; ++j)
                    for (int a = 0; a < 3; ++a) n[a] += w[j] * surface.cornerNormals[3 * (c + std::size_t(j)) + std::size_t(a)];
                const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                const float facing = length > 0.0f ? -(n[0] * packet.ray.dir_x[k] + n[1] * packet.ray.dir_y[k] +
                                                       n[2] * packet.ray.dir_z[k]) / length
                                                   : 0.0f;
                shade[k] += std::max(facing, 0.0f);
                cover[k] += 1.0f;
            }
        }
        for (int k = 0; k < 16; ++k) {
            const std::uint32_t x = x0 + std::uint32_t(k % 4), y = y0 + std::uint32_t(k / 4);
            if (x >= side || y >= side) continue;
            std::uint8_t* p = &pixels[4 * (std::size_t(y) * side + x)];
            const std::uint8_t grey = std::uint8_t(std::lround(255.0f * 0.8f * shade[k] / kSamples));
            p[0] = p[1] = p[2] = grey;
            p[3] = std::uint8_t(std::lround(255.0f * cover[k] / kSamples));
        }
    }
}

void BM_RenderImageCommand_Reference(benchmark::State& state) {
    if (!exists(renderScan())) {
        state.SkipWithError("the model could not be written");
        return;
    }
    const std::string out = scratchFile("tsn_bench_render_peer", ".png");
    const std::uint32_t side = std::uint32_t(imageSide());
    std::vector<std::uint8_t> pixels;
    double renderSeconds = 0.0;
    for (auto _ : state) {
        tsnx::Asset asset;
        if (!tsnx::importGLTF(renderScan(), asset, true) || asset.meshes.empty()) {
            state.SkipWithError("the model does not read");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        plainRender(shadedSurface(asset), side, pixels);
        renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tsn::TextureView image;
        image.width = side;
        image.height = side;
        image.format = tsn::RGBA8;
        image.directRows = 1; // stored from row 0, the bottom of the view
        image.data = pixels.data();
        if (!tsnx::TextureIO::writeImageFile(out, image, 0, nullptr, false)) {
            state.SkipWithError("the image could not be written");
            break;
        }
    }
    state.counters["render_ms"] = 1e3 * renderSeconds;
    std::filesystem::remove(out);
}

BENCHMARK(BM_UnwrapCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_UnwrapCommand_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BakeTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BakeTransfer_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RenderImageCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RenderImageCommand_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
