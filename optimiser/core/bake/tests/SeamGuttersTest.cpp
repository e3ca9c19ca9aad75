#include "bake/SeamGutters.h"
#include "geometry/Halfedges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

namespace tsn {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct GutterMesh {
    UIntVector indices;
    DoubleVector positions;
    BakeUVs uvs;

    void vertex(double x, double y, double z) {
        positions.push_back(x);
        positions.push_back(y);
        positions.push_back(z);
    }
    void uv(double u, double v) {
        uvs.uvs.push_back(u);
        uvs.uvs.push_back(v);
        uvs.uvs.push_back(0.0);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t ua, std::uint32_t ub,
                  std::uint32_t uc) {
        for (std::uint32_t i : {a, b, c}) indices.push_back(i);
        for (std::uint32_t i : {ua, ub, uc}) uvs.uvIndices.push_back(i);
    }
    std::vector<std::uint32_t> opposite() const {
        std::vector<std::uint32_t> o;
        computeOppositeHalfedges(indices, positions.size() / 3, o, nullptr);
        return o;
    }
    void addGutters() { addSeamGutters(indices, positions, uvs, opposite()); }
    std::size_t appended() const { return uvs.uvIndices.size() / 3 - uvs.triangleCount; }
    const double* uvAt(std::uint32_t triangle, int corner) const {
        return &uvs.uvs[3 * std::size_t(uvs.uvIndices[3 * triangle + corner])];
    }
};

// The unit square as two triangles (0,0)-(1,0)-(1,1) and (0,0)-(1,1)-(0,1),
// either in one chart or in two charts (the second shifted by 0.5 in u,
// its corner (0,1) placed at farCorner) that meet at a seam along the
// diagonal; fold lifts the corner (0,1) out of the plane.
GutterMesh squareMesh(bool split, double fold = 0.0, double farU = 0.5, double farV = 0.4) {
    GutterMesh m;
    m.vertex(0, 0, 0);
    m.vertex(1, 0, 0);
    m.vertex(1, 1, 0);
    m.vertex(0, 1 - fold, fold);
    m.uv(0, 0);
    m.uv(0.4, 0);
    m.uv(0.4, 0.4);
    if (!split) {
        m.uv(0, 0.4);
        m.triangle(0, 1, 2, 0, 1, 2);
        m.triangle(0, 2, 3, 0, 2, 3);
        return m;
    }
    m.uv(0.5, 0);
    m.uv(0.9, 0.4);
    m.uv(farU, farV);
    m.triangle(0, 1, 2, 0, 1, 2);
    m.triangle(0, 2, 3, 3, 4, 5);
    return m;
}

TEST(SeamGutters, MeshWithoutSeamsAppendsNothing) {
    GutterMesh m = squareMesh(false);
    m.addGutters();
    EXPECT_EQ(m.uvs.triangleCount, 2u);
    EXPECT_EQ(m.appended(), 0u);
    EXPECT_EQ(m.uvs.uvs.size(), 12u);
    EXPECT_TRUE(m.uvs.gutterSource.empty());
}

TEST(SeamGutters, FlatSeamUnfoldsTheFarTriangleBelowTheChart) {
    GutterMesh m = squareMesh(true);
    m.addGutters();
    ASSERT_EQ(m.uvs.triangleCount, 2u);
    ASSERT_EQ(m.uvs.gutterSource.size(), m.appended());
    ASSERT_EQ(m.uvs.gutterSide.size(), m.appended());
    // One gutter per side of the seam; two strips on each chart's two
    // border edges.
    std::map<std::uint32_t, std::uint32_t> gutterOfSide;
    std::size_t strips = 0;
    for (std::size_t k = 0; k < m.appended(); ++k) {
        if (m.uvs.gutterSource[k] == kNone) {
            EXPECT_EQ(m.uvs.gutterSide[k], kNone);
            ++strips;
            continue;
        }
        EXPECT_NE(m.uvs.gutterSource[k], m.uvs.gutterSide[k]);
        gutterOfSide[m.uvs.gutterSide[k]] = std::uint32_t(2 + k);
    }
    EXPECT_EQ(strips, 8u);
    ASSERT_EQ(gutterOfSide.size(), 2u);

    // Chart 0 holds the square at scale 0.4: the far triangle's corners land
    // where the square puts them, in the far triangle's corner order, the
    // corner (0,1) at depth -0.1 x its distance 0.4 / sqrt(2) from the seam.
    const std::uint32_t g0 = gutterOfSide.at(0);
    const double expected[3][3] = {{0, 0, 0}, {0.4, 0.4, 0}, {0, 0.4, -0.1 * 0.4 / std::sqrt(2.0)}};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.uvAt(g0, c)[i], expected[c][i], 1e-15) << c << " " << i;
    }
    // The seam corners are the chart's own UV vertices; the new one is not.
    EXPECT_EQ(m.uvs.uvIndices[3 * g0], 0u);
    EXPECT_EQ(m.uvs.uvIndices[3 * g0 + 1], 2u);
    EXPECT_GE(m.uvs.uvIndices[3 * g0 + 2], 6u);

    // Chart 1, shifted by 0.5: the corner (1,0) unfolds to (0.9, 0).
    const std::uint32_t g1 = gutterOfSide.at(1);
    EXPECT_NEAR(m.uvAt(g1, 1)[0], 0.9, 1e-15);
    EXPECT_NEAR(m.uvAt(g1, 1)[1], 0.0, 1e-15);
    EXPECT_NEAR(m.uvAt(g1, 1)[2], -0.1 * 0.4 / std::sqrt(2.0), 1e-15);
}

