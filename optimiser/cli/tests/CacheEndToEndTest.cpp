// tsnx runs that read and write the workshop cache file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iomanip>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "WorkshopFixture.h"
#include "asset/Asset.h"
#include "cache/AssetCache.h"
#include "archive/BoundedBinaryIArchive.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;

// Four of the bad-input cases below share this text: a truncated file, a PNG under the cache
// extension, a huge count and an overly deep node chain. The outdated file has its own message and
// exit code.
const char* const kCorrupted =
    "ERROR: Could not load TSNCache file. The file may be corrupted or may have been created by another tsnx "
    "version.\n";

// A scratch folder holding workshop.tsncache (and the PNG its file texture names).
std::string workshopFolder(const std::string& name) {
  const std::string folder = makeScratchFolder(name);
  tsnx::test::writeWorkshopPng(folder + "/wood.png");
  // The asset names its texture by the relative path "wood.png", so the PNG written above has to
  // sit in the same folder as the cache.
  writeText(folder + "/workshop.tsncache", tsnx::test::saveToBytes(tsnx::test::makeWorkshopAsset("wood.png")));
  return folder;
}

// Reads a written cache in the test process through the library's own reader, so tests can inspect
// values as well as bytes. A failed read is recorded with EXPECT and does not stop the caller,
// which then goes on with whatever the asset holds.
tsnx::Asset loadCache(const std::string& path) {
  const std::string bytes = readText(path);
  tsnx::MemoryInputBuffer in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  tsnx::Asset asset;
  EXPECT_EQ(tsnx::readAssetCache(in, bytes.size(), asset).code(), 0) << path;
  return asset;
}

TEST(CacheEndToEndTest, CopyIsByteIdentical) {
  const std::string folder = workshopFolder("cache_copy");
  const auto result = runTsnx(folder, {"-i", "workshop.tsncache", "-e", "out/copy.tsncache"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, "Loading asset from file \"workshop.tsncache\".\n")) << result.out;
  EXPECT_TRUE(contains(result.out, "Saving mesh to file \"out/copy.tsncache\".\n")) << result.out;
  // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both binary files on a
  // mismatch.
  EXPECT_TRUE(readText(folder + "/out/copy.tsncache") == readText(folder + "/workshop.tsncache"));
}

