#include <gtest/gtest.h>

#include "asset/Asset.h"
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

struct PipelineIntScope {
    PipelineIntScope(int id, std::int32_t v) : id(id), saved(tsnx::getIntSetting(id)->value) { tsnx::setIntSetting(id, v); }
    ~PipelineIntScope() { tsnx::setIntSetting(id, saved); }
    int id;
    std::int32_t saved;
};

// A square in the plane z = lift with normals up and UVs equal to x and y.
std::shared_ptr<tsnx::Mesh> square(double lift, double x0, double size) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        const double p[3] = {x0 + size * c[0], x0 + size * c[1], lift};
        mesh->positions->append(p, 3);
    }
    for (std::uint32_t v : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->indices.push_back(v);
    mesh->normals = tsn::DoubleVector{0, 0, 1};
    for (int k = 0; k < 6; ++k) mesh->normalIndices.push_back(0u);
    mesh->uvSets.push_back(tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1});
    mesh->uvIndexSets.push_back(mesh->indices);
    mesh->materialIndex = 0;
    return mesh;
}

// Source: one larger square just above, with an orange base-colour factor.
void makeSource(tsnx::Asset& source) {
    source.meshes.push_back(square(0.001, -1.0, 3.0));
    source.root.meshIndex = 0;
    auto material = std::make_shared<tsnx::Material>();
    material->setValue(tsnx::BaseColor, {1.0, 0.5, 0.25, 1.0});
    source.materials.clear();
    source.addMaterial(material);
}

TEST(BakePipeline, VaryingFactorsAreBakedAndCommonOnesKept) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 16);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    for (bool varying : {false, true}) {
        tsnx::Asset source, target;
        makeSource(source);
        if (varying) {
            // The source's upper-left triangle takes a blue material: the base colour varies.
            auto other = std::make_shared<tsnx::Material>();
            other->setValue(tsnx::BaseColor, {0.0, 0.0, 1.0, 1.0});
            source.addMaterial(other);
            source.meshes[0]->faceMaterials = tsn::UIntVector{0, 1};
        }
        target.meshes.push_back(square(0.0, 0.0, 1.0));
        target.root.meshIndex = 0;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok()) << log.text();
        const tsnx::Material& material = target.getMaterial(target.meshes[0]->materialIndex);
        const auto normals = material.getTexture(tsnx::TSNormal);
        ASSERT_TRUE(normals) << log.text();
        EXPECT_EQ(normals->image->image().width, 8u);
        const auto colour = material.getTexture(tsnx::BaseColor);
        if (!varying) {
            EXPECT_FALSE(colour);
            ASSERT_TRUE(material.findValue(tsnx::BaseColor));
            EXPECT_EQ(*material.findValue(tsnx::BaseColor), (tsnx::Material::Value{1.0, 0.5, 0.25, 1.0}));
            continue;
        }
        // Below the diagonal the orange factor, above it blue, gamma-encoded as 255 x c^(1/2.2).
        ASSERT_TRUE(colour) << log.text();
        const tsn::TextureView& view = colour->image->image();
        ASSERT_EQ(view.width, 16u);
        ASSERT_EQ(view.format, tsn::RGB8);
        const auto* bytes = static_cast<const std::uint8_t*>(view.data);
        const int orange[3] = {255, int(std::lround(255 * std::pow(0.5, 1 / 2.2))),
                               int(std::lround(255 * std::pow(0.25, 1 / 2.2)))};
        const int blue[3] = {0, 0, 255};
        // Texel rows are stored bottom-up: row r holds v of row 15 - r.
        int checked = 0;
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < 16; ++x) {
                const int y = view.directRows ? r : 15 - r;
                if (std::abs(x - y) < 2) continue;
                const int* expected = x > y ? orange : blue;
                const std::size_t t = std::size_t(r * 16 + x);
                ++checked;
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(bytes[3 * t + std::size_t(c)], expected[c], 2) << x << "," << y;
            }
        EXPECT_GT(checked, 150);
    }
}

TEST(BakePipeline, SourceWithFewerMeshesThanTheTargetBakesNothing) {
    tsnx::Asset source, target;
    makeSource(source);
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.meshes.push_back(square(0.0, 0.0, 1.0));
    target.root.meshIndex = 0;
    const std::size_t materials = target.materials.size();
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr).ok());
    EXPECT_TRUE(contains(log.text(), "Mismatched source and target meshes.")) << log.text();
    EXPECT_EQ(target.materials.size(), materials);
}

struct PipelineBoolScope {
    PipelineBoolScope(int id, bool v) : id(id), saved(tsnx::getBoolSetting(id)->value) { tsnx::setBoolSetting(id, v); }
    ~PipelineBoolScope() { tsnx::setBoolSetting(id, saved); }
    int id;
    bool saved;
};

TEST(BakePipeline, DisplacementRangeIsTakenOnlyWhenItIsNotDegenerate) {
    PipelineIntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, 8);
    PipelineIntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 8);
    PipelineIntScope displacement(tsnx::IntSettingId::BakingDisplacementMapResolution, 8);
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
            ASSERT_EQ(view.format, tsn::R32F) << int(view.format);
            const auto* heights = static_cast<const float*>(view.data);
            for (std::size_t t = 0; t < 64; ++t) {
                EXPECT_TRUE(std::isfinite(heights[t])) << t;
                EXPECT_EQ(heights[t], 0.0f) << t;
            }
        } else {
            EXPECT_LT(target.displacementReferenceMin, target.displacementReferenceMax);
            EXPECT_GE(target.displacementReferenceMin, 0.0);
            EXPECT_NEAR(target.displacementReferenceMax, 0.001, 1e-6);
        }
    }
}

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
    const tsnx::Material::Value fallback = tsnx::Material::defaultValue(tsnx::BaseColor);
    int expectedDefault[3];
    for (int c = 0; c < 3; ++c) expectedDefault[c] = int(std::lround(255 * std::pow(fallback[std::size_t(c)], 1 / 2.2)));
    int checked = 0;
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) {
            const int y = view.directRows ? r : 15 - r;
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
        tsnx::Material::Value factor;
        double strength; // the baked material's emissive value
    } rows[] = {{{4.0, 2.0, 1.0, 0.0}, 4.0}, {{1.0, 0.5, 0.25, 1.0}, 1.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.strength);
        tsnx::Asset source, target;
        makeSource(source);
        auto white = std::make_shared<tsnx::Texture>(4, 4, tsn::RGB8);
        tsn::TextureView& pixels = white->image->image();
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
        // Without a scale the texture is used as it is (no value: the glTF
        // writer gives a textured colour slot the factor 1).
        const tsnx::Material::Value* value = baked.findValue(tsnx::Emissive);
        if (row.strength == 1.0 && !value) continue;
        ASSERT_TRUE(value);
        for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR((*value)[c], row.strength, 1e-12) << c;
    }
}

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
        std::int32_t table[tsnx::kAttributeSlotCount];
        tsnx::computeBakeResolutions(asset, asset, table);
        for (int s = 0; s < tsnx::kAttributeSlotCount; ++s) {
            const bool baked = s == 0 || s == (tangent ? 4 : 5);
            EXPECT_EQ(table[s], baked ? 2048 : 0) << s << " tangent " << tangent;
        }
    }
}

} // namespace
