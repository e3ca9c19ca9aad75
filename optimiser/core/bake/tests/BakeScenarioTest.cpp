// End-to-end bakes against analytic references: a bumpy sphere baked onto a
// coarse cube-charted icosphere.
#include "AnalyticScenes.h"
#include "BakeDriver.h"
#include "geometry/TangentSpace.h"
#include "image/PostProcessing.h"
#include "raycast/SurfaceInterpolation.h"

#include <embree3/rtcore.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <cstdio>

namespace tsn {
namespace {

using test::V3;
using test::bumpNormal;
using test::bumpRadius;
using test::dot;
using test::unit;

// The distance t along n from p to the surface (|p + t n| = r), by bisection.
double distanceToBumps(const V3& p, const V3& n) {
    // Negative while the point is inside the bumpy surface, positive once it is outside.
    auto f = [&](double t) {
        const V3 q{p[0] + t * n[0], p[1] + t * n[1], p[2] + t * n[2]};
        return std::sqrt(dot(q, q)) - bumpRadius(unit(q));
    };
    // The bumps stay within 0.03 of the unit sphere and the starting points lie only slightly
    // inside it, so this bracket holds the crossing.
    double a = -0.1, b = 0.1;
    // Sixty halvings shrink the bracket of 0.2 to below the resolution of a double.
    for (int k = 0; k < 60; ++k) {
        // The midpoint replaces the end whose sign it shares, so the crossing stays between a and
        // b. If both f(a) and f(m) are negative, the surface lies beyond m and a moves up.
        const double m = 0.5 * (a + b);
        ((f(a) < 0) == (f(m) < 0) ? a : b) = m;
    }
    return 0.5 * (a + b);
}

double angleDegrees(const V3& a, const V3& b) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. The inputs may have any length except zero, so callers can pass plain sums
    // or raw texels.
    return std::acos(std::clamp(dot(unit(a), unit(b)), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// Collects one error per texel. An empty set reports 0, which would pass the upper bounds, so
// tests that skip texels also assert how many they measured.
struct Stats {
    std::vector<double> values;
    double mean() const {
        double s = 0;
        for (double v : values) s += v;
        return values.empty() ? 0 : s / double(values.size());
    }
    // Sorts the values in place, so their texel order is gone afterwards.
    double percentile(double q) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        // With 200 values, 0.99 picks index 198. A q of 1 would land one past the end and is
        // pulled back to the largest value.
        return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
    }
};

using test::SceneA;

// Where the UV-scene ray of each sample position lands: the target triangle
// (standing for the gutter triangle, if that is what the ray meets first)
// and the weights of its corners 0 and 1. Gutters at or below the depth
// limit and blocking strips are skipped, as in the bake.
struct SampleHit {
    // The weight of corner 2 is not stored; users take 1 - w0 - w1.
    std::uint32_t triangle;
    double w0, w1;
    bool gutter;
};
// A small rasteriser that finds the hits without casting rays, so the bake is checked against an
// independent lookup. The result is indexed by texel, then by sample, and a texel's list is empty
// when even one of its samples missed.
std::vector<std::vector<SampleHit>> locateSamples(const BakeUVs& uvs, std::uint64_t size,
                                                  const std::vector<std::pair<double, double>>& pattern) {
    const double limit = gutterLimit(size, size);
    std::vector<std::vector<SampleHit>> hits(size * size, std::vector<SampleHit>(pattern.size()));
    // The highest depth seen so far for each sample; -1e300 means nothing was hit yet.
    std::vector<std::vector<double>> depth(size * size, std::vector<double>(pattern.size(), -1e300));
    const std::size_t triangles = uvs.uvIndices.size() / 3;
    for (std::size_t k = 0; k < triangles; ++k) {
        std::uint32_t target = std::uint32_t(k);
        if (k >= uvs.triangleCount) {
            // Gutter triangles follow the real ones in the index array, so their source is looked
            // up by the offset past triangleCount. The value 0xFFFFFFFF marks a blocking strip,
            // which stands for no triangle.
            target = uvs.gutterSource[k - uvs.triangleCount];
            if (target == 0xFFFFFFFFu) continue;
        }
        double q[3][3];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i) {
                // u and v are scaled to texels, while the third component stays as it is, since it
                // is a depth.
                q[c][i] = uvs.uvs[3 * uvs.uvIndices[3 * k + c] + i] * (i < 2 ? double(size) : 1.0);
            }
        const double x0 = std::min({q[0][0], q[1][0], q[2][0]}), x1 = std::max({q[0][0], q[1][0], q[2][0]});
        const double y0 = std::min({q[0][1], q[1][1], q[2][1]}), y1 = std::max({q[0][1], q[1][1], q[2][1]});
        // Twice the signed area in texels. Dividing by it keeps the weights positive inside the
        // triangle for either winding, and a triangle without area has to be skipped before that
        // division.
        const double det = (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[2][0] - q[0][0]) * (q[1][1] - q[0][1]);
        if (det == 0) continue;
        const auto last = std::int64_t(size) - 1;
        // The triangle's box, clipped to the image. The lower end goes one texel further because a
        // sample lies up to one texel past its texel's corner; signed integers let that step reach
        // -1 before the clamp.
        for (auto y = std::max<std::int64_t>(0, std::int64_t(y0) - 1); y <= std::min(last, std::int64_t(y1)); ++y) {
            for (auto x = std::max<std::int64_t>(0, std::int64_t(x0) - 1); x <= std::min(last, std::int64_t(x1)); ++x) {
                for (std::size_t s = 0; s < pattern.size(); ++s) {
                    const double u = double(x) + pattern[s].first, v = double(y) + pattern[s].second;
                    // Weights by Cramer's rule. For corners (0, 0), (4, 0), (0, 4) and a sample at
                    // (1, 1), det is 16, so b1 and b2 are 0.25 and b0 is 0.5.
                    const double b1 = ((u - q[0][0]) * (q[2][1] - q[0][1]) - (q[2][0] - q[0][0]) * (v - q[0][1])) / det;
                    const double b2 = ((q[1][0] - q[0][0]) * (v - q[0][1]) - (u - q[0][0]) * (q[1][1] - q[0][1])) / det;
                    const double b0 = 1 - b1 - b2;
                    // Samples exactly on an edge count as inside, so one on a shared edge is found
                    // by both triangles; the depth test below keeps the first.
                    if (b0 < 0 || b1 < 0 || b2 < 0) continue;
                    const double d = b0 * q[0][2] + b1 * q[1][2] + b2 * q[2][2];
                    const std::size_t t = std::size_t(y) * size + std::size_t(x);
                    if (k >= uvs.triangleCount && d <= limit) continue;
                    // The greater depth wins, as for a ray coming down from above. At equal depth
                    // the earlier triangle stays, so a real triangle beats a gutter.
                    if (d <= depth[t][s]) continue;
                    depth[t][s] = d;
                    // A gutter's weights are carried over to the triangle it stands for, corner by
                    // corner.
                    hits[t][s] = {target, b0, b1, k >= uvs.triangleCount};
                }
            }
        }
    }
    // Keep only the texels whose every sample landed.
    for (std::size_t t = 0; t < size * size; ++t) {
        // The references average over the whole pattern, so a texel with only part of its samples
        // has nothing to be compared with.
        for (double d : depth[t])
            if (d == -1e300) hits[t].clear();
    }
    return hits;
}

// The target point of a sample hit carried along its interpolated normal
// onto the analytic surface, and the distance it went.
struct SurfacePoint {
    // The distance is signed: negative where the surface lies below the target's flat triangle.
    V3 point;
    double distance;
};
SurfacePoint onBumps(const SceneA& scene, const SampleHit& h) {
    const auto& f = scene.coarse.faces[h.triangle];
    const double w[3] = {h.w0, h.w1, 1 - h.w0 - h.w1};
    // The target is a unit icosphere, so its points double as its normals and p and n are
    // parallel. The walk therefore follows a line through the origin, and the direction at which
    // the bumps are evaluated does not change along it.
    V3 p{0, 0, 0}, n{0, 0, 0};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            p[i] += w[k] * scene.coarse.points[f[k]][i];
            n[i] += w[k] * scene.coarse.points[f[k]][i];
        }
    n = unit(n);
    const double d = distanceToBumps(p, n);
    return {{p[0] + d * n[0], p[1] + d * n[1], p[2] + d * n[2]}, d};
}

// One source and one target feed four outputs: kinds 9 and 6 are held against the analytic normal,
// kind 11 against the signed distance, and the second 9 is stored as bytes to measure the loss
// from RGB8. A second bake then checks that the thread count does not matter.
TEST(BakeScenarioTest, BumpySphereNormalsAndDisplacementMatchTheAnalyticSurface) {
    const std::uint64_t size = 128, samples = 4;
    SceneA scene(6);
    test::BakeRun run;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {9, 6, 11, 9}, run));
    // The last mesh normal goes to RGB8, in the signed encoding.
    std::vector<std::uint8_t> bytes(size * size * 3, 0);
    // Has to come after prepareBake, which points every output at a float buffer, and before the
    // bake.
    run.context.outputs[3].format = RGB8;
    run.context.outputs[3].data = bytes.data();
    EXPECT_GT(run.context.uvs.uvIndices.size() / 3, run.context.uvs.triangleCount) << "seams get gutters";
    const double start = omp_get_wtime();
    test::bake(run);
    const double ms = (omp_get_wtime() - start) * 1000.0;
    // An image of 128 x 128 is a 64th of a megatexel, so the second figure is 64 times the first.
    std::printf("scene A: %.1f ms for %llu texels (%.1f ms per megatexel)\n", ms, (unsigned long long)(size * size),
                ms * 1048576.0 / double(size * size));

    const auto pattern = makeSamplePattern(samples);
    const auto hits = locateSamples(run.context.uvs, size, pattern);
    Stats meshNormal, shadingNormal, displacement, gutterNormal, byteNormal;
    std::size_t interior = 0;
    for (std::size_t t = 0; t < size * size; ++t) {
        if (hits[t].empty()) continue; // some sample beyond every chart and gutter
        ASSERT_EQ(int(run.coverage[t]), 255) << t;
        // One sample on a gutter is enough to put the texel in the looser gutter group.
        const bool gutter = std::any_of(hits[t].begin(), hits[t].end(), [](const SampleHit& h) { return h.gutter; });
        // The sum of normals is left unnormalised, since angleDegrees normalises both sides. The
        // distance keeps its sign in the mean, so heights and dips cancel just as they do in an
        // averaged texel.
        V3 normal{0, 0, 0};
        double distance = 0;
        for (const auto& h : hits[t]) {
            const SurfacePoint q = onBumps(scene, h);
            const V3 m = bumpNormal(q.point);
            for (int i = 0; i < 3; ++i) normal[i] += m[i] / double(pattern.size());
            distance += q.distance / double(pattern.size());
        }
        const float* a = &run.pixels[0][4 * t];
        const float* b = &run.pixels[1][4 * t];
        if (gutter) {
            // Across a seam: the neighbouring chart's values.
            gutterNormal.values.push_back(angleDegrees({a[0], a[1], a[2]}, normal));
            continue;
        }
        ++interior;
        meshNormal.values.push_back(angleDegrees({a[0], a[1], a[2]}, normal));
        shadingNormal.values.push_back(angleDegrees({b[0], b[1], b[2]}, normal));
        // Displacement sits in the first channel.
        displacement.values.push_back(std::fabs(run.pixels[2][4 * t] - distance));
        const std::uint8_t* e = &bytes[3 * t];
        // Decodes the signed encoding, in which 127 stands for 0 and 255 for 1, while 0 gives -127
        // / 128, or about -0.992.
        byteNormal.values.push_back(angleDegrees(
            {(double(e[0]) - 127.0) / 128.0, (double(e[1]) - 127.0) / 128.0, (double(e[2]) - 127.0) / 128.0}, normal));
    }
    // Guards the statistics: at least a third of the image has to be measured, and more gutter
    // texels than one row holds.
    ASSERT_GT(interior, size * size / 3);
    ASSERT_GT(gutterNormal.values.size(), size);
    std::printf("gutter texels %zu: normal (9) mean %.3f p99 %.3f deg\n", gutterNormal.values.size(),
                gutterNormal.mean(), gutterNormal.percentile(0.99));
    // The bounds for gutter texels are twice those used inside the charts.
    EXPECT_LE(gutterNormal.mean(), 0.5);
    EXPECT_LE(gutterNormal.percentile(0.99), 2.0);
    std::printf("normal (9): mean %.3f p99 %.3f deg; (6): mean %.3f p99 %.3f deg; displacement mean %.2e p99 %.2e\n",
                meshNormal.mean(), meshNormal.percentile(0.99), shadingNormal.mean(), shadingNormal.percentile(0.99),
                displacement.mean(), displacement.percentile(0.99));
    EXPECT_LE(meshNormal.mean(), 0.25);
    EXPECT_LE(meshNormal.percentile(0.99), 1.0);
    EXPECT_LE(shadingNormal.mean(), 0.25);
    EXPECT_LE(shadingNormal.percentile(0.99), 1.0);
    EXPECT_LE(displacement.percentile(0.99), 5e-4);
    std::printf("RGB8 normal (9): mean %.3f p99 %.3f deg\n", byteNormal.mean(), byteNormal.percentile(0.99));
    // Bound relative to the float map, so only the cost of the encoding is judged. One byte step
    // is 1 / 128, a tilt of about 0.45 degrees.
    EXPECT_LE(byteNormal.mean(), meshNormal.mean() + 0.5);
    EXPECT_LE(byteNormal.percentile(0.99), meshNormal.percentile(0.99) + 0.5);
    // The bumps have an amplitude of 0.03, and the recorded range must reach at least two thirds
    // of that on either side.
    EXPECT_LE(run.range[0], -0.02);
    EXPECT_GE(run.range[1], 0.02);

    // The same bake on one thread gives the same bytes.
    const int threads = omp_get_max_threads();
    // The setting applies to later parallel regions too, so the old count is kept and put back
    // after the second bake.
    omp_set_num_threads(1);
    test::BakeRun again;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {9, 6, 11, 9}, again));
    std::vector<std::uint8_t> bytesAgain(size * size * 3, 0);
    again.context.outputs[3].format = RGB8;
    again.context.outputs[3].data = bytesAgain.data();
    test::bake(again);
    omp_set_num_threads(threads);
    // Comparing bytes is stricter than comparing floats: it tells 0 from -0 and accepts a NaN only
    // with the same bits.
    for (std::size_t i = 0; i < run.pixels.size(); ++i) {
        EXPECT_EQ(std::memcmp(run.pixels[i].data(), again.pixels[i].data(), run.pixels[i].size() * sizeof(float)), 0)
            << i;
    }
    EXPECT_EQ(bytes, bytesAgain);
    EXPECT_EQ(run.coverage, again.coverage);
    EXPECT_EQ(run.range, again.range);
}

