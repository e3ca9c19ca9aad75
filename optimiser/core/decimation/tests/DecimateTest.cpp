#include <gtest/gtest.h>

#include "DecimationFixtures.h"
#include "decimation/Decimate.h"
#include "decimation/IntermediateResult.h"
#include "testsupport/SurfaceDistance.h"
#include "testsupport/SurfaceRule.h"
#include "testsupport/ScratchDirectory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

using decimationtest::countOpenPositionEdges;
using decimationtest::indicesInRange;
using decimationtest::surfaceArea;
using decimationtest::makeSeamSphere;

tsn::Status run(decimationtest::SeamSphere& s, tsn::DecimationParams& params, bool uvs, bool normals,
                bool labels) {
    return tsn::decimate(s.positions, s.indices, uvs ? &s.uvs : nullptr, normals ? &s.normals : nullptr, nullptr,
                         nullptr, nullptr, nullptr, params, nullptr, labels ? &s.labels : nullptr, nullptr, nullptr);
}

// A file of the test program's private folder, removed when the program ends.
std::string tempPath(const std::string& name) {
    static const tsnx::test::ScratchDirectory folder("decimate");
    return folder.file(name);
}

TEST(DecimateTest, InconsistentInputIsRefusedUnchanged) {
    struct Case {
        const char* name;
        void (*spoil)(decimationtest::SeamSphere&, tsn::UIntVector&, tsn::UIntVector&);
        bool uvs;
        const char* message;
    };
    const Case cases[] = {
        {"index past the vertices", [](auto& s, auto&, auto&) { s.indices[4] = 100000; }, false, "Invalid index data."},
        {"partial triangle", [](auto& s, auto&, auto&) { s.indices.push_back(0); }, false, "Invalid index data."},
        {"non-finite position", [](auto& s, auto&, auto&) { s.positions[7] = NAN; }, false, "Invalid position data."},
        {"partial position", [](auto& s, auto&, auto&) { s.positions.push_back(1.0); }, false, "Invalid position data."},
        {"empty uvs", [](auto& s, auto&, auto&) { s.uvs.clear(); }, true, "Invalid UV data."},
        {"short uvs", [](auto& s, auto&, auto&) { s.uvs.resize(s.uvs.size() - 2); }, true, "Invalid UV data."},
        {"labels", [](auto& s, auto&, auto&) { s.labels.push_back(3); }, false, "Invalid face label data."},
        {"corner ends decrease", [](auto& s, auto& c, auto& p) {
             c = {std::uint32_t(s.indices.size()), 3};
             p = {std::uint32_t(s.positions.size()), std::uint32_t(s.positions.size())};
         }, false, "Invalid mesh offset data."},
        {"ends of unequal length", [](auto& s, auto& c, auto& p) {
             c = {3, std::uint32_t(s.indices.size())};
             p = {std::uint32_t(s.positions.size())};
         }, false, "Invalid mesh offset data."},
        {"part leaves its vertices", [](auto& s, auto& c, auto& p) {
             c = {std::uint32_t(s.indices.size() / 2 / 3 * 3), std::uint32_t(s.indices.size())};
             p = {30, std::uint32_t(s.positions.size())};
         }, false, "Invalid mesh offset data."},
        {"uv ends missing", [](auto& s, auto& c, auto& p) {
             c = {std::uint32_t(s.indices.size())};
             p = {std::uint32_t(s.positions.size())};
         }, true, "Invalid mesh UV offset data."},
    };
    for (const Case& c : cases) {
        decimationtest::SeamSphere s = makeSeamSphere(6, 8);
        tsn::UIntVector cornerEnds, coordEnds;
        c.spoil(s, cornerEnds, coordEnds);
        const decimationtest::SeamSphere before = s;
        tsn::DecimationParams params;
        params.target = 10;
        const bool parts = !cornerEnds.empty();
        const tsn::Status status =
            tsn::decimate(s.positions, s.indices, c.uvs ? &s.uvs : nullptr, nullptr, parts ? &cornerEnds : nullptr,
                          parts ? &coordEnds : nullptr, nullptr, nullptr, params, nullptr, &s.labels, nullptr, nullptr);
        EXPECT_EQ(status.code(), 1) << c.name;
        EXPECT_STREQ(status.message(), c.message) << c.name;
        EXPECT_EQ(s.indices.vec(), before.indices.vec()) << c.name;
        EXPECT_EQ(s.uvs.vec(), before.uvs.vec()) << c.name;
        EXPECT_EQ(params.resultCount, 0u) << c.name;
    }
}

TEST(DecimateTest, IntermediateTargetsMustDecreaseAndNameTheirFiles) {
    const std::string a = tempPath("stage_a.bin"), b = tempPath("stage_b.bin");
    struct Case {
        std::vector<tsn::DecimationStage> stages;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{{2000, "x"}, {5000, "y"}}, 1, "Invalid intermediate target."},
        {{{1000, "x"}}, 1, "Invalid intermediate target."},
        {{{5000, "x"}, {2000, nullptr}}, 1, "Invalid intermediate target filename."},
        {{{500, a.c_str()}, {300, b.c_str()}}, 0, ""},
    };
    for (const Case& c : cases) {
        decimationtest::SeamSphere s = makeSeamSphere(20, 30);
        tsn::DecimationParams params;
        params.target = c.code == 0 ? 100 : 1000;
        params.targetKind = 1;
        params.intermediateTargets = c.stages.data();
        params.intermediateTargetCount = c.stages.size();
        const tsn::Status status = run(s, params, false, false, false);
        EXPECT_EQ(status.code(), c.code);
        EXPECT_STREQ(status.message(), c.message);
    }
    // The saved stages hold at most their counts of faces, in input units.
    for (const auto& [path, count] : {std::pair{a, 500u}, std::pair{b, 300u}}) {
        tsn::UIntVector indices, labels;
        tsn::DoubleVector positions;
        tsn::Status status;
        tsn::loadDecimationIntermediate(status, path.c_str(), indices, positions, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, &labels);
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_LE(indices.size() / 3, count);
        EXPECT_GT(indices.size() / 3, 100u);
        EXPECT_TRUE(indicesInRange(positions, indices));
        for (std::size_t v = 0; v < positions.size() / 3; ++v)
            EXPECT_NEAR(std::hypot(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]), 1.0, 0.1);
        std::remove(path.c_str());
    }
}

