// Triangle visibility end to end: a landed glTF fixture and generated scenes
// (written as GLB with the format writers and read back) go through the
// asset's ray scene and the view-sphere visibility, and are judged against a
// brute-force classification that casts occlusion rays from many points of
// every triangle in many directions.

#include <gtest/gtest.h>

#include "../FixtureAssets.h"
#include "asset/Asset.h"
#include "base/CoreServices.h"
#include "base/ProgressUpdate.h"
#include "geometry/EmbreeScene.h"
#include "geometry/Halfedges.h"
#include "raycast/SamplingDirections.h"
#include "raycast/TriangleVisibility.h"
#include "registry/FileFormatRegistry.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

#if defined(KW_TEST_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace fs = std::filesystem;

// --- Scenes ---------------------------------------------------------------

using tsnx::test::appendSphere;
using tsnx::test::appendTriangle;
using tsnx::test::appendVertex;

// An axis-aligned closed box, outward facing, twelve triangles.
void appendBox(tsnx::Mesh& mesh, const double lo[3], const double hi[3]) {
    const std::uint32_t base = std::uint32_t(mesh.positions->size() / 3);
    for (int k = 0; k < 8; ++k) appendVertex(mesh, k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]);
    const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) appendTriangle(mesh, base + f[0], base + f[1], base + f[2]);
}

tsnx::Asset assetOf(const std::shared_ptr<tsnx::Mesh>& mesh) {
    tsnx::Asset asset;
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    tsnx::Node node;
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    return asset;
}

// A closed box of side 2, a box of side 1 inside it and a sphere inside that.
tsnx::Asset nestedBoxes() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    const double outerLo[3] = {-1, -1, -1}, outerHi[3] = {1, 1, 1};
    const double innerLo[3] = {-0.5, -0.5, -0.5}, innerHi[3] = {0.5, 0.5, 0.5};
    appendBox(*mesh, outerLo, outerHi);
    appendBox(*mesh, innerLo, innerHi);
    appendSphere(*mesh, 0, 0, 0, 0.3, 8, 12);
    return assetOf(mesh);
}

// One open triangle.
tsnx::Asset openTriangle() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    appendVertex(*mesh, 0, 0, 0);
    appendVertex(*mesh, 1, 0, 0);
    appendVertex(*mesh, 0, 1, 0.2);
    appendTriangle(*mesh, 0, 1, 2);
    return assetOf(mesh);
}

// A block with a slot ten times as deep as it is wide: two walls of
// 1 x 1 x 0.45 leave a gap of 0.1 over a floor 1 deep, so the slot's inner
// faces are seen only along narrow cones.
tsnx::Asset slotBlock() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    const double floorLo[3] = {0, -0.1, 0}, floorHi[3] = {1, 0, 1};
    const double leftLo[3] = {0, 0, 0}, leftHi[3] = {0.45, 1, 1};
    const double rightLo[3] = {0.55, 0, 0}, rightHi[3] = {1, 1, 1};
    appendBox(*mesh, floorLo, floorHi);
    appendBox(*mesh, leftLo, leftHi);
    appendBox(*mesh, rightLo, rightHi);
    return assetOf(mesh);
}

// An axis-aligned rectangle in the plane where coordinate `axis` is at,
// spanning [lo, hi] in the two other coordinates (in their cyclic order).
void appendRectangle(tsnx::Mesh& mesh, int axis, double at, const double lo[2], const double hi[2]) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    std::uint32_t corner[4];
    for (int k = 0; k < 4; ++k) {
        double p[3];
        p[axis] = at;
        p[u] = k & 1 ? hi[0] : lo[0];
        p[v] = k & 2 ? hi[1] : lo[1];
        corner[k] = appendVertex(mesh, p[0], p[1], p[2]);
    }
    appendTriangle(mesh, corner[0], corner[1], corner[3]);
    appendTriangle(mesh, corner[0], corner[3], corner[2]);
}

