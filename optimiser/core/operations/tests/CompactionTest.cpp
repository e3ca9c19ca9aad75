// The compaction's building blocks on small assets built here: flat-texture
// replacement, atlas grouping by mode, atlas resolutions, normal re-bake
// groups, material model unification, and both compaction drivers on
// untextured meshes (no bake) so that they run in moments.
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "base/Metrics.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "operations/AtlasBaking.h"
#include "operations/AtlasGrouping.h"
#include "operations/CompactionSteps.h"
#include "operations/FixedTargetCompaction.h"
#include "operations/MegabyteBudget.h"
#include "operations/MegabyteCompaction.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include "testsupport/TextContains.h"

namespace {

using tsnx::test::contains;
using tsnx::test::occurrences;
template <typename T, typename Get, typename Set>
struct Scope {
    Scope(int id, T value, Get get, Set set) : id(id), saved(get(id)->value), set(set) { set(id, value); }
    ~Scope() { set(id, saved); }
    int id;
    T saved;
    Set set;
};
auto boolScope(int id, bool v) { return std::make_unique<Scope<bool, decltype(&tsnx::getBoolSetting), decltype(&tsnx::setBoolSetting)>>(id, v, &tsnx::getBoolSetting, &tsnx::setBoolSetting); }
auto intScope(int id, std::int32_t v) { return std::make_unique<Scope<std::int32_t, decltype(&tsnx::getIntSetting), decltype(&tsnx::setIntSetting)>>(id, v, &tsnx::getIntSetting, &tsnx::setIntSetting); }
auto doubleScope(int id, double v) { return std::make_unique<Scope<double, decltype(&tsnx::getDoubleSetting), decltype(&tsnx::setDoubleSetting)>>(id, v, &tsnx::getDoubleSetting, &tsnx::setDoubleSetting); }
auto stringScope(int id, const std::string& v) { return std::make_unique<Scope<std::string, decltype(&tsnx::getStringSetting), decltype(&tsnx::setStringSetting)>>(id, v, &tsnx::getStringSetting, &tsnx::setStringSetting); }

std::shared_ptr<tsnx::Texture> solidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t noise = 0) {
    auto texture = std::make_shared<tsnx::Texture>(8, 8, tsnx::TextureImage::RGB8);
    auto* bytes = static_cast<std::uint8_t*>(texture->image->image().data);
    for (int p = 0; p < 64; ++p) {
        bytes[3 * p] = std::uint8_t(r + (p == 5 ? noise : 0));
        bytes[3 * p + 1] = g;
        bytes[3 * p + 2] = b;
    }
    return texture;
}

// A grid of n x n quads in the plane z = 0 (offset by dx), with UVs in [0, 1].
std::shared_ptr<tsnx::Mesh> grid(int n, double dx = 0.0, bool uvs = true) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const double p[3] = {dx + double(x) / n, double(y) / n, 0.0};
            mesh->positions->append(p, 3);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1), d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
        }
    if (uvs) {
        tsn::DoubleVector set;
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                set.push_back(double(x) / n);
                set.push_back(double(y) / n);
            }
        mesh->uvSets.push_back(set);
        mesh->uvIndexSets.push_back(mesh->indices);
    }
    return mesh;
}

// One node per mesh under the root.
void addNodes(tsnx::Asset& asset) {
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        tsnx::Node node;
        node.meshIndex = std::int32_t(m);
        asset.root.children.push_back(node);
    }
}

std::int32_t addMaterial(tsnx::Asset& asset, bool blended, std::shared_ptr<tsnx::Texture> base = nullptr) {
    auto material = std::make_shared<tsnx::Material>();
    if (blended) material->alphaMode = tsnx::Material::Blend;
    if (base) material->setTexture(tsnx::BaseColor, base, 0, tsnx::TextureTransform{});
    return asset.addMaterial(material);
}

TEST(FlatTextures, ReplacedByValuesAsTheThresholdsAsk) {
    // Threshold 0 (the default): nothing changes.
    {
        tsnx::Asset asset;
        asset.meshes.push_back(grid(1));
        const std::int32_t index = addMaterial(asset, false, solidTexture(128, 128, 128));
        asset.meshes[0]->setMaterial(index);
        tsnx::test::CapturedLog log;
        tsnx::removeFlatTextures(asset);
        EXPECT_TRUE(contains(log.text(), "Removing flat textures.")) << log.text();
        EXPECT_TRUE(asset.materials[std::size_t(index)]->getTexture(tsnx::BaseColor));
    }
    // Threshold 2: one colour becomes ((128/255)^2.2, ..., 1) times the own value;
    // a second material with the same image takes the colour from the cache.
    auto threshold = intScope(tsnx::IntSettingId::CompactBaseColorFlatTexThreshold, 2);
    auto normals = intScope(tsnx::IntSettingId::CompactNormalsFlatTexThreshold, 1);
    tsnx::Asset asset;
    const auto shared = solidTexture(128, 128, 128, 1);
    asset.meshes.push_back(grid(1));
    asset.meshes.push_back(grid(1, 2.0));
    asset.meshes.push_back(grid(1, 4.0));
    const std::int32_t firstIndex = addMaterial(asset, false, shared);
    asset.meshes[0]->setMaterial(firstIndex);
    const std::int32_t second = addMaterial(asset, false, shared);
    asset.materials[std::size_t(second)]->setValue(tsnx::BaseColor, {0.5, 1.0, 1.0, 0.25});
    asset.materials[std::size_t(second)]->setTexture(tsnx::TSNormal, solidTexture(128, 128, 255), 0,
                                                     tsnx::TextureTransform{});
    asset.meshes[1]->setMaterial(second);
    // Not flat within 2: stays.
    const std::int32_t third = addMaterial(asset, false, solidTexture(10, 10, 10, 40));
    asset.meshes[2]->setMaterial(third);
    tsnx::removeFlatTextures(asset);
    const double grey = std::pow(128.0 / 255.0, 2.2);
    const tsnx::Material& first = *asset.materials[std::size_t(firstIndex)];
    EXPECT_FALSE(first.getTexture(tsnx::BaseColor));
    ASSERT_TRUE(first.findValue(tsnx::BaseColor));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR((*first.findValue(tsnx::BaseColor))[c], grey, 1e-12);
    EXPECT_EQ((*first.findValue(tsnx::BaseColor))[3], 1.0);
    const tsnx::Material& other = *asset.materials[std::size_t(second)];
    EXPECT_FALSE(other.getTexture(tsnx::BaseColor));
    EXPECT_NEAR((*other.findValue(tsnx::BaseColor))[0], 0.5 * grey, 1e-12);
    EXPECT_NEAR((*other.findValue(tsnx::BaseColor))[3], 0.25, 1e-12);
    EXPECT_FALSE(other.getTexture(tsnx::TSNormal)); // flat normal map removed
    EXPECT_FALSE(other.findValue(tsnx::TSNormal));  // without a value
    EXPECT_TRUE(asset.materials[std::size_t(third)]->getTexture(tsnx::BaseColor));
}