TEST(CacheEndToEndTest, CentringChangesOnlyTheWrittenCopy) {
  const std::string folder = workshopFolder("cache_centre");
  // Settings apply in command-line order: the centring is switched off again
  // for the last copy, which shows that the asset on the stack is unchanged.
  const auto result = runTsnx(folder, {"-i", "workshop.tsncache", "-s", "export:centerModel", "true", "-e",
                                       "out/centered.tsncache", "-e", "out/twice.tsncache", "-s",
                                       "export:centerModel", "false", "-e", "out/again.tsncache"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  tsnx::BoundingBox box;
  loadCache(folder + "/out/centered.tsncache").boundingBox(box);
  // The box is centred on an axis when min and max cancel, for example -1.5 and 1.5. The tolerance
  // leaves room for rounding in the shift.
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(box.min[axis] + box.max[axis], 0.0, 1e-12) << axis;
  // Centring is still on for the second export, so an offset that built up from one export to the
  // next would make these files differ.
  EXPECT_TRUE(readText(folder + "/out/twice.tsncache") == readText(folder + "/out/centered.tsncache"));
  EXPECT_TRUE(readText(folder + "/out/again.tsncache") == readText(folder + "/workshop.tsncache"));
}

TEST(CacheEndToEndTest, ZUpRotationHasTheExactQuaternion) {
  const std::string folder = workshopFolder("cache_zup");
  // The setting must be on when the import runs.
  const auto result =
      runTsnx(folder, {"-s", "import:rotateZUp", "true", "-i", "workshop.tsncache", "-e", "out/zup.tsncache"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const tsnx::Asset asset = loadCache(folder + "/out/zup.tsncache");
  // Eigen's coeffs() order is x, y, z, w, so this is a turn of -90 degrees about X, which takes +Z
  // to +Y. The x and w magnitudes differ in the last digit on purpose: they are distinct doubles,
  // and the check below is exact to the bit.
  const double expected[4] = {-0.7071067811865475, 0, 0, 0.7071067811865476};
  const Eigen::Vector4d got = asset.root.rotation.coeffs();
  // memcmp is stricter than ==: a negative zero in y or z would fail here too. Seventeen digits
  // are enough to tell neighbouring doubles apart in the failure message.
  EXPECT_EQ(std::memcmp(got.data(), expected, sizeof(expected)), 0)
      << std::setprecision(17) << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
}

TEST(CacheEndToEndTest, MetricsHaveImportExportAndGlobalNodes) {
  const std::string folder = workshopFolder("cache_metrics");
  const auto result =
      runTsnx(folder, {"-i", "workshop.tsncache", "--write_metrics", "out/run.json", "-e", "out/x.tsncache"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string metrics = readText(folder + "/out/run.json");
  // The names are searched with their quotes as plain text, so this shows that the keys are
  // present but says nothing about their nesting or values. The "export" key must appear even
  // though --write_metrics comes before -e on the command line.
  for (const char* node : {"\"import\"", "\"export\"", "\"global\""}) {
    EXPECT_TRUE(contains(metrics, node)) << node << "\n" << metrics;
  }
}

TEST(CacheEndToEndTest, BadCachesAndFailedWrites) {
  const std::string folder = workshopFolder("cache_bad");
  const std::string workshop = readText(folder + "/workshop.tsncache");
  std::string outdated = workshop;
  // Changing this one byte must give the out-of-date error with exit code 2 and not the corruption
  // error. Offsets 41 here and 54 below are fixed positions in the saved bytes, so a change to the
  // layout before them means adjusting both.
  outdated[41] = 8;
  std::string hugeCount = workshop;
  const std::uint64_t huge = std::uint64_t(1) << 59;
  // The eight bytes become 2^59, far more than the file could hold data for. The run must still
  // end with the ordinary corruption message and exit code 1.
  std::memcpy(hugeCount.data() + 54, &huge, 8);
  writeText(folder + "/truncated.tsncache", workshop.substr(0, workshop.size() * 2 / 3));
  writeText(folder + "/outdated.tsncache", outdated);
  writeText(folder + "/huge.tsncache", hugeCount);
  writeText(folder + "/picture.tsncache", readText(folder + "/wood.png"));
  // The chain of 1100 nodes is saved without trouble in the test process; it is the load in tsnx
  // that has to refuse it.
  writeText(folder + "/deep.tsncache", tsnx::test::saveToBytes(tsnx::test::makeNodeChainAsset(1100)));
  tsnx::Asset flat;
  // One default-constructed mesh gives a cache that loads but has no geometry, so the failure
  // appears at export and not at import.
  flat.meshes.push_back(std::make_shared<tsnx::Mesh>());
  writeText(folder + "/flat.tsncache", tsnx::test::saveToBytes(flat));
  // A regular file takes the name "out", so the directory out/sub cannot be created. For this
  // reason the other exports in this test must not go below out/.
  writeText(folder + "/out", "a regular file");

  struct Case {
    std::vector<std::string> arguments;
    std::string error;
    int exitCode;
  };
  const Case cases[] = {
      {{"-i", "truncated.tsncache"}, kCorrupted, 1},
      {{"-i", "outdated.tsncache"}, "ERROR: TSNCache file is out of date and cannot be read.\n", 2},
      {{"-i", "nosuch.tsncache"}, "ERROR: Cannot open TSNCache file \"nosuch.tsncache\".\n", 1},
      {{"-i", "picture.tsncache"}, kCorrupted, 1},
      {{"-i", "huge.tsncache"}, kCorrupted, 1},
      {{"-i", "deep.tsncache"}, kCorrupted, 1},
      {{"-i", "workshop.tsncache", "-e", "/proc/x.tsncache"}, "ERROR: Cannot write TSNCache file \"/proc/x.tsncache\".\n",
       1},
      {{"-i", "workshop.tsncache", "-e", "out/sub/x.tsncache"}, "ERROR: Unable to create directory 'out/sub'!\n", 1},
  };
  for (const Case& c : cases) {
    const auto result = runTsnx(folder, c.arguments);
    // arguments[1] is the input file name in every case and serves as the label. The two
    // workshop.tsncache cases share it, so the printed output is what tells them apart.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[1] << "\n" << result.out << result.err;
    EXPECT_TRUE(contains(result.err, c.error)) << c.arguments[1] << "\n" << result.err;
  }
  // /proc accepts no new files, even from root, which makes it a dependable unwritable target on
  // Linux.
  EXPECT_FALSE(std::filesystem::exists("/proc/x.tsncache"));

  const auto skipped = runTsnx(folder, {"-i", "flat.tsncache", "-e", "flat_copy.tsncache"});
  // Asked for a file and writing none is a failure.
  EXPECT_EQ(skipped.exitCode, 1) << skipped.out << skipped.err;
  // The message is checked in two pieces, its start and its end, which leaves the reason in
  // between free to change.
  EXPECT_TRUE(contains(skipped.err, "ERROR: Asset has no geometry: ")) << skipped.err;
  EXPECT_TRUE(contains(skipped.err, ", so nothing was written to \"flat_copy.tsncache\".\n"))
      << skipped.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/flat_copy.tsncache"));
}

} // namespace
