// The isometric measure the flattening comparisons use: zero for a rigid or
// uniformly scaled copy of a flat chart, and the closed form for a stretch.
#include "AtlasFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsn {
namespace {

TEST(DistortionMeasure, IsometricMeasureOfRigidScaledAndStretchedLayouts) {
    // Two triangles of a unit square in the plane z = 0, tilted about x so
    // that the measure must work in each triangle's own plane.
    test::MeshChart mesh;
    const double c = std::cos(0.7), s = std::sin(0.7);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        mesh.positions.push_back(x);
        mesh.positions.push_back(c * y);
        mesh.positions.push_back(s * y);
    }
    mesh.chart.vertexIndices = {0, 1, 2, 0, 2, 3};
    mesh.chart.uvIndices = {0, 1, 2, 0, 2, 3};
    const double r = std::sqrt(2.0);
    struct Case {
        const char* name;
        double a, b, cc, d; // UV = [[a, b], [cc, d]] (x, y) + offset
        double expected;
    };
    const Case cases[] = {
        {"identity", 1, 0, 0, 1, 0.0},
        {"turned and moved", std::cos(1.0), -std::sin(1.0), std::sin(1.0), std::cos(1.0), 0.0},
        {"uniformly scaled", 3, 0, 0, 3, 0.0},
        {"mirrored", -1, 0, 0, 1, 0.0},
        // Twice as long in u; scaled back to the surface's area the singular
        // values are sqrt(2) and 1 / sqrt(2).
        {"stretched", 2, 0, 0, 1, (r - 1) * (r - 1) + (1 / r - 1) * (1 / r - 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mesh.chart.uvs.clear();
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
            mesh.chart.uvs.push_back(k.a * x + k.b * y + 5.0);
            mesh.chart.uvs.push_back(k.cc * x + k.d * y - 2.0);
        }
        const test::Distortion d = test::measureDistortion(mesh.chart, mesh.positions);
        EXPECT_NEAR(d.isometric, k.expected, 1e-12);
        EXPECT_NEAR(d.surfaceArea, 1.0, 1e-12);
    }
}

} // namespace
} // namespace tsn