TEST(DecimateTest, FailedIntermediateSaveIsReportedAfterTheFinalResult) {
    decimationtest::SeamSphere s = makeSeamSphere(20, 30);
    const std::string missing = tempPath("no_such_dir/stage.bin");
    const tsn::DecimationStage stage{800, missing.c_str()};
    tsn::DecimationParams params;
    params.target = 200;
    params.targetKind = 1;
    params.intermediateTargets = &stage;
    params.intermediateTargetCount = 1;
    const tsn::Status status = run(s, params, false, false, false);
    EXPECT_EQ(status.code(), 4);
    EXPECT_LE(s.indices.size() / 3, 200u);
    EXPECT_EQ(params.resultCount, s.indices.size() / 3);
}

// Also where a pole's copies were computed off the axis by about 1e-16 (as
// exporters that compute every row with the sine and cosine write them):
// copies that close are joined as the coincident ones are, so no slit opens
// at the pole.
TEST(DecimateTest, SeamsStayClosedInEveryAttributeSet) {
    struct Case {
        bool uvs, normals;
    };
    for (const bool polesOnAxis : {true, false}) {
        for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
            decimationtest::SeamSphere s = makeSeamSphere(24, 32, 0.02, polesOnAxis);
            if (polesOnAxis) ASSERT_EQ(countOpenPositionEdges(s.positions, s.indices), 0u);
            const std::size_t faces = s.indices.size() / 3;
            tsn::DecimationParams params;
            params.target = faces / 10;
            params.targetKind = 1;
            const tsn::Status status = run(s, params, c.uvs, c.normals, false);
            ASSERT_TRUE(status.ok()) << status.message();
            SCOPED_TRACE(testing::Message() << "uvs " << c.uvs << " normals " << c.normals << " poles on the axis "
                                            << polesOnAxis);
            EXPECT_LE(s.indices.size() / 3, faces / 10);
            EXPECT_GT(s.indices.size() / 3, faces / 20);
            EXPECT_TRUE(indicesInRange(s.positions, s.indices));
            EXPECT_EQ(countOpenPositionEdges(s.positions, s.indices), 0u);
            const std::size_t n = s.positions.size() / 3;
            if (c.uvs) {
                ASSERT_EQ(s.uvs.size(), 2 * n);
                // The seam (u = 0 and u = 1) and the poles' rows (v = 0 and v = 1) hold exactly.
                for (double u : s.uvs) EXPECT_TRUE(u >= 0.0 && u <= 1.0) << u;
            }
            if (c.normals) {
                ASSERT_EQ(s.normals.size(), 3 * n);
                for (std::size_t v = 0; v < n; ++v)
                    EXPECT_NEAR(std::hypot(s.normals[3 * v], s.normals[3 * v + 1], s.normals[3 * v + 2]), 1.0, 1e-9);
            }
        }
    }
}

// Exporters write a UV sphere's pole as one copy per triangle, each a seam
// copy of the others, so that every triangle of the pole's fan is an ear
// between two seam edges. With topology preserved the fans shrink like the
// rest of the surface (before, none of their triangles could go: the target
// was missed at 128 faces, 32 at each pole), and no seam opens.
TEST(DecimateTest, PoleFansOfASeamSphereShrink) {
    for (const bool polesOnAxis : {true, false}) {
        SCOPED_TRACE(testing::Message() << "poles on the axis " << polesOnAxis);
        decimationtest::SeamSphere s = makeSeamSphere(16, 32, 0.0, polesOnAxis);
        const std::size_t faces = s.indices.size() / 3;
        tsn::DecimationParams params;
        params.target = faces / 10;
        params.targetKind = 1;
        ASSERT_TRUE(params.preserveTopology);
        ASSERT_TRUE(run(s, params, true, false, false).ok());
        EXPECT_LE(s.indices.size() / 3, faces / 10);
        EXPECT_EQ(countOpenPositionEdges(s.positions, s.indices), 0u);
        for (const double pole : {1.0, -1.0}) {
            std::size_t fan = 0;
            for (std::size_t t = 0; t < s.indices.size() / 3; ++t) {
                bool touches = false;
                for (int k = 0; k < 3; ++k)
                    touches = touches || std::abs(s.positions[3 * std::size_t(s.indices[3 * t + k]) + 2] - pole) < 1e-9;
                fan += std::size_t(touches);
            }
            EXPECT_LE(fan, 8u) << "pole at z = " << pole;
        }
    }
}

