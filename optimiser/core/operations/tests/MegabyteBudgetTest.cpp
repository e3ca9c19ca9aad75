/*
 * Checks the steps that bring an asset down to a file size in megabytes, all of which read and
 * write one MegabyteCompactState. Most tests fill in the few fields a step needs, call that step
 * alone and compare the fields it changed. The measuring tests go the other way: they encode a
 * small textured cube and check the byte counts, the per-texture entries and the restart direction
 * that the other steps take as input. Textures are identified by their shared pointer, so each one
 * in a test is a separate object even when the sizes match.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "gltf/GltfExport.h"
#include "mesh/tests/MeshTestSupport.h"
#include "operations/MegabyteBudget.h"
#include "settings/Settings.h"
#include "texture/Texture.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <algorithm>
#include <filesystem>

namespace {

using tsnx::KeptTextureInfo;
using tsnx::MegabyteCompactState;

// The state is constructed with a size in megabytes, while its budget fields hold bytes; this
// factor links the two.
constexpr double kMB = 1024.0 * 1024.0;

// The pixels are never set: these textures serve as map keys and as carriers of a width and
// height.
std::shared_ptr<tsnx::Texture> blank(std::uint64_t side) {
    return std::make_shared<tsnx::Texture>(side, side, tsnx::TextureImage::RGBA8);
}

// Leaves the divisor at its default of 1, meaning full size, and sets no measured bytes per pixel,
// so estimates built on such an entry fall back to the default rate of the slot.
KeptTextureInfo kept(const std::shared_ptr<tsnx::Texture>& texture, std::int32_t slot, double bytes,
                     std::int32_t material = 0, bool baked = false) {
    KeptTextureInfo info;
    info.materialIndex = material;
    info.texture = texture;
    info.slot = slot;
    info.bytes = bytes;
    info.baked = baked;
    return info;
}

TEST(MegabyteBudget, TextureEstimate) {
    MegabyteCompactState state(10);
    const auto emissive = blank(2048);
    auto info = kept(emissive, 3, 1e6);
    info.divisor = 4;
    state.keptTextures[emissive] = info;
    // Starting at -1 shows that the call writes both outputs, including the 0 expected for the
    // atlas.
    double atlas = -1, keptBytes = -1;
    // No measured bytes per pixel: 512 x 512 x 0.375.
    EXPECT_DOUBLE_EQ(tsnx::estimateTextureBytes(state, atlas, keptBytes), 98304.0);
    EXPECT_DOUBLE_EQ(keptBytes, 98304.0);
    EXPECT_DOUBLE_EQ(atlas, 0.0);

    // Packed slots use the smaller default; baked entries do not count.
    const auto roughness = blank(256);
    // At 256 x 256 and about 0.13125 bytes per pixel this adds 8601.6 bytes; the 1e6 bytes stored
    // in the entry play no part in the estimate.
    state.keptTextures[roughness] = kept(roughness, 2, 1e6);
    const auto baked = blank(1024);
    state.keptTextures[baked] = kept(baked, 0, 1e6, 0, true);
    // Atlas slots with a measured rate, and one below the 1e-7 floor.
    state.slotResolution[0] = 1024;
    state.slotStatistics.bytesPerPixel[0] = 0.5;
    state.slotResolution[4] = 2048;
    state.slotStatistics.bytesPerPixel[4] = 1e-8;
    // Slot 0 gives 0.5 * 1024 * 1024 = 524288 bytes. Slot 4 has a resolution too, but its rate
    // lies below the floor and it adds nothing.
    const double total = tsnx::estimateTextureBytes(state, atlas, keptBytes);
    EXPECT_DOUBLE_EQ(keptBytes, 98304.0 + 256.0 * 256.0 * 0.13124999999999998);
    EXPECT_DOUBLE_EQ(atlas, 0.5 * 1024 * 1024);
    EXPECT_DOUBLE_EQ(total, atlas + keptBytes);
}

TEST(MegabyteBudget, BudgetSplit) {
    struct Case {
        const char* what;
        bool anyKept, anyBaked, dropped;
        double keptBytes;
        double keptBudget, atlasBudget;
    };
    // In each row the two shares add up to the 10 MB handed in. Kept textures of 2 MB receive 2.04
    // MB, and 4.9 MB are given 5 MB, half of the total. Without baked textures the atlas needs
    // nothing; once preservation is dropped it gets everything, even though kept entries are still
    // listed.
    const Case cases[] = {
        {"kept and baked", true, true, false, 2 * kMB, 2.04 * kMB, 7.96 * kMB},
        {"kept above the half", true, true, false, 4.9 * kMB, 5 * kMB, 5 * kMB},
        {"only kept", true, false, false, 2 * kMB, 10 * kMB, 0},
        {"only baked", false, true, false, 0, 0, 10 * kMB},
        {"nothing", false, false, false, 0, 0, 10 * kMB},
        {"preservation dropped", true, true, true, 2 * kMB, 0, 10 * kMB},
    };
    for (const Case& c : cases) {
        MegabyteCompactState state(20);
        state.uvPreservationDropped = c.dropped;
        const auto a = blank(4), b = blank(4);
        if (c.anyKept) state.keptTextures[a] = kept(a, 0, c.keptBytes);
        // The 123 bytes of a baked entry must not show up in the kept share; the entry just
        // signals that an atlas exists.
        if (c.anyBaked) state.keptTextures[b] = kept(b, 0, 123, 0, true);
        // The budget to split is the argument, not the 20 MB the state was built with.
        tsnx::splitTextureBudget(state, 10 * kMB);
        EXPECT_DOUBLE_EQ(state.textureBudget, 10 * kMB) << c.what;
        EXPECT_NEAR(state.keptTextureBudget, c.keptBudget, 1e-6) << c.what;
        EXPECT_NEAR(state.atlasTextureBudget, c.atlasBudget, 1e-6) << c.what;
    }
}

TEST(MegabyteBudget, MeshBudget) {
    MegabyteCompactState state(1);
    state.textureBudget = 0.5 * kMB;
    // With true the larger value wins: the 1000 bytes passed in, or 95 percent of what the
    // textures and 5120 bytes of overhead leave, here 0.95 * (1048576 - 524288 - 5120) = 493209.6.
    // The next call passes 0.9 MB, which is larger and is taken as it is.
    tsnx::setMeshBudget(state, 1000, true);
    EXPECT_DOUBLE_EQ(state.meshBudget, 0.95 * (kMB - 0.5 * kMB - 5120));
    tsnx::setMeshBudget(state, 0.9 * kMB, true);
    EXPECT_DOUBLE_EQ(state.meshBudget, 0.9 * kMB);
    // With false the passed value replaces the budget even when it is lower, and a negative one
    // leaves the budget alone. The last check relies on the 1000 set here.
    tsnx::setMeshBudget(state, 1000, false);
    EXPECT_DOUBLE_EQ(state.meshBudget, 1000);
    tsnx::setMeshBudget(state, -1, false);
    EXPECT_DOUBLE_EQ(state.meshBudget, 1000);
}

TEST(MegabyteBudget, BytesPerVertex) {
    // The compression method is a setting outside the state, so it is saved here and put back at
    // the end; the checks between are EXPECTs, which do not leave the test early.
    const std::string before = tsnx::getStringSetting(tsnx::StringSettingId::ExportGeometryCompression)->value;
    MegabyteCompactState state(1);
    const std::pair<const char*, double> cases[] = {
        {"none", 60}, {"draco", 49}, {"dracoLossy", (3.0 * 14 + 3.0 * 10 + 2.0 * 12) / 8 + 32}};
    for (const auto& [method, expected] : cases) {
        tsnx::setStringSetting(tsnx::StringSettingId::ExportGeometryCompression, method);
        EXPECT_DOUBLE_EQ(tsnx::estimateBytesPerVertex(state), expected) << method;
    }
    // After the first attempt the measured size takes over: 6000 / 100 = 60. The method is still
    // dracoLossy, whose estimate would be 96 / 8 + 32 = 44, so the two sources cannot be confused.
    state.attempt = 1;
    state.meshBytes = 6000;
    state.vertexCount = 100;
    EXPECT_DOUBLE_EQ(tsnx::estimateBytesPerVertex(state), 60);
    tsnx::setStringSetting(tsnx::StringSettingId::ExportGeometryCompression, before);
}

TEST(MegabyteBudget, HalvingCyclesThroughSlotGroupsAndKeptTextures) {
    MegabyteCompactState state(1);
    state.attempt = 2;
    state.slotResolution[0] = 2048;
    state.slotResolution[4] = 1024;
    state.slotResolution[3] = 512;
    state.slotStatistics.bytesPerPixel.fill(1.0);
    const auto large = blank(1024), small = blank(512);
    state.keptTextures[large] = kept(large, 0, 4e5);
    state.keptTextures[small] = kept(small, 0, 1e5);
    // No estimate can be below a negative budget, so the loop runs into its step limit instead of
    // stopping once the textures fit.
    state.textureBudget = -1; // nothing ever fits
    state.textureBytes = 1;
    tsnx::test::CapturedLog log;
    bool slotsHalved = false;
    EXPECT_TRUE(tsnx::fitTexturesToBudget(state, false, slotsHalved));
    EXPECT_TRUE(slotsHalved);
    // The loop ends after 1001 steps with the budget still exceeded; every
    // slot is halved to nothing, the normal slot dropped on the way.
    EXPECT_EQ(state.halvingStep, 1001);
    // From 2048 it takes eleven halvings to reach 1 and a twelfth to reach 0, so 1001 steps are
    // plenty for all three slots.
    EXPECT_EQ(state.slotResolution[0], 0);
    EXPECT_EQ(state.slotResolution[3], 0);
    EXPECT_EQ(state.slotResolution[4], 0);
    // Divisors saturate instead of overflowing.
    EXPECT_GT(state.keptTextures[large].divisor, 1 << 20);
    // Doubling without a cap would overflow a 32-bit int after 31 steps; at 1 << 29 there is still
    // room for another doubling.
    EXPECT_LE(state.keptTextures[large].divisor, 1 << 29);
    EXPECT_GT(state.keptTextures[small].divisor, 1 << 20);
    // The skip message belongs to a normal texture dropped for its low resolution; here the slot
    // goes down by halving, and nothing is logged for it.
    EXPECT_EQ(log.text().find("Skipping normal texture"), std::string::npos);
}

TEST(MegabyteBudget, LowNormalResolutionIsDropped) {
    for (int side : {256, 512}) {
        MegabyteCompactState state(1);
        state.attempt = 2;
        state.slotResolution[4] = side;
        // The budget is far too large to force any halving, so dropping the normal slot is the one
        // change possible. The return value reports that change, while slotsHalved stays false.
        state.textureBudget = 1e9;
        tsnx::test::CapturedLog log;
        bool slotsHalved = false;
        EXPECT_EQ(tsnx::fitTexturesToBudget(state, false, slotsHalved), side == 256);
        EXPECT_FALSE(slotsHalved);
        EXPECT_EQ(state.slotResolution[4], side == 256 ? 0 : 512);
        EXPECT_EQ(log.text() == "Skipping normal texture due to low resolution.\n", side == 256) << log.text();
    }
    MegabyteCompactState first(1);
    bool slotsHalved = false;
    first.slotResolution[4] = 256;
    EXPECT_FALSE(tsnx::fitTexturesToBudget(first, true, slotsHalved)); // attempt 0 does nothing
    EXPECT_EQ(first.slotResolution[4], 256);
}

TEST(MegabyteBudget, SlotGroupOrder) {
    MegabyteCompactState state(1);
    state.slotResolution.fill(64);
    state.atlasTextureBudget = 0;
    std::vector<std::vector<std::int32_t>> seen;
    // Twelve groups come in a fixed order, the thirteenth call returns an empty list to mark the
    // end of the round, and the fourteenth begins again with slot 3. Slots that are packed
    // together, such as 1, 6 and 2, come as one group.
    for (int i = 0; i < 14; ++i) seen.push_back(tsnx::chooseSlotsToHalve(state));
    const std::vector<std::vector<std::int32_t>> expected = {
        {3}, {7}, {11, 12}, {13}, {14}, {15, 16}, {1, 6, 2}, {10}, {0}, {8}, {9}, {4, 5}, {}, {3}};
    EXPECT_EQ(seen, expected);
    state.atlasTextureBudget = 10;
    state.atlasTextureEstimate = 5;
    EXPECT_TRUE(tsnx::chooseSlotsToHalve(state).empty());
    // The fourteenth call left the cursor at 1. A call that finds the atlas within its budget
    // returns nothing and must not move it, or a group would be skipped later.
    EXPECT_EQ(state.slotGroupCursor, 1);
}

TEST(MegabyteBudget, LargestKeptTextureAndItsPackedPartners) {
    MegabyteCompactState state(1);
    const auto metallic = blank(8), roughness = blank(8), otherMaterial = blank(8), color = blank(8);
    state.keptTextures[metallic] = kept(metallic, 1, 900, 0);
    state.keptTextures[roughness] = kept(roughness, 2, 100, 0);
    state.keptTextures[otherMaterial] = kept(otherMaterial, 6, 100, 1);
    state.keptTextures[color] = kept(color, 0, 800, 0);
    // Metallic is the largest with 900 bytes. Roughness is halved along with it, as both are
    // packed slots of material 0; slot 6 belongs to material 1 and stays.
    EXPECT_TRUE(tsnx::halveLargestKeptTexture(state));
    EXPECT_EQ(state.keptTextures[metallic].divisor, 2);
    EXPECT_EQ(state.keptTextures[roughness].divisor, 2);
    EXPECT_EQ(state.keptTextures[otherMaterial].divisor, 1);
    EXPECT_EQ(state.keptTextures[color].divisor, 1);
    // 900 / 2 is now below 800: the colour texture is next.
    EXPECT_TRUE(tsnx::halveLargestKeptTexture(state));
    EXPECT_EQ(state.keptTextures[color].divisor, 2);
    EXPECT_EQ(state.keptTextures[metallic].divisor, 2);
    state.keptTextureBudget = 10;
    state.keptTextureEstimate = 5;
    // An estimate of 5 against a budget of 10 means nothing needs halving, which the false result
    // tells the caller.
    EXPECT_FALSE(tsnx::halveLargestKeptTexture(state));
}

// Builds an atlas group with square resolutions from pairs of slot and side length.
tsnx::AtlasGroup group(std::int32_t kind, std::initializer_list<std::pair<std::int32_t, std::int32_t>> slots) {
    tsnx::AtlasGroup g;
    g.kind = kind;
    for (auto [slot, side] : slots) g.resolutions[slot] = {side, side};
    return g;
}

TEST(MegabyteBudget, EnlargingAtlasSlots) {
    MegabyteCompactState state(1);
    state.atlasGroups = {group(0, {{0, 256}, {1, 256}, {4, 256}})};
    tsnx::TextureStatistics statistics;
    statistics.kind = 0;
    for (int slot : {0, 1, 4}) {
        // Gives slots 0 and 1 a rate of 1 byte per pixel and slot 4 half a byte; the rate is the
        // byte sum divided by the pixel sum.
        statistics.pixelSum[slot] = 256 * 256;
        statistics.byteSum[slot] = 256 * 256 * (slot == 4 ? 0.5 : 1.0);
    }
    state.atlasStatistics = {statistics};
    // Doubling a side adds three times the slot's current bytes. Slot 4 grows from 32768 to 524288
    // bytes and slot 0 from 65536 to 262144; with slot 1 that makes 851968 of the 943718 allowed,
    // and another doubling of slot 0 would need 786432 more.
    state.atlasTextureBudget = 0.9 * kMB;
    tsnx::redistributeAtlasBudget(state);
    const auto& sizes = state.atlasGroups[0].resolutions;
    // The cheaper normal slot doubles first: 256 -> 512 -> 1024 (its bytes
    // then are 0.5 MB, three times that no longer fits); the base colour
    // then takes what is left once; the packed metallic slot never changes.
    EXPECT_EQ(sizes.at(4), (std::pair<std::int32_t, std::int32_t>{1024, 1024}));
    EXPECT_EQ(sizes.at(0), (std::pair<std::int32_t, std::int32_t>{512, 512}));
    EXPECT_EQ(sizes.at(1), (std::pair<std::int32_t, std::int32_t>{256, 256}));

    // A group without statistics of its kind: nothing changes.
    MegabyteCompactState unpaired(1);
    // The group is of kind 1 while the statistics are of kind 0, so there is no rate to compute a
    // cost with, however much budget is left.
    unpaired.atlasGroups = {group(1, {{0, 256}})};
    unpaired.atlasStatistics = {statistics};
    unpaired.atlasTextureBudget = kMB;
    tsnx::redistributeAtlasBudget(unpaired);
    EXPECT_EQ(unpaired.atlasGroups[0].resolutions.at(0).first, 256);

    // A huge budget: at most 1001 doublings and no overflow.
    MegabyteCompactState huge(1e30);
    huge.atlasGroups = {group(0, {{0, 1}})};
    huge.atlasStatistics = {statistics};
    huge.atlasTextureBudget = 1e300;
    tsnx::redistributeAtlasBudget(huge);
    // A single slot stops at this side length after 29 doublings, well before the step limit
    // matters.
    EXPECT_EQ(huge.atlasGroups[0].resolutions.at(0).first, 1 << 29);
    // Forty such slots could double 1160 times: the loop stops at 1001.
    huge.atlasGroups.assign(40, group(0, {{0, 1}}));
    tsnx::redistributeAtlasBudget(huge);
    int doublings = 0;
    for (const auto& g : huge.atlasGroups) {
        // Halving back down to 1 recovers how often each side was doubled; a side of 1 << 29
        // counts 29.
        for (int side = g.resolutions.at(0).first; side > 1; side /= 2) ++doublings;
    }
    EXPECT_EQ(doublings, 1001);
}

// A cube with UV set 0 and one material with a base-colour texture.
tsnx::Asset texturedCube(const std::shared_ptr<tsnx::Texture>& texture) {
    tsnx::Asset asset;
    auto mesh = std::make_shared<tsnx::Mesh>(tsnx::test::cube());
    // There are just three UV pairs. The index c % 3 gives each triangle all three of them, so
    // every face covers the same non-empty piece of the texture.
    mesh->uvSets.push_back(tsn::DoubleVector{0, 0, 1, 0, 1, 1});
    mesh->uvIndexSets.push_back(tsn::UIntVector(mesh->indices.size(), 0));
    for (std::size_t c = 0; c < mesh->indices.size(); ++c) mesh->uvIndexSets[0][c] = std::uint32_t(c % 3);
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    // The root itself shows the mesh, so no child node is needed.
    asset.root.meshIndex = 0;
    asset.materials[0]->setTexture(tsnx::BaseColor, texture, 0, tsnx::TextureTransform{});
    return asset;
}

TEST(MegabyteBudget, MeasuringAnAttempt) {
    const auto texture = blank(64);
    const tsnx::Asset asset = texturedCube(texture);
    double meshBytes = 0, animationBytes = -1;
    // The mesh size taken here is the reference for every case below. The animation output starts
    // at -1, so the 0 must have been written by the call.
    ASSERT_TRUE(tsnx::measureMeshBytes(asset, meshBytes, animationBytes));
    EXPECT_GT(meshBytes, 0);
    EXPECT_EQ(animationBytes, 0);

    struct Case {
        const char* what;
        double megabytes;
        int attempt;
        bool inAtlas;
        int direction;
    };
    // Direction 2 means the result is too large, 1 that it is too small and another attempt is
    // due, 0 that it is accepted. The same small asset under 1 MB gives 1 at attempt 1 and 0 at
    // attempt 2, while 0.001 MB is about 1049 bytes and is exceeded.
    const Case cases[] = {
        {"too big", 0.001, 0, false, 2},
        {"too small early", 1, 1, false, 1},
        {"accepted later", 1, 2, false, 0},
        {"too big, baked", 0.001, 0, true, 2},
    };
    for (const Case& c : cases) {
        MegabyteCompactState state(c.megabytes);
        state.attempt = c.attempt;
        // The membership value 0 set below refers to this one entry, whose byte sum the
        // measurement fills in, so it has to exist beforehand.
        state.atlasStatistics.resize(1);
        if (c.inAtlas) state.atlasMembership[texture] = 0;
        tsnx::measureMegabyteAttempt(state, asset);
        EXPECT_EQ(state.restartDirection, c.direction) << c.what;
        EXPECT_GT(state.textureBytes, 0) << c.what;
        EXPECT_DOUBLE_EQ(state.meshBytes, meshBytes) << c.what;
        // An accepted attempt leaves no texture entries behind, so the checks on them do not
        // apply.
        if (c.direction == 0) {
            EXPECT_TRUE(state.keptTextures.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(state.keptTextures.size(), 1u) << c.what;
        const KeptTextureInfo& info = state.keptTextures.begin()->second;
        EXPECT_EQ(info.slot, 0);
        EXPECT_EQ(info.pixels, 64 * 64);
        EXPECT_DOUBLE_EQ(info.bytes, state.textureBytes);
        EXPECT_EQ(info.baked, c.inAtlas) << c.what;
        // A texture found in an atlas counts as baked and goes into the atlas estimate, any other
        // into the kept estimate. With one texture in the asset, either estimate equals its bytes.
        EXPECT_DOUBLE_EQ(c.inAtlas ? state.atlasTextureEstimate : state.keptTextureEstimate, info.bytes) << c.what;
        if (c.inAtlas) {
            EXPECT_DOUBLE_EQ(state.slotStatistics.bytesPerPixel[0], info.bytes / (64 * 64));
            EXPECT_DOUBLE_EQ(state.atlasStatistics[0].byteSum[0], info.bytes);
            EXPECT_EQ(state.atlasTextureHistory.at(texture), 0);
        }
        // The encoded size is remembered for the next measurement.
        EXPECT_EQ(state.encodedSizes.size(), 1u);
    }
}

// A side x side single-channel image of noise.
std::shared_ptr<tsnx::Texture> noiseMap(std::uint64_t side, std::uint32_t seed) {
    // The loop fills side * side bytes in a row, which fits a format with one byte per pixel.
    // Noise hardly compresses, so the encoded image has a size worth comparing.
    auto texture = std::make_shared<tsnx::Texture>(side, side, tsnx::TextureImage::R8);
    auto* pixels = static_cast<std::uint8_t*>(texture->image->imageNoLoad().data);
    // The seed is advanced for each pixel and wraps modulo 2^32. The top byte is taken because the
    // low bits of such a generator repeat after short periods.
    for (std::uint64_t i = 0; i < side * side; ++i) pixels[i] = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return texture;
}

// Occlusion, roughness and metallic as three textures of different sizes,
// which the writer stores as one image: the measurement counts that image,
// within the rule the compaction checks its results by, and keeps one entry
// per texture with the image's bytes per pixel.
TEST(MegabyteBudget, MeasuringTexturesTheWriterPacks) {
    const auto roughness = noiseMap(256, 1), metallic = noiseMap(128, 2), occlusion = noiseMap(64, 3);
    tsnx::Asset asset = texturedCube(blank(64));
    tsnx::Material& material = *asset.materials[0];
    material.setTexture(tsnx::Roughness, roughness, 0, tsnx::TextureTransform{});
    material.setTexture(tsnx::Metallic, metallic, 0, tsnx::TextureTransform{});
    material.setTexture(tsnx::Occlusion, occlusion, 0, tsnx::TextureTransform{});
    material.packedLayout = tsnx::Material::OcclusionRoughnessMetallic;

    MegabyteCompactState state(10);
    tsnx::measureMegabyteAttempt(state, asset);
    // An accepted attempt would leave no entries, as the test above shows, so the checks per
    // texture need a restart here.
    ASSERT_EQ(state.restartDirection, 1);
    const tsnx::test::ScratchDirectory dir("megabyte_packed");
    ASSERT_TRUE(tsnx::exportGLTF(asset, dir.file("packed.glb"), "", true, false, tsnx::GeoCompressionOptions()));
    // The real export is the yardstick: the measurement may not fall below the written size, and
    // may exceed it by at most 2 percent or the overhead allowance, whichever is larger.
    const double written = double(std::filesystem::file_size(dir.file("packed.glb")));
    const double measured = state.measuredBytes();
    EXPECT_LE(written, measured);
    EXPECT_LE(measured - written, std::max(0.02 * measured, state.overheadBytes))
        << "measured " << measured << ", written " << written;

    // The base colour plus the three packed textures.
    ASSERT_EQ(state.keptTextures.size(), 4u);
    const KeptTextureInfo& r = state.keptTextures.at(roughness);
    for (const auto& texture : {metallic, occlusion}) {
        EXPECT_NEAR(state.keptTextures.at(texture).bytesPerPixel, r.bytesPerPixel, 1e-3 * r.bytesPerPixel);
    }
    // The shared image must be divided among its three entries; counting it in full for each would
    // push this sum above the total.
    double sum = 0;
    for (const auto& [texture, info] : state.keptTextures) sum += info.bytes;
    EXPECT_DOUBLE_EQ(sum, state.textureBytes);
    EXPECT_DOUBLE_EQ(state.keptTextureEstimate, state.textureBytes);
}

TEST(MegabyteBudget, KeptTextureScales) {
    const auto texture = blank(64);
    tsnx::Asset asset = texturedCube(texture);
    MegabyteCompactState state(1);
    auto info = kept(texture, 0, 100);
    info.divisor = 4;
    // The entry is found through the texture pointer the material holds, so it is stored under
    // that same object.
    state.keptTextures[texture] = info;
    tsnx::applyKeptTextureScales(state, asset);
    const auto replaced = asset.materials[0]->getTexture(tsnx::BaseColor);
    ASSERT_TRUE(replaced);
    // The material gets a new texture of 64 / 4 = 16 pixels a side instead of a changed original,
    // which other holders of the pointer may still use.
    EXPECT_NE(replaced, texture);
    EXPECT_EQ(replaced->image->width(), 16u);
    EXPECT_EQ(replaced->image->height(), 16u);
}

} // namespace