TEST(CompactionSteps, DecimationNodeAndSmallFeatureSetting) {
    // A failing decimation still leaves a timed "decimate" child.
    tsnx::Asset asset;
    asset.meshes.push_back(grid(4));
    addNodes(asset);
    tsn::Metrics parent;
    tsn::Metrics::create(parent);
    tsnx::DecimationTarget bad{7, 10.0, false, 1.0};
    tsnx::DecimationResult result;
    tsnx::test::CapturedLog log;
    tsnx::decimateWithMetrics(asset, bad, result, &parent, nullptr);
    tsn::MetricsList list;
    tsn::MetricsList::create(list);
    tsn::MetricsList::append(list, parent);
    tsnx::test::ScratchDirectory scratch("compaction_metrics");
    tsn::MetricsList::writeJson(list, scratch.file("m.json"), "x");
    std::ifstream in(scratch.file("m.json"));
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contains(json, "\"decimate\"")) << json;
    EXPECT_TRUE(contains(json, "\"t\"")) << json;

    // An unparsable setting warns and leaves the cleaned flag clear; empty does nothing.
    bool cleaned = false;
    {
        auto text = stringScope(tsnx::StringSettingId::CompactRemoveSmallFeatures, "abc");
        tsnx::removeSmallFeaturesBySetting(asset, cleaned, nullptr, nullptr);
    }
    EXPECT_FALSE(cleaned);
    EXPECT_TRUE(contains(log.text(), "Small feature removal setting was set, but could not be parsed: ")) << log.text();
    tsnx::removeSmallFeaturesBySetting(asset, cleaned, nullptr, nullptr);
    EXPECT_FALSE(cleaned);
    {
        auto text = stringScope(tsnx::StringSettingId::CompactRemoveSmallFeatures, "1%");
        tsnx::removeSmallFeaturesBySetting(asset, cleaned, nullptr, nullptr);
    }
    EXPECT_TRUE(cleaned);
}

// Mesh 0: textured opaque with UVs; 1: textured blended with UVs; 2: untextured, no UVs.
struct GroupingAsset {
    GroupingAsset() {
        input.meshes.push_back(grid(2));
        input.meshes.push_back(grid(2, 2.0));
        input.meshes.push_back(grid(2, 4.0, false));
        const std::int32_t wood = addMaterial(input, false, solidTexture(1, 2, 3, 50));
        const std::int32_t glass = addMaterial(input, true, solidTexture(4, 5, 6, 50));
        input.meshes[0]->setMaterial(wood);
        input.meshes[1]->setMaterial(glass);
        input.meshes[2]->setMaterial(addMaterial(input, false));
        input.materials[std::size_t(wood)]->name = "wood";
        input.materials[std::size_t(glass)]->name = "glass";
        addNodes(input);
        tsnx::copyAsset(input, output);
    }
    tsnx::Asset input, output;
};

std::string describe(const std::vector<tsnx::AtlasGroup>& groups) {
    std::string text;
    for (const auto& g : groups) {
        text += std::to_string(g.kind) + "[";
        for (auto m : g.bakeMeshes) text += std::to_string(m);
        text += "/";
        for (auto m : g.unwrapMeshes) text += std::to_string(m);
        text += "]" + g.name + " ";
    }
    return text;
}

TEST(AtlasGrouping, ModesGiveTheirGroups) {
    struct Row {
        const char* mode;
        bool generateNormal;
        bool forceBake;
        const char* expect;
    } rows[] = {
        // Textured meshes that keep their UVs are not baked unless forced;
        // the untextured mesh without UVs joins only in the second pass.
        {"single", false, false, ""},
        {"single", true, false, "0[2/2] "},
        {"single", false, true, "0[01/] "},
        {"Single", false, true, "0[01/] "},
        {"separateAlpha", false, true, "0[0/] 1[1/] "},
        {"separateAlpha", true, true, "0[02/2] 1[1/] "},
        {"separateNormals", false, true, "0[01/] "},
        // The second pass skips nothing, so forced meshes join the normal group too.
        {"separateNormals", true, true, "2[012/2] 0[01/] "},
        {"separateAlphaNormals", true, true, "2[012/2] 0[0/] 1[1/] "},
        {"separateMaterials", false, true, "0[0/0]wood 0[1/1]glass "},
        {"separateMaterials", true, true, "0[0/0]wood 0[1/1]glass 2[2/2] "},
    };
    for (const Row& row : rows) {
        GroupingAsset a;
        std::vector<tsnx::AtlasGroup> groups;
        tsnx::buildAtlasGroups(a.input, a.output, row.mode, row.generateNormal, false, row.forceBake,
                               std::vector<bool>(3, false), groups);
        EXPECT_EQ(describe(groups), row.expect) << row.mode << " " << row.generateNormal << row.forceBake;
    }
    // A skipped mesh is seen by the second pass only.
    GroupingAsset a;
    a.input.meshes[0]->colors = tsn::DoubleVector(4 * a.input.meshes[0]->vertexCount(), 1.0);
    std::vector<tsnx::AtlasGroup> groups;
    tsnx::buildAtlasGroups(a.input, a.output, "single", false, false, false, {true, false, false}, groups);
    EXPECT_EQ(describe(groups), "");
    tsnx::buildAtlasGroups(a.input, a.output, "single", false, false, false, {false, false, false}, groups);
    EXPECT_EQ(describe(groups), "0[0/0] ");
}

