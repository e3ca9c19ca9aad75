// tsnx -d on real textured models: the helmet of the glTF fixtures, the
// duck and the milk truck read from ../shared/realdata/models and the
// elephant and the teapot (USD, its quads triangulated) from
// ../shared/realdata/usd beside the repository (each skipped with a message
// when it is absent). Each is decimated to 50, 25, 10 and 5 % of its faces
// with texture coordinates kept, over positions alone, and over positions
// alone without the weld of coincident vertices. Every run keeps the surface
// both ways: between 95 % and 105 % of the input's area, at most 0.1 % of
// the input's sampled surface farther than 1 % of its bounding-box diagonal
// from the output and at most 0.1 % of the output's that far from the input,
// all flattened into world space (a mesh that two nodes show, the truck's
// wheels, counts twice); and no run opens a new boundary. A run that
// stops short of its target says where and why, naming the faces it wrote.
// The texture-keeping run's distances are held against the figures of the
// positions-only run at the face count it reached, stored below. The input is measured as tsnx reads
// it (a USD stage written to GLB first). The sanitizer trees skip them.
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

std::string realData() {
  const char* dir = std::getenv("KW_REALDATA_DIR");
  return dir ? std::string(dir) : std::string(KW_REALDATA_DEFAULT_DIR);
}

struct Row {
  // Under the glTF fixtures, or "real:" and a file under realData().
  const char* model;
  int percent;
  // The positions-only run asked for the face count the texture-keeping
  // run reaches (symmetric Hausdorff and RMS over the diagonal, in world
  // space), measured when these rows were written.
  double positionsHausdorff, positionsRms;
};

const Row kRows[] = {
    {"helmet.glb", 50, 0.01109, 0.003485},      {"helmet.glb", 25, 0.01109, 0.003485},
    {"helmet.glb", 10, 0.01109, 0.003485},      {"helmet.glb", 5, 0.01109, 0.003485},
    {"real:models/Duck.glb", 50, 0.00175, 0.000248},
    {"real:models/Duck.glb", 25, 0.00367, 0.000775},
    {"real:models/Duck.glb", 10, 0.00844, 0.002141},
    {"real:models/Duck.glb", 5, 0.01713, 0.003249},
    {"real:models/CesiumMilkTruck.glb", 50, 0.00169, 0.000193},
    {"real:models/CesiumMilkTruck.glb", 25, 0.00617, 0.000705},
    {"real:models/CesiumMilkTruck.glb", 10, 0.00888, 0.001690},
    {"real:models/CesiumMilkTruck.glb", 5, 0.00888, 0.001690},
    {"real:usd/ElephantWithMonochord/SoC-ElephantWithMonochord.usdc", 50, 0.00919, 0.000448},
    {"real:usd/ElephantWithMonochord/SoC-ElephantWithMonochord.usdc", 25, 0.01099, 0.001567},
    {"real:usd/ElephantWithMonochord/SoC-ElephantWithMonochord.usdc", 10, 0.01822, 0.002627},
    {"real:usd/ElephantWithMonochord/SoC-ElephantWithMonochord.usdc", 5, 0.01822, 0.002627},
    {"real:usd/Teapot/Teapot.usd", 50, 0.00253, 0.000236},
    {"real:usd/Teapot/Teapot.usd", 25, 0.00543, 0.001011},
    {"real:usd/Teapot/Teapot.usd", 10, 0.01311, 0.003085},
    {"real:usd/Teapot/Teapot.usd", 5, 0.01311, 0.003612},
};

enum class Mode { TextureKept, Positions, PositionsUnwelded };

const char* nameOf(Mode run) {
  return run == Mode::TextureKept ? "texture kept" : run == Mode::Positions ? "positions" : "positions unwelded";
}

// What tsnx needs to read the model: a USD stage's quads are triangulated.
std::vector<std::string> readArguments(const std::string& input) {
  std::vector<std::string> args = {"-i", input};
  if (input.find(".usd") != std::string::npos) args.push_back("--triangulate");
  return args;
}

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