TEST(SeamGutters, BlockingStripLiesOutsideTheBorderEdge) {
    GutterMesh m = squareMesh(true);
    m.addGutters();
    // The strip of chart 0's edge (0,0) -> (0.4,0): its outer corner at the
    // seam end keeps its place 0.01 to the right of the edge, at -0.001.
    bool found = false;
    for (std::size_t k = 0; k < m.appended(); ++k) {
        if (m.uvs.gutterSource[k] != kNone) continue;
        const std::uint32_t t = std::uint32_t(2 + k);
        for (int c = 0; c < 3; ++c) {
            const double* p = m.uvAt(t, c);
            if (m.uvs.uvIndices[3 * t + c] < 6) continue; // a chart corner
            EXPECT_DOUBLE_EQ(p[2], -0.001);
            if (std::fabs(p[0]) < 1e-15 && std::fabs(p[1] + 0.01) < 1e-15) found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(SeamGutters, SharpFoldsAndFarCornersGetNoGutter) {
    struct Case {
        const char* name;
        double fold;
        double farU, farV;
        std::set<std::uint32_t> gutterSides;
    };
    const Case cases[] = {
        // The second triangle stands up at 90 degrees: strips only.
        {"fold", 1.0, 0.5, 0.4, {}},
        // Chart 1's seam edge is tiny next to chart 0's and its far corner far
        // from it, so its unfold onto chart 0 lands beyond 1 UV unit.
        {"far corner", 0.0, 0.5, 0.9, {1}},
    };
    for (const Case& c : cases) {
        GutterMesh m = squareMesh(true, c.fold, c.farU, c.farV);
        if (c.farV > 0.5) {
            m.uvs.uvs[3 * 3] = 0.5;
            m.uvs.uvs[3 * 3 + 1] = 0.0;
            m.uvs.uvs[3 * 4] = 0.51;
            m.uvs.uvs[3 * 4 + 1] = 0.01;
        }
        m.addGutters();
        std::set<std::uint32_t> sides;
        std::size_t strips = 0;
        for (std::size_t k = 0; k < m.appended(); ++k) {
            if (m.uvs.gutterSource[k] == kNone) ++strips;
            else sides.insert(m.uvs.gutterSide[k]);
        }
        EXPECT_EQ(sides, c.gutterSides) << c.name;
        EXPECT_EQ(strips, c.fold > 0 ? 12u : 8u) << c.name;
    }
}

// A flat 2 x 2 grid of quads cut into a left and a right chart along x = 1;
// both charts map the plane by the same scale, so every unfolded corner must
// land where the side's own chart would put its 3-D point.
TEST(SeamGutters, FanWalksUnfoldEveryFarTriangleAboutTheSeamOnce) {
    GutterMesh m;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) m.vertex(x, y, 0);
    auto chartOf = [](double x) { return x < 1 ? 0 : 1; };
    auto param = [](int chart, double x, double y, double* uv) {
        uv[0] = 0.2 * x + (chart == 0 ? 0.05 : 0.3);
        uv[1] = 0.2 * y + 0.05;
    };
    std::map<std::pair<int, int>, std::uint32_t> uvOf; // (chart, vertex)
    auto uvIndex = [&](int chart, std::uint32_t v) {
        auto [it, added] = uvOf.emplace(std::make_pair(chart, int(v)), std::uint32_t(m.uvs.uvs.size() / 3));
        if (added) {
            double uv[2];
            param(chart, double(v % 3), double(v / 3), uv);
            m.uv(uv[0], uv[1]);
        }
        return it->second;
    };
    std::vector<int> triangleChart;
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t v00 = 3 * j + i, v10 = v00 + 1, v11 = v00 + 4, v01 = v00 + 3;
            const int chart = chartOf(i + 0.5);
            m.triangle(v00, v10, v11, uvIndex(chart, v00), uvIndex(chart, v10), uvIndex(chart, v11));
            m.triangle(v00, v11, v01, uvIndex(chart, v00), uvIndex(chart, v11), uvIndex(chart, v01));
            triangleChart.push_back(chart);
            triangleChart.push_back(chart);
        }
    }
    m.addGutters();
    std::map<int, std::multiset<std::uint32_t>> sourcesOfChart;
    for (std::size_t k = 0; k < m.appended(); ++k) {
        const std::uint32_t source = m.uvs.gutterSource[k];
        if (source == kNone) continue;
        const int side = triangleChart[m.uvs.gutterSide[k]];
        ASSERT_NE(side, triangleChart[source]);
        sourcesOfChart[side].insert(source);
        const std::uint32_t t = std::uint32_t(8 + k);
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = m.indices[3 * source + c];
            double uv[2];
            param(side, double(v % 3), double(v / 3), uv);
            const double* p = m.uvAt(t, c);
            EXPECT_NEAR(p[0], uv[0], 1e-12) << "triangle " << t << " corner " << c;
            EXPECT_NEAR(p[1], uv[1], 1e-12) << "triangle " << t << " corner " << c;
            // Depth 0 only on the seam line, below it everywhere else.
            if (v % 3 == 1) EXPECT_LE(p[2], 0.0);
            else EXPECT_LT(p[2], 0.0);
            EXPECT_GE(p[2], -0.1 * 0.2 * std::sqrt(2.0) - 1e-12);
        }
    }
    // All four triangles of the far chart touch the seam, each unfolded once.
    const std::multiset<std::uint32_t> right{2, 3, 6, 7}, left{0, 1, 4, 5};
    EXPECT_EQ(sourcesOfChart[0], right);
    EXPECT_EQ(sourcesOfChart[1], left);
}

