// `tsnx -c f:10%` on the generated textured scan, with the QA report of the
// compacted copy against its source and the metrics file, as a user runs
// it: the output is checked through its GLB, the Khronos validator and an
// independent bake sampler (BakeOracle.h), the QA report through its file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BakeOracle.h"
#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "ScanFixture.h"
#include "material/Material.h"
#include "testsupport/TextContains.h"
#include "texture/Texture.h"

namespace {

namespace fs = std::filesystem;
using tsnx::test::contains;
using tsnx::testing::kScanColumns;
using tsnx::testing::kScanRows;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

// The console bars in the text: for each line that holds bar segments ("\r",
// the percentage in three columns, "% [" and 40 characters, a cross per whole
// 2.5 %), its percentages in order.
std::vector<std::vector<int>> consoleBars(const std::string& text) {
  std::vector<std::vector<int>> bars;
  static const std::regex segment(R"(\r *([0-9]+)% \[(x*)(_*)\])");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<int> bar;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), segment); it != std::sregex_iterator(); ++it) {
      const int percent = std::stoi((*it)[1]), crosses = int((*it)[2].length());
      EXPECT_EQ(crosses + (*it)[3].length(), 40u) << (*it)[0];
      // The percentage is shown rounded down, the crosses of the exact value.
      EXPECT_TRUE(crosses >= percent * 2 / 5 && crosses <= (percent + 1) * 2 / 5) << (*it)[0];
      bar.push_back(percent);
    }
    if (!bar.empty()) bars.push_back(bar);
  }
  return bars;
}

// The metrics node of the given type among the run's results, or null.
nlohmann::json resultNode(const nlohmann::json& metrics, const std::string& type) {
  if (!metrics.contains("results")) return nullptr;
  for (const auto& node : metrics["results"])
    if (node.value("type", "") == type) return node;
  return nullptr;
}

TEST(ScanFixedTarget, TenPercentOfTheFacesWithQAReportAndMetrics) {
  const tsnx::test::ScratchDirectory folder("scan_fixed_target");
  const std::string scan = tsnx::testing::writeScan(folder);
  ASSERT_FALSE(HasFailure());
  // The QA report does not create folders; the export after it does.
  fs::create_directories(folder.file("out"));

  // The optimised tree bakes at the default 2048 x 2048 and compares at the
  // default QA resolution; the sanitizer trees bake at 512 x 512 and compare
  // at 128 x 128, which keeps the run near ten seconds there.
  std::vector<std::string> args;
  if (!tsnx::testing::kOptimisedScan) {
    args = {"-s", "baking:baseColorMapResolution", "512", "-s", "baking:normalMapResolution", "512",
            "-s", "qa:silhouette_resolution",      "128"};
  }
  const std::uint64_t atlasSide = tsnx::testing::kOptimisedScan ? 2048 : 512;
  args.insert(args.end(),
              {"-i", scan, "-c", "f:10%", "--qa", "out/qa.json", "-e", "out/c10.glb", "--write_metrics=c10"});
  const auto start = std::chrono::steady_clock::now();
  // Into a pipe the console bar is drawn only when asked for.
  setenv("TSNX_PROGRESS_BAR", "1", 1);
  const auto run = runTsnx(folder.path(), args);
  unsetenv("TSNX_PROGRESS_BAR");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");

  // The compaction decimates, with its console bar rising to 100 %.
  const std::size_t decimating = run.out.find("Decimating meshes.\n");
  const std::size_t qa = run.out.find("Creating QA report.\n");
  ASSERT_NE(decimating, std::string::npos) << run.out;
  ASSERT_NE(qa, std::string::npos) << run.out;
  ASSERT_LT(decimating, qa);
  // Each step of the compaction (decimation, unwrap, packing, bake) shows
  // its own bar, which ends full.
  const auto bars = consoleBars(run.out.substr(decimating, qa - decimating));
  EXPECT_GE(bars.size(), 4u) << run.out;
  for (const auto& bar : bars) EXPECT_EQ(bar.back(), 100);

  // The compacted copy is on top of its source, and the QA report compares
  // the two.
  for (const char* line : {" - Average silhouette change: ", " - Maximum silhouette change: ",
                           " - Average depth error      : ", " - Maximum depth error      : "}) {
    EXPECT_TRUE(contains(run.out.substr(qa), line)) << line << "\n" << run.out.substr(qa);
  }
  const auto report = nlohmann::json::parse(readText(folder.file("out/qa.json")), nullptr, false);
  ASSERT_TRUE(report.is_object() && report.size() == 3) << readText(folder.file("out/qa.json"));
  const double silhouette = report.value("avg_silh_change", -1.0);
  EXPECT_GT(silhouette, 0.0) << "the copy is not the source";
  EXPECT_LE(silhouette, 0.01);
  EXPECT_LE(report.value("max_silh_change", 2.0), 1.0);

  // At most a tenth of the faces, one opaque material (the default atlas
  // mode "separateAlpha" gives no alpha group) with a base colour and a
  // normal map of one square side, at most the bake size: the baked maps
  // are scaled down until their bytes fit in those of the input's texture,
  // so the compacted file is no larger than its source.
  const std::string output = folder.file("out/c10.glb");
  tsnx::Asset compacted = tsnx::testing::readGlb(output);
  ASSERT_EQ(compacted.meshes.size(), 1u);
  const std::size_t faces = tsnx::testing::triangleCount(compacted);
  EXPECT_LE(faces, std::size_t(kScanColumns) * kScanRows / 5);
  EXPECT_GT(faces, std::size_t(kScanColumns) * kScanRows / 6);
  const nlohmann::json gltf = tsnx::testing::glbJson(output);
  ASSERT_TRUE(gltf.is_object());
  ASSERT_EQ(gltf["materials"].size(), 1u) << gltf["materials"].dump();
  EXPECT_EQ(gltf["materials"][0].value("alphaMode", "OPAQUE"), "OPAQUE");
  const tsnx::Material& material = compacted.getMaterial(compacted.meshes[0]->materialIndex);
  for (const auto slot : {tsnx::BaseColor, tsnx::TSNormal}) {
    const auto texture = material.getTexture(slot);
    ASSERT_TRUE(texture && texture->image) << "slot " << slot;
    EXPECT_LE(texture->image->width(), atlasSide) << "slot " << slot;
    EXPECT_GE(texture->image->width(), atlasSide / 4) << "slot " << slot;
    EXPECT_EQ(texture->image->height(), texture->image->width()) << "slot " << slot;
  }
  EXPECT_LE(std::filesystem::file_size(output), std::filesystem::file_size(scan));
  tsnx::testing::expectValid(output);

  // The baked colours are the source's at the closest surface points.
  const tsnx::Asset source = tsnx::testing::readGlb(scan);
  const tsn::TextureView& bakedColour = material.getTexture(tsnx::BaseColor)->image->image();
  const tsnx::testing::SourceAppearance appearance(source);
  const auto texels = tsnx::testing::coveredTexels(tsnx::testing::joinMeshes(compacted), bakedColour.width,
                                                   bakedColour.height, atlasSide * atlasSide / 16);
  EXPECT_EQ(texels.size(), atlasSide * atlasSide / 16);
  const double psnr = tsnx::testing::baseColourPsnr(bakedColour, texels, appearance);
  EXPECT_GE(psnr, 28.0);

  // The metrics file: the fixed-target compaction with its decimation,
  // unwrap and bake, each timed.
  const auto metrics = nlohmann::json::parse(readText(folder.file("metrics_c10.json")), nullptr, false);
  const nlohmann::json compaction = resultNode(metrics, "compact_fixedTarget");
  ASSERT_TRUE(compaction.is_object()) << metrics.dump(1);
  EXPECT_TRUE(compaction.contains("t"));
  for (const char* child : {"decimate", "unwrap", "bake"}) {
    bool found = false;
    for (const auto& node : compaction.value("children", nlohmann::json::array())) {
      if (node.value("type", "") != child) continue;
      found = true;
      EXPECT_TRUE(node.contains("t") && node["t"].is_number()) << node.dump();
    }
    EXPECT_TRUE(found) << child << "\n" << compaction.dump(1);
  }
  EXPECT_TRUE(resultNode(metrics, "qa_report").is_object()) << metrics.dump(1);

  std::cout << "[ f:10% ] " << faces << " faces, QA mean silhouette change " << silhouette * 100
            << " %, bake PSNR " << psnr << " dB over " << texels.size() << " texels, " << seconds << " s"
            << std::endl;
}