TEST(AtlasResolutions, BudgetAndPixelsPerUnit) {
    GroupingAsset a;
    const std::vector<double> scales(3, 1.0);
    auto oneGroup = [] {
        tsnx::AtlasGroup g;
        g.bakeMeshes = {0};
        return std::vector<tsnx::AtlasGroup>{g};
    };
    // Budget mode with one group does nothing.
    auto groups = oneGroup();
    EXPECT_FALSE(tsnx::computeAtlasResolutions(a.input, a.output, scales, 0, nullptr, groups, 0.0, false));
    EXPECT_TRUE(groups[0].resolutions.empty());
    // 10000 pixels per unit on a unit square: 8192 for every configured slot,
    // one warning per slot unless quiet.
    std::int32_t configured = 0;
    for (int s = 0; s < tsnx::kAttributeSlotCount; ++s) configured += tsnx::getSlotBakeResolution(s) != 0;
    for (bool quiet : {false, true}) {
        groups = oneGroup();
        tsnx::test::CapturedLog log;
        EXPECT_TRUE(tsnx::computeAtlasResolutions(a.input, a.output, scales, 0, nullptr, groups, 10000.0, quiet));
        EXPECT_EQ(groups[0].resolutions.size(), std::size_t(configured));
        for (const auto& [slot, size] : groups[0].resolutions) EXPECT_EQ(size, std::make_pair(8192, 8192));
        EXPECT_EQ(occurrences(log.text(), "limited resolution to 8192x8192."), quiet ? 0u : std::size_t(configured));
        EXPECT_TRUE(quiet || contains(log.text(), "(10000x10000)")) << log.text();
    }
    // Budget mode with two groups splits by area (1 : 1 here); a zero-area
    // group and a normal group get nothing.
    std::vector<tsnx::AtlasGroup> two(4);
    two[0].bakeMeshes = {0};
    two[1].bakeMeshes = {1};
    a.output.meshes.push_back(std::make_shared<tsnx::Mesh>());
    two[2].bakeMeshes = {3};
    two[3].kind = 2;
    two[3].bakeMeshes = {0};
    std::int32_t base[tsnx::kAttributeSlotCount] = {};
    base[0] = 1024;
    EXPECT_TRUE(tsnx::computeAtlasResolutions(a.input, a.output, {1, 1, 1, 1}, 0, base, two, 0.0, true));
    EXPECT_EQ(two[0].resolutions.at(0).first, 724); // 1024 * sqrt(1/2), truncated
    EXPECT_EQ(two[1].resolutions.at(0).first, 724);
    EXPECT_TRUE(two[2].resolutions.empty());
    EXPECT_TRUE(two[3].resolutions.empty());
    EXPECT_TRUE(tsnx::computeAtlasResolutions(a.input, a.output, {1, 1, 1, 1}, 2, base, two, 0.0, true));
    EXPECT_EQ(two[0].resolutions.at(0).first, 512); // rounded down to a power of two
}

TEST(NormalRebakeGroups, SharedNormalTextureWithAndWithoutOverlaps) {
    for (bool overlap : {false, true}) {
        for (bool force : {false, true}) {
            tsnx::Asset asset;
            asset.meshes.push_back(grid(2));
            asset.meshes.push_back(grid(2, 2.0));
            // The second mesh's UVs move to [1, 2] x [0, 1], or partly onto the first's.
            for (std::size_t i = 0; i < asset.meshes[1]->uvSets[0].size(); i += 2)
                asset.meshes[1]->uvSets[0][i] += overlap ? 0.3 : 1.0;
            const auto normal = solidTexture(128, 128, 255);
            auto material = std::make_shared<tsnx::Material>();
            material->setTexture(tsnx::TSNormal, normal, 0, tsnx::TextureTransform{});
            const std::int32_t index = asset.addMaterial(material);
            for (auto& mesh : asset.meshes) mesh->setMaterial(index);
            addNodes(asset);
            std::vector<tsnx::AtlasGroup> groups;
            tsnx::test::CapturedLog log;
            tsnx::buildNormalRebakeGroups(asset, asset, {true, true}, force, groups);
            const bool made = !overlap || force;
            ASSERT_EQ(groups.size(), made ? 1u : 0u) << overlap << force;
            EXPECT_EQ(contains(log.text(), "Could not re-bake all normal map textures due to UV overlaps"), !made);
            if (made) {
                EXPECT_EQ(groups[0].kind, 2);
                EXPECT_EQ(groups[0].bakeMeshes, (std::vector<std::uint64_t>{0, 1}));
                EXPECT_EQ(groups[0].resolutions.at(tsnx::TSNormal), std::make_pair(8, 8));
            }
            // A mesh that does not keep its UVs disqualifies the material.
            groups.clear();
            tsnx::buildNormalRebakeGroups(asset, asset, {true, false}, true, groups);
            EXPECT_TRUE(groups.empty());
        }
    }
}

TEST(GroupBaking, ExtraUVSetWithOcclusionForKeptUVMeshes) {
    // With ao:enabled every mesh keeping its UVs gets a second UV set and an
    // occlusion bake into it, also with compact:addUVsToTiledMeshes off.
    auto ao = boolScope(tsnx::BoolSettingId::AoEnabled, true);
    auto tiled = boolScope(tsnx::BoolSettingId::CompactAddUVsToTiledMeshes, false);
    tsnx::Asset input;
    input.meshes.push_back(grid(4));
    input.meshes.push_back(grid(4, 2.0));
    auto material = std::make_shared<tsnx::Material>();
    material->setTexture(tsnx::BaseColor, solidTexture(9, 9, 9, 30), 0, tsnx::TextureTransform{});
    material->setTexture(tsnx::Emissive, solidTexture(1, 1, 1, 30), 1, tsnx::TextureTransform{});
    const std::int32_t index = input.addMaterial(material);
    for (auto& mesh : input.meshes) mesh->setMaterial(index);
    for (auto& mesh : input.meshes) { // a second UV set that the emissive texture reads
        mesh->uvSets.push_back(mesh->uvSets[0]);
        mesh->uvIndexSets.push_back(mesh->uvIndexSets[0]);
    }
    addNodes(input);
    tsnx::Asset output;
    tsnx::copyAsset(input, output);
    std::vector<tsnx::AtlasGroup> groups;
    tsnx::BakedTextureLists baked;
    tsn::Metrics metrics;
    tsn::Metrics::create(metrics);
    tsnx::test::CapturedLog log;
    tsnx::bakeAtlasGroups(input, output, groups, {{6, {16, 16}}}, false, true, true, {true, false}, baked, &metrics,
                          nullptr);
    ASSERT_EQ(groups.size(), 1u) << log.text();
    EXPECT_EQ(groups[0].kind, 2);
    EXPECT_FALSE(groups[0].useFirstUVSet);
    EXPECT_EQ(groups[0].bakeMeshes, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(output.meshes[0]->numUVSets(), 2u); // truncated to one, then the new atlas set
    EXPECT_EQ(output.meshes[1]->numUVSets(), 2u); // not kept: untouched
    ASSERT_EQ(baked.size(), 1u) << log.text();
    ASSERT_EQ(baked[0].size(), 1u) << log.text();
    EXPECT_EQ(baked[0][0]->image->width(), 16u);
    std::vector<std::int32_t> used;
    output.meshes[0]->collectMaterialIndices(used);
    ASSERT_EQ(used.size(), 1u);
    const tsnx::Material& result = output.getMaterial(used[0]);
    EXPECT_FALSE(result.getTexture(tsnx::Emissive)); // it read UV set 1
    EXPECT_TRUE(result.getTexture(tsnx::BaseColor));
    ASSERT_TRUE(result.getTextureInstance(tsnx::Occlusion));
    EXPECT_EQ(result.getTextureInstance(tsnx::Occlusion)->texCoordSet(), 1);
}

TEST(GroupBaking, AFailedGroupIsLoggedAndTheNextGroupStillBakes) {
    // A flattened asset bakes each group's meshes together; the first
    // group's target lost its UVs, so its bake fails, and the second group
    // is baked all the same.
    tsnx::Asset input;
    input.meshes.push_back(grid(4));
    input.meshes.push_back(grid(4, 2.0));
    for (auto& mesh : input.meshes) mesh->setMaterial(addMaterial(input, false, solidTexture(9, 90, 200, 40)));
    addNodes(input);
    input.flattenMode = 1;
    tsnx::Asset output;
    tsnx::copyAsset(input, output);
    output.meshes[0]->uvSets.clear();
    output.meshes[0]->uvIndexSets.clear();
    std::vector<tsnx::AtlasGroup> groups(2);
    for (std::uint64_t g = 0; g < 2; ++g) {
        groups[g].bakeMeshes = {g};
        groups[g].resolutions = {{0, {16, 16}}};
    }
    tsnx::BakedTextureLists baked;
    tsnx::test::CapturedLog log;
    tsnx::bakeAtlasGroups(input, output, groups, {}, false, false, false, {}, baked, nullptr, nullptr);
    EXPECT_EQ(occurrences(log.text(), "Baking failed: Target mesh is missing UVs, cannot bake."), 1u) << log.text();
    ASSERT_EQ(baked.size(), 2u);
    EXPECT_TRUE(baked[0].empty());
    ASSERT_EQ(baked[1].size(), 1u) << log.text();
    EXPECT_EQ(baked[1][0]->image->width(), 16u);
    std::vector<std::int32_t> used;
    output.meshes[1]->collectMaterialIndices(used);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(output.getMaterial(used[0]).getTexture(tsnx::BaseColor), baked[1][0]);
}

TEST(MaterialModels, MixedConvertedSpecGlossOnlyFlagged) {
    auto specGloss = [] {
        auto m = std::make_shared<tsnx::Material>();
        m->setValue(tsnx::Diffuse, {0.5, 0.5, 0.5, 1.0});
        m->setValue(tsnx::Glossiness, {0.3, 0, 0, 0});
        return m;
    };
    {
        tsnx::Asset asset;
        asset.meshes.push_back(grid(1));
        const std::int32_t index = asset.addMaterial(specGloss());
        asset.meshes[0]->setMaterial(index);
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::unifyMaterialModels(asset).ok());
        EXPECT_EQ(asset.materialModel, 1);
        EXPECT_TRUE(asset.materials[std::size_t(index)]->findValue(tsnx::Diffuse));
        EXPECT_FALSE(contains(log.text(), "Mixed material models detected"));
    }
    tsnx::Asset asset;
    asset.meshes.push_back(grid(1));
    asset.meshes.push_back(grid(1, 2.0));
    const std::int32_t sg = asset.addMaterial(specGloss());
    asset.meshes[0]->setMaterial(sg);
    auto metal = std::make_shared<tsnx::Material>();
    metal->setValue(tsnx::Roughness, {0.4, 0, 0, 0});
    asset.meshes[1]->setMaterial(asset.addMaterial(metal));
    asset.materialModel = 1;
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::unifyMaterialModels(asset).ok());
    EXPECT_TRUE(contains(log.text(), "Mixed material models detected, converting to Metal/Roughness")) << log.text();
    EXPECT_EQ(asset.materialModel, 0);
    EXPECT_FALSE(asset.materials[std::size_t(sg)]->isSpecularGlossiness());
}