// Texels that no target chart comes near (the strips between the cube
// charts and along the image's border) get no sample and are not walked by
// the edge pass: their coverage stays 0 and no map writes them. Their
// values come from dilation alone.
TEST(BakeScenarioTest, TexelsOutsideEveryChartStayUncoveredAndUnwritten) {
    // A coarser source is enough here, because the test looks at which texels are written and not
    // at their values.
    const std::uint64_t size = 128, samples = 4;
    SceneA scene(4);
    test::BakeRun run;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {9, 2, 11}, run));
    // The marker goes in after prepareBake, which zeroes the buffers, and before the bake. A float
    // holds -7 exactly, so an untouched texel can be compared for equality.
    for (auto& pixels : run.pixels) std::fill(pixels.begin(), pixels.end(), -7.0f);
    test::bake(run);

    // A texel is outside when every target UV triangle's box stays more
    // than one texel from the texel's square; gutter samples lie within a
    // quarter texel of their seam.
    const BakeUVs& uvs = run.context.uvs;
    // Marks texels that a chart might reach. Working with boxes instead of the triangles
    // themselves marks too many rather than too few, which only leaves fewer texels to check.
    std::vector<bool> near(size * size, false);
    for (std::size_t k = 0; k < uvs.triangleCount; ++k) {
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 2; ++i) {
                const double q = uvs.uvs[3 * uvs.uvIndices[3 * k + std::size_t(c)] + std::size_t(i)] * double(size);
                lo[i] = std::min(lo[i], q);
                hi[i] = std::max(hi[i], q);
            }
        const auto last = std::int64_t(size) - 1;
        // The loop runs slightly wider than the condition inside it can accept, so it cuts nothing
        // off. For a box from 10.5 to 20.5 it visits x = 8 to 22, of which 9 to 21 pass.
        for (auto y = std::max<std::int64_t>(0, std::int64_t(std::floor(lo[1])) - 2);
             y <= std::min(last, std::int64_t(std::floor(hi[1])) + 2); ++y)
            for (auto x = std::max<std::int64_t>(0, std::int64_t(std::floor(lo[0])) - 2);
                 x <= std::min(last, std::int64_t(std::floor(hi[0])) + 2); ++x) {
                // The square [x, x + 1] x [y, y + 1] widened by one texel.
                if (double(x) - 1 <= hi[0] && double(x) + 2 >= lo[0] && double(y) - 1 <= hi[1] &&
                    double(y) + 2 >= lo[1]) {
                    near[std::size_t(y) * size + std::size_t(x)] = true;
                }
            }
    }
    std::size_t outside = 0, covered = 0;
    for (std::size_t t = 0; t < size * size; ++t) {
        covered += run.coverage[t] != 0;
        if (near[t]) continue;
        ++outside;
        // Coverage and pixels are checked apart, since a map could write a texel that the mask
        // calls untouched.
        ASSERT_EQ(int(run.coverage[t]), 0) << "texel " << t % size << ", " << t / size;
        for (std::size_t i = 0; i < run.pixels.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c) {
                ASSERT_EQ(run.pixels[i][4 * t + c], -7.0f) << "map " << i << ", texel " << t % size << ", " << t / size;
            }
    }
    // The strips between the charts and along the border: a few rows and
    // columns of texels.
    EXPECT_GT(outside, 4 * size);
    // A bake that wrote nothing would pass the loop above; this rules it out.
    EXPECT_GT(covered, size * size / 2);
}

