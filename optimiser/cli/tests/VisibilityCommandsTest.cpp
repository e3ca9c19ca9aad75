// The invisible-geometry removal and the QA report through the tsnx program.

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;

// Closed boxes (12 outward triangles each) of the given corners and sides.
std::string boxesObj(const std::vector<std::array<double, 4>>& boxes) {
  std::ostringstream obj;
  int base = 1;
  for (const auto& b : boxes) {
    for (int k = 0; k < 8; ++k) {
      obj << "v " << b[0] + b[3] * (k & 1) << " " << b[1] + b[3] * ((k >> 1) & 1) << " "
          << b[2] + b[3] * ((k >> 2) & 1) << "\n";
    }
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) obj << "f " << base + f[0] << " " << base + f[1] << " " << base + f[2] << "\n";
    base += 8;
  }
  return obj.str();
}

int faceCount(const std::string& path) {
  std::istringstream in(readText(path));
  std::string line;
  int faces = 0;
  while (std::getline(in, line)) faces += line.rfind("f ", 0) == 0;
  return faces;
}

const std::vector<std::string> kFastViews = {"-s", "visibility:quality", "fast", "-s", "rendering:imageWidth", "96",
                                             "-s", "rendering:imageHeight", "96"};

TEST(VisibilityCommandsEndToEnd, EnclosedBoxIsRemoved) {
  const std::string folder = makeScratchFolder("invisible_geometry");
  writeText(folder + "/nested.obj", boxesObj({{0, 0, 0, 2}, {0.75, 0.75, 0.75, 0.5}}));
  std::vector<std::string> args = kFastViews;
  for (const char* a : {"-i", "nested.obj", "--remove_invisible_geometry", "-e", "out/n.obj"}) args.push_back(a);
  const auto run = runTsnx(folder, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "Computing triangle visibility for mesh 1/1.\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "Removed 12 invisible triangles from all opaque meshes combined.\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "Removed 12 triangles from all meshes combined.\n")) << run.out;
  EXPECT_EQ(faceCount(folder + "/out/n.obj"), 12);
}

TEST(VisibilityCommandsEndToEnd, MessagesAndEmptyStack) {
  const std::string folder = makeScratchFolder("invisible_messages");
  writeText(folder + "/box.obj", boxesObj({{0, 0, 0, 1}}));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string part;
  };
  const std::vector<Case> cases = {
      {{"--remove_invisible_geometry"}, 1, "Unable to remove invisible geometry: no asset available!"},
      {{"--qa", "q.json"}, 1, "There must be at least two meshes to compare."},
      {{"-i", "box.obj", "--qa", "q.json"}, 1, "There must be at least two meshes to compare."},
      // An unknown quality word is stored and read as "default" by the removal.
      {{"-s", "rendering:imageWidth", "64", "-s", "rendering:imageHeight", "64", "-s", "visibility:quality", "Default",
        "-i", "box.obj", "--remove_invisible_geometry"},
       0,
       "Unknown setting for visibility:quality ('Default'). Using default setting."},
  };
  for (const Case& c : cases) {
    const auto run = runTsnx(folder, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(contains(run.out + run.err, c.part)) << run.out << run.err;
  }
}

TEST(VisibilityCommandsEndToEnd, QAReportComparesTheTopWithTheAssetBelow) {
  const std::string folder = makeScratchFolder("qa_report");
  writeText(folder + "/box.obj", boxesObj({{0, 0, 0, 1}}));
  writeText(folder + "/small.obj", boxesObj({{0.25, 0.25, 0.25, 0.5}}));
  const std::vector<std::string> resolution = {"-s", "qa:silhouette_resolution", "48"};
  struct Case {
    std::vector<std::string> inputs;
    bool identical;
  };
  for (const Case& c : {Case{{"-i", "box.obj", "--duplicate"}, true}, Case{{"-i", "box.obj", "-i", "small.obj"}, false}}) {
    std::vector<std::string> args = resolution;
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    args.push_back("--qa");
    args.push_back("q.json");
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {"Creating QA report.\n", " - Average silhouette change: ", " - Maximum silhouette change: ",
                             " - Average depth error      : ", " - Maximum depth error      : "}) {
      EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    }
    const std::string text = readText(folder + "/q.json");
    const nlohmann::json report = nlohmann::json::parse(text);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_LT(text.find("avg_depth_error"), text.find("avg_silh_change"));
    EXPECT_LT(text.find("avg_silh_change"), text.find("max_silh_change"));
    if (c.identical) {
      EXPECT_EQ(report["avg_depth_error"].get<double>(), 0.0);
      EXPECT_EQ(report["avg_silh_change"].get<double>(), 0.0);
      EXPECT_EQ(report["max_silh_change"].get<double>(), 0.0);
      EXPECT_TRUE(contains(run.out, " - Average silhouette change: 0%\n")) << run.out;
    } else {
      // The half-size box covers about a quarter of the reference's outline.
      EXPECT_GT(report["avg_silh_change"].get<double>(), 0.5);
      EXPECT_LE(report["max_silh_change"].get<double>(), 1.0);
    }
  }
}

} // namespace
