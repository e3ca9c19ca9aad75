// End-to-end bakes against analytic references: a bumpy sphere baked onto a
// coarse cube-charted icosphere.
#include "BakeDriver.h"
#include "Icosphere.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <cstdio>

namespace tsn {
namespace {

using V3 = std::array<double, 3>;

V3 unit(V3 v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// r(d) = 1 + 0.03 sin 6x sin 6y sin 6z over unit directions d.
double bumpRadius(const V3& d) { return 1.0 + 0.03 * std::sin(6 * d[0]) * std::sin(6 * d[1]) * std::sin(6 * d[2]); }

// The normalised gradient of |p| - r(p / |p|).
V3 bumpNormal(const V3& p) {
    const double l = std::sqrt(dot(p, p));
    const V3 d{p[0] / l, p[1] / l, p[2] / l};
    const double s[3] = {std::sin(6 * d[0]), std::sin(6 * d[1]), std::sin(6 * d[2])};
    const double c[3] = {std::cos(6 * d[0]), std::cos(6 * d[1]), std::cos(6 * d[2])};
    const V3 g{6 * c[0] * s[1] * s[2], 6 * s[0] * c[1] * s[2], 6 * s[0] * s[1] * c[2]};
    const double dg = dot(d, g);
    V3 n;
    for (int i = 0; i < 3; ++i) n[i] = d[i] - 0.03 * (g[i] - d[i] * dg) / l;
    return unit(n);
}

// The distance t along n from p to the surface (|p + t n| = r), by bisection.
double distanceToBumps(const V3& p, const V3& n) {
    auto f = [&](double t) {
        const V3 q{p[0] + t * n[0], p[1] + t * n[1], p[2] + t * n[2]};
        return std::sqrt(dot(q, q)) - bumpRadius(unit(q));
    };
    double a = -0.1, b = 0.1;
    for (int k = 0; k < 60; ++k) {
        const double m = 0.5 * (a + b);
        ((f(a) < 0) == (f(m) < 0) ? a : b) = m;
    }
    return 0.5 * (a + b);
}

double angleDegrees(const V3& a, const V3& b) {
    return std::acos(std::clamp(dot(unit(a), unit(b)), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

struct Stats {
    std::vector<double> values;
    double mean() const {
        double s = 0;
        for (double v : values) s += v;
        return values.empty() ? 0 : s / double(values.size());
    }
    double percentile(double q) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
    }
};

// Scene A: the source is the bumpy surface on an icosphere with analytic
// normals; the target a unit icosphere of level 3 with six cube charts.
struct SceneA {
    test::BakeScene source, target;
    test::Icosphere coarse;
    std::vector<double> targetUVs;
    std::vector<std::uint32_t> targetUVIndices;

    explicit SceneA(int sourceLevel) {
        const test::Icosphere fine = test::makeIcosphere(sourceLevel);
        std::vector<double> positions, normals;
        std::vector<std::uint32_t> indices;
        for (const auto& d : fine.points) {
            const double r = bumpRadius(d);
            const V3 p{r * d[0], r * d[1], r * d[2]};
            const V3 n = bumpNormal(p);
            positions.insert(positions.end(), p.begin(), p.end());
            normals.insert(normals.end(), n.begin(), n.end());
        }
        for (const auto& f : fine.faces) indices.insert(indices.end(), f.begin(), f.end());
        const int mesh = source.addShown(positions, indices);
        source.setNormals(mesh, normals, indices);

        coarse = test::makeIcosphere(3);
        std::vector<double> cp, cn;
        std::vector<std::uint32_t> ci;
        for (const auto& p : coarse.points) {
            cp.insert(cp.end(), p.begin(), p.end());
            cn.insert(cn.end(), p.begin(), p.end());
        }
        for (const auto& f : coarse.faces) ci.insert(ci.end(), f.begin(), f.end());
        test::cubeProjectUVs(coarse, targetUVs, targetUVIndices);
        const int t = target.addShown(cp, ci);
        target.setNormals(t, cn, ci);
        std::vector<double> pairs;
        for (std::size_t i = 0; i < targetUVs.size(); i += 3) pairs.insert(pairs.end(), {targetUVs[i], targetUVs[i + 1]});
        target.setUVs(t, pairs, targetUVIndices);
    }

    // Per sample position (u, v): the target triangle whose UV triangle holds
    // it and the weights of corners 0 and 1; false outside every one.
    struct Hit {
        std::uint32_t triangle;
        double w0, w1;
    };
    std::vector<std::vector<Hit>> locate(std::uint64_t size, const std::vector<std::pair<double, double>>& pattern) const {
        std::vector<std::vector<Hit>> hits(size * size);
        for (std::uint32_t t = 0; t < coarse.faces.size(); ++t) {
            double q[3][2];
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 2; ++i) q[k][i] = targetUVs[3 * targetUVIndices[3 * t + k] + i] * double(size);
            const double x0 = std::min({q[0][0], q[1][0], q[2][0]}), x1 = std::max({q[0][0], q[1][0], q[2][0]});
            const double y0 = std::min({q[0][1], q[1][1], q[2][1]}), y1 = std::max({q[0][1], q[1][1], q[2][1]});
            const double det = (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[2][0] - q[0][0]) * (q[1][1] - q[0][1]);
            for (auto y = std::int64_t(y0) - 1; y <= std::int64_t(y1); ++y) {
                for (auto x = std::int64_t(x0) - 1; x <= std::int64_t(x1); ++x) {
                    if (x < 0 || y < 0 || x >= std::int64_t(size) || y >= std::int64_t(size)) continue;
                    for (std::size_t s = 0; s < pattern.size(); ++s) {
                        const double u = double(x) + pattern[s].first, v = double(y) + pattern[s].second;
                        const double b1 = ((u - q[0][0]) * (q[2][1] - q[0][1]) - (q[2][0] - q[0][0]) * (v - q[0][1])) / det;
                        const double b2 = ((q[1][0] - q[0][0]) * (v - q[0][1]) - (u - q[0][0]) * (q[1][1] - q[0][1])) / det;
                        const double b0 = 1 - b1 - b2;
                        if (b0 < 0 || b1 < 0 || b2 < 0) continue;
                        hits[std::size_t(y) * size + std::size_t(x)].push_back({t, b0, b1});
                    }
                }
            }
        }
        return hits;
    }
};

TEST(BakeScenarioTest, BumpySphereNormalsAndDisplacementMatchTheAnalyticSurface) {
    const std::uint64_t size = 128, samples = 4;
    SceneA scene(6);
    test::BakeRun run;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {9, 6, 11}, run));
    EXPECT_GT(run.context.uvs.uvIndices.size() / 3, run.context.uvs.triangleCount) << "seams get gutters";
    const double start = omp_get_wtime();
    test::bake(run);
    const double ms = (omp_get_wtime() - start) * 1000.0;
    std::printf("scene A: %.1f ms for %llu texels (%.1f ms per megatexel)\n", ms, (unsigned long long)(size * size),
                ms * 1048576.0 / double(size * size));

    const auto pattern = makeSamplePattern(samples);
    const auto hits = scene.locate(size, pattern);
    Stats meshNormal, shadingNormal, displacement;
    std::size_t interior = 0;
    for (std::size_t t = 0; t < size * size; ++t) {
        if (hits[t].size() != pattern.size()) continue; // chart borders and gutters
        ASSERT_EQ(int(run.coverage[t]), 255) << t;
        ++interior;
        V3 normal{0, 0, 0};
        double distance = 0;
        for (const auto& h : hits[t]) {
            const auto& f = scene.coarse.faces[h.triangle];
            const double w[3] = {h.w0, h.w1, 1 - h.w0 - h.w1};
            V3 p{0, 0, 0}, n{0, 0, 0};
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 3; ++i) {
                    p[i] += w[k] * scene.coarse.points[f[k]][i];
                    n[i] += w[k] * scene.coarse.points[f[k]][i];
                }
            n = unit(n);
            const double d = distanceToBumps(p, n);
            const V3 q{p[0] + d * n[0], p[1] + d * n[1], p[2] + d * n[2]};
            const V3 m = bumpNormal(q);
            for (int i = 0; i < 3; ++i) normal[i] += m[i] / double(pattern.size());
            distance += d / double(pattern.size());
        }
        const float* a = &run.pixels[0][4 * t];
        const float* b = &run.pixels[1][4 * t];
        meshNormal.values.push_back(angleDegrees({a[0], a[1], a[2]}, normal));
        shadingNormal.values.push_back(angleDegrees({b[0], b[1], b[2]}, normal));
        displacement.values.push_back(std::fabs(run.pixels[2][4 * t] - distance));
    }
    ASSERT_GT(interior, size * size / 3);
    std::printf("normal (9): mean %.3f p99 %.3f deg; (6): mean %.3f p99 %.3f deg; displacement mean %.2e p99 %.2e\n",
                meshNormal.mean(), meshNormal.percentile(0.99), shadingNormal.mean(), shadingNormal.percentile(0.99),
                displacement.mean(), displacement.percentile(0.99));
    EXPECT_LE(meshNormal.mean(), 0.25);
    EXPECT_LE(meshNormal.percentile(0.99), 1.0);
    EXPECT_LE(shadingNormal.mean(), 0.25);
    EXPECT_LE(shadingNormal.percentile(0.99), 1.0);
    EXPECT_LE(displacement.percentile(0.99), 5e-4);
    EXPECT_LE(run.range[0], -0.02);
    EXPECT_GE(run.range[1], 0.02);

    // The same bake on one thread gives the same bytes.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    test::BakeRun again;
    ASSERT_TRUE(test::prepareBake(scene.source, scene.target, size, samples, {9, 6, 11}, again));
    test::bake(again);
    omp_set_num_threads(threads);
    for (std::size_t i = 0; i < run.pixels.size(); ++i) {
        EXPECT_EQ(std::memcmp(run.pixels[i].data(), again.pixels[i].data(), run.pixels[i].size() * sizeof(float)), 0)
            << i;
    }
    EXPECT_EQ(run.coverage, again.coverage);
    EXPECT_EQ(run.range, again.range);
}

} // namespace
} // namespace tsn
