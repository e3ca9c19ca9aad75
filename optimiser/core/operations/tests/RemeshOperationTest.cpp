/*
 * Checks how a remesh target is validated and what remeshAsset leaves of the meshes it works on.
 * checkRemeshTarget turns a kind and a number into a RemeshRequest or a failure text, and the
 * table covers its accepted and rejected inputs. The other tests run remeshAsset on generated tori
 * and look at the attributes that remain, the size reached and the state after a failure. The
 * fixture resets the quad-dominant setting after each test.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "operations/RemeshOperation.h"
#include "settings/Settings.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// A torus (radii 1 and 0.4) of 2 n m triangles, with UVs, vertex colours
// and a material, so that the remesh visibly drops them.
std::shared_ptr<tsnx::Mesh> torusMesh(int n, int m) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            // The angle u runs round the ring and v round the tube. The end angle is left out,
            // since it would repeat the first row or column of vertices.
            const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / m;
            const double p[3] = {(1 + 0.4 * std::cos(v)) * std::cos(u), (1 + 0.4 * std::cos(v)) * std::sin(u),
                                 0.4 * std::sin(v)};
            mesh->positions->append(p, 3);
            const double c[4] = {1, 0, 0, 1};
            mesh->colors.append(c, 4);
        }
    }
    // The remainders close the grid on itself: with n = 40 and m = 16, at(40, 3) is vertex 3 again
    // and at(39, 16) is 624, the start of the last ring.
    auto at = [&](int i, int j) { return std::uint32_t((i % n) * m + (j % m)); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            // Two triangles per grid cell, split along the diagonal from (i, j) to (i + 1, j + 1).
            for (std::uint32_t k : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                mesh->indices.push_back(k);
        }
    }
    auto& uvs = mesh->getOrCreateUVSet(0);
    auto& uvIndices = mesh->getOrCreateUVIndices(0);
    const double uv[2] = {0.5, 0.5};
    uvs.append(uv, 2);
    // All triangle corners share the single UV entry, but the index list still needs one element
    // per mesh index.
    for (std::size_t k = 0; k < mesh->indices.size(); ++k) uvIndices.push_back(0);
    mesh->materialIndex = 0;
    return mesh;
}

class RemeshOperationTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so the setting switched on below does not
    // reach the next test.
    void TearDown() override { tsnx::setBoolSetting(tsnx::BoolSettingId::RemeshingQuadDominant, false); }
};

TEST_F(RemeshOperationTest, TargetsFillTheRequestOrFailWithTheirText) {
    const std::string count = "Remesh parameter for vertex count should be a number.";
    const std::string faces = "Remesh parameter for face count should be a number.";
    const std::string percent = "Remesh parameter for target percentage should be a number larger than 0.";
    struct Case {
        int kind;
        double number;
        std::string message; // empty: accepted
        int targetKind;
        double stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The kinds given and the kinds stored are numbered differently: 0, 1, 2 and 3 become 3, 1, 4
    // and 2. Percentages are stored as ratios, so 150 becomes 1.5. For counts, 0.5 gets the range
    // message and 2.5 the number message; 2147483647 is the largest 32-bit signed value and
    // passes, while 3000000000 is refused as not a number.
    const Case cases[] = {
        {0, 5000, "", 3, 5000},
        {1, 2000, "", 1, 2000},
        {2, 50, "", 4, 0.5},
        {3, 150, "", 2, 1.5},
        {0, 2.5, count, 0, 0},
        {0, 0.5, "Remesh parameter for vertex count should be a number larger than 0.", 0, 0},
        {1, 0, "Remesh parameter for face count should be a number larger than 0.", 0, 0},
        {1, -3, "Remesh parameter for face count should be a number larger than 0.", 0, 0},
        {1, 3000000000.0, faces, 0, 0},
        {1, 2147483647.0, "", 1, 2147483647.0},
        {0, std::nan(""), count, 0, 0},
        {1, inf, faces, 0, 0},
        {2, 0, percent, 0, 0},
        {3, -5, percent, 0, 0},
        {3, std::nan(""), percent, 0, 0},
        {2, inf, percent, 0, 0},
        {7, 12, "", 0, 0}, // unknown kind: request left at its defaults
    };
    for (const Case& c : cases) {
        tsn::RemeshRequest request;
        tsn::Status status;
        tsnx::checkRemeshTarget(status, c.kind, request, c.number);
        const std::string label = std::to_string(c.kind) + " " + std::to_string(c.number);
        if (!c.message.empty()) {
            EXPECT_EQ(status.code(), 1) << label;
            EXPECT_EQ(std::string(status.message()), c.message) << label;
            continue;
        }
        ASSERT_TRUE(status.ok()) << label << " " << status.message();
        EXPECT_EQ(request.targetKind, c.targetKind) << label;
        switch (c.targetKind) {
        case 1: EXPECT_EQ(request.faceCount, c.stored) << label; break;
        case 2: EXPECT_DOUBLE_EQ(request.faceRatio, c.stored) << label; break;
        case 3: EXPECT_EQ(request.vertexCount, c.stored) << label; break;
        case 4: EXPECT_DOUBLE_EQ(request.vertexRatio, c.stored) << label; break;
        // Reached by the row of unknown kind 7, where 1000 is the face count a request starts
        // with.
        default: EXPECT_EQ(request.faceCount, 1000) << label;
        }
        EXPECT_EQ(request.quadDominant, 0) << label;
    }
    tsnx::setBoolSetting(tsnx::BoolSettingId::RemeshingQuadDominant, true);
    // A new request is needed here, because the check copies the setting into the request it is
    // given.
    tsn::RemeshRequest request;
    tsn::Status status;
    EXPECT_TRUE(tsnx::checkRemeshTarget(status, 1, request, 100).ok());
    EXPECT_EQ(request.quadDominant, 1);
}

TEST_F(RemeshOperationTest, MeshesBecomeQuadMeshesWithFaceNormalsOnly) {
    tsnx::Asset asset;
    asset.meshes.push_back(torusMesh(40, 16));
    asset.meshes.push_back(torusMesh(30, 12));
    tsn::Status status;
    // The target applies to each mesh by itself: the tori start with 1280 and 720 triangles and
    // both should end near 200 quads.
    ASSERT_TRUE(tsnx::remeshAsset(status, asset, 1, 200).ok()) << status.message();
    for (const auto& mesh : asset.meshes) {
        EXPECT_EQ(mesh->nonTriangular, 1);
        EXPECT_EQ(mesh->numUVSets(), 0u);
        EXPECT_TRUE(mesh->colors.empty());
        EXPECT_TRUE(mesh->normals.empty());
        EXPECT_EQ(mesh->materialIndex, -1);
        ASSERT_GT(mesh->triangleCount(), 0u);
        EXPECT_EQ(mesh->polygonIds.size(), mesh->triangleCount());
        EXPECT_EQ(mesh->faceNormals.size(), 3 * mesh->triangleCount());
        EXPECT_TRUE(mesh->faceAreas.empty());
        // Quads: every polygon id names two triangles; the count near the target.
        EXPECT_NEAR(double(mesh->triangleCount()) / 2, 200.0, 0.3 * 200) << mesh->triangleCount();
        for (std::uint32_t index : mesh->indices) EXPECT_LT(index, mesh->vertexCount());
    }
}

TEST_F(RemeshOperationTest, BadTargetsAndEmptyAssets) {
    tsnx::Asset asset;
    tsn::Status status;
    EXPECT_TRUE(tsnx::remeshAsset(status, asset, 1, 100).ok()); // no meshes: nothing to do
    asset.meshes.push_back(torusMesh(20, 8));
    const std::size_t before = asset.meshes[0]->indices.size();
    tsnx::remeshAsset(status, asset, 0, 2.5);
    EXPECT_EQ(status.code(), 1);
    EXPECT_EQ(asset.meshes[0]->indices.size(), before); // no mesh changed
    EXPECT_EQ(asset.meshes[0]->nonTriangular, 0);
    // A mesh that cleans down to nothing cannot be remeshed: the loop stops
    // there with a message naming it (the remesher gives only a code), and
    // the mesh before it stays remeshed.
    auto flat = std::make_shared<tsnx::Mesh>();
    // Three vertices at the same point give a triangle without area, so no surface is left to
    // remesh.
    const double p[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    flat->positions->append(p, 9);
    for (std::uint32_t k : {0u, 1u, 2u}) flat->indices.push_back(k);
    asset.meshes.push_back(flat);
    // The status still holds code 1 from the rejected target, so code 4 shows that this call has
    // written its own result.
    tsnx::remeshAsset(status, asset, 1, 100);
    EXPECT_EQ(status.code(), 4);
    EXPECT_STREQ(status.message(), "Remeshing of mesh 1 failed.");
    EXPECT_EQ(asset.meshes[0]->nonTriangular, 1);
}

} // namespace