// Two meshes decimated together share the line x = 0.5, with a kept
// material border between them (as the merged mode keeps the border two
// meshes share). Where the right mesh's copies of the line lie one
// single-precision unit off the left's, they are joined as the coincident
// ones are, so the two sides still meet edge to edge along it (before, the
// sides collapsed apart and left T-junctions there).
TEST(DecimateTest, BorderCopiesAcrossMaterialsApartByRoundingStayJoined) {
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(testing::Message() << "copies apart " << apart);
        const int n = 24;
        tsn::DoubleVector positions;
        tsn::UIntVector indices, labels;
        for (std::uint32_t grid = 0; grid < 2; ++grid) {
            const std::uint32_t base = std::uint32_t(positions.size() / 3);
            for (int y = 0; y <= n; ++y) {
                for (int x = 0; x <= n; ++x) {
                    double px = 0.5 * grid + 0.5 * x / n;
                    const double py = double(y) / n;
                    if (grid == 1 && x == 0 && apart) px = double(std::nextafter(0.5f, 1.0f));
                    const double p[3] = {px, py, 0.05 * std::sin(7 * px) * std::cos(5 * py)};
                    positions.append(p, 3);
                }
            }
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    const std::uint32_t a = base + std::uint32_t(y * (n + 1) + x), b = a + 1;
                    const std::uint32_t c = a + std::uint32_t(n + 1), d = c + 1;
                    for (const std::uint32_t v : {a, b, d, a, d, c}) indices.push_back(v);
                    labels.push_back(grid << 16);
                    labels.push_back(grid << 16);
                }
            }
        }
        tsn::DecimationParams params;
        params.target = indices.size() / 3 / 10;
        params.targetKind = 1;
        params.preserveMaterialBorders = true;
        ASSERT_TRUE(tsn::decimate(positions, indices, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, params,
                                  nullptr, &labels, nullptr, nullptr)
                        .ok());
        EXPECT_LE(indices.size() / 3, params.target);
        std::map<std::array<double, 3>, std::uint32_t> firstAt;
        auto byPosition = [&](std::uint32_t v) {
            const std::array<double, 3> p = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
            return firstAt.emplace(p, v).first->second;
        };
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
        for (std::size_t t = 0; t < indices.size() / 3; ++t) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t x = byPosition(indices[3 * t + k]), y = byPosition(indices[3 * t + (k + 1) % 3]);
                ++uses[{std::min(x, y), std::max(x, y)}];
            }
        }
        // No edge along the shared line is open.
        auto onLine = [&](std::uint32_t v) { return std::abs(positions[3 * v] - 0.5) < 1e-6; };
        std::size_t open = 0, along = 0;
        for (const auto& [edge, count] : uses) {
            if (!onLine(edge.first) || !onLine(edge.second)) continue;
            ++along;
            open += std::size_t(count == 1);
        }
        EXPECT_GT(along, 0u);
        EXPECT_EQ(open, 0u);
    }
}

TEST(DecimateTest, PreservedMaterialBorderStaysOnItsPlane) {
    decimationtest::SeamSphere s = makeSeamSphere(24, 32, 0.02);
    const std::size_t faces = s.indices.size() / 3;
    tsn::DecimationParams params;
    params.target = faces / 8;
    params.targetKind = 1;
    params.preserveMaterialBorders = true;
    ASSERT_TRUE(run(s, params, true, false, true).ok());
    ASSERT_EQ(s.labels.size(), s.indices.size() / 3);
    EXPECT_EQ(countOpenPositionEdges(s.positions, s.indices), 0u);
    const std::size_t n = s.positions.size() / 3;
    std::vector<int> seen(n, 0);
    for (std::size_t t = 0; t < s.labels.size(); ++t)
        for (int k = 0; k < 3; ++k) seen[s.indices[3 * t + k]] |= 1 << s.labels[t];
    std::size_t borderVertices = 0;
    for (std::size_t v = 0; v < n; ++v) {
        if (seen[v] != 3) continue;
        ++borderVertices;
        EXPECT_NEAR(s.positions[3 * v], 0.0, 1e-9);
    }
    EXPECT_GT(borderVertices, 0u);
}

TEST(DecimateTest, MixedMaterialsWithoutBordersDropAllLabels) {
    decimationtest::SeamSphere s = makeSeamSphere(24, 32, 0.02);
    tsn::DecimationParams params;
    params.target = 40;
    params.targetKind = 1;
    ASSERT_TRUE(run(s, params, true, false, true).ok());
    EXPECT_TRUE(s.labels.empty());
}

// An n x n relief grid over [0, width] x [0, 1] whose UVs fill the unit
// square: u = x, or with width 2 mirrored at x = 1 (u = 2 - x beyond), v = y.
decimationtest::SeamSphere reliefGrid(int n, bool mirrored) {
    decimationtest::SeamSphere g;
    const double width = mirrored ? 2.0 : 1.0;
    const int columns = mirrored ? 2 * n : n;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= columns; ++x) {
            const double px = width * x / columns, py = double(y) / n;
            const double p[3] = {px, py, 0.03 * std::sin(7.0 * px + 3.0 * py) * std::sin(5.0 * py)};
            const double up[3] = {0, 0, 1};
            g.positions.append(p, 3);
            g.normals.append(up, 3);
            g.uvs.push_back(px <= 1.0 ? px : 2.0 - px);
            g.uvs.push_back(py);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < columns; ++x) {
            const std::uint32_t a = std::uint32_t(y * (columns + 1) + x), b = a + 1, c = a + std::uint32_t(columns) + 2,
                                d = a + std::uint32_t(columns) + 1;
            for (std::uint32_t i : {a, b, c, a, c, d}) g.indices.push_back(i);
        }
    return g;
}