// A closed room of side 2 whose +z wall has a square window of side 0.6 in
// its middle, with a low block just over the floor and a sphere inside: the inner
// faces are seen only through the window.
tsnx::Asset roomWindow() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    const double full[2][2] = {{-1, -1}, {1, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (double at : {-1.0, 1.0}) {
            if (axis == 2 && at > 0) continue;
            appendRectangle(*mesh, axis, at, full[0], full[1]);
        }
    }
    // The window wall around the hole [-0.3, 0.3]^2, in (x, y).
    const double strips[4][2][2] = {{{-1, -1}, {-0.3, 1}},
                                    {{0.3, -1}, {1, 1}},
                                    {{-0.3, 0.3}, {0.3, 1}},
                                    {{-0.3, -1}, {0.3, -0.3}}};
    for (const auto& strip : strips) {
        // The plane z = 1 spans (x, y) in cyclic order.
        appendRectangle(*mesh, 2, 1.0, strip[0], strip[1]);
    }
    const double blockLo[3] = {-0.4, -0.95, -0.4}, blockHi[3] = {0.4, -0.6, 0.4};
    appendBox(*mesh, blockLo, blockHi);
    const std::uint32_t first = std::uint32_t(mesh->positions->size() / 3);
    appendSphere(*mesh, 0, 0, 0, 0.25, 8, 12);
    for (std::size_t i = 3 * first; i < mesh->positions->size(); i += 3) {
        (*mesh->positions)[i] += 0.5;
        (*mesh->positions)[i + 1] += 0.2;
        (*mesh->positions)[i + 2] -= 0.5;
    }
    return assetOf(mesh);
}

// Ten thin parallel plates of side 1 (0.002 thick), 0.01 apart: the faces
// between them are seen only along grazing directions.
tsnx::Asset plates() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int k = 0; k < 10; ++k) {
        const double lo[3] = {0, 0.01 * k, 0}, hi[3] = {1, 0.01 * k + 0.002, 1};
        appendBox(*mesh, lo, hi);
    }
    return assetOf(mesh);
}

// Writes the asset as GLB with the format writer and reads it back, in a
// folder of this process and test: tests of one scene run side by side.
tsnx::Asset throughGlb(tsnx::Asset asset, const std::string& stem) {
    tsnx::registerFileFormats();
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    const fs::path dir =
        fs::path(testing::TempDir()) / ("visibility_scenes_" + std::to_string(::getpid()) + "_" + test);
    tsnx::IFileFormat* glb = tsnx::findFileFormatByExtension("scene.glb");
    EXPECT_NE(glb, nullptr);
    tsnx::Asset back;
    if (!glb) return back;
    EXPECT_EQ(tsnx::exportAsset(*glb, asset, dir.string(), stem, "glb", nullptr).code(), 0) << stem;
    EXPECT_EQ(tsnx::importAsset(*glb, (dir / (stem + ".glb")).string(), back).code(), 0) << stem;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return back;
}

using tsnx::test::readFixture;

// --- Brute-force reference ------------------------------------------------

