// End-to-end bakes of a normal-mapped, checkered unit plane onto the same
// plane whose UV layout is turned by 90 degrees and halved: tangent-space
// normals come out turned with the layout, and the texture level follows the
// footprint of one target sample on the source texture.
#include "BakeDriver.h"
#include "image/MipChain.h"
#include "image/ShaderTexture.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tsn {
namespace {

using V3 = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;
constexpr std::uint64_t kTextureSize = 64;

// The tangent-space normal field of the source's normal texture.
V3 field(double u, double v) {
    const V3 n{0.25 * std::sin(2 * kPi * u), 0.25 * std::sin(2 * kPi * v), 1.0};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / l, n[1] / l, n[2] / l};
}

// Source: the unit square at z = 0 with UVs (x, y), tangent +x, bitangent +y
// and material 0, carrying a 64 x 64 RGB32F normal texture of the field (float,
// so that the truncating byte averages of the mip levels, a bias of about
// 0.5 byte per level, stay out of the comparison) and a
// 64 x 64 RGBA8 checker of 2 x 2-texel cells. Target: the square as eight
// triangles with the UVs 0.5 (1 - y, x), so its tangent is -y and its
// bitangent +x.
struct NormalMappedPlane {
    test::BakeScene source, target;
    std::vector<float> normalPixels;
    std::vector<std::uint8_t> checkerPixels, flatPixels;
    TextureView normalView, checkerView, flatView;
    MipChain normalChain, checkerChain, flatChain;
    TextureBindingArray normalBindings, checkerBindings, flatBindings;

    NormalMappedPlane() {
        const int s = source.addShown({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
        source.setUVs(s, {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3});
        source.setNormals(s, {0, 0, 1}, {0, 0, 0, 0, 0, 0});
        source.setTangents(s, {1, 0, 0}, {0, 1, 0}, {0, 0, 0, 0, 0, 0});
        source.meshes.at(0).materialIndex = 0;

        std::vector<double> p, uv;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                p.insert(p.end(), {0.5 * x, 0.5 * y, 0});
                uv.insert(uv.end(), {0.5 * (1 - 0.5 * y), 0.25 * x});
            }
        std::vector<std::uint32_t> i;
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x) {
                const std::uint32_t a = y * 3 + x;
                i.insert(i.end(), {a, a + 1, a + 4, a, a + 4, a + 3});
            }
        const int t = target.addShown(p, i);
        target.setUVs(t, uv, i);
        const std::vector<std::uint32_t> zeros(i.size(), 0);
        target.setNormals(t, {0, 0, 1}, zeros);
        target.setTangents(t, {0, -1, 0}, {1, 0, 0}, zeros);

        const std::uint64_t n = kTextureSize;
        normalPixels.resize(n * n * 3);
        checkerPixels.resize(n * n * 4);
        flatPixels.resize(n * n * 3);
        for (std::uint64_t y = 0; y < n; ++y)
            for (std::uint64_t x = 0; x < n; ++x) {
                const V3 f = field((double(x) + 0.5) / double(n), (double(y) + 0.5) / double(n));
                const std::uint64_t k = y * n + x;
                for (int c = 0; c < 3; ++c) normalPixels[3 * k + std::uint64_t(c)] = float((f[c] + 1) * 0.5);
                const std::uint8_t cell = ((x / 2 + y / 2) % 2) ? 255 : 0;
                for (int c = 0; c < 3; ++c) checkerPixels[4 * k + std::uint64_t(c)] = cell;
                checkerPixels[4 * k + 3] = 255;
                flatPixels[3 * k] = flatPixels[3 * k + 1] = 128;
                flatPixels[3 * k + 2] = 255;
            }
        setUp(normalView, normalPixels.data(), RGB32F, normalChain, normalBindings);
        setUp(checkerView, checkerPixels.data(), RGBA8, checkerChain, checkerBindings);
        setUp(flatView, flatPixels.data(), RGB8, flatChain, flatBindings);
        flatBindings.at(0).skipSourceNormals = 1;
    }

    static void setUp(TextureView& view, void* pixels, std::int32_t format, MipChain& chain,
                      TextureBindingArray& bindings) {
        view.width = view.height = kTextureSize;
        view.format = format;
        view.data = pixels;
        buildMipChain(view, chain);
        TextureBinding binding;
        binding.view = view;
        for (double& v : binding.value) v = 1.0;
        bindings.append(binding);
    }

    static void bind(BakeMap& map, const TextureView& view, const MipChain& chain,
                     const TextureBindingArray& bindings) {
        map.textureBindings = &bindings;
        map.textures[{view.data, 0}] = makeShaderTexture(view, &chain);
    }

    // Kinds 7 (the field), 2 (the checker) and 7 again with skipped source
    // normals over a flat texture, at size x size with one sample per texel.
    bool prepare(std::uint64_t size, test::BakeRun& run) const {
        if (!test::prepareBake(source, target, size, 1, {7, 2, 7}, run)) return false;
        bind(run.context.maps[0], normalView, normalChain, normalBindings);
        bind(run.context.maps[1], checkerView, checkerChain, checkerBindings);
        bind(run.context.maps[2], flatView, flatChain, flatBindings);
        return true;
    }
};