TEST(DecimateTest, TexCoordBordersStayOnTheirLines) {
    struct Case {
        bool mirrored, normals;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "mirrored " << c.mirrored << " normals " << c.normals);
        decimationtest::SeamSphere g = reliefGrid(24, c.mirrored);
        const std::size_t faces = g.indices.size() / 3;
        tsn::DecimationParams params;
        params.target = faces / 10;
        params.targetKind = 1;
        ASSERT_TRUE(run(g, params, true, c.normals, false).ok());
        EXPECT_LE(g.indices.size() / 3, faces / 10);
        ASSERT_TRUE(indicesInRange(g.positions, g.indices));
        const std::size_t n = g.positions.size() / 3;
        ASSERT_EQ(g.uvs.size(), 2 * n);
        // The unit square's sides, and the mirror line u = 1, hold exactly.
        for (double value : g.uvs) {
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
        }
        // Every open edge still runs along one side of the square.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
        for (std::size_t t = 0; t < g.indices.size() / 3; ++t)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t x = g.indices[3 * t + k], y = g.indices[3 * t + (k + 1) % 3];
                ++uses[{std::min(x, y), std::max(x, y)}];
            }
        std::size_t open = 0;
        for (const auto& [edge, count] : uses) {
            if (count != 1) continue;
            ++open;
            const double* p = &g.uvs[2 * edge.first];
            const double* q = &g.uvs[2 * edge.second];
            const bool onSide = (p[0] == 0.0 && q[0] == 0.0) || (p[1] == 0.0 && q[1] == 0.0) ||
                                (p[1] == 1.0 && q[1] == 1.0) || (!c.mirrored && p[0] == 1.0 && q[0] == 1.0);
            EXPECT_TRUE(onSide) << "(" << p[0] << ", " << p[1] << ") - (" << q[0] << ", " << q[1] << ")";
        }
        EXPECT_GE(open, 4u);
        // The corners of the border stay where they were, the mirror line's
        // ends among them.
        std::vector<std::array<double, 2>> corners = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        if (c.mirrored) corners.insert(corners.end(), {{2, 0}, {2, 1}});
        for (const auto& corner : corners) {
            bool found = false;
            for (std::size_t v = 0; v < n; ++v) {
                const double u = corner[0] <= 1.0 ? corner[0] : 2.0 - corner[0];
                // Positions come back through the run's scaling, UVs untouched.
                found = found || (std::abs(g.positions[3 * v] - corner[0]) < 1e-12 &&
                                  std::abs(g.positions[3 * v + 1] - corner[1]) < 1e-12 && g.uvs[2 * v] == u &&
                                  g.uvs[2 * v + 1] == corner[1]);
            }
            EXPECT_TRUE(found) << "corner (" << corner[0] << ", " << corner[1] << ")";
        }
    }
}

// Without texture coordinates (over positions, or positions and normals), the
// open border of a height field stays on its outline: a collapse onto the
// border stays at the border vertex and one along it on the border edge,
// however much the roughness inside pulls the vertices. On a smooth field the
// corners, where the border turns, stay too. A hard normal seam across the
// field splits its vertices into copies; its two sides are no border.
TEST(DecimateTest, OpenBordersStayOnTheirOutlineWithoutTexCoords) {
    enum Normals { kNone, kKept, kHardSeam };
    struct Case {
        double roughness; // of the heights, in grid spacings
        std::size_t percent;
        Normals normals;
    };
    for (const Case c : {Case{0.0, 10, kNone}, Case{0.0, 3, kNone}, Case{2.0, 10, kNone}, Case{2.0, 3, kNone},
                         Case{0.0, 3, kKept}, Case{2.0, 10, kKept}, Case{2.0, 3, kKept}, Case{0.0, 3, kHardSeam},
                         Case{2.0, 3, kHardSeam}}) {
        SCOPED_TRACE(testing::Message() << "roughness " << c.roughness << " target " << c.percent << "% normals "
                                        << int(c.normals));
        constexpr int n = 48;
        decimationtest::SeamSphere g = reliefGrid(n, false);
        // Heights from a fixed hash, so both compilers see the same grid.
        for (std::size_t v = 0; v < g.positions.size() / 3; ++v) {
            const std::uint32_t hash = std::uint32_t(v) * 2654435761u;
            g.positions[3 * v + 2] += c.roughness / n * (double(hash >> 8) / double(1u << 24) - 0.5);
        }
        if (c.normals == kHardSeam) {
            // The right half's normals tilt; the triangles there take copies of
            // the middle column's vertices.
            const std::size_t count = g.positions.size() / 3;
            std::vector<std::uint32_t> copyOf(count, 0);
            const double tilted[3] = {0.0, 0.6, 0.8};
            for (std::size_t t = 0; t < g.indices.size() / 3; ++t) {
                double x = 0.0;
                for (int k = 0; k < 3; ++k) x += g.positions[3 * std::size_t(g.indices[3 * t + k])];
                if (x <= 1.5) continue;
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t v = g.indices[3 * t + k];
                    if (g.positions[3 * std::size_t(v)] != 0.5) continue;
                    if (copyOf[v] == 0) {
                        copyOf[v] = std::uint32_t(g.positions.size() / 3);
                        const std::array<double, 3> p = {g.positions[3 * v], g.positions[3 * v + 1],
                                                         g.positions[3 * v + 2]};
                        g.positions.append(p.data(), 3);
                        g.normals.append(tilted, 3);
                        g.uvs.push_back(g.uvs[2 * v]);
                        g.uvs.push_back(g.uvs[2 * v + 1]);
                    }
                    g.indices[3 * t + k] = copyOf[v];
                }
            }
            for (std::size_t v = 0; v < count; ++v)
                if (g.positions[3 * v] > 0.5)
                    for (int k = 0; k < 3; ++k) g.normals[3 * v + k] = tilted[k];
        }
        const std::size_t faces = g.indices.size() / 3;
        tsn::DecimationParams params;
        params.target = faces * c.percent / 100;
        params.targetKind = 1;
        ASSERT_TRUE(run(g, params, false, c.normals != kNone, false).ok());
        EXPECT_LE(g.indices.size() / 3, params.target);
        ASSERT_TRUE(indicesInRange(g.positions, g.indices));
        // Edges by position: the copies of a seam vertex count as one.
        std::map<std::array<double, 3>, std::uint32_t> firstAt;
        auto byPosition = [&](std::uint32_t v) {
            const std::array<double, 3> p = {g.positions[3 * v], g.positions[3 * v + 1], g.positions[3 * v + 2]};
            return firstAt.emplace(p, v).first->second;
        };
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
        for (std::size_t t = 0; t < g.indices.size() / 3; ++t)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t x = byPosition(g.indices[3 * t + k]);
                const std::uint32_t y = byPosition(g.indices[3 * t + (k + 1) % 3]);
                ++uses[{std::min(x, y), std::max(x, y)}];
            }
        // Positions come back through the run's scaling: equal to 1e-12.
        auto on = [](double value, double line) { return std::abs(value - line) < 1e-12; };
        auto onOutline = [&](const double* p) { return on(p[0], 0) || on(p[0], 1) || on(p[1], 0) || on(p[1], 1); };
        std::size_t open = 0;
        for (const auto& [edge, count] : uses) {
            if (count != 1) continue;
            ++open;
            const double* p = &g.positions[3 * edge.first];
            const double* q = &g.positions[3 * edge.second];
            EXPECT_TRUE(onOutline(p) && onOutline(q))
                << "(" << p[0] << ", " << p[1] << ") - (" << q[0] << ", " << q[1] << ")";
            if (c.roughness != 0.0) continue;
            bool onSide = false;
            for (int axis : {0, 1})
                for (double line : {0.0, 1.0}) onSide = onSide || (on(p[axis], line) && on(q[axis], line));
            EXPECT_TRUE(onSide) << "(" << p[0] << ", " << p[1] << ") - (" << q[0] << ", " << q[1] << ")";
        }
        EXPECT_GE(open, 4u);
    }
}