// Per triangle, the share of occlusion rays that escape the scene: from 64
// points (the corners, seven points inside each edge and 43 R2 points inside)
// toward every direction of a Fibonacci set, starting past 1e-6.
std::vector<double> referenceEscape(std::uint32_t sceneId, int directionCount) {
    const auto scene = tsn::getSceneData(sceneId);
    std::vector<tsn::Direction> directions;
    tsn::fibonacciDirections(directionCount, directions);
    const std::int64_t triangles = scene->triangleCount;
    std::vector<double> escape(std::size_t(triangles), 0.0);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t t = 0; t < triangles; ++t) {
        const float* v[3];
        for (int k = 0; k < 3; ++k) v[k] = scene->vertices + 4 * std::size_t(scene->indices[3 * t + k]);
        std::vector<std::array<double, 3>> points;
        auto add = [&](double a, double b) {
            const double c = 1.0 - a - b;
            points.push_back({c * v[0][0] + a * v[1][0] + b * v[2][0], c * v[0][1] + a * v[1][1] + b * v[2][1],
                              c * v[0][2] + a * v[1][2] + b * v[2][2]});
        };
        add(0, 0);
        add(1, 0);
        add(0, 1);
        for (int j = 1; j <= 7; ++j) {
            const double s = j / 8.0;
            add(s, 0);
            add(1 - s, s);
            add(0, 1 - s);
        }
        for (int i = 0; points.size() < 64; ++i) {
            auto [a, b] = tsn::r2Point(i);
            if (a + b > 1) {
                a = 1 - a;
                b = 1 - b;
            }
            add(a, b);
        }
        std::uint64_t escaped = 0;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (const auto& p : points) {
            for (const tsn::Direction& d : directions) {
                RTCRay ray{};
                ray.org_x = float(p[0]);
                ray.org_y = float(p[1]);
                ray.org_z = float(p[2]);
                ray.dir_x = float(d[0]);
                ray.dir_y = float(d[1]);
                ray.dir_z = float(d[2]);
                ray.tnear = 1e-6f;
                ray.tfar = std::numeric_limits<float>::infinity();
                ray.mask = 0xFFFFFFFF;
                rtcOccluded1(scene->scene, &context, &ray);
                escaped += ray.tfar >= 0;  // an occluded ray comes back with tfar -inf
            }
        }
        escape[std::size_t(t)] = double(escaped) / double(points.size() * directions.size());
    }
    return escape;
}

struct Recorder final : tsn::CommonProgressUpdate {
    std::mutex lock;
    std::vector<double> values;
    void update(const char*, double percent) override {
        std::lock_guard<std::mutex> guard(lock);
        values.push_back(percent);
    }
};

tsn::ViewSphereParams params(std::uint32_t azimuth, std::uint32_t elevation, std::uint32_t size, bool diffuse,
                             bool useViews = true) {
    tsn::ViewSphereParams p;
    p.azimuthSteps = azimuth;
    p.elevationSteps = elevation;
    p.imageWidth = p.imageHeight = size;
    p.diffuse = diffuse;
    p.useViews = useViews;
    return p;
}