// An untextured n x n grid (30: 1,800 triangles, 961 vertices); no normal map
// is generated, so no atlas is baked.
struct PlainGrid {
    explicit PlainGrid(int n = 30) {
        input.meshes.push_back(grid(n, 0.0, false));
        input.meshes[0]->setMaterial(addMaterial(input, false));
        addNodes(input);
    }
    tsnx::Asset input, output;
    std::unique_ptr<Scope<bool, decltype(&tsnx::getBoolSetting), decltype(&tsnx::setBoolSetting)>> noNormals =
        boolScope(tsnx::BoolSettingId::BakingGenerateNormal, false);
};

TEST(FixedTargetCompaction, SkipsFitsAndDecimates) {
    // 100 % or a count at or above the grid's own (961 vertices, 1,800
    // faces) skips the decimation; one below decimates.
    struct Row {
        std::int32_t kind;
        double value;
        bool skips;
    } rows[] = {{2, 100.0, true},   {3, 100.0, true},   {3, 250.0, true},    {0, 961.0, true},
                {0, 5000.0, true},  {1, 1800.0, true},  {1, 1e9, true},      {0, 960.0, false},
                {1, 1799.0, false}, {2, 99.0, false}};
    for (const Row& row : rows) {
        PlainGrid g;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::compactToFixedTarget(g.input, g.output, row.kind, row.value, nullptr, nullptr).ok());
        const std::string text = log.text();
        EXPECT_EQ(occurrences(text, "Model mesh fits desired target size. Skipping decimate operation, but "
                                    "performing mesh cleanup."),
                  row.skips ? 1u : 0u)
            << row.kind << " " << row.value << "\n" << text;
        EXPECT_EQ(contains(text, "Decimating meshes."), !row.skips) << row.kind << " " << row.value << "\n" << text;
        if (row.skips) EXPECT_EQ(g.output.meshes[0]->triangleCount(), 1800u) << row.kind << " " << row.value;
    }
    {
        PlainGrid g;
        tsnx::test::CapturedLog log;
        tsn::Metrics metrics;
        tsn::Metrics::create(metrics);
        ASSERT_TRUE(tsnx::compactToFixedTarget(g.input, g.output, 3, 10.0, &metrics, nullptr).ok()) << log.text();
        EXPECT_TRUE(contains(log.text(), "Decimating meshes.")) << log.text();
        EXPECT_LE(g.output.meshes[0]->triangleCount(), 180u);
        EXPECT_EQ(g.input.meshes[0]->triangleCount(), 1800u); // the input keeps its geometry
    }
    // The default increment 50: a missed target is asked again from a fresh
    // copy, and the warning follows the re-run.
    {
        PlainGrid g;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::compactToFixedTarget(g.input, g.output, 1, 0.0, nullptr, nullptr).ok()) << log.text();
        const std::string text = log.text();
        const std::size_t rerun = text.find("Decimation target missed. Re-running decimation.");
        ASSERT_NE(rerun, std::string::npos) << text;
        EXPECT_NE(text.find("Decimation target could not be reached (decimated to ", rerun), std::string::npos) << text;
        EXPECT_GT(g.output.meshes[0]->triangleCount(), 0u);
    }
    // Increment -1 with a missed target: the third run goes without the four
    // preservation settings, which are back afterwards.
    {
        PlainGrid g;
        auto increment = doubleScope(tsnx::DoubleSettingId::CompactDecimationRerunIncrement, -1.0);
        auto topology = boolScope(tsnx::BoolSettingId::DecimationPreserveTopology, true);
        auto uvs = boolScope(tsnx::BoolSettingId::DecimationPreserveUVs, true);
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::compactToFixedTarget(g.input, g.output, 1, 0.0, nullptr, nullptr).ok()) << log.text();
        EXPECT_TRUE(contains(log.text(), "Decimation target could not be reached (decimated to ")) << log.text();
        EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::DecimationPreserveTopology)->value);
        EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::DecimationPreserveUVs)->value);
    }
    // A skinned asset is copied unchanged.
    {
        PlainGrid g;
        g.input.skins.push_back(std::make_shared<tsnx::Skin>());
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::compactToFixedTarget(g.input, g.output, 3, 10.0, nullptr, nullptr).ok());
        EXPECT_TRUE(contains(log.text(), "This asset contains skinned animations and cannot be simplified."));
        EXPECT_EQ(g.output.meshes[0]->triangleCount(), 1800u);
    }
}