// Checks the two colour maps against the formulas behind the texture and the vertex colours, then
// uses the baked images and their mask as input for the normal repair and the dilation.
TEST(BakeScenarioTest, BumpySphereColoursMatchTheTextureAndVertexColours) {
    const std::uint64_t size = 128, samples = 4;
    SceneA scene(6);
    test::BakeRun run;
    // Kind 1 yields nothing, so edge texels get coverage 1 for the repair.
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {2, 3, 9, 1}, run));
    // Replaces the bare maps from prepareBake. The new ones point at the scene's bindings, pixels
    // and mip chain, so the scene has to outlive the bake.
    run.context.maps[0] = scene.colourMap(2, false);
    run.context.maps[1] = scene.colourMap(3, true);
    std::vector<std::uint8_t> normalBytes(size * size * 3, 0);
    // The normal map is baked straight to bytes because the repair further down is checked on
    // RGB8.
    run.context.outputs[2].format = RGB8;
    run.context.outputs[2].data = normalBytes.data();
    test::bake(run);

    const auto pattern = makeSamplePattern(samples);
    const auto hits = locateSamples(run.context.uvs, size, pattern);
    Stats colour, modulated;
    double outsideCaps = 0;
    std::size_t polar = 0;
    for (std::size_t t = 0; t < size * size; ++t) {
        if (hits[t].empty()) continue;
        ASSERT_EQ(int(run.coverage[t]), 255) << t;
        if (std::any_of(hits[t].begin(), hits[t].end(), [](const SampleHit& h) { return h.gutter; })) continue;
        double c[3] = {0, 0, 0}, m[4] = {0, 0, 0, 0};
        // Texture and vertex colour are multiplied per sample before averaging, because the mean
        // of products differs from the product of means.
        for (const auto& h : hits[t]) {
            const V3 d = unit(onBumps(scene, h).point);
            const V3 tex = test::colourOf(d);
            const auto vc = test::vertexColourOf(d);
            for (int k = 0; k < 3; ++k) {
                c[k] += tex[k] / double(pattern.size());
                // The vertex colour is raised to 1 / 2.2 before it multiplies the texture: 0.6
                // becomes about 0.793, so with a texture value of 0.5 the product is about 0.396.
                m[k] += tex[k] * std::pow(vc[k], 1 / 2.2) / double(pattern.size());
            }
            // Alpha is the plain vertex alpha, without the exponent; the RGB texture has none to
            // multiply by.
            m[3] += vc[3] / double(pattern.size());
        }
        const float* a = &run.pixels[0][4 * t];
        const float* b = &run.pixels[1][4 * t];
        // The worst channel stands for the texel, and the statistics hold it in steps of 1 / 255.
        double worst = 0, worstModulated = 0;
        for (int k = 0; k < 3; ++k) {
            worst = std::max(worst, std::fabs(a[k] - c[k]));
            worstModulated = std::max(worstModulated, std::fabs(b[k] - m[k]));
        }
        worstModulated = std::max(worstModulated, std::fabs(b[3] - m[3]));
        EXPECT_EQ(a[3], 0.0f) << "kind 2 has three channels";
        colour.values.push_back(worst * 255);
        modulated.values.push_back(worstModulated * 255);
        // Within about three source triangles of a pole the linearly
        // interpolated equirectangular UVs cannot follow the azimuth; the
        // bound on every texel holds outside those caps.
        if (std::fabs(unit(onBumps(scene, hits[t][0]).point)[2]) > 0.998) {
            ++polar;
        } else {
            outsideCaps = std::max(outsideCaps, worstModulated * 255);
        }
    }
    ASSERT_GT(colour.values.size(), size * size / 3);
    std::printf("colour (2): mean %.3f p99 %.3f /255; with vertex colours (3): mean %.3f p99 %.3f, largest %.3f "
                "/255 (%.3f outside the %zu polar texels)\n",
                colour.mean(), colour.percentile(0.99), modulated.mean(), modulated.percentile(0.99),
                modulated.percentile(1.0), outsideCaps, polar);
    EXPECT_LE(colour.mean(), 0.5);
    EXPECT_LE(colour.percentile(0.99), 2.0);
    EXPECT_LE(outsideCaps, 2.0);
    // Keeps the exemption small, so that it cannot hide an error spread over a wider area.
    EXPECT_LT(polar, 20u);

    // Post-processing. The normal repair leaves no texel at coverage 1.
    std::vector<std::uint8_t> coverage = run.coverage;
    TextureView mask = run.coverageView;
    // The repair changes the mask, so it works on a copy; run.coverage still tells which texels
    // had been 1.
    mask.data = coverage.data();
    const auto repairs = std::count(coverage.begin(), coverage.end(), 1);
    // Without a texel to repair, the checks after it would hold trivially.
    ASSERT_GT(repairs, 0);
    repairNormalTexels(run.context.outputs[2], mask);
    EXPECT_EQ(std::count(coverage.begin(), coverage.end(), 1), 0);
    for (std::size_t t = 0; t < size * size; ++t) {
        // Looks in the mask from before the repair, since the repaired one no longer marks these
        // texels.
        if (run.coverage[t] != 1) continue;
        const std::uint8_t* e = &normalBytes[3 * t];
        V3 n;
        // Maps bytes 0 to 255 onto -1 to 1. A repaired normal must come out at unit length, with
        // 0.02 left for byte rounding.
        for (int k = 0; k < 3; ++k) n[std::size_t(k)] = 2.0 * double(e[k]) / 255.0 - 1.0;
        EXPECT_NEAR(std::sqrt(dot(n, n)), 1.0, 0.02) << t;
    }

    // Dilation: ring k of the uncovered texels (k steps of eight-neighbourhood
    // from coverage) holds, up to the padding, the mean of its neighbours in
    // the rings before it; every texel beyond holds the mean of the covered
    // texels with alpha 1. The layout leaves nothing beyond four rings, so
    // padding 1 shows the rest.
    const std::size_t n = size * size;
    // 0 marks covered texels, k those k steps away and -1 those not reached. It is built from the
    // repaired mask, the same one dilateTexture gets.
    std::vector<int> ring(n, -1);
    double coveredMean[4] = {0, 0, 0, 0};
    std::size_t covered = 0;
    for (std::size_t t = 0; t < n; ++t) {
        if (coverage[t] == 0) continue;
        ring[t] = 0;
        ++covered;
        for (int k = 0; k < 4; ++k) coveredMean[k] += run.pixels[1][4 * t + std::size_t(k)];
    }
    for (double& v : coveredMean) v /= double(covered);
    // Visits up to eight neighbours and does not wrap at the border, so a corner texel has three.
    // Signed coordinates let x - 1 go below zero for the range test.
    const auto forNeighbours = [&](std::size_t t, auto&& f) {
        const auto x = std::int64_t(t % size), y = std::int64_t(t / size), w = std::int64_t(size);
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                if ((dx || dy) && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < w) {
                    f(std::size_t((y + dy) * w + x + dx));
                }
            }
    };
    // Grows the rings outwards one step per pass. In a row with coverage 255, 0, 0, 0 and nothing
    // else near, the texels get rings 0, 1, 2 and 3. Marking waits until the scan is over, so a
    // pass reads only the rings of earlier passes.
    for (int k = 1; k <= 32; ++k) {
        std::vector<std::size_t> reached;
        for (std::size_t t = 0; t < n; ++t) {
            if (ring[t] != -1) continue;
            bool next = false;
            forNeighbours(t, [&](std::size_t o) { next = next || (ring[o] >= 0 && ring[o] < k); });
            if (next) reached.push_back(t);
        }
        for (std::size_t t : reached) ring[t] = k;
    }
    // Each padding starts from a fresh copy of the baked image, because the dilation writes in
    // place.
    for (const double padding : {4.0, 1.0}) {
        std::vector<float> image = run.pixels[1];
        TextureView view = run.context.outputs[1];
        view.data = image.data();
        dilateTexture(view, mask, 255, padding);
        std::size_t ringTexels = 0, restTexels = 0;
        for (std::size_t t = 0; t < n; ++t) {
            const float* v = &image[4 * t];
            // Covered texels must come through bit for bit, hence the exact comparison.
            if (ring[t] == 0) {
                for (int k = 0; k < 4; ++k) ASSERT_EQ(v[k], run.pixels[1][4 * t + std::size_t(k)]) << t;
            } else if (ring[t] > 0 && ring[t] <= int(padding)) {
                // The expected value is built from the dilated image, not the baked one: ring 2
                // averages what ring 1 has just received. There is always something to average,
                // since a texel joins a ring only by touching a lower one.
                double sum[4] = {0, 0, 0, 0};
                int count = 0;
                forNeighbours(t, [&](std::size_t o) {
                    // The first test is needed because -1, for unreached texels, is also below
                    // ring[t]. Neighbours in the same ring do not count either, so the result does
                    // not depend on the order within a ring.
                    if (ring[o] < 0 || ring[o] >= ring[t]) return;
                    ++count;
                    for (int k = 0; k < 4; ++k) sum[k] += image[4 * o + std::size_t(k)];
                });
                for (int k = 0; k < 4; ++k) {
                    ASSERT_NEAR(v[k], sum[k] / count, 1e-6) << t << " ring " << ring[t] << " padding " << padding;
                }
                ++ringTexels;
            } else {
                // Only the colour takes the covered mean; alpha is set to 1 whatever the mean
                // alpha was.
                for (int k = 0; k < 3; ++k) ASSERT_NEAR(v[k], coveredMean[k], 1e-6) << t << " padding " << padding;
                ASSERT_EQ(v[3], 1.0f) << t;
                ++restTexels;
            }
        }
        std::printf("padding %.0f: %zu ring texels, %zu filled with the covered mean\n", padding, ringTexels,
                    restTexels);
        EXPECT_GT(ringTexels, 0u);
        // Shows that the branch for the remaining texels really ran, which padding 4 cannot
        // promise.
        if (padding == 1.0) EXPECT_GT(restTexels, 0u);
    }
}

