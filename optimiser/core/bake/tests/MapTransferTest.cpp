#include "bake/MapTransfer.h"

#include "BakeTestScenes.h"
#include "image/TexelAccess.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tsn {
namespace {

// The target: the triangle (0,0) (1,0) (0,1) at z = 0 with UVs equal to its
// x and y, facing up; the source: a plate at z = 0.1.
struct TransferRun {
    test::BakeScene target, source, uvLayout;
    BakeSources sources;
    BakeContext context;
    std::vector<std::vector<float>> pixels;
    std::vector<std::uint8_t> coverage;
    TextureView coverageView;

    TransferRun(std::uint64_t size, std::uint64_t samples, std::vector<BakeMapKind> kinds) {
        target.addShown({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        test::addPlate(source, 0.1, true);
        uvLayout.addShown({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        sources.source = source.caster();
        sources.target = target.caster();
        context.source = sources.source;
        context.target = sources.target;
        context.uvScene = uvLayout.caster();
        context.uvs.uvIndices = {0, 1, 2};
        context.uvs.uvs = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        context.uvs.triangleCount = 1;
        context.width = context.height = size;
        context.sampleCount = samples;
        context.maxCageDistance = 1.0;
        context.targetTexelRatio = {1.0};
        context.sources = &sources;
        pixels.assign(kinds.size(), std::vector<float>(size * size * 4, -7.0f));
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            TextureView out;
            out.width = out.height = size;
            out.format = RGBA32F;
            out.data = pixels[i].data();
            context.outputs.push_back(out);
            BakeMap map;
            map.kind = kinds[i];
            map.defaultValue = {0.25, 0.5, 0.75, 1.0};
            context.maps.push_back(map);
        }
        coverage.assign(size * size, 0);
        coverageView.width = coverageView.height = size;
        coverageView.format = R8;
        coverageView.data = coverage.data();
        context.coverage = &coverageView;
    }
};

struct Recorder : CommonProgressUpdate {
    std::vector<double> values;
    bool throwing = false;
    void update(const char*, double percent) override {
        values.push_back(percent);
        if (throwing) throw std::runtime_error("stop");
    }
};

TEST(MapTransferTest, SamplePatternsAndGutterLimits) {
    const std::pair<std::uint64_t, std::size_t> counts[] = {{0, 1}, {1, 1}, {3, 2}, {4, 4}, {15, 8}, {100, 16}};
    for (const auto& [count, n] : counts) EXPECT_EQ(makeSamplePattern(count).size(), n) << count;
    EXPECT_EQ(makeSamplePattern(1)[0], (std::pair<double, double>{0.5, 0.5}));
    EXPECT_EQ(makeSamplePattern(4)[1], (std::pair<double, double>{0.875, 0.375}));
    EXPECT_DOUBLE_EQ(gutterLimit(4, 4), -0.1 / 512);
    EXPECT_DOUBLE_EQ(gutterLimit(2048, 2048), -0.1 * 2 / 2048);
}

TEST(MapTransferTest, RobustTangentMean) {
    // One outlier among four is dropped; padding fills short lists.
    const std::vector<Color> list{{0, 0, 1, 0}, {0.1, 0, 0.99, 0}, {0, 0.1, 0.99, 0}, {-1, 0, 0, 0}};
    const Color mean = averageTangentNormals(list, 4);
    EXPECT_NEAR(mean.r, 0.1 / 3, 1e-12);
    EXPECT_NEAR(mean.b, (1 + 0.99 + 0.99) / 3, 1e-12);
    const Color padded = averageTangentNormals({{1, 0, 0, 0}}, 4);
    EXPECT_EQ(padded, (Color{0, 0, 1, 1}));
}

TEST(MapTransferTest, TexelPassCoversTheChartAndBakesItsMaps) {
    TransferRun run(8, 4, {11, 2, 8});
    std::array<double, 2> range{0, 0};
    Recorder progress;
    transferMaps(run.context, range, &progress, false);
    EXPECT_DOUBLE_EQ(run.context.probeOffset, 0.01);
    // The edge pass fills (4, 4), whose samples all lie beyond the
    // hypotenuse but whose lower corner lies on it, for every map.
    EXPECT_EQ(int(run.coverage[4 * 8 + 4]), 255);
    // Progress: 100 after the texel pass, then 95 ... 100 in the edge pass.
    // (The texel pass may itself report 100 for its last texel on thread 0.)
    const auto hundred = std::adjacent_find(progress.values.begin(), progress.values.end(),
                                            [](double a, double b) { return a == 100.0 && b == 95.0; });
    ASSERT_NE(hundred, progress.values.end());
    EXPECT_TRUE(std::all_of(progress.values.begin(), hundred, [](double v) { return v <= 100.0; }));
    EXPECT_TRUE(std::is_sorted(hundred + 1, progress.values.end()));
    EXPECT_NEAR(range[0], 0.0, 1e-12);
    EXPECT_NEAR(range[1], 0.1, 1e-6);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.back(), 100.0);
    for (std::uint64_t y = 0; y < 8; ++y) {
        for (std::uint64_t x = 0; x < 8; ++x) {
            const std::uint64_t t = y * 8 + x;
            const bool centreInside = x + y + 1 < 8; // (x + 0.5) + (y + 0.5) < 8
            const bool anySample = x + y < 8;
            if (centreInside) {
                EXPECT_EQ(int(run.coverage[t]), 255) << x << "," << y;
            }
            if (!anySample && x + y > 9) {
                // Beyond the reach of the edge walk along the hypotenuse.
                EXPECT_EQ(int(run.coverage[t]), 0) << x << "," << y;
                EXPECT_EQ(run.pixels[0][t * 4], -7.0f) << "untouched " << x << "," << y;
            }
            if (run.coverage[t] != 0) {
                EXPECT_NEAR(run.pixels[0][t * 4], 0.1, 1e-6) << x << "," << y;
                EXPECT_EQ(run.pixels[1][t * 4 + 1], 0.5f);
                // Tangent-space geometric normal on a target without
                // tangents: the flat normal.
                EXPECT_EQ(run.pixels[2][t * 4 + 2], 1.0f);
            }
        }
    }
}

TEST(MapTransferTest, TexelPassReachesEveryTexelOfOddSizes) {
    // Sizes that are no multiple of the pass's blocks, on one and several
    // threads: every texel whose sample lies inside the chart is baked, once
    // (the distance map holds the sample's distance, not a second write's),
    // and texels far beyond the hypotenuse stay untouched.
    const int defaultThreads = omp_get_max_threads();
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{70, 37}, {33, 1}, {1, 45}, {5, 3}};
    for (int threads : {1, 3}) {
        omp_set_num_threads(threads);
        for (const auto& [width, height] : sizes) {
            TransferRun run(std::max(width, height), 1, {11});
            run.context.width = run.context.outputs[0].width = run.coverageView.width = width;
            run.context.height = run.context.outputs[0].height = run.coverageView.height = height;
            std::array<double, 2> range{0, 0};
            transferMaps(run.context, range, nullptr, false);
            for (std::uint64_t y = 0; y < height; ++y) {
                for (std::uint64_t x = 0; x < width; ++x) {
                    const std::uint64_t t = y * width + x;
                    const double u = (double(x) + 0.5) / double(width), v = (double(y) + 0.5) / double(height);
                    if (u + v < 1.0 - 1e-9) {
                        EXPECT_EQ(int(run.coverage[t]), 255) << width << "x" << height << " " << x << "," << y;
                        EXPECT_NEAR(run.pixels[0][t * 4], 0.1, 1e-6) << width << "x" << height << " " << x << "," << y;
                    } else if (double(x) / double(width) + double(y) / double(height) >
                               1.0 + 2.0 / double(std::min(width, height))) {
                        EXPECT_EQ(int(run.coverage[t]), 0) << width << "x" << height << " " << x << "," << y;
                        EXPECT_EQ(run.pixels[0][t * 4], -7.0f) << width << "x" << height << " " << x << "," << y;
                    }
                }
            }
            // Nothing is written past the output.
            for (std::uint64_t t = width * height; t < run.coverage.size(); ++t) {
                EXPECT_EQ(int(run.coverage[t]), 0) << width << "x" << height << " " << t;
            }
        }
    }
    omp_set_num_threads(defaultThreads);
}

TEST(MapTransferTest, ResultsAreTheSameOnOneAndManyThreads) {
    std::vector<std::vector<float>> pixels;
    std::vector<std::vector<std::uint8_t>> coverage;
    std::vector<std::array<double, 2>> ranges;
    const int defaultThreads = omp_get_max_threads();
    for (int threads : {1, 4, 1}) {
        omp_set_num_threads(threads);
        TransferRun run(32, 4, {11, 8});
        std::array<double, 2> range{0, 0};
        transferMaps(run.context, range, nullptr, false);
        pixels.push_back(run.pixels[0]);
        pixels.back().insert(pixels.back().end(), run.pixels[1].begin(), run.pixels[1].end());
        coverage.push_back(run.coverage);
        ranges.push_back(range);
    }
    omp_set_num_threads(defaultThreads);
    for (std::size_t k = 1; k < pixels.size(); ++k) {
        EXPECT_EQ(std::memcmp(pixels[k].data(), pixels[0].data(), pixels[0].size() * sizeof(float)), 0) << k;
        EXPECT_EQ(coverage[k], coverage[0]) << k;
        EXPECT_EQ(ranges[k], ranges[0]) << k;
    }
}

TEST(MapTransferTest, SkipTooLargeAndThrowingProgress) {
    TransferRun run(4, 1, {11});
    std::array<double, 2> range{0, 0};
    const std::vector<float> before = run.pixels[0];
    Recorder progress;
    transferMaps(run.context, range, &progress, true);
    EXPECT_EQ(run.pixels[0], before);
    EXPECT_TRUE(progress.values.empty());
    EXPECT_EQ(run.context.probeOffset, 0.0);

    run.context.width = std::uint64_t(1) << 16;
    run.context.height = std::uint64_t(1) << 15;
    transferMaps(run.context, range, &progress, false);
    EXPECT_EQ(run.pixels[0], before);
    EXPECT_TRUE(progress.values.empty());

    // 100 x 100 texels: the progress object is called in the loop and throws.
    TransferRun big(100, 1, {11});
    progress.throwing = true;
    EXPECT_THROW(transferMaps(big.context, range, &progress, false), std::runtime_error);
}

TEST(MapTransferTest, MixedCagesRestartTheTexelWithTheSmallest) {
    // One texel over the chart (0,0) (4,0) (0,4) (UVs a quarter of x and y):
    // two of its four samples land, at (1.5, 0.5) and (0.5, 2.5). A fold of
    // the target at 0.4 above the first shortens its cage to 0.2; the second
    // sees nothing and keeps D = 1. Source layers at 0.05, 0.15 and 0.3: the
    // full cage walks out to 0.3, the short one to 0.15. The texel is cast
    // again with the short cage for both samples, so it holds 0.15 (0.225
    // without the restart).
    test::BakeScene target, source, uvLayout;
    target.addShown({0, 0, 0, 4, 0, 0, 0, 4, 0}, {0, 1, 2});
    target.addShown({1, 0, 0.4, 1.5, 1, 0.4, 2, 0, 0.4}, {0, 1, 2});
    for (double z : {0.05, 0.15, 0.3}) test::addPlate(source, z, true);
    uvLayout.addShown({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    BakeSources sources;
    sources.source = source.caster();
    sources.target = target.caster();
    BakeContext context;
    context.source = sources.source;
    context.target = sources.target;
    context.uvScene = uvLayout.caster();
    context.uvs.uvIndices = {0, 1, 2};
    context.uvs.uvs = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    context.uvs.triangleCount = 1;
    context.width = context.height = 1;
    context.sampleCount = 4;
    context.maxCageDistance = 1.0;
    context.targetTexelRatio = {16.0};
    context.sources = &sources;
    std::vector<float> pixels(4, -7.0f);
    TextureView out;
    out.width = out.height = 1;
    out.format = RGBA32F;
    out.data = pixels.data();
    context.outputs.push_back(out);
    BakeMap map;
    map.kind = 11;
    context.maps.push_back(map);
    std::uint8_t coverage = 0;
    TextureView coverageView;
    coverageView.width = coverageView.height = 1;
    coverageView.format = R8;
    coverageView.data = &coverage;
    context.coverage = &coverageView;
    std::array<double, 2> range{0, 0};
    transferMaps(context, range, nullptr, false);
    EXPECT_EQ(int(coverage), 255);
    EXPECT_NEAR(pixels[0], 0.15, 1e-5);
    // The range is widened by every distance cast, the first round's too.
    EXPECT_NEAR(range[1], 0.3, 1e-5);
}

TEST(MapTransferTest, EdgeFillsStoringSomeMapsGetCoverageOne) {
    // Kind 1 yields nothing: texel-pass texels still get 255 (a map
    // stored), texels only the edge pass fills get 1.
    TransferRun run(8, 4, {11, 1});
    std::array<double, 2> range{0, 0};
    transferMaps(run.context, range, nullptr, false);
    EXPECT_EQ(int(run.coverage[0]), 255);
    EXPECT_EQ(int(run.coverage[4 * 8 + 4]), 1);
    EXPECT_NEAR(run.pixels[0][(4 * 8 + 4) * 4], 0.1, 1e-6);
    EXPECT_EQ(run.pixels[1][(4 * 8 + 4) * 4], -7.0f);
    TransferRun full(8, 4, {11});
    transferMaps(full.context, range, nullptr, false);
    for (std::uint64_t y = 0; y < 8; ++y) {
        for (std::uint64_t x = 0; x < 8; ++x) {
            const std::uint64_t t = y * 8 + x;
            EXPECT_EQ(run.coverage[t] != 0, full.coverage[t] != 0) << x << "," << y;
            if (x + y + 1 < 8) EXPECT_EQ(int(run.coverage[t]), 255) << x << "," << y;
        }
    }
}

TEST(MapTransferTest, EdgePassWalksBorderAndSeamEdgesOnly) {
    // The square (0,0)-(1,1) as T0 = (0,1,2) below its diagonal and T1 =
    // (0,2,3) above it, laid out at half size. The UV scene holds T0 alone,
    // so T1's texels are left empty by the texel pass and only its walked
    // edges fill any: the borders always, the diagonal only when it is a
    // seam (T1 with UV vertices of its own at the same places).
    struct Case {
        const char* what;
        std::vector<std::uint32_t> uvIndices;
        std::vector<double> uvs;
        int diagonal; // expected coverage of T1's texels along the diagonal
    };
    const Case cases[] = {
        {"continuous", {0, 1, 2, 0, 2, 3}, {0, 0, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0}, 0},
        {"seam",
         {0, 1, 2, 3, 4, 5},
         {0, 0, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0},
         255},
    };
    for (const Case& c : cases) {
        TransferRun run(8, 1, {11});
        run.target = test::BakeScene{};
        run.target.addShown({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
        run.uvLayout = test::BakeScene{};
        run.uvLayout.addShown({0, 0, 0, 0.5, 0, 0, 0.5, 0.5, 0}, {0, 1, 2});
        run.sources.target = run.target.caster();
        run.context.target = run.sources.target;
        run.context.uvScene = run.uvLayout.caster();
        run.context.uvs.uvIndices = c.uvIndices;
        run.context.uvs.uvs = c.uvs;
        run.context.uvs.triangleCount = 2;
        run.context.targetTexelRatio = {2.0, 2.0};
        const std::uint32_t border = 0xFFFFFFFFu;
        run.context.oppositeHalfedges = {border, border, 3, 2, border, border};
        std::array<double, 2> range{0, 0};
        transferMaps(run.context, range, nullptr, false);
        // T1's texels just above the diagonal, off its borders.
        for (std::uint64_t x : {1, 2}) {
            EXPECT_EQ(int(run.coverage[(x + 1) * 8 + x]), c.diagonal) << c.what << " texel " << x << "," << x + 1;
        }
        // On T1's border u = 0 and inside T1: walked in both cases; so is
        // its border v = 0.5, which runs along the texel row 4 towards -u.
        EXPECT_EQ(int(run.coverage[2 * 8 + 0]), 255) << c.what;
        for (std::uint64_t x = 0; x < 4; ++x) EXPECT_EQ(int(run.coverage[4 * 8 + x]), 255) << c.what << " row 4, " << x;
        // Inside T1, away from every edge: the texel pass leaves it empty.
        EXPECT_EQ(int(run.coverage[3 * 8 + 1]), 0) << c.what;
        EXPECT_NEAR(run.pixels[0][(2 * 8) * 4], 0.1, 1e-6) << c.what;
    }
}

} // namespace
} // namespace tsn