TEST(MegabyteCompaction, FitsAsIsOrShrinksBelowTheTarget) {
    {
        PlainGrid g;
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::compactToMegabytes(g.input, g.output, nullptr, nullptr, 1.0).ok());
        EXPECT_TRUE(contains(log.text(), "Model fits desired size (")) << log.text();
        EXPECT_TRUE(contains(log.text(), "No compact operation necessary, skipping.")) << log.text();
        EXPECT_FALSE(contains(log.text(), "Restarting compression"));
        EXPECT_EQ(g.output.meshes[0]->triangleCount(), 1800u);
    }
    // 20,000 triangles; the target leaves room for half the mesh bytes.
    PlainGrid g(100);
    double meshBytes = 0, animationBytes = 0;
    ASSERT_TRUE(tsnx::measureMeshBytes(g.input, meshBytes, animationBytes));
    const double megabytes = (0.5 * meshBytes + 5120.0) / 1048576.0;
    auto density = doubleScope(tsnx::DoubleSettingId::CompactPixelsPerUnitLength, 3.0);
    auto fixed = boolScope(tsnx::BoolSettingId::BakingFixedAtlasResolution, true);
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::compactToMegabytes(g.input, g.output, nullptr, nullptr, megabytes).ok()) << log.text();
    EXPECT_TRUE(contains(log.text(), "Decimating meshes.")) << log.text();
    double after = 0;
    ASSERT_TRUE(tsnx::measureMeshBytes(g.output, after, animationBytes));
    EXPECT_LE(after + 5120.0, megabytes * 1048576.0) << log.text();
    EXPECT_FALSE(contains(log.text(), "Could not reach the target size")) << log.text();
    // The two settings the driver overrides are back.
    EXPECT_EQ(tsnx::getDoubleSetting(tsnx::DoubleSettingId::CompactPixelsPerUnitLength)->value, 3.0);
    EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::BakingFixedAtlasResolution)->value);
}

TEST(MegabyteCompaction, TargetBelowTheMeshBudgetsRoomStillConverges) {
    // Under 100 KB the mesh budget of the second attempt exceeds the room the
    // allowance leaves; a too-big result within its budgets decimates further
    // instead of repeating itself until the attempts run out.
    PlainGrid g(30);
    double meshBytes = 0, animationBytes = 0;
    ASSERT_TRUE(tsnx::measureMeshBytes(g.input, meshBytes, animationBytes));
    const double megabytes = (0.5 * meshBytes + 5120.0) / 1048576.0;
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::compactToMegabytes(g.input, g.output, nullptr, nullptr, megabytes).ok()) << log.text();
    EXPECT_FALSE(contains(log.text(), "Could not reach the target size")) << log.text();
    EXPECT_LT(occurrences(log.text(), "Restarting compression"), 8u) << log.text();
    double after = 0;
    ASSERT_TRUE(tsnx::measureMeshBytes(g.output, after, animationBytes));
    EXPECT_LE(after + 5120.0, megabytes * 1048576.0);
}

TEST(MegabyteCompaction, MissedTargetIsSaid) {
    PlainGrid g;
    tsnx::test::CapturedLog log;
    // Below the fixed allowance of 5120 bytes nothing can fit.
    ASSERT_TRUE(tsnx::compactToMegabytes(g.input, g.output, nullptr, nullptr, 0.004).ok());
    EXPECT_TRUE(contains(log.text(), "Could not reach the target size of 0.004 mb; the result is ")) << log.text();
    EXPECT_LE(occurrences(log.text(), "Restarting compression because result was too"), 13u + 14u);
}

// n triangles that share no vertex, in rows of 40; with topology preservation
// on, the decimation cannot remove any of them.
std::shared_ptr<tsnx::Mesh> separateTriangles(int n) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int t = 0; t < n; ++t) {
        const double x = 3.0 * (t % 40), y = 3.0 * (t / 40);
        const double p[9] = {x, y, 0, x + 1, y, 0, x, y + 1, 0};
        const std::uint32_t first = std::uint32_t(mesh->positions->size() / 3);
        mesh->positions->append(p, 9);
        for (std::uint32_t k = 0; k < 3; ++k) mesh->indices.push_back(first + k);
    }
    return mesh;
}

struct SeparateTriangles {
    explicit SeparateTriangles(int n) {
        input.meshes.push_back(separateTriangles(n));
        input.meshes[0]->setMaterial(addMaterial(input, false));
        addNodes(input);
    }
    tsnx::Asset input, output;
    std::unique_ptr<Scope<bool, decltype(&tsnx::getBoolSetting), decltype(&tsnx::setBoolSetting)>> noNormals =
        boolScope(tsnx::BoolSettingId::BakingGenerateNormal, false);
    std::unique_ptr<Scope<bool, decltype(&tsnx::getBoolSetting), decltype(&tsnx::setBoolSetting)>> topology =
        boolScope(tsnx::BoolSettingId::DecimationPreserveTopology, true);
};

TEST(FixedTargetCompaction, RerunAsksTheIncrementAboveWhatWasReached) {
    // 1,400 faces that cannot be reduced, a face target of 1,000 and the
    // default increment of 50 %: the re-run asks for 1.5 x 1,400 = 2,100.
    SeparateTriangles s(1400);
    ASSERT_EQ(tsnx::getDoubleSetting(tsnx::DoubleSettingId::CompactDecimationRerunIncrement)->value, 50.0);
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::compactToFixedTarget(s.input, s.output, 1, 1000.0, nullptr, nullptr).ok()) << log.text();
    const std::string text = log.text();
    const std::size_t first = text.find("using a target number of 1000 faces.");
    const std::size_t rerun = text.find("Decimation target missed. Re-running decimation.");
    const std::size_t second = text.find("using a target number of 2100 faces.");
    const std::size_t warning = text.find("Decimation target could not be reached (decimated to 100%).");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(rerun, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(warning, std::string::npos) << text;
    EXPECT_LT(first, rerun);
    EXPECT_LT(rerun, second);
    EXPECT_LT(second, warning);
    EXPECT_EQ(occurrences(text, "Re-running decimation."), 1u);
    EXPECT_EQ(s.output.meshes[0]->triangleCount(), 1400u);
}