// MikkTSpace frames of the scene A target, one per face corner.
struct TargetCorners {
    // The scene is borrowed and must outlive the frames' generation. Both arrays hold nine doubles
    // per face and need that size beforehand, because the callback writes by index.
    const SceneA* scene;
    std::vector<double> tangents, bitangents;
};
const TargetCorners& cornersOf(const TangentSpaceContext* c) { return *static_cast<const TargetCorners*>(c->userData); }
// The entries are matched by position: face count, corners per face, position, normal, UV, then
// the two setters. The basic setter stays null, as the full one after it also delivers the
// bitangent.
const TangentSpaceCallbacks kTargetCallbacks = {
    [](const TangentSpaceContext* c) { return int(cornersOf(c).scene->coarse.faces.size()); },
    [](const TangentSpaceContext*, int) { return 3; },
    [](const TangentSpaceContext* c, float out[3], int f, int k) {
        const auto& s = *cornersOf(c).scene;
        for (int a = 0; a < 3; ++a) out[a] = float(s.coarse.points[s.coarse.faces[std::size_t(f)][std::size_t(k)]][a]);
    },
    [](const TangentSpaceContext* c, float out[3], int f, int k) {
        // Returns the same points as the position callback, since on a unit sphere about the
        // origin the position is the normal.
        const auto& s = *cornersOf(c).scene;
        for (int a = 0; a < 3; ++a) out[a] = float(s.coarse.points[s.coarse.faces[std::size_t(f)][std::size_t(k)]][a]);
    },
    [](const TangentSpaceContext* c, float out[2], int f, int k) {
        const auto& s = *cornersOf(c).scene;
        // UVs have their own index per corner and three components per entry, of which the first
        // two are read.
        const std::uint32_t uv = s.targetUVIndices[std::size_t(3 * f + k)];
        for (int a = 0; a < 2; ++a) out[a] = float(s.targetUVs[3 * uv + std::uint32_t(a)]);
    },
    nullptr,
    [](const TangentSpaceContext* c, const float* t, const float* b, float, float, int, int f, int k) {
        auto& corners = *static_cast<TargetCorners*>(c->userData);
        for (std::size_t a = 0; a < 3; ++a) {
            // Face 2, corner 1 starts at 9 * 2 + 3 * 1 = 21 and fills 21 to 23.
            corners.tangents[std::size_t(9 * f + 3 * k) + a] = t[a];
            corners.bitangents[std::size_t(9 * f + 3 * k) + a] = b[a];
        }
    },
};

