#include "facade/VertexOcclusion.h"

#include <gtest/gtest.h>

namespace tsn {
namespace {

// A floor square (vertices 0-3, normals up) under a roof square at height
// 0.05 that covers only the corner at the origin's side (x, y below 0.5).
TEST(VertexOcclusion, CoveredVerticesAreDarkerAndBadIndicesFail) {
    DoubleVector positions{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                           -0.5, -0.5, 0.05, 0.5, -0.5, 0.05, 0.5, 0.5, 0.05, -0.5, 0.5, 0.05};
    UIntVector indices{0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6};
    DoubleVector normals;
    for (int v = 0; v < 4; ++v) normals.push_back(0), normals.push_back(0), normals.push_back(1);
    for (int v = 0; v < 4; ++v) normals.push_back(0), normals.push_back(0), normals.push_back(-1);
    DoubleVector occlusion;
    Status status;
    computeVertexOcclusion(status, indices, positions, normals, occlusion, 64, nullptr);
    ASSERT_TRUE(status.ok()) << status.message();
    ASSERT_EQ(occlusion.size(), 8u);
    EXPECT_GT(occlusion[0], 0.5);  // under the roof
    EXPECT_EQ(occlusion[2], 0.0);  // open sky
    for (double o : occlusion) EXPECT_TRUE(o >= 0.0 && o <= 1.0);

    DoubleVector untouched{7.0};
    computeVertexOcclusion(status, UIntVector{}, positions, normals, untouched, 8, nullptr);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(untouched.size(), 1u);
    computeVertexOcclusion(status, UIntVector{0, 1, 99}, positions, normals, untouched, 8, nullptr);
    EXPECT_EQ(status.code(), Status::Failure);
}

} // namespace
} // namespace tsn