// Throws from the first range report made while topology preservation is
// switched off, i.e. from inside the run without the preservation settings.
struct ThrowWithoutPreservation : tsnx::ProgressListener {
    void setRange(double, double) override {
        if (!tsnx::getBoolSetting(tsnx::BoolSettingId::DecimationPreserveTopology)->value)
            throw std::runtime_error("listener gave up");
    }
    void setPhase(int, int) override {}
    void finish() override {}
    double update(double value) override { return value; }
};

TEST(FixedTargetCompaction, RunWithoutPreservationRestoresTheSettingsWhenItFails) {
    const int ids[] = {tsnx::BoolSettingId::DecimationPreserveTiledUVs, tsnx::BoolSettingId::DecimationPreserveUVs,
                       tsnx::BoolSettingId::DecimationPreserveMaterialBorders,
                       tsnx::BoolSettingId::DecimationPreserveTopology};
    SeparateTriangles s(200);
    auto increment = doubleScope(tsnx::DoubleSettingId::CompactDecimationRerunIncrement, -1.0);
    auto tiled = boolScope(ids[0], true);
    auto uvs = boolScope(ids[1], true);
    auto borders = boolScope(ids[2], true);
    tsnx::test::CapturedLog log;
    ThrowWithoutPreservation listener;
    EXPECT_THROW(tsnx::compactToFixedTarget(s.input, s.output, 1, 100.0, nullptr, &listener), std::runtime_error);
    // The first run missed with every preservation on; the third run was the one that failed.
    EXPECT_TRUE(contains(log.text(), "Decimation target could not be reached (decimated to 100%).")) << log.text();
    for (int id : ids) EXPECT_TRUE(tsnx::getBoolSetting(id)->value) << id;

    // Without the failure the run without preservation reaches the target,
    // and the settings are back as well.
    SeparateTriangles again(200);
    ASSERT_TRUE(tsnx::compactToFixedTarget(again.input, again.output, 1, 100.0, nullptr, nullptr).ok());
    EXPECT_LE(again.output.meshes[0]->triangleCount(), 100u);
    for (int id : ids) EXPECT_TRUE(tsnx::getBoolSetting(id)->value) << id;
}

TEST(FixedTargetCompaction, DecimationOutcomeWarnsOnceAndOnlyANegativeIncrementRunsAgain) {
    const char* missed = "Decimation target could not be reached (decimated to 40%).";
    const char* lost = "Materials were lost during decimation.";
    struct Row {
        bool reached, materialsLost;
        double increment;
        const char* warning; // nullptr: no warning at all
        bool runAgain;
    } rows[] = {
        {true, false, -1.0, nullptr, false}, {true, false, 0.0, nullptr, false},
        {true, true, 0.0, lost, false},      {true, true, 50.0, lost, false},
        {true, true, -1.0, lost, true},      {false, false, 0.0, missed, false},
        {false, true, 0.0, missed, false},   {false, true, -0.5, missed, true},
        {false, false, 200.0, missed, false},
    };
    for (const Row& row : rows) {
        tsnx::DecimationResult result;
        result.reached = row.reached;
        result.materialsLost = row.materialsLost;
        result.ratio = 0.4;
        tsnx::test::CapturedLog log;
        EXPECT_EQ(tsnx::warnAboutDecimationResult(result, row.increment), row.runAgain) << row.increment;
        const std::string text = log.text();
        if (!row.warning) {
            EXPECT_FALSE(contains(text, "WARNING")) << text;
            continue;
        }
        EXPECT_EQ(occurrences(text, row.warning), 1u) << text;
        EXPECT_EQ(occurrences(text, "WARNING"), 1u) << text; // the missed target hides lost materials
    }

    // Through the driver, increment 0 with a missed target: the first result
    // stays, with neither re-run.
    PlainGrid g;
    auto increment = doubleScope(tsnx::DoubleSettingId::CompactDecimationRerunIncrement, 0.0);
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::compactToFixedTarget(g.input, g.output, 1, 0.0, nullptr, nullptr).ok()) << log.text();
    EXPECT_FALSE(contains(log.text(), "Re-running decimation.")) << log.text();
    EXPECT_EQ(occurrences(log.text(), "Decimation target could not be reached (decimated to "), 1u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "Decimating meshes."), 1u) << log.text();
}

// A 2 x 1 strip with UVs over the unit square (3D area over UV area 2)
// carrying a 256 x 128 base-colour texture, shown at the given scale.
struct KeptTextureStrip {
    explicit KeptTextureStrip(double scale) {
        auto strip = grid(2);
        for (std::size_t i = 0; i < strip->positions->size(); i += 3) (*strip->positions)[i] *= 2.0;
        input.meshes.push_back(strip);
        auto texture = std::make_shared<tsnx::Texture>(256, 128, tsnx::TextureImage::RGB8);
        auto* bytes = static_cast<std::uint8_t*>(texture->image->image().data);
        for (std::size_t i = 0; i < 3u * 256u * 128u; ++i) bytes[i] = std::uint8_t((i * 37) % 251);
        input.meshes[0]->setMaterial(addMaterial(input, false, texture));
        addNodes(input);
        input.root.children[0].matrix.topLeftCorner<3, 3>() *= scale;
    }
    tsnx::Asset input, output;
    std::unique_ptr<Scope<bool, decltype(&tsnx::getBoolSetting), decltype(&tsnx::setBoolSetting)>> noNormals =
        boolScope(tsnx::BoolSettingId::BakingGenerateNormal, false);
    std::unique_ptr<Scope<bool, decltype(&tsnx::getBoolSetting), decltype(&tsnx::setBoolSetting)>> keepUVs =
        boolScope(tsnx::BoolSettingId::DecimationPreserveUVs, true);
};