TEST(BakeScenarioTest, BumpySphereTangentNormalsMatchTheAnalyticNormalInTheTargetFrame) {
    const std::uint64_t size = 128, samples = 4;
    SceneA scene(6);
    TargetCorners corners{&scene, std::vector<double>(9 * scene.coarse.faces.size()),
                          std::vector<double>(9 * scene.coarse.faces.size())};
    TangentSpaceContext frames{&kTargetCallbacks, &corners};
    // The frames have to exist before setTangents copies them into the scene, and that has to
    // happen before prepareBake builds the target's caster.
    ASSERT_TRUE(generateTangentSpaceDefault(&frames));
    std::vector<std::uint32_t> cornerIndices(3 * scene.coarse.faces.size());
    // Every corner refers to its own entry, so corners that share a vertex can keep different
    // tangents across a UV seam.
    for (std::size_t k = 0; k < cornerIndices.size(); ++k) cornerIndices[k] = std::uint32_t(k);
    scene.target.setTangents(0, corners.tangents, corners.bitangents, cornerIndices);
    test::BakeRun run;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {8}, run));
    test::bake(run);

    const auto pattern = makeSamplePattern(samples);
    const auto hits = locateSamples(run.context.uvs, size, pattern);
    const RayCasterEmbree& target = *run.sources.target;
    Stats angle;
    for (std::size_t t = 0; t < size * size; ++t) {
        if (hits[t].empty()) continue;
        ASSERT_EQ(int(run.coverage[t]), 255) << t;
        if (std::any_of(hits[t].begin(), hits[t].end(), [](const SampleHit& h) { return h.gutter; })) continue;
        // The analytic normal in the target's interpolated frame (columns T,
        // B, N) at each sample, averaged over the samples.
        V3 mean{0, 0, 0};
        // Each sample is expressed in its own frame and normalised before the sum, because the
        // frame turns from sample to sample.
        for (const auto& h : hits[t]) {
            const V3 m = bumpNormal(onBumps(scene, h).point);
            const V3 T = interpolateTangent(target, h.triangle, h.w0, h.w1);
            const V3 B = interpolateBitangent(target, h.triangle, h.w0, h.w1);
            const V3 N = interpolateNormal(target, h.triangle, h.w0, h.w1);
            // The determinant of the matrix with columns T, B and N, as T . (B x N).
            const double det = dot(T, {B[1] * N[2] - B[2] * N[1], B[2] * N[0] - B[0] * N[2], B[0] * N[1] - B[1] * N[0]});
            // Cramer's rule for m = a T + b B + c N.
            const auto solve = [&](const V3& x, const V3& y, const V3& z) {
                // The same triple product with m in place of one column. Interpolated frames need
                // not be orthogonal or of unit length, so plain dot products with T, B and N would
                // not give the coefficients.
                return dot(x, {y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2], y[0] * z[1] - y[1] * z[0]}) / det;
            };
            const V3 local = unit({solve(m, B, N), solve(T, m, N), solve(T, B, m)});
            for (int i = 0; i < 3; ++i) mean[i] += local[i];
        }
        const float* a = &run.pixels[0][4 * t];
        // The mean is shorter than 1 where the samples differ; angleDegrees evens that out.
        angle.values.push_back(angleDegrees({a[0], a[1], a[2]}, mean));
    }
    ASSERT_GT(angle.values.size(), size * size / 3);
    std::printf("tangent-space normal (8): mean %.3f p99 %.3f deg\n", angle.mean(), angle.percentile(0.99));
    EXPECT_LE(angle.mean(), 0.5);
    EXPECT_LE(angle.percentile(0.99), 2.0);
}