TEST(DecimateTest, UnreachableTargetStillSucceedsAndClosedMeshesDoNotVanish) {
    for (bool faces : {false, true}) {
        decimationtest::SeamSphere s = makeSeamSphere(8, 12);
        tsn::DecimationParams params;
        params.target = 0;
        params.targetKind = faces ? 1 : 0;
        const tsn::Status status = run(s, params, false, false, false);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(params.resultCount, faces ? s.indices.size() / 3 : s.positions.size() / 3);
        EXPECT_TRUE(indicesInRange(s.positions, s.indices));
        // The smallest closed surface is left: a tetrahedron.
        EXPECT_EQ(s.indices.size() / 3, 4u);
        EXPECT_EQ(countOpenPositionEdges(s.positions, s.indices), 0u);
    }
}

// Asked for nothing, a run that keeps the surface stops where every further
// collapse would break the rule both ways: area between 95 % and 105 %, at
// most 0.1 % of the input's sampled surface beyond 1 % of the diagonal from
// the output and of the output's from the input, no new open edge. With
// texture coordinates (welded first, as by default), and over positions
// alone without the weld: coincident copies (or copies only rounding keeps
// apart, as at the poles of the second sphere) then move together instead
// of slitting the surface open, and the slivers between the pole copies go
// before the run, so that the count it reports is the count it writes.
// Without the bound the same runs end at a tetrahedron (above).
TEST(DecimateTest, KeepingTheSurfaceStopsBeforeItBreaks) {
    struct Case {
        const char* mesh;
        bool uvs, weld;
    };
    for (const Case& k : {Case{"seam sphere", true, true}, Case{"seam sphere", false, false},
                          Case{"nearly welded poles", false, false}}) {
        SCOPED_TRACE(testing::Message() << k.mesh << ", texture coordinates " << k.uvs << ", weld " << k.weld);
        decimationtest::SeamSphere input = makeSeamSphere(8, 12);
        if (std::string(k.mesh) == "nearly welded poles") {
            const decimationtest::PlainMesh plain = decimationtest::makeNearlyWeldedPoleSphere(12, 16);
            input = decimationtest::SeamSphere{};
            input.positions = plain.positions;
            input.indices = plain.indices;
        }
        decimationtest::SeamSphere s = input;
        tsn::DecimationParams params;
        params.target = 0;
        params.targetKind = 1;
        params.keepSurface = true;
        params.collapseUnconnectedVertices = k.weld;
        ASSERT_TRUE(run(s, params, k.uvs, false, false).ok());
        EXPECT_EQ(params.resultCount, s.indices.size() / 3);
        EXPECT_GT(s.indices.size() / 3, 4u);
        EXPECT_LT(s.indices.size(), input.indices.size());
        const tsntest::SurfaceKept kept = tsntest::measureSurfaceKept(input.positions.vec(), input.indices.vec(),
                                                                      s.positions.vec(), s.indices.vec(), 20000);
        EXPECT_GE(kept.area, 0.95);
        EXPECT_LE(kept.area, 1.05);
        EXPECT_LE(kept.farShare, 0.001);
        EXPECT_LE(kept.outputFarShare, 0.001);
        EXPECT_EQ(kept.newOpenEdges, 0u);
    }
}