// `-c f:10%` with a texel density: every baked atlas has the side that the
// density asks for the output's surface (pixels per unit times the square
// root of 3-D area over UV area), rounded up to a power of two (the default
// `compact:powerOfTwoTextures` "ceil"). The optimised tree runs the
// 100,000-triangle scan at 512 pixels per unit; the sanitizer trees a
// smaller scan at a lower density.
TEST(ScanFixedTarget, TexelDensitySetsTheAtlasSides) {
  const tsnx::test::ScratchDirectory folder("scan_texel_density");
  const bool optimised = tsnx::testing::kOptimisedScan;
  const std::string scan = folder.file("scan.glb");
  ASSERT_TRUE(tsnx::exportGLTF(optimised ? tsnx::test::noisySphere(250, 200, 1024) : tsnx::test::noisySphere(60, 40, 256),
                               scan, "", true, false, tsnx::GeoCompressionOptions()));
  const double density = optimised ? 512.0 : 48.0;
  std::ostringstream value;
  value << density;
  const auto run = runTsnx(folder.path(), {"-s", "compact:pixelsPerUnitLength", value.str(), "-i", scan, "-c", "f:10%",
                                           "-e", "out/d.glb"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_FALSE(contains(run.out + run.err, "exceedingly large atlas")) << run.out << run.err;

  // The one atlas group's bake mesh: the output mesh under an identity node.
  const std::string output = folder.file("out/d.glb");
  tsnx::testing::expectValid(output);
  tsnx::Asset compacted = tsnx::testing::readGlb(output);
  ASSERT_EQ(compacted.meshes.size(), 1u);
  const tsnx::Mesh& mesh = *compacted.meshes[0];
  const double area = mesh.surfaceArea(), uvArea = mesh.uvArea(0);
  ASSERT_GT(uvArea, 0.0001);
  const double side = std::sqrt(area / uvArea) * density;
  std::uint64_t expected = 1;
  while (expected < std::uint64_t(side)) expected *= 2;
  // A side close to a power of two could round either way between the
  // compaction's double UVs and the file's single-precision ones.
  ASSERT_GT(std::fabs(std::log2(side) - std::round(std::log2(side))), 0.01) << side;
  const tsnx::Material& material = compacted.getMaterial(mesh.materialIndex);
  for (const auto slot : {tsnx::BaseColor, tsnx::TSNormal}) {
    const auto texture = material.getTexture(slot);
    ASSERT_TRUE(texture && texture->image) << "slot " << slot;
    EXPECT_EQ(texture->image->width(), expected) << "slot " << slot;
    EXPECT_EQ(texture->image->height(), expected) << "slot " << slot;
  }
  std::cout << "[ texel density ] " << density << " px/unit: area " << area << ", UV area " << uvArea << ", side "
            << side << " -> " << expected << std::endl;
}

} // namespace