TEST(FixedTargetCompaction, TexelDensityShrinksKeptTextures) {
    // Required pixels = 2 x scale^2 x density^2 against 256 x 128: each side
    // scales by the square root of their ratio, then takes the power-of-two
    // rounding. Density 0 skips the step; a density that needs more pixels
    // than the texture has leaves it.
    struct Row {
        double density, scale;
        const char* rounding;
        std::uint32_t width, height;
    } rows[] = {
        {0.0, 1.0, "none", 256, 128},  {10.0, 1.0, "none", 20, 10},  {10.0, 1.0, "floor", 16, 8},
        {10.0, 1.0, "ceil", 32, 16},   {10.0, 1.0, "round", 16, 8},  {5.0, 2.0, "none", 20, 10},
        {200.0, 1.0, "none", 256, 128}, {128.0, 1.0, "none", 256, 128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.density) + " x " + std::to_string(row.scale) + " " + row.rounding);
        KeptTextureStrip s(row.scale);
        auto density = doubleScope(tsnx::DoubleSettingId::CompactPixelsPerUnitLength, row.density);
        auto rounding = stringScope(tsnx::StringSettingId::CompactPowerOfTwoTextures, row.rounding);
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::compactToFixedTarget(s.input, s.output, 2, 100.0, nullptr, nullptr).ok()) << log.text();
        std::vector<std::int32_t> used;
        s.output.meshes[0]->collectMaterialIndices(used);
        ASSERT_EQ(used.size(), 1u);
        const auto texture = s.output.getMaterial(used[0]).getTexture(tsnx::BaseColor);
        ASSERT_TRUE(texture && texture->image) << log.text();
        EXPECT_EQ(texture->image->width(), row.width);
        EXPECT_EQ(texture->image->height(), row.height);
        // The source keeps its own texture.
        std::vector<std::int32_t> inputUsed;
        s.input.meshes[0]->collectMaterialIndices(inputUsed);
        ASSERT_EQ(inputUsed.size(), 1u);
        const auto original = s.input.getMaterial(inputUsed[0]).getTexture(tsnx::BaseColor);
        ASSERT_TRUE(original && original->image);
        EXPECT_EQ(original->image->width(), 256u);
        EXPECT_EQ(original->image->height(), 128u);
    }
}

TEST(FixedTargetCompaction, LostVertexColoursAreSaidWhenNothingIsBaked) {
    // A coloured mesh that keeps its UVs forms no atlas group, so its colours
    // are not baked anywhere; without colours nothing is said.
    auto noNormals = boolScope(tsnx::BoolSettingId::BakingGenerateNormal, false);
    auto keepUVs = boolScope(tsnx::BoolSettingId::DecimationPreserveUVs, true);
    for (bool coloured : {true, false}) {
        tsnx::Asset input, output;
        input.meshes.push_back(grid(4));
        input.meshes[0]->setMaterial(addMaterial(input, false));
        if (coloured) input.meshes[0]->colors = tsn::DoubleVector(4 * input.meshes[0]->vertexCount(), 0.5);
        addNodes(input);
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::compactToFixedTarget(input, output, 2, 100.0, nullptr, nullptr).ok()) << log.text();
        EXPECT_EQ(occurrences(log.text(), "Baking skipped. Vertex colors were lost."), coloured ? 1u : 0u)
            << log.text();
    }
}

// The power-of-two rounding with P the largest power of two not above n:
// floor P, ceil 2P, round the nearer (ties up). No size below is a power of two.
std::int64_t powerOfTwo(std::int64_t n, int mode) {
    if (mode == 0 || n < 2) return n;
    std::int64_t p = 1;
    while (2 * p <= n) p *= 2;
    if (mode == 2) return p;
    if (mode == 1) return 2 * p;
    return n - p < 2 * p - n ? p : 2 * p;
}

TEST(AtlasResolutions, PixelsPerUnitGiveTheRoundedDensityOfEachGroup) {
    // Group 0: a unit square seen at scale 3 with UVs over the unit square
    // (A / U = 9); group 1: a 2 x 1 strip whose UVs cover half the square
    // (A / U = 4); group 2: the strip without UV area (e = A = 2); a normal
    // group gets nothing.
    tsnx::Asset input, output;
    output.meshes.push_back(grid(4));
    auto strip = grid(4, 0.0);
    for (std::size_t i = 0; i < strip->positions->size(); i += 3) (*strip->positions)[i] *= 2.0;
    for (std::size_t i = 0; i < strip->uvSets[0].size(); i += 2) strip->uvSets[0][i] *= 0.5;
    output.meshes.push_back(strip);
    auto flat = grid(4, 0.0);
    for (std::size_t i = 0; i < flat->positions->size(); i += 3) (*flat->positions)[i] *= 2.0;
    for (std::size_t i = 0; i < flat->uvSets[0].size(); i += 2) flat->uvSets[0][i] = 0.25;
    output.meshes.push_back(flat);
    const std::vector<double> scales = {3.0, 1.0, 1.0};
    const double weights[3] = {9.0, 4.0, 2.0};
    for (double density : {37.0, 100.0, 1000.0}) {
        for (int mode = 0; mode <= 3; ++mode) {
            std::vector<tsnx::AtlasGroup> groups(4);
            for (std::uint64_t m = 0; m < 3; ++m) groups[m].bakeMeshes = {m};
            groups[3].kind = 2;
            groups[3].bakeMeshes = {0};
            tsnx::test::CapturedLog log;
            ASSERT_TRUE(tsnx::computeAtlasResolutions(input, output, scales, mode, nullptr, groups, density, false));
            for (int g = 0; g < 3; ++g) {
                const std::int64_t n = std::int64_t(std::sqrt(weights[g] * density * density));
                const std::int64_t expect = n > 8192 ? 8192 : std::max<std::int64_t>(1, powerOfTwo(n, mode));
                ASSERT_FALSE(groups[std::size_t(g)].resolutions.empty()) << g;
                for (const auto& [slot, size] : groups[std::size_t(g)].resolutions) {
                    EXPECT_NE(tsnx::getSlotBakeResolution(slot), 0) << slot;
                    EXPECT_EQ(size, std::make_pair(std::int32_t(expect), std::int32_t(expect)))
                        << "group " << g << " slot " << slot << " density " << density << " mode " << mode;
                }
            }
            EXPECT_TRUE(groups[3].resolutions.empty());
            EXPECT_FALSE(contains(log.text(), "limited resolution to 8192x8192.")) << log.text();
        }
    }
}

TEST(MegabyteBudget, ResultBandRestartsByAttempt) {
    // The result is too big at L or above in every attempt; below 0.8 x L it
    // is too small only after attempts 0 and 1; in between the call ends.
    PlainGrid g(20);
    double meshBytes = 0, animationBytes = 0;
    ASSERT_TRUE(tsnx::measureMeshBytes(g.input, meshBytes, animationBytes));
    const double total = meshBytes + 5120.0;
    struct Row {
        std::int32_t attempt;
        double fill; // total / L
        std::int32_t direction;
    } rows[] = {{0, 0.5, 1}, {1, 0.79, 1}, {2, 0.79, 0}, {7, 0.5, 0}, {0, 0.81, 0}, {1, 0.99, 0},
                {5, 0.9, 0}, {0, 1.01, 2}, {2, 1.5, 2},  {13, 1.01, 2}};
    for (const Row& row : rows) {
        tsnx::MegabyteCompactState state(total / row.fill / 1048576.0);
        state.attempt = row.attempt;
        tsnx::measureMegabyteAttempt(state, g.input);
        EXPECT_EQ(state.restartDirection, row.direction) << row.attempt << " " << row.fill;
        EXPECT_EQ(state.meshBytes, meshBytes);
    }
}