// The slivers around the nearly coincident south-pole copies refuse no
// collapse at their corners: the reduction spreads over the whole surface
// instead of folding everything away from the pole into one apex, and no
// triangle of the result is turned over.
TEST(DecimateTest, SliversAroundNearlyCoincidentCopiesDoNotPinTheReduction) {
    const decimationtest::PlainMesh input = decimationtest::makeNearlyWeldedPoleSphere(12, 16);
    struct Case {
        std::size_t percent;
        double hausdorff; // relative to the diagonal
    };
    for (const Case& k : {Case{25, 0.03}, Case{5, 0.12}}) {
        tsn::DoubleVector positions = input.positions;
        tsn::UIntVector indices = input.indices;
        tsn::DecimationParams params;
        params.target = input.indices.size() / 3 * k.percent / 100;
        params.targetKind = 1;
        ASSERT_TRUE(tsn::decimate(positions, indices, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, params,
                                  nullptr, nullptr, nullptr, nullptr)
                        .ok());
        EXPECT_LE(indices.size() / 3, params.target) << k.percent;
        const tsntest::SurfaceDistance d = tsntest::measureSurfaceDistance(input.positions.vec(), input.indices.vec(),
                                                                           positions.vec(), indices.vec(), 4000);
        EXPECT_LT(d.hausdorff, k.hausdorff) << k.percent << "% of the faces";
        for (std::size_t t = 0; t < indices.size() / 3; ++t) {
            std::array<std::array<double, 3>, 3> p;
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < 3; ++j) p[c][j] = positions[3 * indices[3 * t + c] + j];
            double n[3], centroid[3];
            const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            for (int j = 0; j < 3; ++j) {
                n[j] = u[(j + 1) % 3] * w[(j + 2) % 3] - u[(j + 2) % 3] * w[(j + 1) % 3];
                centroid[j] = (p[0][j] + p[1][j] + p[2][j]) / 3;
            }
            // Slivers that the reduction left alone have no direction.
            const double area2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            const double edge2 = std::max(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            if (area2 <= 1e-16 * edge2 * edge2) continue;
            // The fixture's triangles all face the centre.
            EXPECT_LT(n[0] * centroid[0] + n[1] * centroid[1] + n[2] * centroid[2], 0.0)
                << "triangle " << t << " at " << k.percent << "% turned over";
        }
    }
}

TEST(DecimateTest, PartsKeepTheirOwnVerticesAndOffsets) {
    decimationtest::SeamSphere one = makeSeamSphere(12, 16, 0.02), two = makeSeamSphere(12, 16, 0.02);
    tsn::DoubleVector positions = one.positions;
    tsn::UIntVector indices = one.indices;
    const std::uint32_t base = std::uint32_t(positions.size() / 3);
    for (std::size_t v = 0; v < two.positions.size(); ++v) positions.push_back(two.positions[v] + (v % 3 == 0 ? 3 : 0));
    for (std::uint32_t i : two.indices) indices.push_back(i + base);
    tsn::UIntVector cornerEnds = {std::uint32_t(one.indices.size()), std::uint32_t(indices.size())};
    tsn::UIntVector coordEnds = {std::uint32_t(one.positions.size()), std::uint32_t(positions.size())};
    tsn::DecimationParams params;
    params.target = indices.size() / 3 / 5;
    params.targetKind = 1;
    ASSERT_TRUE(tsn::decimate(positions, indices, nullptr, nullptr, &cornerEnds, &coordEnds, nullptr, nullptr, params,
                              nullptr, nullptr, nullptr, nullptr)
                    .ok());
    ASSERT_EQ(cornerEnds[1], indices.size());
    ASSERT_EQ(coordEnds[1], positions.size());
    for (std::uint32_t c = 0; c < cornerEnds[0]; ++c) EXPECT_LT(indices[c], coordEnds[0] / 3);
    for (std::uint32_t c = cornerEnds[0]; c < cornerEnds[1]; ++c) EXPECT_GE(indices[c], coordEnds[0] / 3);
    for (std::uint32_t v = 0; v < coordEnds[0] / 3; ++v) EXPECT_LT(positions[3 * v], 1.5);
}

TEST(DecimateTest, RunsAreDeterministic) {
    decimationtest::SeamSphere a = makeSeamSphere(20, 28, 0.03), b = a;
    tsn::DecimationParams pa, pb;
    pa.target = pb.target = 60;
    pa.preserveMaterialBorders = pb.preserveMaterialBorders = true;
    ASSERT_TRUE(run(a, pa, true, true, true).ok());
    ASSERT_TRUE(run(b, pb, true, true, true).ok());
    EXPECT_EQ(a.indices.vec(), b.indices.vec());
    EXPECT_EQ(a.positions.vec(), b.positions.vec());
    EXPECT_EQ(a.uvs.vec(), b.uvs.vec());
    EXPECT_EQ(a.labels.vec(), b.labels.vec());
}

// Writes a small result and returns the file's bytes.
std::vector<std::uint8_t> savedBytes() {
    std::vector<std::uint32_t> indices = {0, 1, 2, 0, 2, 3}, labels, ends0, ends1, ends2, ends3;
    std::vector<double> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, uvs, normals;
    const std::string path = tempPath("roundtrip.bin");
    EXPECT_TRUE(tsn::saveIntermediateResult(
                    path.c_str(), {indices, positions, uvs, normals, labels, ends0, ends1, ends2, ends3})
                    .ok());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

TEST(IntermediateResultTest, FileLayoutAndAllOrNothingReading) {
    const std::vector<std::uint8_t> bytes = savedBytes();
    ASSERT_EQ(bytes.size(), 40u + 9 * 8 + 6 * 4 + 12 * 8);
    std::vector<std::uint32_t> indices = {7}, labels = {9}, e0, e1, e2, e3;
    std::vector<double> positions = {5}, uvs, normals;
    const tsn::IntermediateResult into{indices, positions, uvs, normals, labels, e0, e1, e2, e3};
    ASSERT_TRUE(tsn::loadIntermediateResultFromMemory(bytes.data(), bytes.size(), into).ok());
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(positions.size(), 12u);
    EXPECT_TRUE(labels.empty());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* messageStart;
    };
    std::vector<std::uint8_t> pastPositions = bytes, hugeCount = bytes;
    pastPositions[40 + 8] = 4; // first index 4, with 4 vertices
    hugeCount[40 + 8 + 24 + 7] = 0x7f; // the position count's high byte
    const Case cases[] = {
        {"short header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 30), nullptr},
        {"truncated array", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 20), nullptr},
        {"count beyond the file", hugeCount, nullptr},
        {"index past positions", pastPositions, "Invalid intermediate result file: indices refer past the positions."},
    };
    for (const Case& c : cases) {
        indices = {7};
        positions = {5};
        const tsn::Status status = tsn::loadIntermediateResultFromMemory(c.data.data(), c.data.size(), into);
        EXPECT_EQ(status.code(), 4) << c.name;
        if (c.messageStart) EXPECT_STREQ(status.message(), c.messageStart) << c.name;
        EXPECT_EQ(indices, std::vector<std::uint32_t>{7}) << c.name;
        EXPECT_EQ(positions, std::vector<double>{5}) << c.name;
    }
}

} // namespace