// The model as tsnx reads it, written as GLB (the input itself when it is one).
std::string asGlb(const std::string& input, const tsnx::test::ScratchDirectory& folder) {
  if (input.size() > 4 && input.substr(input.size() - 4) == ".glb") return input;
  const std::string out = "out/input_" + fs::path(input).stem().string() + ".glb";
  std::vector<std::string> args = readArguments(input);
  args.insert(args.end(), {"-e", out});
  const auto result = tsnx::testing::runTsnx(folder.path(), args);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  return folder.file(out);
}

Outcome decimate(const std::string& input, const std::string& reference, int percent, Mode run,
                 const tsnx::test::ScratchDirectory& folder) {
  Outcome o;
  const std::string out = "out/" + fs::path(input).stem().string() + "_" + std::to_string(int(run)) + "_" +
                          std::to_string(percent) + ".glb";
  std::vector<std::string> args = readArguments(input);
  if (run == Mode::TextureKept) args.insert(args.end(), {"-s", "decimation:preserveUVs", "true"});
  if (run == Mode::PositionsUnwelded) args.insert(args.end(), {"-s", "decimation:collapseUnconnectedVertices", "false"});
  args.insert(args.end(), {"-d", "f:" + std::to_string(percent) + "%", "-e", out});
  const auto result = tsnx::testing::runTsnx(folder.path(), args);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  o.log = result.out + result.err;
  const tsnx::testing::Soup before = drawnSoup(reference);
  const tsnx::testing::Soup after = drawnSoup(folder.file(out));
  o.faces = tsnx::testing::soupOf(tsnx::testing::readGlb(folder.file(out))).indices.size() / 3;
  o.kept = tsntest::measureSurfaceKept(before.positions, before.indices, after.positions, after.indices, 100000);
  o.distance = tsntest::measureSurfaceDistance(before.positions, before.indices, after.positions, after.indices, 100000);
  return o;
}

TEST(DecimationRealModels, KeepTheSurfaceAndStayNearThePositionsOnlyRun) {
  if (!tsnx::testing::kOptimisedBuild) GTEST_SKIP() << "optimised tree only";
  const tsnx::test::ScratchDirectory folder("decimate_real_models");
  double logRatio = 0;
  int cases = 0;
  std::string absent;
  for (const Row& row : kRows) {
    const std::string name = row.model;
    const bool real = name.rfind("real:", 0) == 0;
    const std::string input = real ? realData() + "/" + name.substr(5) : tsnx::testing::kFormats + "/gltf/tests/data/" + name;
    if (!fs::exists(input)) {
      if (absent.find(input) == std::string::npos) {
        std::printf("%s is absent: it is not decimated\n", input.c_str());
        absent += input + "\n";
      }
      continue;
    }
    SCOPED_TRACE(name + " at " + std::to_string(row.percent) + " %");
    const std::string reference = asGlb(input, folder);
    const tsnx::testing::Soup source = tsnx::testing::soupOf(tsnx::testing::readGlb(reference));
    const std::size_t target = source.indices.size() / 3 * std::size_t(row.percent) / 100;
    for (const Mode run : {Mode::TextureKept, Mode::Positions, Mode::PositionsUnwelded}) {
      const Outcome o = decimate(input, reference, row.percent, run, folder);
      std::printf("%-24.24s %3d %% %-18s faces %5zu  area %.4f  far %.4f %% / %.4f %%  new open %zu  hausdorff %.5f  "
                  "rms %.6f\n",
                  fs::path(name).filename().c_str(), row.percent, nameOf(run), o.faces, o.kept.area,
                  100 * o.kept.farShare, 100 * o.kept.outputFarShare, o.kept.newOpenEdges, o.distance.hausdorff,
                  o.distance.rms);
      SCOPED_TRACE(nameOf(run));
      EXPECT_GE(o.kept.area, 0.95);
      EXPECT_LE(o.kept.area, 1.05);
      EXPECT_LE(o.kept.farShare, 0.001);
      EXPECT_LE(o.kept.outputFarShare, 0.001);
      // Short of the target, the run says where it stopped and why.
      const std::string stop = "Stopped at " + std::to_string(o.faces) + " faces to keep the surface";
      EXPECT_EQ(o.kept.newOpenEdges, 0u);
      if (o.faces > target) EXPECT_TRUE(tsnx::test::contains(o.log, stop)) << o.log;
      if (run != Mode::TextureKept) continue;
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