using test::PlaneBox;

// 1 - (occluded fraction)^2 over n Fibonacci directions within 60 degrees of
// the normal (+z when none is given), rays of length r from the point lifted
// by 0.01 r along the normal.
double bruteForceOcclusion(RTCScene scene, const V3& point, double r, int n, const V3& normal = {0, 0, 1}) {
    // The context is local to the call, so several threads can trace the same scene at once. The
    // normal must have unit length, or the rays would no longer be r long.
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    // A frame about the normal that is (+x, +y) for +z.
    const V3 helper = std::fabs(normal[2]) > 0.9 ? V3{1, 0, 0} : V3{0, 0, 1};
    const V3 b = unit({normal[1] * helper[2] - normal[2] * helper[1], normal[2] * helper[0] - normal[0] * helper[2],
                       normal[0] * helper[1] - normal[1] * helper[0]});
    const V3 a{b[1] * normal[2] - b[2] * normal[1], b[2] * normal[0] - b[0] * normal[2],
               b[0] * normal[1] - b[1] * normal[0]};
    int occluded = 0;
    for (int k = 0; k < n; ++k) {
        // z runs evenly from just under 1 down to just above 0.5, the cosine of 60 degrees. Equal
        // steps in z cover equal areas of the sphere, so each ray carries the same weight.
        const double z = 1.0 - 0.5 * (double(k) + 0.5) / double(n);
        const double s = std::sqrt(1.0 - z * z), phi = golden * double(k);
        const double c = s * std::cos(phi), e = s * std::sin(phi);
        RTCRay ray{};
        // The lift keeps a ray from hitting the surface it starts on, as tnear is 0.
        ray.org_x = float(point[0] + 0.01 * r * normal[0]);
        ray.org_y = float(point[1] + 0.01 * r * normal[1]);
        ray.org_z = float(point[2] + 0.01 * r * normal[2]);
        ray.dir_x = float(c * a[0] + e * b[0] + z * normal[0]);
        ray.dir_y = float(c * a[1] + e * b[1] + z * normal[1]);
        ray.dir_z = float(c * a[2] + e * b[2] + z * normal[2]);
        ray.tnear = 0.0f;
        ray.tfar = float(r);
        ray.mask = 0xFFFFFFFFu;
        rtcOccluded1(scene, &context, &ray);
        // Embree sets tfar to minus infinity when something blocks the ray and leaves it alone
        // otherwise.
        occluded += ray.tfar < 0.0f;
    }
    const double f = double(occluded) / double(n);
    // With a quarter of the rays blocked, f is 0.25 and the result 1 - 0.0625 = 0.9375.
    return 1.0 - f * f;
}

