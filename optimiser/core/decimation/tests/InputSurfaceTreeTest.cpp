// The tree over the input surface answers the distance a brute-force walk
// over every triangle gives: a fault in its pruning would let the surface
// bound take a far point for a near one.
#include "decimation/InputSurfaceTree.h"

#include "base/TriangleDistance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Soup {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
};

// Triangles of a wavy sheet, a sphere's worth of scattered small
// triangles, so that the tree has crowded and empty regions, and slivers
// (nearly collinear corners, some with two corners a rounding apart), whose
// nearest points the triangle test finds with the least accuracy.
Soup makeSoup(std::size_t scattered) {
    Soup s;
    const int n = 40;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s.positions.insert(s.positions.end(),
                               {double(i) / n, double(j) / n, 0.1 * std::sin(6.0 * i / n) * std::cos(4.0 * j / n)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::uint32_t v = std::uint32_t(j * (n + 1) + i), w = v + std::uint32_t(n + 1);
            s.indices.insert(s.indices.end(), {v, v + 1, w + 1, v, w + 1, w});
        }
    std::mt19937 random(5);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> small(-0.01, 0.01);
    for (std::size_t t = 0; t < scattered; ++t) {
        double d[3] = {normal(random), normal(random), normal(random)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const std::uint32_t first = std::uint32_t(s.positions.size() / 3);
        for (int k = 0; k < 3; ++k)
            s.positions.insert(s.positions.end(), {0.5 + 0.8 * d[0] / length + small(random),
                                                   0.5 + 0.8 * d[1] / length + small(random),
                                                   0.8 * d[2] / length + small(random)});
        s.indices.insert(s.indices.end(), {first, first + 1, first + 2});
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int t = 0; t < 300; ++t) {
        const double x = unit(random), y = unit(random), z = 0.3 * unit(random) - 0.15;
        const double dx = 0.2 * unit(random) - 0.1, dy = 0.2 * unit(random) - 0.1;
        const double off = t % 3 == 0 ? 0.0 : std::ldexp(1.0, -10 - 4 * (t % 7));
        const std::uint32_t first = std::uint32_t(s.positions.size() / 3);
        s.positions.insert(s.positions.end(), {x, y, z, x + dx, y + dy, z, x + 0.5 * dx - off * dy,
                                               y + 0.5 * dy + off * dx, z + (t % 2 ? off : 0.0)});
        s.indices.insert(s.indices.end(), {first, first + 1, first + 2});
    }
    return s;
}

double bruteForce(const Soup& s, const Eigen::Vector3d& p) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t + 2 < s.indices.size(); t += 3) {
        auto corner = [&](int k) {
            const double* q = s.positions.data() + 3 * std::size_t(s.indices[t + std::size_t(k)]);
            // The tree keeps single precision: so does the reference.
            return Eigen::Vector3d(float(q[0]), float(q[1]), float(q[2]));
        };
        best = std::min(best, tsn::offsetFromTriangle(p, corner(0), corner(1), corner(2)).norm());
    }
    return best;
}

TEST(InputSurfaceTreeTest, DistancesAreThoseOfEveryTriangle) {
    const Soup s = makeSoup(3000);
    tsn::InputSurfaceTree tree;
    tree.setUp(s.positions, s.indices);
    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(-1.0, 2.0);
    std::uniform_int_distribution<std::size_t> pick(0, s.indices.size() / 3 - 1);
    std::normal_distribution<double> near(0.0, 0.01);
    for (int q = 0; q < 800; ++q) {
        Eigen::Vector3d p(coordinate(random), coordinate(random), coordinate(random) - 0.5);
        // Every other query lies close to a triangle (half of them to a sliver),
        // where the leaves' triangles decide.
        if (q % 2 == 1) {
            const std::size_t t = q % 4 == 1 ? s.indices.size() / 3 - 1 - pick(random) % 300 : pick(random);
            p = Eigen::Vector3d(near(random), near(random), near(random));
            for (int k = 0; k < 3; ++k)
                p += Eigen::Map<const Eigen::Vector3d>(s.positions.data() + 3 * std::size_t(s.indices[3 * t + k])) / 3.0;
        }
        const double exact = bruteForce(s, p);
        SCOPED_TRACE(testing::Message() << "query " << q << " at distance " << exact);
        // Without a cutoff that binds, the distance itself, to the bit:
        // the triangles the walk passes over may not hide the nearest one.
        EXPECT_EQ(tree.distance(p, 10.0), exact);
        // A cutoff below the distance is returned as it is, one above it
        // does not change the answer.
        EXPECT_NEAR(tree.distance(p, 0.5 * exact), 0.5 * exact, 1e-12);
        EXPECT_NEAR(tree.distance(p, exact + 0.01), exact, 1e-6);
        // Stopping early at a triangle within `enough` still answers an
        // upper bound of the distance, and one no larger than `enough`
        // when the surface lies that close.
        const double enough = 0.05;
        const double early = tree.distance(p, 10.0, enough);
        EXPECT_GE(early, exact - 1e-6);
        if (exact <= enough) EXPECT_LE(early, enough + 1e-6);
        else EXPECT_NEAR(early, exact, 1e-6);
    }
}

TEST(InputSurfaceTreeTest, EmptyOrOutOfRangeInputAnswersTheCutoff) {
    tsn::InputSurfaceTree empty;
    empty.setUp({}, {});
    EXPECT_EQ(empty.distance(Eigen::Vector3d(0, 0, 0), 3.0), 3.0);
    // A triangle with a corner beyond the positions is left out.
    tsn::InputSurfaceTree partial;
    partial.setUp({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 7, 0, 1, 2});
    EXPECT_EQ(partial.triangleCount(), 1u);
    EXPECT_NEAR(partial.distance(Eigen::Vector3d(0.25, 0.25, 2.0), 10.0), 2.0, 1e-6);
}

} // namespace