struct Scenario {
    const char* name;
    tsnx::Asset (*make)();
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The view sphere of the scenario checks: 16 x 8 views at 256 x 256 (and 32 x 16
// at 512 x 512 in optimised builds); 8 x 4 at 128 x 128 under the sanitizers,
// which keeps their run to seconds.
std::vector<tsn::ViewSphereParams> scenarioViews();

std::vector<tsn::ViewSphereParams> scenarioViews() {
    if (kSanitized) return {params(8, 4, 128, false)};
    return {params(16, 8, 256, false), params(32, 16, 512, false)};
}

tsnx::Asset helmet() { return readFixture(TSN_GLTF_TEST_DATA "/helmet.glb"); }

// Builds the scene into a ray scene and judges it against the reference in
// every view configuration, with diffusion off and on. With missed given,
// triangles the reference sees escape (fraction >= 1e-3) but the views and
// rays report invisible are collected there instead of failing the test.
void checkAgainstReference(const Scenario& scenario, std::vector<std::size_t>* missed) {
    tsnx::Asset asset = scenario.make == helmet ? helmet() : throughGlb(scenario.make(), scenario.name);
    ASSERT_FALSE(asset.meshes.empty());
    tsnx::TriangleSources sources;
    const std::int32_t handle = asset.buildRayScene({}, &sources);
    ASSERT_GE(handle, 0);
    const std::uint32_t id = std::uint32_t(handle);
    const auto scene = tsn::getSceneData(id);
    ASSERT_TRUE(scene && scene->committed);
    const std::size_t triangles = std::size_t(scene->triangleCount);
    ASSERT_GT(triangles, 0u);

    const std::vector<double> escape = referenceEscape(id, kSanitized ? 1024 : 16384);
    std::vector<std::uint32_t> opposite;
    tsn::computeOppositeHalfedges(scene->indices, 3 * triangles, std::size_t(scene->vertexCount), opposite, nullptr);

    for (tsn::ViewSphereParams p : scenarioViews()) {
        SCOPED_TRACE(std::string(scenario.name) + " " + std::to_string(p.azimuthSteps) + "x" +
                     std::to_string(p.elevationSteps) + " at " + std::to_string(p.imageWidth));
        tsn::UIntVector off, on;
        ASSERT_EQ(tsn::computeTriangleVisibility(&id, p, off, nullptr).code(), 0);
        p.diffuse = true;
        ASSERT_EQ(tsn::computeTriangleVisibility(&id, p, on, nullptr).code(), 0);
        ASSERT_EQ(off.size(), triangles);
        ASSERT_EQ(on.size(), triangles);
        std::size_t closed = 0, closedVisible = 0;
        for (std::size_t t = 0; t < triangles; ++t) {
            if (escape[t] >= 1e-3 && off[t] == 0) {
                if (missed) {
                    missed->push_back(t);
                } else {
                    ADD_FAILURE() << "triangle " << t << " escape " << escape[t];
                }
            }
            if (escape[t] == 0.0) {
                ++closed;
                closedVisible += off[t] != 0;
            }
            if (off[t]) {
                EXPECT_NE(on[t], 0u) << "diffusion lost triangle " << t;
            }
            if (off[t] <= 1) continue;  // seen in the views: its edge neighbours become visible
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t o = opposite[3 * t + std::size_t(k)];
                if (o != tsn::kNoIndex) {
                    EXPECT_NE(on[o / 3], 0u) << "neighbour of seen triangle " << t;
                }
            }
        }
        EXPECT_LE(double(closedVisible), 0.01 * double(closed)) << closedVisible << " of " << closed;
    }
    tsn::releaseScene(id);
}

class VisibilityScenario : public testing::TestWithParam<Scenario> {};

TEST_P(VisibilityScenario, AgreesWithBruteForceReference) { checkAgainstReference(GetParam(), nullptr); }

INSTANTIATE_TEST_SUITE_P(Scenes, VisibilityScenario,
                         testing::Values(Scenario{"helmet", helmet}, Scenario{"nested_boxes", nestedBoxes},
                                         Scenario{"slot_block", slotBlock}, Scenario{"plates", plates},
                                         Scenario{"open_triangle", openTriangle}),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The room's interior is seen only through its window: some faces of the
// block and the sphere inside only at steep angles that every view misses
// (escape fractions of 1e-3 to 1e-2), some only along their edges past a
// visible neighbour. Every wall is kept, and the count of classifications
// the reference sees but the views and rays miss is recorded; the strict
// check follows.
TEST(VisibilityScenario, RoomWindowKeepsEveryWall) {
    std::vector<std::size_t> missed;
    checkAgainstReference(Scenario{"room_window", roomWindow}, &missed);
    // The walls (18 triangles) come first, then the block and the sphere.
    for (std::size_t t : missed) EXPECT_GE(t, 18u) << "wall triangle " << t;
    RecordProperty("visibleReportedInvisible", int(missed.size()));
    std::cout << "room_window: " << missed.size() << " triangle classifications visible to the reference were "
              << "reported invisible\n";
}

TEST(VisibilityScenario, RoomWindowAgreesWithBruteForceReference) {
    checkAgainstReference(Scenario{"room_window", roomWindow}, nullptr);
}

TEST(VisibilityScenario, NestedBoxesLeaveExactlyTheOuterBox) {
    tsnx::Asset asset = throughGlb(nestedBoxes(), "nested_boxes");
    ASSERT_EQ(asset.meshes.size(), 1u);
    tsnx::TriangleSources sources;
    const std::int32_t handle = asset.buildRayScene({}, &sources);
    ASSERT_GE(handle, 0);
    const std::uint32_t id = std::uint32_t(handle);
    tsn::UIntVector result;
    ASSERT_EQ(tsn::computeTriangleVisibility(&id, scenarioViews()[0], result, nullptr).code(), 0);
    tsnx::Mesh& mesh = *asset.meshes[0];
    ASSERT_EQ(result.size(), mesh.triangleCount());
    // Scene triangles follow the one mesh's order: the outer box comes first.
    for (std::size_t t = 0; t < result.size(); ++t) {
        if (t < 12) {
            EXPECT_NE(result[t], 0u) << t;
        } else {
            EXPECT_EQ(result[t], 0u) << t;
        }
    }
    EXPECT_EQ(mesh.removeFaces(result), mesh.triangleCount() == 0 ? 0u : result.size() - 12);
    ASSERT_EQ(mesh.triangleCount(), 12u);
    double lo = 1e300, hi = -1e300;
    for (std::size_t i = 0; i < mesh.positions->size(); ++i) {
        lo = std::min(lo, (*mesh.positions)[i]);
        hi = std::max(hi, (*mesh.positions)[i]);
    }
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 1.0);
    tsn::releaseScene(id);
}

TEST(VisibilityScenario, OpenTriangleCountsPixelsOverAllViews) {
    tsnx::Asset asset = throughGlb(openTriangle(), "open_triangle");
    const std::int32_t handle = asset.buildRayScene({}, nullptr);
    ASSERT_GE(handle, 0);
    const std::uint32_t id = std::uint32_t(handle);
    tsn::UIntVector result;
    const tsn::ViewSphereParams p = scenarioViews()[0];
    ASSERT_EQ(tsn::computeTriangleVisibility(&id, p, result, nullptr).code(), 0);
    ASSERT_EQ(result.size(), 1u);
    // A triangle covering a good part of every view seeing it: well over 100
    // pixels in each of half the views.
    EXPECT_GT(result[0], p.azimuthSteps * p.elevationSteps / 2 * 100u);
    tsn::releaseScene(id);
}

// Identical results in two runs and with one and eight threads, and progress
// over the views (0..50) and the rays (50..100), or 0..100 for rays alone.
TEST(VisibilityScenario, HelmetIsDeterministicAndReportsProgress) {
    tsnx::Asset asset = helmet();
    const std::int32_t handle = asset.buildRayScene({}, nullptr);
    ASSERT_GE(handle, 0);
    const std::uint32_t id = std::uint32_t(handle);
    tsn::ViewSphereParams p = scenarioViews()[0];
    p.diffuse = true;
    tsn::UIntVector first, second, single;
    Recorder progress;
    tsn::setThreadCount(8);
    ASSERT_EQ(tsn::computeTriangleVisibility(&id, p, first, &progress).code(), 0);
    ASSERT_EQ(tsn::computeTriangleVisibility(&id, p, second, nullptr).code(), 0);
    tsn::setThreadCount(1);
    ASSERT_EQ(tsn::computeTriangleVisibility(&id, p, single, nullptr).code(), 0);
    tsn::setThreadCount(0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin(), second.end()));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), single.begin(), single.end()));

    // The views report up to exactly 50, then the rays from 50 on (each ray
    // step reports the share of triangles before it, so the phase ends below
    // 100, one triangle short).
    const std::vector<double>& seen = progress.values;
    ASSERT_FALSE(seen.empty());
    const auto firstRay = std::find_if(seen.begin(), seen.end(), [](double v) { return v > 50.0; });
    EXPECT_TRUE(std::all_of(seen.begin(), firstRay, [](double v) { return v > 0.0 && v <= 50.0; }));
    EXPECT_TRUE(std::find(seen.begin(), firstRay, 50.0) != firstRay);
    EXPECT_TRUE(std::all_of(firstRay, seen.end(), [](double v) { return v > 50.0 && v < 100.0; }));

    Recorder rays;
    tsn::UIntVector rayResult;
    p.useViews = false;
    ASSERT_EQ(tsn::computeTriangleVisibility(&id, p, rayResult, &rays).code(), 0);
    ASSERT_FALSE(rays.values.empty());
    EXPECT_EQ(*std::min_element(rays.values.begin(), rays.values.end()), 0.0);
    EXPECT_GT(*std::max_element(rays.values.begin(), rays.values.end()), 99.0);
    EXPECT_TRUE(std::all_of(rays.values.begin(), rays.values.end(), [](double v) { return v >= 0.0 && v < 100.0; }));
    tsn::releaseScene(id);
}

} // namespace
