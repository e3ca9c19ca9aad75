/*
 * Runs the unwrap operation at three levels (a whole asset, a selection of meshes, one mesh's
 * charts) on small models built in memory, and checks both the resulting arrays and the logged
 * messages. It also checks how the visibility quality text becomes a level and then view
 * parameters. Settings are global to the process, so a test that changes one puts the old value
 * back for the tests that follow. A log capture is created before the call it observes, and its
 * text is read afterwards.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "mesh/MeshValidation.h"
#include "operations/InvisibleGeometryRemoval.h"
#include "operations/UnwrapOperation.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"

#include <cmath>
#include <string>
#include "testsupport/TextContains.h"

namespace {

using tsnx::test::contains;

// Restores a string setting when the test ends.
struct StringSettingScope {
    // The old value is read in the initialiser list, before the body overwrites it. Restoring in
    // the destructor also covers a test that leaves early through a failed ASSERT.
    StringSettingScope(int id, const std::string& value) : id(id), saved(tsnx::getStringSetting(id)->value) {
        tsnx::setStringSetting(id, value);
    }
    ~StringSettingScope() { tsnx::setStringSetting(id, saved); }
    int id;
    std::string saved;
};

// A 4 x 4 quad grid with normals, materials per face and two UV sets, plus
// one triangle with a repeated corner and one naming a vertex beyond the
// positions.
std::shared_ptr<tsnx::Mesh> gridWithBadTriangles() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x) {
            // The x * y term bends the grid into a saddle, from height 0 at the origin to 1.6 at
            // corner (4, 4), so the surface isn't flat.
            const double p[3] = {double(x), double(y), 0.1 * x * y};
            mesh->positions->append(p, 3);
        }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each row has 5 vertices. For x = 1, y = 2 the corners are a = 11, b = 12, c = 16, d
            // = 17, giving triangles 11, 12, 17 and 11, 17, 16, which share the diagonal a-d.
            const std::uint32_t a = std::uint32_t(y * 5 + x), b = a + 1, c = a + 5, d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
        }
    // These come after the 32 good triangles and before the count is taken, so the per-face and
    // per-corner arrays below cover all 34.
    for (std::uint32_t v : {3u, 3u, 7u, 1u, 2u, 99u}) mesh->indices.push_back(v);
    const std::size_t triangles = mesh->triangleCount();
    mesh->normals = tsn::DoubleVector{0, 0, 1};
    for (std::size_t t = 0; t < triangles; ++t) {
        mesh->faceMaterials.push_back(std::uint32_t(t % 2));
        for (int k = 0; k < 3; ++k) mesh->normalIndices.push_back(0u);
    }
    for (int set = 0; set < 2; ++set) {
        mesh->uvSets.push_back(tsn::DoubleVector(2 * mesh->vertexCount(), 0.5));
        tsn::UIntVector uvIndices;
        // The modulo keeps UV indices within the 25 UV pairs: position index 99 becomes 24. The
        // last triangle is therefore bad in its positions only.
        for (std::size_t c = 0; c < mesh->indices.size(); ++c) uvIndices.push_back(mesh->indices[c] % 25);
        mesh->uvIndexSets.push_back(uvIndices);
    }
    return mesh;
}

// Of 34 triangles 32 must remain, and every per-triangle or per-corner array must shrink with
// them; otherwise later triangles would pick up another triangle's material, normal or UVs.
TEST(UnwrapOperation, BadTrianglesLeaveEveryPerTriangleArray) {
    tsnx::Asset asset;
    asset.meshes.push_back(gridWithBadTriangles());
    asset.root.meshIndex = 0;
    tsnx::test::CapturedLog log;
    tsnx::MeshSelection selection;
    selection.meshes = {0};
    selection.useFirstUVSet = false;
    tsnx::UVSetMap uvSets;
    ASSERT_TRUE(tsnx::unwrapMeshes(asset, selection, uvSets, nullptr, nullptr).ok()) << log.text();
    const tsnx::Mesh& mesh = *asset.meshes[0];
    EXPECT_EQ(mesh.triangleCount(), 32u);
    EXPECT_EQ(mesh.normalIndices.size(), mesh.indices.size());
    EXPECT_EQ(mesh.faceMaterials.size(), mesh.triangleCount());
    ASSERT_EQ(mesh.numUVSets(), 3u); // the atlas went into a new set
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(mesh.uvIndexSets[k].size(), mesh.indices.size());
    // Mesh 0 already had sets 0 and 1, so the map must point at the appended set 2.
    EXPECT_EQ(uvSets.at(0), 2);
    EXPECT_TRUE(tsnx::validateAttributeSizes(mesh, false).ok());
    for (double v : mesh.uvSets[2]) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_TRUE(contains(log.text(), "Unwrapping 1 mesh.")) << log.text();
    EXPECT_TRUE(contains(log.text(), "Removed 2 degenerate triangles.")) << log.text();
}

TEST(UnwrapOperation, UnknownMethodFallsBackToConformal) {
    // Setting values are matched with case, so the capital C makes this an unknown method.
    StringSettingScope method(tsnx::StringSettingId::UnwrappingMethod, "Conformal");
    tsnx::Asset asset;
    asset.meshes.push_back(gridWithBadTriangles());
    asset.root.meshIndex = 0;
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::unwrapAsset(asset, nullptr, nullptr).ok());
    const std::string text = log.text();
    const std::size_t first = text.find("Unknown unwrapping method \"Conformal\" given.");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_GT(text.find("Using default conformal unwrapping method."), first);
    EXPECT_EQ(asset.meshes[0]->numUVSets(), 2u); // UV set 0 replaced, set 1 kept
    EXPECT_EQ(asset.materials.size(), 1u);
}

TEST(UnwrapOperation, ExistingChartsAreNotTakenFromUnusableUVIndices) {
    struct Case {
        const char* what;
        tsn::UIntVector uvIndices;
        bool warned;
    };
    // A unit square of two triangles with four UV pairs, so valid UV indices are 0 to 3 and a full
    // list has 6 entries. Each case after the first breaks one of these conditions or repeats a
    // corner.
    const Case cases[] = {
        {"usable", {0, 1, 2, 0, 2, 3}, false},
        {"repeated corner", {0, 1, 1, 0, 2, 3}, true},
        {"index past the UV values", {0, 1, 2, 0, 2, 9}, true},
        {"short index list", {0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        tsnx::Mesh mesh;
        *mesh.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        mesh.indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
        mesh.uvSets.push_back(tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1});
        mesh.uvIndexSets.push_back(c.uvIndices);
        tsn::ChartList charts;
        tsn::UIntVector order;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::unwrapMeshCharts(mesh, charts, order, nullptr, nullptr, 0, 1).ok()) << c.what;
        EXPECT_EQ(contains(log.text(), "Input UV-Indices will not be used because they contain degenerate triangles."),
                  c.warned)
            << c.what << "\n" << log.text();
        // The positions are good in every case, so unusable UV indices must cost the mesh no
        // triangle; they only cause the warning.
        EXPECT_EQ(mesh.triangleCount(), 2u) << c.what;
        EXPECT_EQ(mesh.uvIndexSets[0].size(), mesh.indices.size()) << c.what;
        // UV values are stored as flat u, v pairs, hence half the size as the bound.
        for (std::uint32_t uv : mesh.uvIndexSets[0]) EXPECT_LT(uv, mesh.uvSets[0].size() / 2) << c.what;
        EXPECT_TRUE(tsnx::validateAttributeSizes(mesh, false).ok()) << c.what;
    }
}

// Nothing to unwrap counts as success and leaves no map entry and no UV set, whereas a mesh index
// beyond the asset's list (5 with one mesh) is an error.
TEST(UnwrapOperation, EmptySelectionAndMeshesWithoutTriangles) {
    tsnx::Asset asset;
    tsnx::UVSetMap uvSets;
    EXPECT_TRUE(tsnx::unwrapMeshes(asset, {}, uvSets, nullptr, nullptr).ok());
    asset.meshes.push_back(std::make_shared<tsnx::Mesh>());
    tsnx::MeshSelection selection;
    selection.meshes = {0};
    selection.useFirstUVSet = false;
    EXPECT_TRUE(tsnx::unwrapMeshes(asset, selection, uvSets, nullptr, nullptr).ok());
    EXPECT_TRUE(uvSets.empty());
    EXPECT_EQ(asset.meshes[0]->numUVSets(), 0u);
    selection.meshes = {5};
    EXPECT_FALSE(tsnx::unwrapMeshes(asset, selection, uvSets, nullptr, nullptr).ok());
}

TEST(VisibilityQuality, LevelsAndParameters) {
    struct Case {
        const char* text;
        int level;
        bool warns;
    };
    // "Fast" differs from a valid name only in case; it must warn and fall back to level 1, the
    // same level as "default".
    for (const Case& c : {Case{"fast", 0, false}, Case{"default", 1, false}, Case{"thorough", 2, false},
                          Case{"extreme", 3, false}, Case{"Fast", 1, true}}) {
        // Scoped to one iteration, so the original quality is back before the next case starts.
        StringSettingScope quality(tsnx::StringSettingId::VisibilityQuality, c.text);
        tsnx::test::CapturedLog log;
        EXPECT_EQ(tsnx::visibilityQualityLevel(), c.level) << c.text;
        EXPECT_EQ(contains(log.text(), std::string("Unknown setting for visibility:quality ('") + c.text +
                                           "'). Using default setting."),
                  c.warns)
            << log.text();
    }
    const tsn::ViewSphereParams defaults = tsnx::visibilityParams(1);
    EXPECT_EQ(defaults.azimuthSteps, 32u);
    EXPECT_EQ(defaults.elevationSteps, 16u);
    EXPECT_FALSE(defaults.diffuse);
    EXPECT_TRUE(defaults.useViews);
    StringSettingScope diffusion(tsnx::StringSettingId::RenderingVisibilityDiffusion, "edges");
    const int width = tsnx::getIntSetting(tsnx::IntSettingId::RenderingImageWidth)->value;
    // A width of 0 must not reach the parameters: at level 3 the image width is expected to come
    // out as 2048.
    tsnx::setIntSetting(tsnx::IntSettingId::RenderingImageWidth, 0);
    const tsn::ViewSphereParams changed = tsnx::visibilityParams(3);
    // The parameters are already held by value, so the width can be restored before the checks.
    tsnx::setIntSetting(tsnx::IntSettingId::RenderingImageWidth, width);
    EXPECT_TRUE(changed.diffuse);
    EXPECT_EQ(changed.imageWidth, 2048u);
    EXPECT_EQ(changed.azimuthSteps, 360u);
}

} // namespace
