// tsnx runs that write the web-viewer folder, X3D and the export metadata
// file from the armchair fixture, and the viewer folder opened in headless
// Chromium.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "ChildProcess.h"
#include "GltfValidator.h"
#include "testsupport/CommandOutput.h"
#include "texture/TextureIO.h"
#include "FormatFixtures.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

using tsnx::testing::kFormats;

// Fills a scratch folder with the model, its material file and four textures, so each run can name
// its input and output relative to that folder. copy_file is called without an overwrite option
// and throws if a target already exists, so every test passes a name of its own.
std::string armchairFolder(const std::string& name) {
  const std::string folder = makeScratchFolder(name);
  for (const char* file : {"armchair.obj", "armchair.mtl", "chair_basecolor.png", "chair_normal.jpg",
                           "chair_metalrough.png", "chair_shininess.png"}) {
    fs::copy_file(kFormats + "/obj/tests/data/" + file, folder + "/" + file);
  }
  return folder;
}

std::string validate(const std::string& file) { return tsnx::testing::gltfValidatorVerdict(file); }

TEST(WebAndX3dEndToEnd, WebFolderFromAnObjFile) {
  const std::string folder = armchairFolder("web_folder");
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "-w", "out/web"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string web = folder + "/out/web";
  for (const char* file : {"index.html", "scripts/viewer.js", "scripts/babylon.js", "scripts/pep.min.js",
                           "images/environment.dds", "LICENSE.txt", "README.txt", "scene.gltf", "scene.data.bin"}) {
    EXPECT_TRUE(fs::exists(web + "/" + file)) << file;
  }
  EXPECT_NE(readText(web + "/index.html").find("<title>Tessoran CLI 3D Viewer</title>"), std::string::npos);
  const std::string verdict = validate(web + "/scene.gltf");
  // An empty verdict skips the check instead of failing it; a non-empty one must match exactly,
  // including the line break.
  if (!verdict.empty()) {
    EXPECT_EQ(verdict, "errors 0\n");
  }
  const std::string scene = readText(web + "/scene.gltf");
  const auto again = runTsnx(folder, {"-i", "armchair.obj", "-w", "out/web"});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  // Repeating the export into the folder that is already filled must give the same bytes.
  // Comparing inside EXPECT_TRUE keeps a failure from printing both scenes.
  EXPECT_TRUE(readText(web + "/scene.gltf") == scene);
}

TEST(WebAndX3dEndToEnd, X3dDocumentWithItsBinaryGeometry) {
  const std::string folder = armchairFolder("x3d_document");
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "-e", "out/chair.x3d"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::uintmax_t positions = fs::file_size(folder + "/out/binGeo/positions.bin");
  // Zero would also pass the remainder check below, so an empty file has to stop the test here.
  ASSERT_GT(positions, 0u);
  // A position takes 12 bytes and a triangle has three corners stored in full, hence 36. Two
  // triangles give 72 bytes of positions, 72 of normals, 48 of texture coordinates (8 per corner)
  // and a vertexCount of 6.
  EXPECT_EQ(positions % 36, 0u);
  EXPECT_EQ(fs::file_size(folder + "/out/binGeo/normals.bin"), positions);
  EXPECT_EQ(fs::file_size(folder + "/out/binGeo/texcoords.bin"), positions / 36 * 24);
  const std::string document = readText(folder + "/out/chair.x3d");
  EXPECT_NE(document.find("vertexCount='" + std::to_string(positions / 12) + "'"), std::string::npos);
  // The first call only probes for xmllint; where it is absent the document's well-formedness goes
  // unchecked and the test still passes.
  if (std::system("xmllint --version > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + folder + "/out/chair.x3d'").c_str()), 0);
  }
}

TEST(WebAndX3dEndToEnd, ExportMetadataBesideAGlb) {
  const std::string folder = armchairFolder("export_info");
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "-s", "export:writeInfo", "true", "-e", "out/info.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string info = readText(folder + "/out/info.glb.export.json");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(info.rfind("{\"images\":[{\"channels\":", 0), 0u) << info;
  EXPECT_EQ(info.find("filename"), std::string::npos);
  EXPECT_EQ(info.find('\n'), std::string::npos) << "compact";
  EXPECT_EQ(info.find("\": "), std::string::npos) << "compact";
  EXPECT_NE(info.find("\"slot\":\"base color\""), std::string::npos) << info;
  const std::string verdict = validate(folder + "/out/info.glb");
  if (!verdict.empty()) {
    EXPECT_EQ(verdict, "errors 0\n");
  }
}

// Share of the pixels in the middle half of the picture (where the viewer
// frames the model) whose colour differs clearly from the background at the
// left edge of the same row. 0 for a blank or uniformly cleared canvas.
double shareOfModelPixels(const tsnx::TextureImage::Image& image) {
  // Pixels are read as one byte per channel in rows without padding. The loop below reads three
  // channels, so the caller must rule out formats with fewer.
  const std::uint32_t channels = tsn::channelCount(image.format);
  const auto* pixels = static_cast<const std::uint8_t*>(image.data);
  const auto at = [&](std::uint64_t x, std::uint64_t y) { return pixels + (y * image.width + x) * channels; };
  std::uint64_t differing = 0, total = 0;
  // For a 640 x 480 picture this covers rows 120 to 359 and columns 160 to 479, 76,800 pixels in
  // total.
  for (std::uint64_t y = image.height / 4; y < 3 * image.height / 4; ++y) {
    // Taking the reference from each row keeps a background that shades from top to bottom from
    // counting as model.
    const std::uint8_t* background = at(8, y);
    for (std::uint64_t x = image.width / 4; x < 3 * image.width / 4; ++x, ++total) {
      int distance = 0;
      for (std::uint32_t c = 0; c < 3; ++c) distance += std::abs(int(at(x, y)[c]) - int(background[c]));
      // The distance sums three channels: a grey shift of 20 in each gives 60 and is ignored,
      // while 21 gives 63 and counts.
      if (distance > 60) ++differing;
    }
  }
  // A picture one pixel wide or high leaves the loops empty, so the division is guarded.
  return total ? double(differing) / double(total) : 0.0;
}

TEST(WebAndX3dEndToEnd, WebFolderShowsTheModelInHeadlessChromium) {
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::string folder = armchairFolder("web_viewer_smoke");
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "-w", "out/web"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string shot = folder + "/viewer.png";
  // Error output is merged into the report, so any stray message breaks the exact comparison
  // below.
  const std::string report = tsnx::test::commandOutput("node '" TSN_VIEWER_SMOKE_SCRIPT "' chromium '" + folder +
                                                       "/out/web' '" + shot + "' 2>&1");
  // The page loaded the scene and drew it, with no console error, uncaught
  // exception or failed request on the way.
  ASSERT_EQ(report, "ready\n");

  tsnx::TextureImage::Image image;
  ASSERT_TRUE(tsnx::TextureIO::readImageFile(shot, image, false));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  // The share must be computed before the pixels are freed. A picture with fewer than three
  // channels scores 0 and so fails the threshold.
  const double share = tsn::channelCount(image.format) >= 3 ? shareOfModelPixels(image) : 0.0;
  tsnx::TextureImage::freePixels(image);
  EXPECT_GT(share, 0.15) << "the canvas shows no model";
}

} // namespace