// The plane fills the whole UV square, so each texel is covered and its sample points follow from
// the pixel position alone, without locateSamples.
TEST(BakeScenarioTest, PlaneBoxOcclusionMatchesBruteForce) {
    const std::uint64_t size = 32, samples = 4;
    PlaneBox scene;
    test::BakeRun run;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {10}, run, 0.1, 128));
    // A tenth of the plane's side of 2. The reference uses the same 0.2 as its ray length, so both
    // sides look equally far.
    EXPECT_DOUBLE_EQ(run.sources.occlusionDistance, 0.2);
    test::bake(run);
    const auto pattern = makeSamplePattern(samples);
    std::vector<double> reference(size * size);
#pragma omp parallel for schedule(dynamic, 16)
    // Each iteration writes only its own element, so the threads need no lock.
    for (std::int64_t t = 0; t < std::int64_t(size * size); ++t) {
        double sum = 0;
        for (const auto& [px, py] : pattern) {
            // The target maps u in [0, 1] to x = 2u - 1. A sample at 0.5 in column 0 of 32 lands
            // at x = -0.96875.
            const V3 point{2.0 * (double(t % std::int64_t(size)) + px) / double(size) - 1.0,
                           2.0 * (double(t / std::int64_t(size)) + py) / double(size) - 1.0, 0.0};
            sum += bruteForceOcclusion(run.sources.source->scene(), point, 0.2, 4096);
        }
        reference[std::size_t(t)] = sum / double(pattern.size());
    }
    Stats error;
    for (std::size_t t = 0; t < size * size; ++t) {
        ASSERT_EQ(int(run.coverage[t]), 255) << t;
        const double value = run.pixels[0][4 * t];
        error.values.push_back(std::fabs(value - reference[t]));
        // Texels whose samples all lie farther than r from the box see it
        // with no ray.
        const double x = 2.0 * (double(t % size) + 0.5) / double(size) - 1.0;
        const double y = 2.0 * (double(t / size) + 0.5) / double(size) - 1.0;
        // Half the box, the ray length and one texel's width of 0.0625 add up to 0.4125. Beyond
        // that no sample can reach the box, so the value must be exactly 1 and not merely close.
        if (std::max(std::fabs(x), std::fabs(y)) > 0.15 + 0.2 + 2.0 / double(size)) {
            EXPECT_EQ(value, 1.0) << t;
        }
    }
    std::printf("occlusion: mean |d| %.4f p95 %.4f\n", error.mean(), error.percentile(0.95));
    // The bounds leave room for the noise of 128 baked rays per sample against 4096 in the
    // reference.
    EXPECT_LE(error.mean(), 0.03);
    EXPECT_LE(error.percentile(0.95), 0.08);

    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    test::BakeRun again;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {10}, again, 0.1, 128));
    test::bake(again);
    omp_set_num_threads(threads);
    // One thread must give equal images, so the choice of rays may not depend on how texels are
    // shared out.
    EXPECT_EQ(run.pixels, again.pixels);
    EXPECT_EQ(run.coverage, again.coverage);
}