// Half-edge tables that do not describe the mesh must not hang the walks or
// produce indices outside the UV arrays.
TEST(SeamGutters, InconsistentTablesEndWithIndicesInRange) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        GutterMesh m = squareMesh(true, trial % 2 ? 0.0 : 0.3);
        std::vector<std::uint32_t> opposite(6);
        for (auto& o : opposite) o = random() % 8 == 0 ? kNone : std::uint32_t(random() % 6);
        // Pair some entries both ways so the walks see consistent opposites.
        for (std::uint32_t h = 0; h < 6; ++h)
            if (opposite[h] != kNone && random() % 2) opposite[opposite[h]] = h;
        addSeamGutters(m.indices, m.positions, m.uvs, opposite);
        const std::size_t uvCount = m.uvs.uvs.size() / 3;
        for (std::uint32_t i : m.uvs.uvIndices) ASSERT_LT(i, uvCount) << trial;
        ASSERT_EQ(m.uvs.gutterSource.size(), m.appended());
        for (double v : m.uvs.uvs) ASSERT_TRUE(std::isfinite(v));
    }
    // Tables of the wrong size, or corners naming missing vertices, append
    // nothing.
    GutterMesh m = squareMesh(true);
    auto opposite = m.opposite();
    opposite.pop_back();
    addSeamGutters(m.indices, m.positions, m.uvs, opposite);
    EXPECT_EQ(m.appended(), 0u);
    m.uvs.uvIndices[4] = 99;
    addSeamGutters(m.indices, m.positions, m.uvs, m.opposite());
    EXPECT_EQ(m.appended(), 0u);
}

} // namespace
} // namespace tsn