TEST(MegabyteCompaction, StuckDecimationIsRedoneThenPreservationIsDropped) {
    // 1,400 separate triangles (4,200 vertices) cannot shrink with topology
    // preservation: the decimation stops at 4,200 and is redone from the
    // input at 1.2 x 4,200 = 5,040; the next attempt finds the mesh above
    // 0.8 x L and starts again at attempt 0 without the preservation settings.
    SeparateTriangles s(1400);
    double meshBytes = 0, animationBytes = 0;
    ASSERT_TRUE(tsnx::measureMeshBytes(s.input, meshBytes, animationBytes));
    const double megabytes = (0.5 * meshBytes + 5120.0) / 1048576.0;
    tsnx::test::CapturedLog log;
    ASSERT_TRUE(tsnx::compactToMegabytes(s.input, s.output, nullptr, nullptr, megabytes).ok()) << log.text();
    const std::string text = log.text();
    const std::size_t stuck =
        text.find("Mesh decimiation stopped at 4200 vertices and cannot reduce further due to UV preservation.");
    const std::size_t redo = text.find("using a target number of 5040 vertices.");
    const std::size_t dropped = text.find("Model cannot fit given target size with UV and tiled texture preservation "
                                          "(mesh data would be ");
    ASSERT_NE(stuck, std::string::npos) << text;
    ASSERT_NE(redo, std::string::npos) << text;
    ASSERT_NE(dropped, std::string::npos) << text;
    EXPECT_LT(stuck, redo);
    EXPECT_LT(redo, dropped);
    EXPECT_TRUE(contains(text.substr(dropped), "mb). Will restart compact operation without UV preservation and baking."));
    EXPECT_EQ(occurrences(text, "Mesh decimiation stopped at"), 1u) << text;
    EXPECT_FALSE(contains(text, "Could not reach the target size")) << text;
    double after = 0;
    ASSERT_TRUE(tsnx::measureMeshBytes(s.output, after, animationBytes));
    EXPECT_LE(after + 5120.0, megabytes * 1048576.0);
    // The preservation settings switched off for the decimation are back.
    EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::DecimationPreserveTopology)->value);
}

TEST(MegabyteCompaction, OverriddenSettingsComeBackAfterAFailure) {
    // A position that is not a number: the writer cannot measure the input,
    // so it is not taken as fitting, and the decimation of attempt 0 fails.
    PlainGrid g(30);
    (*g.input.meshes[0]->positions)[4] = std::nan("");
    auto density = doubleScope(tsnx::DoubleSettingId::CompactPixelsPerUnitLength, 7.0);
    auto fixed = boolScope(tsnx::BoolSettingId::BakingFixedAtlasResolution, true);
    auto uvs = boolScope(tsnx::BoolSettingId::DecimationPreserveUVs, true);
    tsnx::test::CapturedLog log;
    EXPECT_FALSE(tsnx::compactToMegabytes(g.input, g.output, nullptr, nullptr, 0.01).ok()) << log.text();
    EXPECT_TRUE(contains(log.text(), "Decimating meshes.")) << log.text();
    EXPECT_EQ(tsnx::getDoubleSetting(tsnx::DoubleSettingId::CompactPixelsPerUnitLength)->value, 7.0);
    EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::BakingFixedAtlasResolution)->value);
    EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::DecimationPreserveUVs)->value);
}

TEST(MegabyteCompaction, AnimationWarningOnceOverSeveralAttempts) {
    PlainGrid g;
    const float times[3] = {0, 0.5f, 1}, moves[9] = {2, 0, 0, 2, 1, 0, 2, 0, 1};
    tsnx::Animation animation;
    tsnx::Animation::Sampler sampler;
    sampler.input = tsnx::makeBufferData(tsnx::BufferData::Scalar, 5126, 3, times);
    sampler.output = tsnx::makeBufferData(tsnx::BufferData::Vec3, 5126, 3, moves);
    animation.samplers = {sampler};
    tsnx::Animation::Channel channel;
    channel.target.node = g.input.root.children[0].id;
    channel.target.path = "translation";
    animation.channels = {channel};
    g.input.animations.push_back(animation);
    tsnx::test::CapturedLog log;
    // Below the fixed allowance every attempt is too big.
    ASSERT_TRUE(tsnx::compactToMegabytes(g.input, g.output, nullptr, nullptr, 0.004).ok());
    EXPECT_GE(occurrences(log.text(), "Restarting compression because result was too big."), 2u) << log.text();
    EXPECT_EQ(occurrences(log.text(), " mb of animation data not included in the megabyte target."), 1u) << log.text();
}

TEST(MegabyteCompaction, OneAtlasGroupTakesTheSlotSizesAsTheyAre) {
    // Fewer than two groups: every slot gets the attempt's slot size, exactly
    // with "none", rounded down to a power of two otherwise, never enlarged.
    // The attempt asks for no decimation (the result was too small and the
    // mesh is below the vertex count), so only grouping and baking run.
    for (const char* rounding : {"none", "ceil", "round"}) {
        auto mode = stringScope(tsnx::StringSettingId::CompactPowerOfTwoTextures, rounding);
        tsnx::Asset input, output;
        input.meshes.push_back(grid(2));
        input.meshes[0]->colors = tsn::DoubleVector(4 * input.meshes[0]->vertexCount(), 1.0);
        input.meshes[0]->setMaterial(addMaterial(input, false, solidTexture(7, 8, 9, 40)));
        addNodes(input);
        tsnx::copyAsset(input, output);
        tsnx::MegabyteCompactState state(100.0);
        state.attempt = 2;
        state.restartDirection = 1;
        state.textureBytes = 1e6;
        state.vertexCount = 1e9;
        std::array<std::int32_t, tsnx::kBudgetSlotCount> asked{};
        asked[0] = 37;
        asked[2] = 45;
        asked[6] = 100;
        state.slotResolution = asked;
        tsnx::ProgressListenerWrapper progress(nullptr);
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::runMegabyteAttempt(state, input, output, false, false, nullptr, progress).ok()) << log.text();
        EXPECT_FALSE(contains(log.text(), "Decimating meshes.")) << log.text();
        ASSERT_EQ(state.atlasGroups.size(), 1u) << log.text();
        const auto& resolutions = state.atlasGroups[0].resolutions;
        for (int slot = 0; slot < tsnx::kBudgetSlotCount; ++slot) {
            const std::int32_t size = state.slotResolution[std::size_t(slot)];
            EXPECT_LE(size, asked[std::size_t(slot)]) << slot;
            const std::int32_t expect = std::string(rounding) == "none" ? size : std::int32_t(powerOfTwo(size, 2));
            ASSERT_TRUE(resolutions.count(slot)) << slot;
            EXPECT_EQ(resolutions.at(slot), std::make_pair(expect, expect)) << rounding << " slot " << slot;
        }
        EXPECT_EQ(resolutions.at(0).first, std::string(rounding) == "none" ? 37 : 32) << rounding;
    }
}

} // namespace