// Unlike the plane, this surface has walls and a floor of its own, so the reference takes points
// and normals from the located triangles.
TEST(BakeScenarioTest, WellWallsAndBottomAreDarkerThanTheRim) {
    const std::uint64_t size = 64, samples = 4;
    test::Well scene;
    test::BakeRun run;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {10}, run, 0.1, 128));
    // A tenth of the block's side of 1. The well is only 0.05 across, so rays from its wall easily
    // reach the far side.
    EXPECT_DOUBLE_EQ(run.sources.occlusionDistance, 0.1);
    test::bake(run);
    const auto pattern = makeSamplePattern(samples);
    const auto hits = locateSamples(run.context.uvs, size, pattern);
    // -1 marks texels left out of the comparison; real occlusion values lie between 0 and 1.
    std::vector<double> reference(size * size, -1);
#pragma omp parallel for schedule(dynamic, 16)
    for (std::int64_t t = 0; t < std::int64_t(size * size); ++t) {
        const auto& texel = hits[std::size_t(t)];
        if (texel.empty() || std::any_of(texel.begin(), texel.end(), [](const SampleHit& h) { return h.gutter; })) {
            continue;
        }
        double sum = 0;
        for (const auto& h : texel) {
            const auto& f = scene.faces[h.triangle];
            const double w[3] = {h.w0, h.w1, 1 - h.w0 - h.w1};
            // The interpolated normal is shorter than 1 between two wall generators, so it is
            // normalised before the rays are built from it.
            V3 p{0, 0, 0}, n{0, 0, 0};
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 3; ++i) {
                    p[i] += w[k] * scene.points[f[k]][i];
                    n[i] += w[k] * scene.normals[f[k]][i];
                }
            sum += bruteForceOcclusion(run.sources.source->scene(), p, 0.1, 4096, unit(n));
        }
        reference[std::size_t(t)] = sum / double(texel.size());
    }
    Stats error;
    // Both extremes start at the end that any measured texel can only move inwards. The count is
    // needed because brightestWell would stay 0, and pass, if no well texel were seen.
    double darkestRim = 1, brightestWell = 0;
    std::size_t wellTexels = 0;
    for (std::size_t t = 0; t < size * size; ++t) {
        if (reference[t] < 0) continue;
        ASSERT_EQ(int(run.coverage[t]), 255) << t;
        const double value = run.pixels[0][4 * t];
        error.values.push_back(std::fabs(value - reference[t]));
        // Top texels need all samples on the top and well texels none; one with samples on both
        // would enter the error statistics but neither extreme.
        const bool top = std::all_of(hits[t].begin(), hits[t].end(),
                                     [&](const SampleHit& h) { return scene.partOf[h.triangle] == test::Well::Top; });
        const bool well = std::none_of(hits[t].begin(), hits[t].end(),
                                       [&](const SampleHit& h) { return scene.partOf[h.triangle] == test::Well::Top; });
        if (top) darkestRim = std::min(darkestRim, value);
        if (well) {
            brightestWell = std::max(brightestWell, value);
            ++wellTexels;
        }
    }
    std::printf("well occlusion: %zu texels, mean |d| %.4f p95 %.4f; top at least %.3f, wall and bottom at most %.3f\n",
                error.values.size(), error.mean(), error.percentile(0.95), darkestRim, brightestWell);
    ASSERT_GT(wellTexels, 500u);
    EXPECT_LE(error.mean(), 0.03);
    EXPECT_LE(error.percentile(0.95), 0.08);
    // Rays from the top stay within 60 degrees of straight up and start above the surface, so none
    // can be blocked and the value is exactly 1, even beside the well's edge.
    EXPECT_EQ(darkestRim, 1.0) << "nothing stands above the top";
    EXPECT_LT(brightestWell, darkestRim);
}

} // namespace
} // namespace tsn
