#include "MeshTestSupport.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace tsnx {
namespace {

// The crease fixture of tests/fixtures/make_normals_golden.py, built from the
// same formula: a valley crease along x = 0.5, a cliff at y = 0.3, bumps.
Mesh creaseFixture(int quads) {
    Mesh m;
    for (int j = 0; j <= quads; ++j) {
        for (int i = 0; i <= quads; ++i) {
            const double x = double(i) / quads, y = double(j) / quads;
            double z = 0.3 * std::fabs(x - 0.5) + 0.01 * std::sin(7.0 * x) * std::cos(5.0 * y);
            if (y > 0.3) z += 0.2;
            m.positions->push_back(x);
            m.positions->push_back(y);
            m.positions->push_back(z);
        }
    }
    for (int j = 0; j < quads; ++j) {
        for (int i = 0; i < quads; ++i) {
            const std::uint32_t a = std::uint32_t(j * (quads + 1) + i), b = a + 1, c = a + std::uint32_t(quads) + 1, d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) m.indices.push_back(v);
        }
    }
    return m;
}

// Recomputed normals at the hard angle with corner-angle weighting match the
// split normals Blender gives the same mesh (auto smooth at the same angle).
TEST(NormalsGolden, RecomputedNormalsMatchBlender) {
    std::ifstream in(std::string(TSN_MESH_FIXTURES) + "/normals_golden.json");
    ASSERT_TRUE(in) << "missing fixture";
    const nlohmann::json golden = nlohmann::json::parse(in);
    const std::vector<double> expected = golden["cornerNormals"].get<std::vector<double>>();

    setDoubleSetting(DoubleSettingId::GeneralNormalsHardAngleDeg, golden["hardAngleDeg"].get<double>());
    setStringSetting(StringSettingId::GeneralNormalsComputationMethod, "angle");
    Mesh m = creaseFixture(golden["quads"].get<int>());
    const tsn::DoubleVector positionsBefore = *m.positions;
    const tsn::UIntVector indicesBefore = m.indices;
    m.recomputeNormals();
    setDoubleSetting(DoubleSettingId::GeneralNormalsHardAngleDeg, 60.0);
    setStringSetting(StringSettingId::GeneralNormalsComputationMethod, "area");

    EXPECT_EQ(*m.positions, positionsBefore);
    EXPECT_EQ(m.indices, indicesBefore);
    ASSERT_EQ(expected.size(), 3 * m.indices.size());
    EXPECT_GT(m.normals.size() / 3, m.vertexCount()); // the creases split normals
    double worst = 0;
    for (std::size_t c = 0; c < m.indices.size(); ++c) {
        for (std::size_t a = 0; a < 3; ++a) {
            worst = std::max(worst, std::fabs(m.normals[3 * m.normalIndices[c] + a] - expected[3 * c + a]));
        }
    }
    EXPECT_LT(worst, 1e-4);
}

} // namespace
} // namespace tsnx
