// The duplicate, pop, flatten, scale and view-matrix commands: in-process on
// the asset stack and through the tsnx program.

#include <gtest/gtest.h>

#include <filesystem>

#include "ChildProcess.h"
#include "asset/Asset.h"
#include "asset/tests/AssetTestSupport.h"
#include "cli/AtlasCommands.h"
#include "cli/FileCommands.h"
#include "cli/SimplificationCommand.h"
#include "cli/StackCommands.h"
#include "mesh/tests/MeshTestSupport.h"
#include "settings/ViewMatrix.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"

namespace tsnx {
namespace {

namespace fs = std::filesystem;
using testing::makeScratchFolder;
using testing::readText;
using testing::runTsnx;

using tsnx::testing::kFormats;

using tsnx::test::contains;

// Empties the global stack on entry and again on leaving, also when a failing ASSERT ends the test
// early, so no asset reaches the next test.
struct StackScope {
  StackScope() { assetStack.clear(); }
  ~StackScope() { assetStack.clear(); }
};

// Each call builds a new asset with a mesh of its own, so a case cannot see what an earlier one
// did to its cube. The sides are 1 long, which the scale test relies on.
std::shared_ptr<Asset> cubeAsset() {
  auto asset = std::make_shared<Asset>();
  asset->meshes.push_back(std::make_shared<Mesh>(test::cube()));
  // The root node names the mesh by its position in the list above.
  asset->root.meshIndex = 0;
  return asset;
}

// Gives the lengths of the box and not its corners, so the result does not depend on where the
// asset lies or whether it was mirrored.
std::array<double, 3> boxSize(const Asset& asset) {
  BoundingBox box;
  asset.boundingBox(box);
  return {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
}

TEST(StackCommands, DuplicatesShareNothingWithTheirSource) {
  StackScope stack;
  // The test reads info lines from the log, and they are printed from level 3 on.
  test::LogLevelScope level(3);
  test::CapturedLog log;
  tsn::Metrics metrics;
  ASSERT_TRUE(LoadFileCommand(kFormats + "/gltf/tests/data/helmet.glb").execute(metrics).ok());
  const std::size_t triangles = assetStack.back()->meshes[0]->triangleCount();
  ASSERT_TRUE(DuplicateCommand().execute(metrics).ok());
  ASSERT_TRUE(DuplicateCommand().execute(metrics).ok());
  ASSERT_EQ(assetStack.size(), 3u);
  EXPECT_TRUE(contains(log.text(), "Duplicating the asset on the top of the stack.\n"));
  // Each asset is compared with the one below it, by pointer: a duplicate needs mesh and material
  // objects of its own, not just equal contents.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_NE(assetStack[i]->meshes[0], assetStack[i - 1]->meshes[0]);
    EXPECT_NE(assetStack[i]->materials[0], assetStack[i - 1]->materials[0]);
  }
  // The decimation works on the top asset, number 2. The two below must keep their count, which
  // they would not if the meshes were shared.
  ASSERT_TRUE(SimplificationCMD("f:50%").execute(metrics).ok());
  EXPECT_LT(assetStack[2]->meshes[0]->triangleCount(), triangles);
  EXPECT_EQ(assetStack[1]->meshes[0]->triangleCount(), triangles);
  EXPECT_EQ(assetStack[0]->meshes[0]->triangleCount(), triangles);

  ASSERT_TRUE(PopCommand().execute(metrics).ok());
  ASSERT_TRUE(PopCommand().execute(metrics).ok());
  ASSERT_TRUE(PopCommand().execute(metrics).ok());
  EXPECT_TRUE(contains(log.text(), "Popping asset from top of the stack.\n"));
  // Three assets were popped above, so this fourth pop finds the stack empty and must return an
  // error instead of removing anything.
  const tsn::Status empty = PopCommand().execute(metrics);
  EXPECT_EQ(empty.code(), 4);
  EXPECT_STREQ(empty.message(), "Empty stack, no asset to pop.");
}

TEST(StackCommands, ScaleAppliesTheFactorItPrints) {
  StackScope stack;
  test::LogLevelScope level(3);
  struct Case {
    const char* text;
    double factor;
    const char* line;
  };
  const Case cases[] = {
      {"50%", 0.5, "Scaled asset by 0.5.\n"},
      {"2", 2.0, "Scaled asset by 2.\n"},
      {"1e-1", 0.1, "Scaled asset by 0.1.\n"},
      {"-1", -1.0, "Scaled asset by -1.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new cube for each row keeps the factors from adding up: 50% and then 2 on the same asset
    // would give sides of 1 where 2 is expected.
    assetStack.assign(1, cubeAsset());
    test::CapturedLog log;
    tsn::Metrics metrics;
    ASSERT_TRUE(ScaleCommand(c.text).execute(metrics).ok());
    EXPECT_TRUE(contains(log.text(), c.line)) << log.text();
    const auto size = boxSize(*assetStack.back());
    for (double side : size) {
      // A negative factor mirrors the cube but leaves the box lengths positive: -1 gives sides of
      // 1. The sign is therefore checked only through the printed line.
      EXPECT_NEAR(side, std::abs(c.factor), 1e-12);
    }
  }
  // "2x" begins with a number and "%" has none before its sign; both are refused, so the whole
  // text has to be a number with at most a percent sign after it.
  for (const char* bad : {"abc", "%", "", "2x"}) {
    SCOPED_TRACE(bad);
    assetStack.assign(1, cubeAsset());
    tsn::Metrics metrics;
    const tsn::Status status = ScaleCommand(bad).execute(metrics);
    EXPECT_EQ(status.code(), 1);
    EXPECT_STREQ(status.message(), "Scale parameter should be a number.");
    // A refused factor must leave the cube at its size.
    EXPECT_NEAR(boxSize(*assetStack.back())[0], 1.0, 1e-12);
  }
}

TEST(StackCommands, EmptyStackMessages) {
  StackScope stack;
  tsn::Metrics metrics;
  // The flatten mode and the scale factor are valid here, so the empty stack is the only reason to
  // fail.
  const std::pair<std::shared_ptr<KELDCommand>, const char*> cases[] = {
      {std::make_shared<DuplicateCommand>(), "There is no asset to duplicate."},
      {std::make_shared<FlattenCommand>("auto"), "There is no asset to flatten."},
      {std::make_shared<ScaleCommand>("2"), "Unable to scale geometry: no asset available!"},
  };
  for (const auto& [command, message] : cases) {
    const tsn::Status status = command->execute(metrics);
    EXPECT_EQ(status.code(), 4) << message;
    EXPECT_STREQ(status.message(), message);
  }
}

// The commands that read the asset below the top (bake, QA report) find it
// through assetAt, which says why a position cannot be read.
TEST(StackCommands, AssetAtSaysWhyAPositionCannotBeRead) {
  StackScope stack;
  test::LogLevelScope level(3);
  // Positions count from 0 at the bottom of the stack. With one asset, position 1 is the first
  // that is too large; with two, position 1 is the last that can be read.
  const struct {
    std::size_t assets, position;
    const char* message; // null: the asset at the position is returned
  } rows[] = {
      {0, 0, "Unable to access asset list at index 0: Asset list is empty!\n"},
      {1, 1, "Unable to access asset list at index 1: Index too large!\n"},
      {2, 5, "Unable to access asset list at index 5: Index too large!\n"},
      {2, 1, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.assets) + " assets, position " + std::to_string(row.position));
    assetStack.clear();
    for (std::size_t i = 0; i < row.assets; ++i) assetStack.push_back(cubeAsset());
    test::CapturedLog log;
    const std::shared_ptr<Asset> found = assetAt(row.position);
    if (row.message) {
      EXPECT_EQ(found, nullptr);
      EXPECT_TRUE(contains(log.text(), row.message)) << log.text();
    } else {
      EXPECT_EQ(found, assetStack[row.position]);
      // A successful lookup must not log anything.
      EXPECT_EQ(log.text(), "");
    }
  }
}

TEST(StackCommands, ViewMatrixIsStoredAndPrintedInRows) {
  test::LogLevelScope level(3);
  // The view matrix is shared by the whole process, so its value and whether it was set are taken
  // before the command changes them.
  const Matrix4 before = getViewMatrix();
  const bool wasUnset = isViewMatrixUnset();
  // Column-major: the translation (-5 on z) is element 14.
  Matrix4 matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  test::CapturedLog log;
  tsn::Metrics metrics;
  ASSERT_TRUE(SetViewMatrixCommand(matrix).execute(metrics).ok());
  // Storage goes by columns and printing by rows. Element 14 is in column 14 / 4 = 3 and row 14 %
  // 4 = 2, so -5 ends the third line. The other numbers are padded to its width of two characters.
  EXPECT_EQ(log.text(), "Setting up view matrix: \n"
                        " 1  0  0  0\n"
                        " 0  1  0  0\n"
                        " 0  0  1 -5\n"
                        " 0  0  0  1\n");
  EXPECT_EQ(getViewMatrix(), matrix);
  EXPECT_FALSE(isViewMatrixUnset());
  if (!wasUnset) {
    setViewMatrix(before);
  }
}

TEST(StackCommandsEndToEnd, DuplicateDecimatePopLeavesTheImportUnchanged) {
  const std::string folder = makeScratchFolder("stack_duplicate");
  fs::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
  const auto plain = runTsnx(folder, {"-i", "helmet.glb", "-e", "out/plain.glb"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // The options work from left to right: two duplicates make three assets, the decimation changes
  // the top one, and two pops leave the import to be exported.
  const auto result = runTsnx(folder, {"-i", "helmet.glb", "--duplicate", "--duplicate", "-d", "50%", "--pop", "--pop",
                                       "-e", "out/orig.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, "Duplicating the asset on the top of the stack.\n")) << result.out;
  EXPECT_TRUE(contains(result.out, "Popping asset from top of the stack.\n")) << result.out;
  // The files must match byte for byte, so even a small change that reached the import through a
  // duplicate would show.
  EXPECT_EQ(readText(folder + "/out/orig.glb"), readText(folder + "/out/plain.glb"));
}

TEST(StackCommandsEndToEnd, CommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> outParts;
    std::vector<std::string> errParts;
  };
  // The exit code is not the status code of the command: an empty stack gives status 4 in the
  // tests above but exit code 1 here, and a bad scale factor gives status 1 but exit code 2. The
  // view matrix case passes twelve numbers, three rows, and the fourth row 0 0 0 1 is filled in.
  const std::vector<Case> cases = {
      {{"-i", "helmet.glb", "--flatten"}, 0, {"Flattening asset at the top of the stack.\n"}, {}},
      {{"-i", "helmet.glb", "--flatten", "FULL"}, 0, {"Performing full flattening.\n"}, {}},
      {{"-i", "helmet.glb", "--flatten", "sideways"}, 1, {}, {"ERROR: Invalid flatten mode.\n"}},
      // The OBJ keeps its quads: flattening needs triangles.
      {{"-i", "armchair.obj", "--flatten"}, 2, {}, {"Reason: 'Only supports triangle meshes.'"}},
      {{"-i", "armchair.obj", "--scale", "50%"}, 0, {"Scaled asset by 0.5.\n"}, {}},
      {{"-i", "helmet.glb", "--scale", "2"}, 0, {"Scaled asset by 2.\n"}, {}},
      {{"-i", "helmet.glb", "--scale", "abc"}, 2, {}, {"ERROR: Scale parameter should be a number.\n"}},
      {{"--scale", "2"}, 1, {}, {"ERROR: Unable to scale geometry: no asset available!\n"}},
      {{"--duplicate"}, 1, {}, {"ERROR: There is no asset to duplicate.\n"}},
      {{"--flatten"}, 1, {}, {"ERROR: There is no asset to flatten.\n"}},
      {{"-i", "armchair.obj", "--pop", "--pop"}, 1, {}, {"ERROR: Empty stack, no asset to pop.\n"}},
      {{"-v", "1 0 0 0 0 1 0 0 0 0 1 0"},
       0,
       {"Setting up view matrix: \n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"},
       {}},
  };
  for (const Case& c : cases) {
    std::string line;
    // The brackets show where each argument ends, which matters for the matrix, a single argument
    // with spaces.
    for (const auto& argument : c.arguments) {
      line += "[" + argument + "] ";
    }
    SCOPED_TRACE(line);
    // Every case uses the same folder name, and the copies below throw on files that already
    // exist, so makeScratchFolder has to hand out an empty folder each time.
    const std::string folder = makeScratchFolder("stack_table");
    fs::copy(kFormats + "/obj/tests/data", folder);
    fs::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
    const auto result = runTsnx(folder, c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    // Unlike a search through both channels, this ties each text to its own: progress lines to
    // standard output, errors to standard error.
    for (const auto& part : c.outParts) {
      EXPECT_TRUE(contains(result.out, part)) << part << "\n--- stdout:\n" << result.out;
    }
    for (const auto& part : c.errParts) {
      EXPECT_TRUE(contains(result.err, part)) << part << "\n--- stderr:\n" << result.err;
    }
  }
}

} // namespace
} // namespace tsnx
