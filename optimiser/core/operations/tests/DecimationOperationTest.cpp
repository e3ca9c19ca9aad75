/*
 * Runs decimateAsset on small rippled grid meshes and checks both the summary it returns and the
 * meshes it leaves behind. The tests build an asset from grids, hang each mesh on a node under the
 * root, describe the goal in a DecimationTarget and then read the changed meshes back from the
 * asset. Whether texture coordinates survive is decided by a setting outside the asset, so tests
 * that need it write it before the run and the fixture clears it afterwards. The first number of a
 * target picks the unit: 0 a vertex count, 1 a face count, 2 a percentage of vertices, 3 a
 * percentage of faces.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "asset/Node.h"
#include "mesh/Mesh.h"
#include "decimation/DecimationSession.h"
#include "operations/DecimationOperation.h"
#include "settings/Settings.h"

#include <cmath>
#include <memory>

namespace {

// An n x n grid of quads in the plane z = height, two triangles each, with
// UV set 0 equal to the grid coordinates.
std::shared_ptr<tsnx::Mesh> gridMesh(int n, double x0, double height) {
    // The grid has (n + 1) * (n + 1) vertices and 2 * n * n triangles, so n = 20 gives 441 and
    // 800. It spans x0 to x0 + 1 in x and 0 to 1 in y whatever n is.
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            // The sine term moves z by up to 0.01 around height, so the surface is slightly
            // rippled and collapsing its edges has a cost that differs from place to place.
            const double p[3] = {x0 + double(i) / n, double(j) / n, height + 0.01 * std::sin(7.0 * i + 3.0 * j)};
            mesh->positions->append(p, 3);
        }
    }
    // Vertices are numbered row by row with a stride of n + 1, not n; for n = 4, at(1, 2) is 2 * 5
    // + 1 = 11.
    auto at = [&](int i, int j) { return std::uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run
            // counterclockwise seen from +z, so the whole grid faces one way.
            for (std::uint32_t v : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                mesh->indices.push_back(v);
        }
    }
    mesh->materialIndex = 0;
    return mesh;
}

class DecimationOperationTest : public ::testing::Test {
protected:
    // The setting outlives a single test. Clearing it here also covers a test that returned early
    // from a failed ASSERT, so a following test does not start with UVs kept by accident.
    void TearDown() override {
        tsnx::setBoolSetting(tsnx::BoolSettingId::DecimationPreserveUVs, false);
    }
};

// UV set 0 equal to each vertex's x and y, indexed like the positions.
void addPlaneUVs(tsnx::Mesh& mesh) {
    // Expects a mesh whose UV set 0 is still empty, because the values are appended. One pair per
    // vertex in vertex order is what allows the position indices to be reused as UV indices below.
    tsn::DoubleVector& uvs = mesh.getOrCreateUVSet(0);
    for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
        uvs.push_back((*mesh.positions)[3 * v]);
        uvs.push_back((*mesh.positions)[3 * v + 1]);
    }
    mesh.getOrCreateUVIndices(0) = mesh.indices;
}

// Places the mesh with the given index in the scene through a new child of the root; the node's
// matrix keeps its default.
void addInstance(tsnx::Asset& asset, std::int32_t mesh) {
    tsnx::Node node;
    node.meshIndex = mesh;
    asset.root.children.push_back(node);
}

TEST_F(DecimationOperationTest, FacePercentageAppliesToAllMeshesTogether) {
    tsnx::Asset asset;
    asset.meshes.push_back(gridMesh(20, 0.0, 0.0));
    // Starts at x = 1, where the first grid ends. The two meshes have 800 and 200 triangles, so 10
    // percent of the asset is 100 faces in total, and no share per mesh is checked.
    asset.meshes.push_back(gridMesh(10, 1.0, 0.0));
    addInstance(asset, 0);
    addInstance(asset, 1);
    const std::size_t before = asset.meshes[0]->triangleCount() + asset.meshes[1]->triangleCount();
    tsnx::DecimationTarget target{3, 10.0, true, 1.0};
    tsnx::DecimationResult result;
    const tsn::Status status = tsnx::decimateAsset(asset, target, result, nullptr, nullptr);
    ASSERT_TRUE(status.ok()) << status.message();
    std::size_t after = 0;
    for (const auto& mesh : asset.meshes) {
        after += mesh->triangleCount();
        // Vertices are removed as well as faces, so an index that was not renumbered would point
        // past the end of the shortened position array.
        for (std::uint32_t i : mesh->indices) EXPECT_LT(i, mesh->vertexCount());
    }
    EXPECT_LE(after, before / 10);
    EXPECT_TRUE(result.reached);
    EXPECT_EQ(result.count, double(after));
}

TEST_F(DecimationOperationTest, ResolvedCountsAreClampedIntoTheCountRange) {
    tsnx::Asset asset;
    asset.meshes.push_back(gridMesh(4, 0.0, 0.0));
    bool faces = false;
    std::uint64_t before = 0;
    // The return value is the target as a count; faces and before are outputs telling the unit and
    // the count the asset starts with. Infinity ends at the largest 64-bit value, and the 4 x 4
    // grid has 5 * 5 = 25 vertices.
    EXPECT_EQ(tsnx::resolveDecimationTarget(asset, 0, INFINITY, faces, before), UINT64_MAX);
    EXPECT_FALSE(faces);
    EXPECT_EQ(before, 25u);
    EXPECT_EQ(tsnx::resolveDecimationTarget(asset, 1, -5.0, faces, before), 0u);
    EXPECT_TRUE(faces);
    // The grid has 2 * 4 * 4 = 32 triangles, and 50 percent of them is 16.
    EXPECT_EQ(tsnx::resolveDecimationTarget(asset, 3, 50.0, faces, before), 16u);
    // Not-a-number fails every ordinary comparison, so a plain clamp could let it through to the
    // integer conversion; the expected result is 0.
    EXPECT_EQ(tsnx::resolveDecimationTarget(asset, 2, NAN, faces, before), 0u);
}

TEST_F(DecimationOperationTest, PreservedUVsComeBackPerVertex) {
    tsnx::setBoolSetting(tsnx::BoolSettingId::DecimationPreserveUVs, true);
    tsnx::Asset asset;
    auto mesh = gridMesh(16, 0.0, 0.0);
    addPlaneUVs(*mesh);
    asset.meshes.push_back(mesh);
    addInstance(asset, 0);
    // An absolute limit of 100 faces for a grid of 2 * 16 * 16 = 512.
    tsnx::DecimationTarget target{1, 100.0, true, 1.0};
    tsnx::DecimationResult result;
    ASSERT_TRUE(tsnx::decimateAsset(asset, target, result, nullptr, nullptr).ok());
    const tsnx::Mesh& out = *asset.meshes[0];
    EXPECT_LE(out.triangleCount(), 100u);
    ASSERT_EQ(out.numUVSets(), 1u);
    const tsn::UIntVector& uvIndices = *out.getUVIndices(0);
    // UV indices run per triangle corner, parallel to the position indices; the loop below reads
    // both arrays with the same c and depends on equal lengths.
    ASSERT_EQ(uvIndices.size(), out.indices.size());
    // The texture coordinates still follow the plane's x and y.
    for (std::size_t c = 0; c < out.indices.size(); ++c) {
        const double* p = out.positions->data() + 3 * out.indices[c];
        const double* t = out.getUVSet(0)->data() + 2 * uvIndices[c];
        EXPECT_NEAR(p[0], t[0], 0.02);
        EXPECT_NEAR(p[1], t[1], 0.02);
    }
}

// A single mesh goes to the run without a copy; a run that refuses its
// input (here a position that is not a number) gives the mesh back as it
// was, with or without its texture coordinates kept.
TEST_F(DecimationOperationTest, RefusedSingleMeshComesBackAsItWas) {
    for (const bool keepUVs : {false, true}) {
        SCOPED_TRACE(keepUVs ? "texture coordinates kept" : "positions only");
        tsnx::setBoolSetting(tsnx::BoolSettingId::DecimationPreserveUVs, keepUVs);
        tsnx::Asset asset;
        auto mesh = gridMesh(8, 0.0, 0.0);
        addPlaneUVs(*mesh);
        (*mesh->positions)[3 * 40 + 2] = NAN;
        // The grid has 9 * 9 vertices, so the spoiled vertex 40 lies at i = 4, j = 4, right in the
        // middle, where triangles use it.
        asset.meshes.push_back(mesh);
        addInstance(asset, 0);
        // These must be copies: the asset shares the mesh object with this test, so anything the
        // run changes would show through the pointer as well.
        const std::vector<double> positions = mesh->positions->vec();
        const std::vector<std::uint32_t> indices = mesh->indices.vec();
        tsnx::DecimationTarget target{3, 50.0, true, 1.0};
        tsnx::DecimationResult result;
        EXPECT_FALSE(tsnx::decimateAsset(asset, target, result, nullptr, nullptr).ok());
        const tsnx::Mesh& out = *asset.meshes[0];
        ASSERT_EQ(out.positions->size(), positions.size());
        for (std::size_t k = 0; k < positions.size(); ++k) {
            // NaN is unequal to itself, so an equality check would fail on the one coordinate that
            // came back correctly.
            if (std::isnan(positions[k])) EXPECT_TRUE(std::isnan((*out.positions)[k])) << k;
            else EXPECT_EQ((*out.positions)[k], positions[k]) << k;
        }
        EXPECT_EQ(out.indices.vec(), indices);
        if (keepUVs) {
            ASSERT_EQ(out.numUVSets(), 1u);
            EXPECT_EQ(out.getUVSet(0)->size(), 2 * out.vertexCount());
            ASSERT_NE(out.getUVIndices(0), nullptr);
            EXPECT_EQ(out.getUVIndices(0)->vec(), indices);
        }
    }
}

} // namespace

namespace {

TEST_F(DecimationOperationTest, SkinnedMeshKeepsOneJointSetPerVertex) {
    tsnx::Asset asset;
    auto mesh = gridMesh(12, 0.0, 0.0);
    const std::size_t n = mesh->vertexCount();
    for (std::size_t v = 0; v < n; ++v) {
        // Joint 1 on the right half, joint 0 on the left.
        const std::uint32_t joint = (*mesh->positions)[3 * v] > 0.5 ? 1u : 0u;
        for (std::uint32_t k = 0; k < 4; ++k) {
            // Each vertex has four joint slots, the first with full weight and the rest zero. A
            // vertex at exactly x = 0.5 belongs to joint 0, as the comparison is strict.
            mesh->jointIndices.push_back(k == 0 ? joint : 0u);
            mesh->jointWeights.push_back(k == 0 ? 1.0 : 0.0);
        }
    }
    // Gives every triangle a polygon id so that the empty list expected after the run shows the
    // ids being dropped rather than never having existed.
    mesh->polygonIds.resize(mesh->triangleCount(), 7u);
    asset.meshes.push_back(mesh);
    addInstance(asset, 0);
    tsnx::DecimationTarget target{2, 25.0, true, 1.0};
    tsnx::DecimationResult result;
    ASSERT_TRUE(tsnx::decimateAsset(asset, target, result, nullptr, nullptr).ok());
    const tsnx::Mesh& out = *asset.meshes[0];
    // The checks on array sizes would prove nothing if no vertex had been removed, hence the
    // ASSERT. The goal is 25 percent of 169 vertices.
    ASSERT_LT(out.vertexCount(), n);
    ASSERT_EQ(out.jointIndices.size(), 4 * out.vertexCount());
    ASSERT_EQ(out.jointWeights.size(), 4 * out.vertexCount());
    EXPECT_TRUE(out.polygonIds.empty());
    for (std::size_t v = 0; v < out.vertexCount(); ++v) {
        const double x = (*out.positions)[3 * v];
        // Between 0.4 and 0.6 either joint is accepted, because a merged vertex near the border
        // can come from both halves. The weight must still be exactly 1, not a blend.
        if (x > 0.6) EXPECT_EQ(out.jointIndices[4 * v], 1u) << x;
        if (x < 0.4) EXPECT_EQ(out.jointIndices[4 * v], 0u) << x;
        EXPECT_EQ(out.jointWeights[4 * v], 1.0);
    }
}

} // namespace

namespace {

// A mesh shown through a scaled node is decimated in its world size and cut
// back into its own units; with UVs kept, each mesh gets its own range back.
TEST_F(DecimationOperationTest, PartsModeCutsEachMeshBackInItsOwnUnits) {
    tsnx::setBoolSetting(tsnx::BoolSettingId::DecimationPreserveUVs, true);
    tsnx::Asset asset;
    for (int m = 0; m < 2; ++m) {
        auto mesh = gridMesh(14, 0.0, 0.0);
        tsn::DoubleVector& uvs = mesh->getOrCreateUVSet(0);
        for (std::size_t v = 0; v < mesh->vertexCount(); ++v) {
            // Mesh 1 gets u from 1 to 2 while mesh 0 has 0 to 1, so UVs handed to the wrong mesh
            // would be off by a whole unit, far beyond the tolerance of 0.02.
            uvs.push_back((*mesh->positions)[3 * v] + m);
            uvs.push_back((*mesh->positions)[3 * v + 1]);
        }
        mesh->getOrCreateUVIndices(0) = mesh->indices;
        asset.meshes.push_back(mesh);
    }
    tsnx::Node plain, scaled;
    plain.meshIndex = 0;
    scaled.meshIndex = 1;
    scaled.matrix(0, 0) = scaled.matrix(1, 1) = scaled.matrix(2, 2) = 3.0;
    // In world space the second mesh spans x from 5 to 8. Positions left in world units would
    // therefore break the 0 to 1 range checked at the end.
    scaled.matrix(0, 3) = 5.0;
    asset.root.children.push_back(plain);
    asset.root.children.push_back(scaled);
    ASSERT_FALSE(asset.hasIdentityTransforms());
    tsnx::DecimationTarget target{3, 20.0, true, 1.0};
    tsnx::DecimationResult result;
    ASSERT_TRUE(tsnx::decimateAsset(asset, target, result, nullptr, nullptr).ok());
    for (int m = 0; m < 2; ++m) {
        const tsnx::Mesh& out = *asset.meshes[std::size_t(m)];
        ASSERT_GT(out.triangleCount(), 0u);
        const tsn::UIntVector& uvIndices = *out.getUVIndices(0);
        ASSERT_EQ(uvIndices.size(), out.indices.size());
        for (std::size_t c = 0; c < out.indices.size(); ++c) {
            const double* p = out.positions->data() + 3 * out.indices[c];
            const double* t = out.getUVSet(0)->data() + 2 * uvIndices[c];
            EXPECT_GE(p[0], -0.01);
            EXPECT_LE(p[0], 1.01);
            EXPECT_NEAR(t[0] - m, p[0], 0.02);
        }
    }
}

// An asset decimated through a session to falling vertex targets, each time
// from a fresh copy, equals the same asset decimated from the start, mesh by
// mesh, with and without kept texture coordinates; a rising target starts
// the session again.
TEST_F(DecimationOperationTest, SessionGivesTheResultOfARunFromTheStart) {
    // Builds new mesh objects on each call. Meshes are held by shared pointers and changed by the
    // run, so copying one asset would let the two runs compared here work on the same data.
    auto makeAsset = [] {
        tsnx::Asset asset;
        asset.meshes.push_back(gridMesh(16, 0.0, 0.0));
        asset.meshes.push_back(gridMesh(10, 1.5, 0.2));
        for (const auto& mesh : asset.meshes) {
            tsn::DoubleVector& uvs = mesh->getOrCreateUVSet(0);
            for (std::size_t v = 0; v < mesh->positions->size() / 3; ++v) {
                uvs.push_back((*mesh->positions)[3 * v]);
                uvs.push_back((*mesh->positions)[3 * v + 1]);
            }
            mesh->getOrCreateUVIndices(0).vec() = mesh->indices.vec();
        }
        addInstance(asset, 0);
        addInstance(asset, 1);
        return asset;
    };
    for (const bool keepUVs : {false, true}) {
        SCOPED_TRACE(keepUVs ? "UVs kept" : "UVs dropped");
        tsnx::setBoolSetting(tsnx::BoolSettingId::DecimationPreserveUVs, keepUVs);
        // One session serves all five targets of a UV mode, and the other mode starts with a new
        // one.
        tsn::DecimationSession session;
        // The asset has 17 * 17 + 11 * 11 = 410 vertices, so even the first target removes some.
        // The first run has nothing to resume, 250 after 120 starts again, and 90 can continue
        // from 250.
        const double targets[] = {300, 200, 120, 250, 90};
        const bool resumes[] = {false, true, true, false, true};
        for (std::size_t k = 0; k < std::size(targets); ++k) {
            SCOPED_TRACE(targets[k]);
            tsnx::Asset fresh = makeAsset(), kept = makeAsset();
            const tsnx::DecimationTarget target{0, targets[k], false, 1.0};
            tsnx::DecimationResult a, b;
            ASSERT_TRUE(tsnx::decimateAsset(fresh, target, a, nullptr, nullptr).ok());
            ASSERT_TRUE(tsnx::decimateAsset(kept, target, b, nullptr, nullptr, &session).ok());
            EXPECT_EQ(session.resumed(), resumes[k]);
            EXPECT_EQ(a.count, b.count);
            EXPECT_EQ(a.reached, b.reached);
            ASSERT_EQ(fresh.meshes.size(), kept.meshes.size());
            for (std::size_t m = 0; m < fresh.meshes.size(); ++m) {
                const tsnx::Mesh &x = *fresh.meshes[m], &y = *kept.meshes[m];
                // Exact equality on purpose: a resumed run has to reproduce the same numbers, not
                // merely a similar shape.
                EXPECT_EQ(x.positions->vec(), y.positions->vec());
                EXPECT_EQ(x.indices.vec(), y.indices.vec());
                ASSERT_EQ(x.numUVSets(), y.numUVSets());
                if (x.numUVSets() > 0) EXPECT_EQ(x.getUVSet(0)->vec(), y.getUVSet(0)->vec());
            }
        }
    }
}

} // namespace
