#include <gtest/gtest.h>

#include "decimation/Decimate.h"

#include <cmath>

namespace {

// A closed UV sphere with one vertex per grid point (poles shared).
void makeSphere(int rings, int segments, tsn::DoubleVector& positions, tsn::UIntVector& indices) {
    positions.clear();
    indices.clear();
    const double pi = 3.14159265358979323846;
    positions.append(std::vector<double>{0, 0, 1}.data(), 3);
    for (int r = 1; r < rings; ++r) {
        const double theta = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * pi * s / segments;
            const double p[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            positions.append(p, 3);
        }
    }
    positions.append(std::vector<double>{0, 0, -1}.data(), 3);
    const std::uint32_t south = std::uint32_t(positions.size() / 3 - 1);
    auto at = [&](int r, int s) { return std::uint32_t(1 + (r - 1) * segments + (s % segments)); };
    for (int s = 0; s < segments; ++s) {
        indices.push_back(0), indices.push_back(at(1, s)), indices.push_back(at(1, s + 1));
        indices.push_back(south), indices.push_back(at(rings - 1, s + 1)), indices.push_back(at(rings - 1, s));
    }
    for (int r = 1; r < rings - 1; ++r) {
        for (int s = 0; s < segments; ++s) {
            indices.push_back(at(r, s)), indices.push_back(at(r + 1, s)), indices.push_back(at(r + 1, s + 1));
            indices.push_back(at(r, s)), indices.push_back(at(r + 1, s + 1)), indices.push_back(at(r, s + 1));
        }
    }
}

TEST(DecimateTest, SphereReachesFaceTarget) {
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    makeSphere(20, 40, positions, indices);
    const std::size_t faces = indices.size() / 3;
    tsn::DecimationParams params;
    params.target = faces / 10;
    params.targetKind = 1;
    const tsn::Status status = tsn::decimate(positions, indices, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             params, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_LE(indices.size() / 3, faces / 10);
    EXPECT_EQ(params.resultCount, indices.size() / 3);
    for (std::uint32_t i : indices) EXPECT_LT(i, positions.size() / 3);
    for (std::size_t v = 0; v < positions.size() / 3; ++v) {
        const double r = std::sqrt(positions[3 * v] * positions[3 * v] + positions[3 * v + 1] * positions[3 * v + 1] +
                                   positions[3 * v + 2] * positions[3 * v + 2]);
        EXPECT_NEAR(r, 1.0, 0.1);
    }
}

} // namespace