namespace {

struct SurfaceKept {
    double area = 0.0;      // of the input's
    double hausdorff = 0.0; // relative to the diagonal
    std::size_t faces = 0;
    std::size_t openEdges = 0; // by position
};

SurfaceKept decimateAndMeasure(const decimationtest::SeamSphere& input, std::size_t percent, bool uvs) {
    decimationtest::SeamSphere s = input;
    tsn::DecimationParams params;
    params.target = input.indices.size() / 3 * percent / 100;
    params.targetKind = 1;
    const tsn::Status status = run(s, params, uvs, false, false);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(indicesInRange(s.positions, s.indices));
    SurfaceKept kept;
    kept.area = surfaceArea(s.positions, s.indices) / surfaceArea(input.positions, input.indices);
    kept.hausdorff = tsntest::measureSurfaceDistance(input.positions.vec(), input.indices.vec(), s.positions.vec(),
                                                     s.indices.vec(), 20000)
                         .hausdorff;
    kept.faces = s.indices.size() / 3;
    kept.openEdges = countOpenPositionEdges(s.positions, s.indices);
    return kept;
}

} // namespace

// Textured models as exporters write them, their vertices split along every
// chart border (capped cylinders of several proportions), decimated with
// texture coordinates kept to a tenth of their faces: the surface keeps its
// area and closes over every seam, and the distance from the input stays
// near the run over positions alone (which welds the seams and places every
// vertex freely). One model's ratio moves by a tenth with any change in the
// order of the collapses, so the table bounds each model loosely and their
// geometric mean closely: measured 0.73-1.15 and 0.99. Seam copies see the
// planes of the triangles at every other copy of their ring and are placed
// off the seam's chords as the welded vertex; with only their own chart's
// triangles in their quadrics the rims were cut along chords, 1.24 times as
// far off on the first model, and with the triangles across their open
// edges only, placed on the chords, the mean was 1.08.
TEST(DecimateTest, TexturedModelsKeepTheirSurfaceWithTexCoordsKept) {
    double logSum = 0.0;
    int models = 0;
    for (const std::array<int, 3> shape : {std::array<int, 3>{64, 20, 8}, std::array<int, 3>{48, 16, 6},
                                           std::array<int, 3>{96, 24, 10}, std::array<int, 3>{80, 12, 8}}) {
        SCOPED_TRACE(testing::Message() << shape[0] << " segments, " << shape[1] << " rows");
        const decimationtest::SeamSphere input = decimationtest::makeTexturedCylinder(shape[0], shape[1], shape[2]);
        ASSERT_EQ(countOpenPositionEdges(input.positions, input.indices), 0u);
        const SurfaceKept positionsOnly = decimateAndMeasure(input, 10, false);
        const SurfaceKept withUVs = decimateAndMeasure(input, 10, true);
        EXPECT_LE(withUVs.faces, input.indices.size() / 3 / 10);
        EXPECT_EQ(withUVs.openEdges, 0u);
        EXPECT_GE(withUVs.area, 0.95);
        EXPECT_GE(positionsOnly.area, 0.95);
        EXPECT_LE(withUVs.hausdorff, 1.25 * positionsOnly.hausdorff)
            << "with texture coordinates " << withUVs.hausdorff << ", positions only " << positionsOnly.hausdorff;
        logSum += std::log(withUVs.hausdorff / positionsOnly.hausdorff);
        ++models;
    }
    EXPECT_LE(std::exp(logSum / models), 1.03);
}

// The rims of the textured cylinder are seams between the wall's chart and
// the caps': a collapse along them places the copies' shared position where
// their quadrics want it, just outside the circle as the welded vertex over
// positions alone goes, the texture coordinates staying on their segments.
// Placed on the chord between the two ends instead, each collapse moved the
// rim inwards (the rims' vertices lay at a mean radius of 0.9991, positions
// alone 1.0010), and the rims were cut along chords of chords.
TEST(DecimateTest, BentSeamsKeepTheirBulge) {
    const decimationtest::SeamSphere input = decimationtest::makeTexturedCylinder(64, 20, 8);
    auto meanRimRadius = [&](bool uvs) {
        decimationtest::SeamSphere s = input;
        tsn::DecimationParams params;
        params.target = input.indices.size() / 3 / 10;
        params.targetKind = 1;
        EXPECT_TRUE(run(s, params, uvs, false, false).ok());
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t v = 0; v < s.positions.size() / 3; ++v) {
            const double* p = &s.positions[3 * v];
            const double r = std::hypot(p[0], p[1]);
            if (std::abs(std::abs(p[2]) - 1.0) < 0.02 && r > 0.9) sum += r, ++count;
        }
        EXPECT_GT(count, 20u);
        return count ? sum / double(count) : 0.0;
    };
    const double positionsOnly = meanRimRadius(false), withUVs = meanRimRadius(true);
    EXPECT_GT(positionsOnly, 1.0);
    EXPECT_GT(withUVs, 1.0) << "positions only " << positionsOnly;
}

