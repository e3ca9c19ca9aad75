// UV corner-angle error over the meshes of an asset.
#include "asset/Asset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace tsnx {
namespace {

// The corners measure 90, 45 and 45 degrees. An empty uvs argument gives a mesh without any UV
// set.
std::shared_ptr<Mesh> rightTriangle(tsn::DoubleVector uvs) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2};
    if (!uvs.empty()) {
        mesh->uvSets.push_back(std::move(uvs));
        mesh->uvIndexSets.push_back(tsn::UIntVector{0, 1, 2});
    }
    return mesh;
}

TEST(AssetAngleDistortion, MeanOfMeshesAndLargestOverMeshes) {
    Asset asset;
    double mean = 0.0, largest = 0.0;
    tsn::Status status = asset.angleDistortion(mean, largest);
    EXPECT_STREQ(status.message(), "Missing mesh data.");

    asset.meshes.push_back(rightTriangle({}));
    status = asset.angleDistortion(mean, largest);
    EXPECT_EQ(status.code(), 4);
    EXPECT_STREQ(status.message(), "Failed to compute angle distortion, no valid geometry.");

    const double h = std::sqrt(3.0) / 2.0;
    // These UVs form an equilateral triangle, so the corner errors are 30, 15 and 15 degrees: a
    // mean of 20 (pi/9) and a largest of 30 (pi/6).
    asset.meshes.push_back(rightTriangle({0, 0, 0.5, h, 1, 0}));
    // Twice the size but the same angles, so the error is zero. The mean is then taken over
    // meshes: (20 + 0) / 2 = 10 degrees, or pi/18.
    asset.meshes.push_back(rightTriangle({0, 0, 2, 0, 0, 2}));
    ASSERT_TRUE(asset.angleDistortion(mean, largest).ok());
    EXPECT_NEAR(mean, std::numbers::pi / 18.0, 1e-6); // (pi/9 + 0) / 2; the mesh without UVs is left out
    EXPECT_NEAR(largest, std::numbers::pi / 6.0, 1e-6);
}

} // namespace
} // namespace tsnx
