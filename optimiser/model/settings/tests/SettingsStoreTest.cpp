/*
 * Pins the behaviour of the shared settings store: start-up defaults, slot tables and name maps,
 * lookups, setters and the listing by group. The tests work on the one store that
 * tsnx::settingsStore() returns, so a value changed in one test is seen by those that run later.
 * The first test reads what start-up left and has to come before the test that changes values,
 * which is the order gtest uses by default. That later test ends with restoreDefaults(), which
 * puts the defaults back for whatever follows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include <omp.h>

#include "base/CoreServices.h"
#include "settings/Settings.h"

namespace {

using tsnx::getBoolSetting;
using tsnx::getDoubleSetting;
using tsnx::getIntSetting;
using tsnx::getStringSetting;

// Restores a setting of any type to its default after a test changed it.
void restoreDefaults() {
  auto& store = tsnx::settingsStore();
  for (auto* s : store.bools) {
    if (s) s->value = s->defaultValue;
  }
  for (auto* s : store.doubles) {
    if (s) s->value = s->defaultValue;
  }
  // Log level and thread count go through the setter because the loops write value directly and
  // would leave the logger and OpenMP as the test set them. The arguments 3 and 0 are the defaults
  // that DefaultsAfterStartUp expects.
  tsnx::setIntSetting(tsnx::IntSettingId::LoggingInfoLevel, 3);
  tsnx::setIntSetting(tsnx::IntSettingId::GeneralMaxConcurrentThreads, 0);
  for (auto* s : store.ints) {
    if (s) s->value = s->defaultValue;
  }
  for (auto* s : store.strings) {
    if (s) s->value = s->defaultValue;
  }
}

TEST(SettingsStoreTest, DefaultsAfterStartUp) {
  using Value = std::variant<bool, int, double, const char*>;
  struct Case {
    const char* key;
    Value value;
  };
  // The type of the literal selects the finder that is asked: 3 goes to the int settings, 60.0 to
  // the double settings. Writing 60 instead would search the ints for that key and fail.
  const Case cases[] = {
      {"ao:enabled", false},
      {"export:preferBinaryFormat", true},
      {"export:writeInfo", false},
      {"general:dataConsistencyChecks", false},
      {"logging:infoLevel", 3},
      {"export:jpgQuality", 90},
      {"general:maxConcurrentThreads", 0},
      {"baking:sampleCount", 4},
      {"qa:silhouette_resolution", 400},
      {"geoCompression:uvQuantization", 12},
      {"general:normalsHardAngleDeg", 60.0},
      {"export:scaling", 1.0},
      {"packing:chartPadding", std::ldexp(1.0, -11)},
      {"inpainting:normalMapRadius", -1.0},
      {"baking:forcedDisplacementMin", 0.0},
      {"decimation:collapseDistanceThreshold", 0.005},
      {"compact:removeSmallFeatures", ""},
      {"export:textureMapFilePrefix", ""},
      {"export:normalMapFormat", "auto"},
      {"export:specularMapFormat", "auto"},
      {"decimation:defaultTarget", "f:20000"},
      {"general:errorStream", "stderr"},
      {"general:infoStream", "stdout"},
      {"general:progressStream", "none"},
      {"material:defaultBaseColor", "1 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    int id = -1;
    if (std::holds_alternative<bool>(c.value)) {
      ASSERT_TRUE(tsnx::findBoolSetting(c.key, id));
      EXPECT_EQ(getBoolSetting(id)->value, std::get<bool>(c.value));
    } else if (std::holds_alternative<int>(c.value)) {
      ASSERT_TRUE(tsnx::findIntSetting(c.key, id));
      EXPECT_EQ(getIntSetting(id)->value, std::get<int>(c.value));
    } else if (std::holds_alternative<double>(c.value)) {
      ASSERT_TRUE(tsnx::findDoubleSetting(c.key, id));
      // Compared without tolerance, so packing:chartPadding must be exactly 2^-11 = 0.00048828125.
      EXPECT_EQ(getDoubleSetting(id)->value, std::get<double>(c.value));
    } else {
      ASSERT_TRUE(tsnx::findStringSetting(c.key, id));
      EXPECT_EQ(getStringSetting(id)->value, std::get<const char*>(c.value));
    }
  }
  // The ids are raw slot numbers, so a setting inserted ahead of a block shifts it and breaks the
  // loop. The ranges 6 to 21 and 35 to 51 leave out the empty int slot 58, whose null pointer must
  // not be followed.
  for (int id = 6; id <= 21; ++id) {
    EXPECT_EQ(getIntSetting(id)->value, 16384) << id;
  }
  for (int id = 35; id <= 51; ++id) {
    EXPECT_EQ(getIntSetting(id)->value, 2048) << id;
  }
}

TEST(SettingsStoreTest, SlotsMapsAndEmptySlots) {
  const auto& store = tsnx::settingsStore();
  // The vectors count slots and the maps count registered keys, so the difference is the number of
  // empty slots: 39 - 38 = 1 for bools, 63 - 62 = 1 for ints, none for doubles and 40 - 38 = 2 for
  // strings.
  EXPECT_EQ(store.bools.size(), 39u);
  EXPECT_EQ(store.ints.size(), 63u);
  EXPECT_EQ(store.doubles.size(), 22u);
  EXPECT_EQ(store.strings.size(), 40u);
  EXPECT_EQ(store.boolMap.size(), 38u);
  EXPECT_EQ(store.intMap.size(), 62u);
  EXPECT_EQ(store.doubleMap.size(), 22u);
  EXPECT_EQ(store.stringMap.size(), 38u);
  EXPECT_EQ(getBoolSetting(37), nullptr);
  EXPECT_EQ(getIntSetting(58), nullptr);
  EXPECT_EQ(getStringSetting(26), nullptr);
  EXPECT_EQ(getStringSetting(30), nullptr);
  // No expectation follows these two calls; they pass by returning without going through the null
  // slot.
  tsnx::setStringSetting(26, "ignored"); // an empty slot is left alone
  tsnx::setIntSetting(58, 1);
  // Every registered setting carries its map key as its name.
  for (const auto& [key, id] : store.intMap) {
    EXPECT_EQ(store.ints[id]->name, key);
  }
  for (const auto& [key, id] : store.stringMap) {
    EXPECT_EQ(store.strings[id]->name, key);
  }
}

TEST(SettingsStoreTest, LookupsByKeyAndName) {
  int id = -7;
  EXPECT_TRUE(tsnx::findStringSetting("export:sheenColorMapFormat", id));
  EXPECT_EQ(id, 29);
  EXPECT_TRUE(tsnx::findStringSetting("export:clearcoatNormalMapFormat", id));
  EXPECT_EQ(id, 27);
  EXPECT_TRUE(tsnx::findDoubleSetting("decimation:qualityWeight", id));
  EXPECT_EQ(id, 3);
  EXPECT_EQ(tsnx::getStringSettingName(29), "export:sheenColorMapFormat");
  EXPECT_EQ(tsnx::getStringSettingName(30), "unknown");
  EXPECT_EQ(tsnx::getBoolSettingName(37), "unknown");
  EXPECT_EQ(tsnx::getIntSettingName(58), "unknown");

  // Keys match by exact case and spelling: unwrapping:method and qa:silhouette_resolution exist,
  // their variants here do not. A failed lookup must leave id alone, so -7 has to survive all the
  // misses of the loop.
  id = -7;
  for (const char* missing : {"Decimation:preserveUVs", "Unwrapping:method", "packing:pixelDistance",
                              "qa:silhouetteResolution", ""}) {
    EXPECT_FALSE(tsnx::findBoolSetting(missing, id)) << missing;
    EXPECT_FALSE(tsnx::findDoubleSetting(missing, id)) << missing;
    EXPECT_FALSE(tsnx::findIntSetting(missing, id)) << missing;
    EXPECT_FALSE(tsnx::findStringSetting(missing, id)) << missing;
  }
  EXPECT_EQ(id, -7); // untouched
  // The types have separate key maps, so a bool key is not found among the ints.
  EXPECT_FALSE(tsnx::findIntSetting("ao:enabled", id));
  EXPECT_TRUE(tsnx::findBoolSetting("ao:enabled", id));
  EXPECT_EQ(id, 0);
}

TEST(SettingsStoreTest, SettersAndTheirSideEffects) {
  tsnx::setBoolSettingByName("export:writeInfo", true); // hidden, still settable
  EXPECT_TRUE(getBoolSetting(tsnx::BoolSettingId::ExportWriteInfo)->value);
  tsnx::setBoolSettingByName("no:such", true); // ignored

  // The setter stores the number as given but applies a limited one: -1 and 7 both end as log
  // level 4, while 2 passes unchanged.
  tsnx::setIntSetting(tsnx::IntSettingId::LoggingInfoLevel, -1);
  EXPECT_EQ(tsn::getLogLevel(), 4);
  EXPECT_EQ(getIntSetting(tsnx::IntSettingId::LoggingInfoLevel)->value, -1);
  tsnx::setIntSettingByName("logging:infoLevel", 7);
  EXPECT_EQ(tsn::getLogLevel(), 4);
  EXPECT_EQ(getIntSetting(tsnx::IntSettingId::LoggingInfoLevel)->value, 7);
  tsnx::setIntSetting(tsnx::IntSettingId::LoggingInfoLevel, 2);
  EXPECT_EQ(tsn::getLogLevel(), 2);

  // A positive count becomes the OpenMP maximum; -3 selects the processor count, yet is still
  // stored as -3.
  tsnx::setIntSetting(tsnx::IntSettingId::GeneralMaxConcurrentThreads, 2);
  EXPECT_EQ(omp_get_max_threads(), 2);
  tsnx::setIntSetting(tsnx::IntSettingId::GeneralMaxConcurrentThreads, -3);
  EXPECT_EQ(omp_get_max_threads(), omp_get_num_procs());
  EXPECT_EQ(getIntSetting(tsnx::IntSettingId::GeneralMaxConcurrentThreads)->value, -3);

  tsnx::setIntSettingByName("export:jpgQuality", 1000); // ranges are documentation only
  EXPECT_EQ(getIntSetting(tsnx::IntSettingId::ExportJpgQuality)->value, 1000);
  tsnx::setDoubleSettingByName("ao:filterRadius", 100);
  EXPECT_EQ(getDoubleSetting(tsnx::DoubleSettingId::AoFilterRadius)->value, 100);
  tsnx::setStringSettingByName("unwrapping:method", "whatever");
  EXPECT_EQ(getStringSetting(tsnx::StringSettingId::UnwrappingMethod)->value, "whatever");
  // Reached even when an expectation above failed, since EXPECT, unlike ASSERT, does not leave the
  // test.
  restoreDefaults();
}

TEST(SettingsStoreTest, GroupListingSkipsHiddenSettingsAndKeepsKeyOrder) {
  // Three blank groups go in and exactly 18 must come out, so earlier contents of the vector do
  // not add to the result. The ASSERT on the size guards the access to groups[17].
  std::vector<tsnx::SettingsGroup> groups(3);
  tsnx::listSettingsByGroup(groups);
  ASSERT_EQ(groups.size(), 18u);
  EXPECT_EQ(groups[0].title, "General");
  EXPECT_EQ(groups[1].title, "Log");
  EXPECT_EQ(groups[17].title, "Visibility");
  EXPECT_EQ(groups[1].intIds, std::vector<int>{tsnx::IntSettingId::LoggingInfoLevel});
  EXPECT_TRUE(groups[1].boolIds.empty());
  // General: the stream settings and dataConsistencyChecks are hidden.
  EXPECT_TRUE(groups[0].boolIds.empty());
  EXPECT_EQ(groups[0].stringIds, std::vector<int>{tsnx::StringSettingId::GeneralNormalsComputationMethod});
  EXPECT_EQ(groups[0].intIds, std::vector<int>{tsnx::IntSettingId::GeneralMaxConcurrentThreads});
  EXPECT_EQ(groups[0].doubleIds, std::vector<int>{tsnx::DoubleSettingId::GeneralNormalsHardAngleDeg});
  // Visibility: only visibility:quality is visible.
  EXPECT_EQ(groups[17].stringIds, std::vector<int>{tsnx::StringSettingId::VisibilityQuality});
  EXPECT_TRUE(groups[17].boolIds.empty());
}

} // namespace
