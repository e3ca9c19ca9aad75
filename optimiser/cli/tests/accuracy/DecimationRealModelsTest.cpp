// tsnx -d on real textured models: the helmet of the glTF fixtures, and the
// duck and the milk truck read from ../shared/realdata/models beside the
// repository (skipped with a message when it is absent). Each is decimated
// to 50, 25, 10 and 5 % of its faces with texture coordinates kept and over
// positions alone. Both keep the surface: at least 95 % of the input's area,
// and at most 0.1 % of its sampled surface farther than 1 % of its
// bounding-box diagonal from the output, both flattened into world space (a
// mesh that two nodes show, the truck's wheels, counts twice). A run that
// stops short of its target says where and why. The texture-keeping run's
// distances are held against the figures of the positions-only run at the
// face count it reached, stored below. The sanitizer trees skip them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "DecimationRows.h"
#include "FormatFixtures.h"
#include "OptimisedBuild.h"
#include "testsupport/SurfaceDistance.h"
#include "testsupport/SurfaceRule.h"
#include "testsupport/TextContains.h"

// Named apart: the test files of this program share translation units.
namespace decimation_real_models {
namespace {

namespace fs = std::filesystem;

std::string realModels() {
  const char* dir = std::getenv("KW_REALDATA_DIR");
  return (dir ? std::string(dir) : std::string(KW_REALDATA_DEFAULT_DIR)) + "/models";
}

struct Row {
  const char* model;  // under the glTF fixtures, or "real:" and a file of realModels()
  int percent;
  // The positions-only run asked for the face count the texture-keeping
  // run reaches (symmetric Hausdorff and RMS over the diagonal, in world
  // space), measured when these rows were written.
  double positionsHausdorff, positionsRms;
};

const Row kRows[] = {
    {"helmet.glb", 50, 0.01109, 0.003485},      {"helmet.glb", 25, 0.01109, 0.003485},
    {"helmet.glb", 10, 0.01109, 0.003485},      {"helmet.glb", 5, 0.01109, 0.003485},
    {"real:Duck.glb", 50, 0.00175, 0.000248},   {"real:Duck.glb", 25, 0.00367, 0.000775},
    {"real:Duck.glb", 10, 0.00844, 0.002141},   {"real:Duck.glb", 5, 0.01713, 0.003249},
    {"real:CesiumMilkTruck.glb", 50, 0.00169, 0.000193},
    {"real:CesiumMilkTruck.glb", 25, 0.00617, 0.000705},
    {"real:CesiumMilkTruck.glb", 10, 0.00888, 0.001690},
    {"real:CesiumMilkTruck.glb", 5, 0.00888, 0.001690},
};

// Every triangle of the file's scene in world space, positions welded.
tsnx::testing::Soup drawnSoup(const std::string& path) {
  tsnx::Asset asset = tsnx::testing::readGlb(path);
  EXPECT_TRUE(tsnx::flattenAsset(asset, "full", tsnx::FlattenOptions{true, false}).ok()) << path;
  return tsnx::testing::soupOf(asset);
}

struct Outcome {
  tsntest::SurfaceKept kept;
  tsntest::SurfaceDistance distance;
  std::size_t faces = 0;
  std::string log;
};

Outcome decimate(const std::string& input, int percent, bool uvs, const tsnx::test::ScratchDirectory& folder) {
  Outcome o;
  const std::string out = "out/" + std::string(uvs ? "uv" : "p") + std::to_string(percent) + ".glb";
  std::vector<std::string> args = {"-i", input};
  if (uvs) args.insert(args.end(), {"-s", "decimation:preserveUVs", "true"});
  args.insert(args.end(), {"-d", "f:" + std::to_string(percent) + "%", "-e", out});
  const auto result = tsnx::testing::runTsnx(folder.path(), args);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  o.log = result.out + result.err;
  const tsnx::testing::Soup before = drawnSoup(input);
  const tsnx::testing::Soup after = drawnSoup(folder.file(out));
  o.faces = tsnx::testing::soupOf(tsnx::testing::readGlb(folder.file(out))).indices.size() / 3;
  o.kept = tsntest::measureSurfaceKept(before.positions, before.indices, after.positions, after.indices, 100000);
  o.distance = tsntest::measureSurfaceDistance(before.positions, before.indices, after.positions, after.indices, 100000);
  return o;
}

TEST(DecimationRealModels, KeepTheSurfaceAndStayNearThePositionsOnlyRun) {
  if (!tsnx::testing::kOptimisedBuild) GTEST_SKIP() << "optimised tree only";
  const bool haveReal = fs::exists(realModels() + "/Duck.glb") && fs::exists(realModels() + "/CesiumMilkTruck.glb");
  if (!haveReal) std::printf("%s is absent: only the helmet is decimated\n", realModels().c_str());
  const tsnx::test::ScratchDirectory folder("decimate_real_models");
  double logRatio = 0;
  int cases = 0;
  for (const Row& row : kRows) {
    const std::string name = row.model;
    const bool real = name.rfind("real:", 0) == 0;
    if (real && !haveReal) continue;
    const std::string input = real ? realModels() + "/" + name.substr(5) : tsnx::testing::kFormats + "/gltf/tests/data/" + name;
    SCOPED_TRACE(name + " at " + std::to_string(row.percent) + " %");
    const tsnx::testing::Soup source = tsnx::testing::soupOf(tsnx::testing::readGlb(input));
    const std::size_t target = source.indices.size() / 3 * std::size_t(row.percent) / 100;
    for (const bool uvs : {true, false}) {
      const Outcome o = decimate(input, row.percent, uvs, folder);
      std::printf("%-24s %3d %% %-14s faces %5zu  area %.4f  far %.4f %%  hausdorff %.5f  rms %.6f\n", name.c_str(),
                  row.percent, uvs ? "texture kept" : "positions", o.faces, o.kept.area, 100 * o.kept.farShare,
                  o.distance.hausdorff, o.distance.rms);
      EXPECT_GE(o.kept.area, 0.95) << (uvs ? "texture kept" : "positions only");
      EXPECT_LE(o.kept.farShare, 0.001) << (uvs ? "texture kept" : "positions only");
      // Short of the target, the run says where it stopped and why.
      if (o.faces > target)
        EXPECT_TRUE(tsnx::test::contains(o.log, "Stopped at " + std::to_string(o.faces) + " faces to keep the surface"))
            << o.log;
      if (!uvs) continue;
      EXPECT_LE(o.distance.rms, 2.0 * row.positionsRms);
      EXPECT_LE(o.distance.hausdorff, 2.0 * row.positionsHausdorff);
      logRatio += std::log(o.distance.hausdorff / row.positionsHausdorff);
      ++cases;
    }
  }
  ASSERT_GT(cases, 0);
  const double mean = std::exp(logRatio / cases);
  std::printf("geometric mean of the Hausdorff ratios over %d cases: %.3f\n", cases, mean);
  EXPECT_LE(mean, 1.5);
}

} // namespace
} // namespace decimation_real_models
