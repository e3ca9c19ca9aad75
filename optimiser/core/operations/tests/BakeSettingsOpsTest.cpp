/*
 * Checks how stored settings become a sample count, a bake record, per-slot resolutions and the
 * set of slots to generate. The settings are shared state, so tests change them through scope
 * objects whose destructors put the earlier values back, even when a test leaves early.
 * Expectations made before an override rely on the defaults still being in place. Where messages
 * matter, the log capture is created before the call under test.
 */
#include <gtest/gtest.h>

#include "operations/BakeSettingsOps.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"

#include <string>
#include "testsupport/TextContains.h"

namespace {

using tsnx::test::contains;

// Members initialise in declaration order before the constructor body runs, so the old value is
// read before the new one is written.
struct IntSettingScope {
    IntSettingScope(int id, std::int32_t v) : id(id), saved(tsnx::getIntSetting(id)->value) { tsnx::setIntSetting(id, v); }
    ~IntSettingScope() { tsnx::setIntSetting(id, saved); }
    int id;
    std::int32_t saved;
};
struct RealScope {
    RealScope(int id, double v) : id(id), saved(tsnx::getDoubleSetting(id)->value) { tsnx::setDoubleSetting(id, v); }
    ~RealScope() { tsnx::setDoubleSetting(id, saved); }
    int id;
    double saved;
};
struct BoolSettingScope {
    BoolSettingScope(int id, bool v) : id(id), saved(tsnx::getBoolSetting(id)->value) { tsnx::setBoolSetting(id, v); }
    ~BoolSettingScope() { tsnx::setBoolSetting(id, saved); }
    int id;
    bool saved;
};

TEST(BakeSettingsOps, SampleCountMapsUnsupportedValuesWithAWarning) {
    struct Row {
        std::int32_t stored;
        std::uint64_t expected;
        bool warns;
    };
    // Unsupported counts drop to the nearest supported one below, so 3 gives 1, 6 gives 4 and 12
    // gives 8; 0 is raised to 1. The stored -1 is read as a huge unsigned number and therefore
    // ends at 16, not 1.
    const Row rows[] = {{1, 1, false}, {4, 4, false}, {8, 8, false}, {16, 16, false}, {0, 1, true},
                        {3, 1, true},  {6, 4, true},  {12, 8, true}, {17, 16, true}, {-1, 16, true}};
    for (const Row& row : rows) {
        IntSettingScope scope(tsnx::IntSettingId::BakingSampleCount, row.stored);
        tsnx::test::CapturedLog log;
        EXPECT_EQ(tsnx::getBakeSampleCount(), row.expected) << row.stored;
        const std::string text = log.text();
        // Comparing with the flag checks both directions: supported values must stay silent.
        EXPECT_EQ(contains(text, "Baking sample count of: \""), row.warns) << row.stored;
        if (row.warns) {
            EXPECT_TRUE(contains(text, "\" not supported. Using \"" + std::to_string(row.expected) + "\" instead"))
                << text;
        }
    }
    // The warning prints the value after conversion to 64-bit unsigned, where -1 is 2^64 - 1.
    IntSettingScope scope(tsnx::IntSettingId::BakingSampleCount, -1);
    tsnx::test::CapturedLog log;
    tsnx::getBakeSampleCount();
    EXPECT_TRUE(contains(log.text(), "\"18446744073709551615\"")) << log.text();
}

TEST(BakeSettingsOps, BakeRecordClampsAndFallsBackToTheFillRadius) {
    tsn::BakeSettings d = tsnx::makeBakeSettings(false);
    EXPECT_EQ(d.sampleCount, 4u);
    EXPECT_EQ(d.occlusionSamples, 32u);
    EXPECT_EQ(d.inpaintRadius, 32.0);
    EXPECT_EQ(d.normalInpaintRadius, 32.0); // -1 falls back to the fill radius
    EXPECT_EQ(d.sourceIsEmpty, 0);
    EXPECT_EQ(d.finalize, 1);

    // Zero is a valid radius of its own and must not trigger the fallback that -1 does.
    RealScope normalRadius(tsnx::DoubleSettingId::InpaintingNormalMapRadius, 0.0);
    RealScope filter(tsnx::DoubleSettingId::AoFilterRadius, 100.0);
    RealScope cage(tsnx::DoubleSettingId::BakingMaxCageDistance, 5.0);
    IntSettingScope ao(tsnx::IntSettingId::AoTextureSamples, -7);
    tsn::BakeSettings s = tsnx::makeBakeSettings(true);
    EXPECT_EQ(s.normalInpaintRadius, 0.0);
    EXPECT_EQ(s.occlusionFilterRadius, 16.0);
    EXPECT_EQ(s.cageDistance, 1.0);
    EXPECT_EQ(s.occlusionSamples, 0u); // raised to the minimum only
    EXPECT_EQ(s.sourceIsEmpty, 1);
}

TEST(BakeSettingsOps, DefaultResolutionsCoverTwentySlots) {
    // This one setting sizes both slots 4 and 5, while slot 0 keeps its 2048 default.
    IntSettingScope normal(tsnx::IntSettingId::BakingNormalMapResolution, 512);
    const tsnx::SlotResolutionMap map = tsnx::defaultBakeResolutions();
    EXPECT_EQ(map.size(), 20u);
    for (int slot = 20; slot < 23; ++slot)
        EXPECT_EQ(map.count(slot), 0u);
    EXPECT_EQ(map.at(4), std::make_pair(512, 512));
    EXPECT_EQ(map.at(5), std::make_pair(512, 512));
    EXPECT_EQ(map.at(0), std::make_pair(2048, 2048));
}

TEST(BakeSettingsOps, LimitClampsVisitedSlotsAndWarnsOnce) {
    {
        // Each side is clamped on its own, without keeping the aspect ratio: 20000 x 9000 becomes
        // 16384 x 9000.
        tsnx::SlotResolutionMap map{{0, {20000, 9000}}, {3, {30000, 100}}};
        tsnx::test::CapturedLog log;
        tsnx::limitBakeResolutions(map);
        EXPECT_EQ(map.at(0), std::make_pair(16384, 9000));
        EXPECT_EQ(map.at(3), std::make_pair(16384, 100));
        const std::string text = log.text();
        const std::string over = "Limiting to 16384 pixels.";
        // Equal first and last positions rule out a second message, but also hold when there is
        // none, so the next check is needed too.
        EXPECT_EQ(text.find(over), text.rfind(over));
        EXPECT_TRUE(contains(text, over)) << text;
        EXPECT_TRUE(contains(text, "very high resolution")) << text;
    }
    {
        // Slot 8 is not among the visited slots, so its oversized entry stays and nothing is
        // logged.
        tsnx::SlotResolutionMap map{{8, {20000, 9000}}};
        tsnx::test::CapturedLog log;
        tsnx::limitBakeResolutions(map);
        EXPECT_EQ(map.at(8), std::make_pair(20000, 9000));
        EXPECT_EQ(log.text(), "");
    }
}

TEST(BakeSettingsOps, GeneratedSlotsFollowTheSwitches) {
    EXPECT_EQ(tsnx::generatedBakeSlots(), (std::set<int>{4}));
    // Turning this off moves the normal map from slot 4 to slot 5; the other two switches add 6
    // and 7.
    BoolSettingScope ts(tsnx::BoolSettingId::BakingTangentSpaceNormals, false);
    BoolSettingScope ao(tsnx::BoolSettingId::AoEnabled, true);
    BoolSettingScope disp(tsnx::BoolSettingId::BakingGenerateDisplacement, true);
    EXPECT_EQ(tsnx::bakedNormalSlot(), 5);
    EXPECT_EQ(tsnx::generatedBakeSlots(), (std::set<int>{5, 6, 7}));
    // Only slot 5 drops out, as the other outputs do not depend on the normal map being generated.
    BoolSettingScope gen(tsnx::BoolSettingId::BakingGenerateNormal, false);
    EXPECT_EQ(tsnx::generatedBakeSlots(), (std::set<int>{6, 7}));
}

} // namespace
