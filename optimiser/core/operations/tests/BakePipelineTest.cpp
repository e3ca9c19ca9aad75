/*
 * Bakes a small textured or tinted source square onto a target square lying just below it, then
 * checks the textures, material values, packing flags, status codes and log lines that come back.
 * Nearly all tests follow one path: scope objects set bake sizes, square and makeSource build the
 * two assets, a bake call fills the target, and the target's material is looked up and read texel
 * by texel. The settings outlive a test, so the scope objects put them back. The diagonal shared
 * by both squares separates the two source triangles, which lets a test give each half its own
 * material and predict every texel away from that line.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "gltf/GltfExport.h"
#include "material/ExportTextures.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "operations/BakePipeline.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include "testsupport/TextContains.h"

namespace {

using tsnx::test::contains;

// Holds an integer setting at a test value for the length of a block. A failed ASSERT returns from
// the test body, and the destructor still runs then, so a failing test does not hand its sizes to
// the next one.
struct PipelineIntScope {
    // The old value is read in the initialiser list, before the body overwrites it. The setting's
    // pointer is dereferenced unchecked, so the id must name an existing integer setting.
    PipelineIntScope(int id, std::int32_t v) : id(id), saved(tsnx::getIntSetting(id)->value) { tsnx::setIntSetting(id, v); }
    // Nested scopes on one id unwind in reverse order, so the outermost one restores the value
    // from before the test.
    ~PipelineIntScope() { tsnx::setIntSetting(id, saved); }
    int id;
    std::int32_t saved;
};

// A square in the plane z = lift with normals up and UVs equal to x and y.
std::shared_ptr<tsnx::Mesh> square(double lift, double x0, double size) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    // Counter-clockwise from the lower left, which makes both triangles below face +z, the same
    // way as the stored normal.
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        // x0 offsets both axes, so the square always straddles the line x = y. With x0 = -1 and
        // size 3 it runs from -1 to 2 in x and in y, while its UVs still run from 0 to 1; they
        // equal the positions only for x0 = 0 and size 1.
        const double p[3] = {x0 + size * c[0], x0 + size * c[1], lift};
        mesh->positions->append(p, 3);
    }
    // Triangle 0 (corners 0, 1, 2) is the half below the diagonal, triangle 1 (0, 2, 3) the half
    // above it. The tests rely on this order: a faceMaterials list of {0, 1} gives the second
    // material to the upper-left half.
    for (std::uint32_t v : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->indices.push_back(v);
    // One normal serves all six triangle corners, so each normal index is 0.
    mesh->normals = tsn::DoubleVector{0, 0, 1};
    for (int k = 0; k < 6; ++k) mesh->normalIndices.push_back(0u);
    mesh->uvSets.push_back(tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1});
    // There is one UV pair per corner in the order of the positions, so the position indices fit
    // the UVs as well.
    mesh->uvIndexSets.push_back(mesh->indices);
    mesh->materialIndex = 0;
    return mesh;
}

// Source: one larger square just above, with an orange base-colour factor.
void makeSource(tsnx::Asset& source) {
    // The square reaches 1 unit past the unit target on each side, so target texels at the border
    // still have source surface above them. Both squares are centred on 0.5, so their diagonals
    // coincide.
    source.meshes.push_back(square(0.001, -1.0, 3.0));
    source.root.meshIndex = 0;
    auto material = std::make_shared<tsnx::Material>();
    material->setValue(tsnx::BaseColor, {1.0, 0.5, 0.25, 1.0});
    // Emptying the list first makes the new material number 0, the index that square stores in its
    // mesh.
    source.materials.clear();
    source.addMaterial(material);
}

// Runs the same bake twice. With one material the factor is the same everywhere and stays a plain
// value; with two it differs by triangle and has to become a texture.
TEST(BakePipeline, VaryingFactorsAreBakedAndCommonOnesKept) {
    // The two sizes differ so that the width checks below show which setting sized which map.
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 16);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    for (bool varying : {false, true}) {
        // Fresh assets for each round, since the bake changes the target's materials and meshes.
        tsnx::Asset source, target;
        makeSource(source);
        if (varying) {
            // The source's upper-left triangle takes a blue material: the base colour varies.
            auto other = std::make_shared<tsnx::Material>();
            other->setValue(tsnx::BaseColor, {0.0, 0.0, 1.0, 1.0});
            source.addMaterial(other);
            // One entry per triangle, in the order of the mesh's indices.
            source.meshes[0]->faceMaterials = tsn::UIntVector{0, 1};
        }
        target.meshes.push_back(square(0.0, 0.0, 1.0));
        target.root.meshIndex = 0;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
        // The bake may give the mesh another material, so the index is read from the mesh after
        // the bake.
        const tsnx::Material& material = target.getMaterial(target.meshes[0]->materialIndex);
        const auto normals = material.getTexture(tsnx::TSNormal);
        ASSERT_TRUE(normals) << log.text();
        EXPECT_EQ(normals->image->image().width, 8u);
        const auto colour = material.getTexture(tsnx::BaseColor);
        if (!varying) {
            EXPECT_FALSE(colour);
            ASSERT_TRUE(material.findValue(tsnx::BaseColor));
            // The kept factor is compared exactly and in linear form: only texels are
            // gamma-encoded.
            EXPECT_EQ(*material.findValue(tsnx::BaseColor), (tsnx::Material::Value{1.0, 0.5, 0.25, 1.0}));
            continue;
        }
        // Below the diagonal the orange factor, above it blue, gamma-encoded as 255 x c^(1/2.2).
        ASSERT_TRUE(colour) << log.text();
        const tsn::TextureView& view = colour->image->image();
        ASSERT_EQ(view.width, 16u);
        ASSERT_EQ(view.format, tsn::RGB8);
        const auto* bytes = static_cast<const std::uint8_t*>(view.data);
        // Worked out, 0.5 gives 186 and 0.25 gives 136, so orange is (255, 186, 136). Blue needs
        // no rounding, as 0 and 1 encode to 0 and 255.
        const int orange[3] = {255, int(std::lround(255 * std::pow(0.5, 1 / 2.2))),
                               int(std::lround(255 * std::pow(0.25, 1 / 2.2)))};
        const int blue[3] = {0, 0, 255};
        // Texel rows are stored bottom-up: row r holds v of row 15 - r.
        int checked = 0;
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < 16; ++x) {
                // After this y grows with v whichever way the rows are stored, so x > y means the
                // lower-right triangle.
                const int y = view.directRows ? r : 15 - r;
                // Texels on the diagonal and right beside it may mix both materials and have no
                // single expected colour.
                if (std::abs(x - y) < 2) continue;
                const int* expected = x > y ? orange : blue;
                const std::size_t t = std::size_t(r * 16 + x);
                ++checked;
                // Three bytes per texel without row padding; the tolerance of 2 leaves room for
                // rounding in the bake and the encoding.
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(bytes[3 * t + std::size_t(c)], expected[c], 2) << x << "," << y;
            }
        // The skipped band holds 16 + 15 + 15 = 46 of the 256 texels, which leaves 210 compared.
        // The bound catches a loop that skips too much and would pass without testing anything.
        EXPECT_GT(checked, 150);
    }
}

// A tangent-space normal map needs the tangent frames of the meshes it is
// baked onto; a mesh beside them that the bake leaves alone gets none (they
// would only be written into its file).
TEST(BakePipeline, OnlyTheMeshesBakedOntoGetTangents) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    tsnx::Asset source, target;
    makeSource(source);
    // The second pair of squares spans 3 to 4, clear of the first source square, which ends at 2.
    source.meshes.push_back(square(0.001, 3.0, 1.0));
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.meshes.push_back(square(0.0, 3.0, 1.0));
    target.root.meshIndex = 0;
    tsnx::BakedTextureMap textures;
    tsnx::test::CapturedLog log;
    // The list {0} names the only target mesh to bake onto; mesh 1 is present but not asked for.
    ASSERT_TRUE(tsnx::bakeMaps(source, target, {0}, {}, textures, "baked", nullptr).ok()) << log.text();
    ASSERT_TRUE(target.getMaterial(target.meshes[0]->materialIndex).getTexture(tsnx::TSNormal)) << log.text();
    EXPECT_FALSE(target.meshes[0]->tangents.empty());
    EXPECT_TRUE(target.meshes[1]->tangents.empty());
}

TEST(BakePipeline, SourceWithFewerMeshesThanTheTargetBakesNothing) {
    tsnx::Asset source, target;
    makeSource(source);
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.root.meshIndex = 0;
    // Counted before the bake, so that a material added in spite of the mismatch would show up.
    const std::size_t materials = target.materials.size();
    tsnx::test::CapturedLog log;
    // One source mesh faces two target meshes. The mismatch is reported through the log while the
    // status stays ok, so a caller that looks at the status alone does not learn that nothing was
    // baked.
    ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok());
    EXPECT_TRUE(contains(log.text(), "Mismatched source and target meshes.")) << log.text();
    EXPECT_EQ(target.materials.size(), materials);
}

// The same save and restore for boolean settings, which have their own getter and setter.
struct PipelineBoolScope {
    PipelineBoolScope(int id, bool v) : id(id), saved(tsnx::getBoolSetting(id)->value) { tsnx::setBoolSetting(id, v); }
    ~PipelineBoolScope() { tsnx::setBoolSetting(id, saved); }
    int id;
    bool saved;
};

// Bakes a displacement map from a source in the target's plane and from one above it, and checks
// when the target's reference range is replaced.
TEST(BakePipeline, DisplacementRangeIsTakenOnlyWhenItIsNotDegenerate) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    PipelineIntScope displacement(tsnx::IntSettingId::BakingDisplacementMapResolution, 8);
    // Neither asset supplies a displacement texture; with this setting the map is generated from
    // the distance between the two surfaces.
    PipelineBoolScope generate(tsnx::BoolSettingId::BakingGenerateDisplacement, true);
    for (bool lifted : {false, true}) {
        tsnx::Asset source, target;
        makeSource(source);
        // The source lies in the target's plane (every height 0), or just
        // above it, where the range runs from 0 to its height.
        if (!lifted)
            for (std::size_t v = 0; v < 4; ++v) (*source.meshes[0]->positions)[3 * v + 2] = 0.0;
        target.meshes.push_back(square(0.0, 0.0, 1.0));
        target.root.meshIndex = 0;
        // Equal values below any height in this scene mark the range as untouched. The flat case
        // must leave both at -7, and the lifted case can pass only if both are overwritten, as it
        // asks for a minimum of at least 0 and below the maximum.
        target.displacementReferenceMin = -7.0;
        target.displacementReferenceMax = -7.0;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
        const auto map = target.getMaterial(target.meshes[0]->materialIndex).getTexture(tsnx::Displacement);
        ASSERT_TRUE(map) << log.text();
        const tsn::TextureView& view = map->image->image();
        ASSERT_EQ(view.width, 8u);
        if (!lifted) {
            // Every height is 0: the range is empty, the target's reference
            // range stays and the image holds the heights as baked.
            EXPECT_EQ(target.displacementReferenceMin, -7.0);
            EXPECT_EQ(target.displacementReferenceMax, -7.0);
            // Heights that were not scaled to a range stay 32-bit floats, so the data can be read
            // as float below.
            ASSERT_EQ(view.format, tsn::R32F) << int(view.format);
            const auto* heights = static_cast<const float*>(view.data);
            for (std::size_t t = 0; t < 64; ++t) {
                // Scaling by an empty range would compute 0 / 0 and fill the image with NaN; this
                // reports that case by itself.
                EXPECT_TRUE(std::isfinite(heights[t])) << t;
                EXPECT_EQ(heights[t], 0.0f) << t;
            }
        } else {
            EXPECT_LT(target.displacementReferenceMin, target.displacementReferenceMax);
            EXPECT_GE(target.displacementReferenceMin, 0.0);
            // The source square lies at z = 0.001 and the target at 0, so the largest height is
            // 0.001. The tolerance absorbs single-precision rounding.
            EXPECT_NEAR(target.displacementReferenceMax, 0.001, 1e-6);
        }
    }
}

// A face may name a material index beyond the source's list. The bake has to succeed and use the
// default material's base colour for that face.
TEST(BakePipeline, OutOfRangeSourceMaterialReadsTheDefaultMaterial) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 16);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    tsnx::Asset source, target;
    makeSource(source);
    // The upper-left triangle names a material the source does not have.
    source.meshes[0]->faceMaterials = tsn::UIntVector{0, 9};
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.root.meshIndex = 0;
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
    const auto colour = target.getMaterial(target.meshes[0]->materialIndex).getTexture(tsnx::BaseColor);
    ASSERT_TRUE(colour) << log.text();
    const tsn::TextureView& view = colour->image->image();
    ASSERT_EQ(view.width, 16u);
    ASSERT_EQ(view.format, tsn::RGB8);
    const auto* bytes = static_cast<const std::uint8_t*>(view.data);
    // The expected colour comes from the material class itself, so the test keeps holding if the
    // default changes, as long as it still differs from the orange of the other half and so forces
    // a texture.
    const tsnx::Material::Value fallback = tsnx::Material::defaultValue(tsnx::BaseColor);
    int expectedDefault[3];
    for (int c = 0; c < 3; ++c) expectedDefault[c] = int(std::lround(255 * std::pow(fallback[std::size_t(c)], 1 / 2.2)));
    int checked = 0;
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) {
            const int y = view.directRows ? r : 15 - r;
            // Keeps y >= x + 2, which is 14 + 13 + ... + 1 = 105 texels, above the bound of 80
            // asked for after the loop.
            if (x - y > -2) continue; // the default material's half only
            const std::size_t t = std::size_t(r * 16 + x);
            ++checked;
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(bytes[3 * t + std::size_t(c)], expectedDefault[c], 2) << x << "," << y;
        }
    EXPECT_GT(checked, 80);
}

// A factor above 1 (an emissive strength) cannot be stored in an 8-bit
// bake: the slot is baked at 1/c of its factor, c being the largest factor
// component over the used materials, and the baked material's value gives
// c back. With a white emissive texture and the factor (4, 2, 1, 0) the
// texels hold (1, 0.5, 0.25) gamma-encoded, the material's value is 4
// (before, the texels were clipped to white and the strength was lost).
TEST(BakePipeline, FactorsAboveOneAreBakedScaledAndGivenBackByTheMaterial) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope emissive(tsnx::IntSettingId::BakingEmissiveMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    const struct {
        // Four components, and the largest one sets the scale. The second row peaks at 1 and needs
        // no scaling.
        tsnx::Material::Value factor;
        double strength; // the baked material's emissive value
    } rows[] = {{{4.0, 2.0, 1.0, 0.0}, 4.0}, {{1.0, 0.5, 0.25, 1.0}, 1.0}};
    // Both rows expect the same texels, (255, 186, 136), because (4, 2, 1) / 4 equals (1, 0.5,
    // 0.25). Only the material's value tells the strong emitter from the weak one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.strength);
        tsnx::Asset source, target;
        makeSource(source);
        auto white = std::make_shared<tsnx::Texture>(4, 4, tsn::RGB8);
        tsn::TextureView& pixels = white->image->image();
        // A white texture multiplies the factor by 1, so the baked texels show the scaled factor
        // alone.
        std::fill_n(static_cast<std::uint8_t*>(pixels.data), 4 * 4 * 3, std::uint8_t(255));
        tsnx::Material& material = *source.materials[0];
        material.setTexture(tsnx::Emissive, white, 0, tsnx::TextureTransform{});
        material.setValue(tsnx::Emissive, row.factor);
        target.meshes.push_back(square(0.0, 0.0, 1.0));
        target.root.meshIndex = 0;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
        const tsnx::Material& baked = target.getMaterial(target.meshes[0]->materialIndex);
        const auto map = baked.getTexture(tsnx::Emissive);
        ASSERT_TRUE(map) << log.text();
        const tsn::TextureView& view = map->image->image();
        ASSERT_EQ(view.width, 8u);
        ASSERT_EQ(view.format, tsn::RGB8);
        int expected[3];
        for (int c = 0; c < 3; ++c)
            expected[c] = int(std::lround(255 * std::pow(row.factor[std::size_t(c)] / row.strength, 1 / 2.2)));
        const auto* bytes = static_cast<const std::uint8_t*>(view.data);
        for (std::size_t t = 0; t < 64; ++t)
            for (std::size_t c = 0; c < 3; ++c) ASSERT_NEAR(bytes[3 * t + c], expected[c], 2) << "texel " << t;
        // Without a scale the texture is read at the factor 1.
        const tsnx::Material::Value* value = baked.findValue(tsnx::Emissive);
        ASSERT_TRUE(value);
        // The strength is expected in all four components, also where the source factor's fourth
        // one was 0: the value is the common scale c and not the old factor.
        for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR((*value)[c], row.strength, 1e-12) << c;
    }
}

// The baked material's packing of occlusion, roughness and metallic, and
// its sidedness, follow what was baked and the source materials in use.
TEST(BakePipeline, BakedMaterialPackingAndSidednessFollowTheBakeAndTheSource) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    PipelineIntScope metallic(tsnx::IntSettingId::BakingMetallicMapResolution, 8);
    PipelineIntScope roughness(tsnx::IntSettingId::BakingRoughnessMapResolution, 8);
    PipelineIntScope occlusion(tsnx::IntSettingId::BakingOcclusionMapResolution, 8);
    const std::int32_t separate = tsnx::Material::Separate, mr = tsnx::Material::MetallicRoughness,
                       orm = tsnx::Material::OcclusionRoughnessMetallic;
    // Expected outcome per row: roughness or metallic alone is enough for the metallic-roughness
    // layout, occlusion joins when both are baked, and occlusion by itself stays separate. One
    // double-sided material in use makes the result double-sided; one that no face uses does not
    // count.
    const struct {
        const char* name;
        bool secondMaterial;   // the upper-left triangle takes a second material
        bool secondUsed;       // ... or the second material exists but no face uses it
        bool roughnessVaries;  // the two materials differ in roughness: slot 2 is baked
        bool metallicVaries;   // ... in metallic: slot 1 is baked
        bool firstDoubleSided, secondDoubleSided;
        bool occlusion;        // ao:enabled: slot 6 is baked inside the transfer
        std::int32_t layout;
        bool doubleSided;
    } rows[] = {
        {"colour only", false, false, false, false, false, false, false, separate, false},
        {"double-sided source", false, false, false, false, true, false, false, separate, true},
        {"one of two used materials double-sided", true, true, false, false, false, true, false, separate, true},
        {"double-sided material no face uses", true, false, false, false, false, true, false, separate, false},
        {"occlusion without metallic or roughness", false, false, false, false, false, false, true, separate, false},
        {"roughness baked", true, true, true, false, false, false, false, mr, false},
        {"metallic baked", true, true, false, true, false, false, false, mr, false},
        {"metallic, roughness and occlusion baked", true, true, true, true, false, false, true, orm, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so the setting returns to its former value after each row.
        PipelineBoolScope ao(tsnx::BoolSettingId::AoEnabled, row.occlusion);
        tsnx::Asset source, target;
        makeSource(source);
        source.materials[0]->doubleSided = row.firstDoubleSided;
        if (row.secondMaterial) {
            // Copied from the first material, so the base colour is common to both and stays a
            // value. Only what the row changes below can cause a further map to be baked.
            auto other = std::make_shared<tsnx::Material>(*source.materials[0]);
            other->doubleSided = row.secondDoubleSided;
            source.addMaterial(other);
            if (row.roughnessVaries) {
                source.materials[0]->setValue(tsnx::Roughness, {0.2, 0.2, 0.2, 0.2});
                other->setValue(tsnx::Roughness, {0.9, 0.9, 0.9, 0.9});
            }
            if (row.metallicVaries) {
                source.materials[0]->setValue(tsnx::Metallic, {0.1, 0.1, 0.1, 0.1});
                other->setValue(tsnx::Metallic, {0.8, 0.8, 0.8, 0.8});
            }
            // Without this list each face takes the mesh's material 0, and the second material is
            // in the source but unused.
            if (row.secondUsed) source.meshes[0]->faceMaterials = tsn::UIntVector{0, 1};
        }
        target.meshes.push_back(square(0.0, 0.0, 1.0));
        target.root.meshIndex = 0;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
        const tsnx::Material& baked = target.getMaterial(target.meshes[0]->materialIndex);
        ASSERT_TRUE(baked.getTexture(tsnx::TSNormal)) << log.text();
        // A map must exist exactly when its row made the two materials differ; a common value must
        // not produce one.
        EXPECT_EQ(bool(baked.getTexture(tsnx::Roughness)), row.roughnessVaries);
        EXPECT_EQ(bool(baked.getTexture(tsnx::Metallic)), row.metallicVaries);
        EXPECT_EQ(bool(baked.getTexture(tsnx::Occlusion)), row.occlusion);
        EXPECT_EQ(baked.packedLayout, row.layout);
        EXPECT_EQ(baked.doubleSided, row.doubleSided);
        if (row.layout != orm)
            continue;
        // The glTF writer packs the three baked maps into one texture.
        tsnx::GltfTextureTable table;
        tsnx::collectGltfTextures(target, {target.meshes[0]->materialIndex}, table);
        // lookup gives an index, or -1 for no entry. The packed entry has to exist and the
        // separate occlusion entry must not, or occlusion would be exported twice.
        EXPECT_GE(table.lookup(target.meshes[0]->materialIndex, tsnx::ExportOcclusionRoughnessMetallic), 0);
        EXPECT_EQ(table.lookup(target.meshes[0]->materialIndex, tsnx::ExportOcclusion), -1);
    }
}

// An occlusion texture baked into a target's own material joins the
// metallic/roughness packing when it reads the packed textures' UV set.
TEST(BakePipeline, OcclusionPackingOfAMaterialThatReceivesBakedTextures) {
    const std::int32_t separate = tsnx::Material::Separate, mr = tsnx::Material::MetallicRoughness,
                       orm = tsnx::Material::OcclusionRoughnessMetallic;
    // -1: no texture in that slot.
    const struct {
        std::int32_t layout, occlusionSet, metallicSet, roughnessSet;
        std::int32_t expected;
    } rows[] = {
        {mr, 0, 0, 0, orm},
        {mr, 1, 1, -1, orm},
        {mr, 1, 0, 0, mr},        // metallic reads another set
        {mr, 0, -1, 0, orm},      // roughness alone
        {mr, 1, -1, 0, mr},       // roughness alone, another set
        {mr, -1, 0, 0, mr},       // no occlusion
        {separate, 0, 0, 0, separate},
        {tsnx::Material::OcclusionMetallic, 0, 0, -1, tsnx::Material::OcclusionMetallic},
    };
    // One texture fills all the slots, so the rows differ in layout, in UV sets and in which slots
    // are filled, never in the image.
    const auto texture = std::make_shared<tsnx::Texture>(4, 4, tsn::R8);
    for (const auto& row : rows) {
        tsnx::Material material;
        material.packedLayout = row.layout;
        const std::pair<tsnx::AttributeSlot, std::int32_t> slots[] = {
            {tsnx::Occlusion, row.occlusionSet}, {tsnx::Metallic, row.metallicSet}, {tsnx::Roughness, row.roughnessSet}};
        for (const auto& [slot, set] : slots)
            if (set >= 0) material.setTexture(slot, texture, set, tsnx::TextureTransform{});
        tsnx::BakeContext::updateOcclusionPacking(material);
        EXPECT_EQ(material.packedLayout, row.expected)
            << row.layout << " " << row.occlusionSet << " " << row.metallicSet << " " << row.roughnessSet;
    }

    // Through an occlusion bake into a material that packs metallic and roughness.
    PipelineIntScope occlusion(tsnx::IntSettingId::BakingOcclusionMapResolution, 8);
    tsnx::Asset source, target;
    makeSource(source);
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.root.meshIndex = 0;
    auto own = std::make_shared<tsnx::Material>();
    // The target's own material packs both maps on UV set 0, the only set the square has, so the
    // baked occlusion can join them.
    own->setTexture(tsnx::Metallic, texture, 0, tsnx::TextureTransform{});
    own->setTexture(tsnx::Roughness, texture, 0, tsnx::TextureTransform{});
    own->packedLayout = mr;
    // As in makeSource, the list is emptied so that the added material is number 0, the one the
    // target mesh uses.
    target.materials.clear();
    target.addMaterial(own);
    tsnx::BakedTextureMap textures;
    tsnx::test::CapturedLog log;
    // The two flags ask for normals and occlusion in that order; here only occlusion is baked.
    ASSERT_TRUE(tsnx::bakeNormalsAndOcclusion(source, target, {0}, false, true, {}, {}, textures, nullptr).ok())
        << log.text();
    const tsnx::Material& material = target.getMaterial(target.meshes[0]->materialIndex);
    ASSERT_TRUE(material.getTexture(tsnx::Occlusion)) << log.text();
    EXPECT_EQ(material.packedLayout, orm);
}

// Textures kept under a name are baked at the generic map size into named
// outputs of the baked material; slots whose default factor is 0 read
// their baked texture at 1.
TEST(BakePipeline, NamedTexturesAreBakedAndBoundUnderTheirNames) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    PipelineIntScope emissive(tsnx::IntSettingId::BakingEmissiveMapResolution, 8);
    // The one size set to 16, so a 16 by 16 result can only come from the generic setting.
    PipelineIntScope generic(tsnx::IntSettingId::BakingGenericMapResolution, 16);
    tsnx::Asset source, target;
    makeSource(source);
    auto grey = std::make_shared<tsnx::Texture>(4, 4, tsn::RGB8);
    // A uniform image makes the result independent of where the source's UVs fall on the target.
    std::fill_n(static_cast<std::uint8_t*>(grey->image->image().data), 4 * 4 * 3, std::uint8_t(100));
    source.materials[0]->setNamedTexture("lightmap", grey, 0);
    // An emissive texture without a factor of 1 stored.
    source.materials[0]->setTexture(tsnx::Emissive, grey, 0, tsnx::TextureTransform{});
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.root.meshIndex = 0;
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
    const tsnx::Material& baked = target.getMaterial(target.meshes[0]->materialIndex);
    const auto named = baked.getNamedTexture("lightmap");
    ASSERT_TRUE(named) << log.text();
    // The baked material must hold a newly baked texture and not the source's own one passed on.
    EXPECT_NE(named, grey);
    const tsn::TextureView& view = named->image->image();
    ASSERT_EQ(view.width, 16u);
    ASSERT_EQ(view.height, 16u);
    ASSERT_EQ(view.format, tsn::RGB8);
    // Named outputs repeat; slot outputs clamp at the atlas border.
    EXPECT_EQ(named->sampler.wrapS, 10497);
    EXPECT_EQ(named->sampler.wrapT, 10497);
    // Read as it is, at factor 1, without gamma.
    const auto* bytes = static_cast<const std::uint8_t*>(view.data);
    // Gamma encoding would have turned 100 into about 167, far outside the tolerance.
    for (std::size_t t = 0; t < 16 * 16 * 3; ++t) ASSERT_NEAR(bytes[t], 100, 2) << t;
    ASSERT_TRUE(baked.getTexture(tsnx::Emissive));
    EXPECT_EQ(baked.getTexture(tsnx::Emissive)->sampler.wrapS, 33071);
    EXPECT_EQ(baked.getTexture(tsnx::Emissive)->sampler.wrapT, 33071);
    ASSERT_TRUE(baked.findValue(tsnx::Emissive));
    // The emissive default is 0 and would blacken the baked texture, so a value of 1 has to be
    // stored with it.
    EXPECT_EQ(*baked.findValue(tsnx::Emissive), (tsnx::Material::Value{1.0, 1.0, 1.0, 1.0}));
}

// A target mesh for which the source keeps a material (its flattening
// group's) gets a copy of that material with the baked textures; the
// others share the baked material.
TEST(BakePipeline, KeptMaterialsAreMergedWithTheBakedOne) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    tsnx::Asset source, target;
    makeSource(source);
    // Two materials that differ in base colour (baked) and share roughness (kept as a value).
    source.materials[0]->setValue(tsnx::Roughness, {0.7, 0.7, 0.7, 0.7});
    auto blue = std::make_shared<tsnx::Material>(*source.materials[0]);
    blue->setValue(tsnx::BaseColor, {0.0, 0.0, 1.0, 1.0});
    source.addMaterial(blue);
    target.root.meshIndex = 0;
    // Three pairs of coinciding squares. Mesh 0 hangs on the root and meshes 1 and 2 on child
    // nodes, added to both assets alike so that their hierarchies match.
    for (int m = 0; m < 3; ++m) {
        if (m > 0) {
            source.meshes.push_back(square(0.001, -1.0, 3.0));
            for (tsnx::Asset* asset : {&source, &target}) {
                tsnx::Node node;
                node.meshIndex = m;
                asset->root.children.push_back(node);
            }
        }
        // back() is the square from makeSource in the first round and the one just added in the
        // later rounds. Each gets both materials, so the base colour varies on every mesh.
        source.meshes.back()->faceMaterials = tsn::UIntVector{0, 1};
        target.meshes.push_back(square(0.0, 0.0, 1.0));
    }
    auto kept = std::make_shared<tsnx::Material>();
    kept->name = "kept";
    kept->alphaMode = tsnx::Material::Mask;
    kept->setValue(tsnx::Roughness, {0.2, 0.2, 0.2, 0.2});
    kept->setValue(tsnx::Transmission, {0.0, 0.0, 0.0, 0.0});
    // A volume texture next to a transmission of 0, which gives the merge something to drop.
    kept->setTexture(tsnx::Thickness, std::make_shared<tsnx::Texture>(4, 4, tsn::R8), 0, tsnx::TextureTransform{});
    // Groups 0 and 2 share one kept material and group 1 has none, so mesh 1 shows the plain baked
    // result for comparison.
    source.groupMaterials[0] = kept;
    source.groupMaterials[2] = kept;
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
    ASSERT_EQ(target.meshes[0]->materialIndex, target.meshes[2]->materialIndex) << "one copy per kept material";
    ASSERT_NE(target.meshes[0]->materialIndex, target.meshes[1]->materialIndex);
    const tsnx::Material& merged = target.getMaterial(target.meshes[0]->materialIndex);
    const tsnx::Material& baked = target.getMaterial(target.meshes[1]->materialIndex);
    ASSERT_TRUE(baked.getTexture(tsnx::BaseColor)) << log.text();
    EXPECT_EQ(merged.name, "kept");
    EXPECT_EQ(merged.alphaMode, tsnx::Material::Mask);
    // The pointers are compared: the merged material refers to the same texture objects and holds
    // no second copy of them.
    EXPECT_EQ(merged.getTexture(tsnx::BaseColor), baked.getTexture(tsnx::BaseColor));
    EXPECT_EQ(merged.getTexture(tsnx::TSNormal), baked.getTexture(tsnx::TSNormal));
    EXPECT_EQ(merged.packedLayout, baked.packedLayout);
    ASSERT_TRUE(merged.findValue(tsnx::Roughness));
    // Roughness was not baked into a texture, so the kept 0.2 wins over the 0.7 common to the
    // source's materials.
    EXPECT_EQ((*merged.findValue(tsnx::Roughness))[0], 0.2); // its own value stays
    ASSERT_TRUE(baked.findValue(tsnx::Roughness));
    EXPECT_EQ((*baked.findValue(tsnx::Roughness))[0], 0.7);
    // Without transmission the volume textures and the transmission value go.
    EXPECT_FALSE(merged.getTexture(tsnx::Thickness));
    EXPECT_FALSE(merged.findValue(tsnx::Transmission));
    // The thickness texture was dropped from the merged copy; finding it still here shows that the
    // merge did not work on the source's own object.
    EXPECT_EQ(kept->getTexture(tsnx::Thickness) != nullptr, true) << "the source's material is not changed";
}

// The lines of the passes and the failure of an all-at-once bake onto a
// mesh without UVs (a per-mesh bake skips such a mesh with a warning).
TEST(BakePipeline, PassLinesAndTheMissingUVFailure) {
    PipelineIntScope level(tsnx::IntSettingId::LoggingInfoLevel, 4);
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    PipelineIntScope occlusion(tsnx::IntSettingId::BakingOcclusionMapResolution, 8);
    using Assets = void (*)(tsnx::Asset& source, tsnx::Asset& target);
    using Run = tsn::Status (*)(tsnx::Asset& source, tsnx::Asset& target);
    // None of these lambdas captures anything, which is what lets them convert to the plain
    // function pointers in the table.
    const auto bakeAll = [](tsnx::Asset& source, tsnx::Asset& target) {
        return tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr);
    };
    const auto bakeOcclusion = [](tsnx::Asset& source, tsnx::Asset& target) {
        tsnx::BakedTextureMap textures;
        return tsnx::bakeNormalsAndOcclusion(source, target, {0}, false, true, {}, {}, textures, nullptr);
    };
    const auto bakeNormals = [](tsnx::Asset& source, tsnx::Asset& target) {
        tsnx::BakedTextureMap textures;
        return tsnx::bakeNormalsAndOcclusion(source, target, {0}, true, false, {}, {}, textures, nullptr);
    };
    const auto noUVs = [](tsnx::Asset&, tsnx::Asset& target) {
        target.meshes[0]->uvSets.clear();
        target.meshes[0]->uvIndexSets.clear();
    };
    // prepare changes the standard scene, run bakes it. With code 0 the line is looked for in the
    // log; with another code it must equal the whole status message.
    const struct {
        const char* name;
        Assets prepare;
        Run run;
        int code;
        const char* line;
    } rows[] = {
        {"flattened source onto a mesh without UVs",
         [](tsnx::Asset& source, tsnx::Asset& target) {
             // This mode makes bakeAll treat the meshes in one go, where missing UVs are an error.
             // The next row removes the same UVs without it and gets a warning and an ok status.
             source.flattenMode = 1;
             target.meshes[0]->uvSets.clear();
             target.meshes[0]->uvIndexSets.clear();
         },
         bakeAll, 4, "Target mesh is missing UVs, cannot bake."},
        {"mesh by mesh onto a mesh without UVs", noUVs, bakeAll, 0,
         "Target mesh does not contain texture coordinates, skipping baking for this mesh.\n"},
        {"occlusion of blended sources only",
         [](tsnx::Asset& source, tsnx::Asset&) { source.materials[0]->alphaMode = tsnx::Material::Blend; },
         bakeOcclusion, 0, "Skipped AO baking, no opaque meshes.\n"},
        {"occlusion of an opaque source", [](tsnx::Asset&, tsnx::Asset&) {}, bakeOcclusion, 0,
         "Baking AO for meshes: 0\n"},
        {"normals", [](tsnx::Asset&, tsnx::Asset&) {}, bakeNormals, 0, "Baking normals for meshes: 0\n"},
        // A pass asked for a slot without a size says so and bakes it at 0 by 0.
        {"slot without a size",
         [](tsnx::Asset& source, tsnx::Asset&) {
             // A second base colour makes slot 0 vary, so the bake has a reason to select it.
             auto blue = std::make_shared<tsnx::Material>();
             blue->setValue(tsnx::BaseColor, {0.0, 0.0, 1.0, 1.0});
             source.addMaterial(blue);
             source.meshes[0]->faceMaterials = tsn::UIntVector{0, 1};
         },
         [](tsnx::Asset& source, tsnx::Asset& target) {
             tsnx::BakeContext context(source, target);
             // Slot 0 is confirmed as selected first, so the empty output below is due to the
             // missing size. EXPECT is used because ASSERT returns nothing and cannot stand in a
             // function that returns a Status.
             EXPECT_TRUE(context.selectSourceSlots({}).count(0));
             tsnx::BakePass pass;
             pass.meshes = {0};
             // The pass names its mesh and slot but is given no map size.
             pass.slots = {0};
             const tsn::Status status = context.bake(1, true, {}, 0, pass);
             EXPECT_TRUE(context.outputTextures().empty());
             return status;
         },
         0, "Incomplete texture dimensions for baking.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tsnx::Asset source, target;
        makeSource(source);
        target.meshes.push_back(square(0.0, 0.0, 1.0));
        target.root.meshIndex = 0;
        row.prepare(source, target);
        // Created after prepare, so the captured text covers the bake alone.
        tsnx::test::CapturedLog log;
        const tsn::Status status = row.run(source, target);
        EXPECT_EQ(status.code(), row.code) << status.message();
        if (row.code != 0)
            EXPECT_STREQ(status.message(), row.line);
        else
            EXPECT_TRUE(contains(log.text(), row.line)) << log.text();
    }
}

// Uses one asset as both source and target and checks the size of each slot: a supplied
// base-colour texture and the generated normals get one, the other slots get 0.
TEST(BakePipeline, ResolutionTableCoversSuppliedAndGeneratedSlots) {
    for (bool tangent : {true, false}) {
        PipelineBoolScope space(tsnx::BoolSettingId::BakingTangentSpaceNormals, tangent);
        tsnx::Asset asset;
        asset.meshes.push_back(square(0.0, 0.0, 1.0));
        asset.root.meshIndex = 0;
        auto material = std::make_shared<tsnx::Material>();
        material->setTexture(tsnx::BaseColor, std::make_shared<tsnx::Texture>(4, 4, tsn::RGB8), 0,
                             tsnx::TextureTransform{});
        asset.materials.clear();
        asset.addMaterial(material);
        // Left uninitialised, so computeBakeResolutions has to write every entry, the zeros
        // included, before the loop reads them.
        std::int32_t table[tsnx::kAttributeSlotCount];
        tsnx::computeBakeResolutions(asset, asset, table);
        for (int s = 0; s < tsnx::kAttributeSlotCount; ++s) {
            // Slot 0 is the base colour. The normals go to slot 4 in tangent space and to slot 5
            // otherwise, never to both.
            const bool baked = s == 0 || s == (tangent ? 4 : 5);
            // No size is set in this test, so 2048 comes from the settings as they stand; a size
            // left over from an earlier test would make it fail.
            EXPECT_EQ(table[s], baked ? 2048 : 0) << s << " tangent " << tangent;
        }
    }
}

} // namespace