double angleDegrees(const V3& a, const float* b) {
    const double lb = std::sqrt(double(b[0]) * b[0] + double(b[1]) * b[1] + double(b[2]) * b[2]);
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / lb;
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / kPi;
}

// The covered square of the layout is [0, 0.5]^2: texel centres inside it
// are covered by the texel pass, the column and row just past its far
// edges (walked as border edges) by the edge pass, every other texel not at
// all.
enum class Cell { Inside, Edge, Outside };
Cell cellOf(std::uint64_t x, std::uint64_t y, std::uint64_t size) {
    const std::uint64_t half = size / 2;
    if (x < half && y < half) return Cell::Inside;
    if ((x == half && y <= half) || (y == half && x <= half)) return Cell::Edge;
    return Cell::Outside;
}

TEST(PlaneBakeScenarioTest, NormalsTurnWithTheLayoutAndTheCheckerAveragesAwayAtLevelTwo) {
    // 32 x 32 over a layout of half the UV side: texelScale x footprint is
    // 4096 x (1 / 0.25) / 1024 = 16, level 2.
    const std::uint64_t size = 32;
    NormalMappedPlane scene;
    test::BakeRun run;
    ASSERT_TRUE(scene.prepare(size, run));
    test::bake(run);

    std::vector<double> angles;
    std::size_t inside = 0;
    for (std::uint64_t y = 0; y < size; ++y)
        for (std::uint64_t x = 0; x < size; ++x) {
            const std::uint64_t t = y * size + x;
            const Cell cell = cellOf(x, y, size);
            if (cell == Cell::Outside) {
                EXPECT_EQ(int(run.coverage[t]), 0) << x << ", " << y;
                continue;
            }
            if (cell == Cell::Edge) {
                EXPECT_TRUE(run.coverage[t] == 255 || run.coverage[t] == 1) << x << ", " << y;
                continue;
            }
            ASSERT_EQ(int(run.coverage[t]), 255) << x << ", " << y;
            ++inside;
            // The texel centre (u, v) lies on the source at (2v, 1 - 2u); the
            // source normal (a, b, c) reads (-b, a, c) in the target's frame.
            const double u = (double(x) + 0.5) / double(size), v = (double(y) + 0.5) / double(size);
            const V3 f = field(2 * v, 1 - 2 * u);
            const float* n = &run.pixels[0][4 * t];
            angles.push_back(angleDegrees({-f[1], f[0], f[2]}, n));
            EXPECT_EQ(n[3], 0.0f);
            // The 2 x 2-texel checker averaged over 4 x 4 texels: bytes 127.
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(run.pixels[1][4 * t + std::uint64_t(c)], 0.5, 2.0 / 255) << x << ", " << y;
            }
            // A flat texel with the source's normal equal to the target's:
            // exactly the flat tangent normal.
            const float* flat = &run.pixels[2][4 * t];
            EXPECT_TRUE(flat[0] == 0 && flat[1] == 0 && flat[2] == 1 && flat[3] == 0) << x << ", " << y;
        }
    ASSERT_EQ(inside, size * size / 4);
    std::sort(angles.begin(), angles.end());
    double mean = 0;
    for (double a : angles) mean += a / double(angles.size());
    const double p99 = angles[std::min(angles.size() - 1, std::size_t(0.99 * double(angles.size())))];
    std::printf("normal-mapped plane, kind 7: mean %.3f p99 %.3f deg\n", mean, p99);
    EXPECT_LE(mean, 0.5);
    EXPECT_LE(p99, 2.0);

    // The same bake on one thread gives the same bytes.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    test::BakeRun again;
    ASSERT_TRUE(scene.prepare(size, again));
    test::bake(again);
    omp_set_num_threads(threads);
    EXPECT_EQ(run.pixels, again.pixels);
    EXPECT_EQ(run.coverage, again.coverage);
}

TEST(PlaneBakeScenarioTest, LevelZeroShowsTheChecker) {
    // 128 x 128: texelScale x footprint is 1, and every covered texel centre
    // falls on a source texel centre.
    const std::uint64_t size = 128;
    NormalMappedPlane scene;
    test::BakeRun run;
    ASSERT_TRUE(scene.prepare(size, run));
    test::bake(run);
    for (std::uint64_t y = 0; y < size / 2; ++y)
        for (std::uint64_t x = 0; x < size / 2; ++x) {
            const std::uint64_t t = y * size + x;
            ASSERT_EQ(int(run.coverage[t]), 255);
            // Source texel (y, size / 2 - 1 - x) of the checker.
            const std::uint64_t sx = y, sy = size / 2 - 1 - x;
            const float expected = ((sx / 2 + sy / 2) % 2) ? 1.0f : 0.0f;
            ASSERT_NEAR(run.pixels[1][4 * t], expected, 1e-3) << x << ", " << y;
        }
}

} // namespace
} // namespace tsn