// The same with an open border and small charts: a chart whose last piece
// is a triangle hanging on its seam, with its other two edges on the
// surface's own border, looks like a border ear in the indexed mesh. Before,
// the seam collapse under it took it away and cut the border there (the
// distance from the input was 2.4 times the positions-only run's).
TEST(DecimateTest, ChartPiecesOnTheOpenBorderStay) {
    const decimationtest::SeamSphere input = decimationtest::makeChartedSphere(40, 64, 12, 0.8);
    const SurfaceKept positionsOnly = decimateAndMeasure(input, 10, false);
    const SurfaceKept withUVs = decimateAndMeasure(input, 10, true);
    EXPECT_GE(withUVs.area, 0.95);
    // Only the border the cut opened is open (by position), at most as
    // much of it as over positions alone.
    EXPECT_LE(withUVs.openEdges, positionsOnly.openEdges);
    EXPECT_LE(withUVs.hausdorff, 2.0 * positionsOnly.hausdorff)
        << "with texture coordinates " << withUVs.hausdorff << ", positions only " << positionsOnly.hausdorff;
}

// Closed spheres cut into 12 to 40 charts as automatic unwraps leave them:
// the chart borders run in steps along the triangles' edges, so they turn
// at nearly every vertex, and where three charts meet a vertex has three
// copies. Decimated with texture coordinates kept to a tenth of their faces,
// they keep their surface and close over every seam, and lie at most 1.75
// times as far from the input as the run over positions alone (measured
// 1.03-1.50). Before, every seam vertex where a seam turned was held as a
// corner (and by the border planes of both seam sides): the seams kept their
// vertices while the charts inside lost theirs, 1.74-2.50 times as far.
// Where three charts meet, the copies keep their texture coordinates (a copy
// on one chart has no partner on the third) and move in position only, so
// the bound is above 1.
TEST(DecimateTest, SpheresCutIntoManyChartsStayNearThePositionsOnlyRun) {
    for (const int charts : {12, 16, 20, 24, 30, 40}) {
        SCOPED_TRACE(testing::Message() << charts << " charts");
        const decimationtest::SeamSphere input = decimationtest::makeChartedSphere(40, 64, charts, 2.0);
        ASSERT_EQ(countOpenPositionEdges(input.positions, input.indices), 0u);
        const SurfaceKept positionsOnly = decimateAndMeasure(input, 10, false);
        const SurfaceKept withUVs = decimateAndMeasure(input, 10, true);
        EXPECT_LE(withUVs.faces, input.indices.size() / 3 / 10);
        EXPECT_EQ(withUVs.openEdges, 0u);
        EXPECT_GE(withUVs.area, 0.95);
        EXPECT_LE(withUVs.hausdorff, 1.75 * positionsOnly.hausdorff)
            << "with texture coordinates " << withUVs.hausdorff << ", positions only " << positionsOnly.hausdorff;
    }
}

// Where three or more charts meet, a point's copies carry the texture
// coordinates of three charts, and no collapse along one seam can take them
// all along it. An edge from inside a chart collapsing onto such a point,
// and a seam edge collapsing onto it, may still move its position, every
// copy keeping its own texture coordinates: the seam edges at the point
// then sample the same stretch of each chart's border as before. Before,
// every such point kept its input position (all 36 left on this sphere at a
// tenth); now nearly all have moved.
TEST(DecimateTest, PointsWhereThreeChartsMeetMoveWithTheirTexCoordsKept) {
    const decimationtest::SeamSphere input = decimationtest::makeChartedSphere(40, 64, 20, 2.0);
    decimationtest::SeamSphere s = input;
    tsn::DecimationParams params;
    params.target = input.indices.size() / 3 / 10;
    params.targetKind = 1;
    ASSERT_TRUE(run(s, params, true, false, false).ok());
    EXPECT_EQ(countOpenPositionEdges(s.positions, s.indices), 0u);
    using Key = std::array<double, 3>;
    using TexCoords = std::set<std::pair<double, double>>;
    auto at = [](const tsn::DoubleVector& p, std::size_t v) { return Key{p[3 * v], p[3 * v + 1], p[3 * v + 2]}; };
    std::map<Key, TexCoords> before, after;
    for (std::size_t v = 0; v < input.positions.size() / 3; ++v)
        before[at(input.positions, v)].insert({input.uvs[2 * v], input.uvs[2 * v + 1]});
    for (std::size_t v = 0; v < s.positions.size() / 3; ++v)
        after[at(s.positions, v)].insert({s.uvs[2 * v], s.uvs[2 * v + 1]});
    // The run scales the positions and back, so a point that stayed may lie
    // a rounding away from where it was.
    auto inputPointNear = [&](const Key& p) {
        auto best = before.end();
        double nearest = 1e-18;
        for (auto it = before.begin(); it != before.end(); ++it) {
            const double d = std::pow(it->first[0] - p[0], 2) + std::pow(it->first[1] - p[1], 2) +
                             std::pow(it->first[2] - p[2], 2);
            if (d < nearest) nearest = d, best = it;
        }
        return best;
    };
    std::size_t moved = 0, kept = 0;
    for (const auto& [point, texCoords] : after) {
        if (texCoords.size() < 3) continue;
        const auto stayed = inputPointNear(point);
        if (stayed != before.end()) {
            ++kept;
            continue;
        }
        // Moved: its copies' texture coordinates are those of one input point.
        ++moved;
        bool fromOnePoint = false;
        for (const auto& entry : before)
            fromOnePoint = fromOnePoint ||
                           std::includes(entry.second.begin(), entry.second.end(), texCoords.begin(), texCoords.end());
        EXPECT_TRUE(fromOnePoint);
    }
    EXPECT_GT(moved, kept) << kept << " points where three charts meet kept their input positions";
}
