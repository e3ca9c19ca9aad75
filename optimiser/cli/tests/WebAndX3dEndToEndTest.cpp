// tsnx runs that write the web-viewer folder, X3D and the export metadata
// file from the armchair fixture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ChildProcess.h"
#include "testsupport/CommandOutput.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

const std::string kFormats = TSN_FORMAT_FIXTURES;

std::string armchairFolder(const std::string& name) {
  const std::string folder = makeScratchFolder(name);
  for (const char* file : {"armchair.obj", "armchair.mtl", "chair_basecolor.png", "chair_normal.jpg",
                           "chair_metalrough.png", "chair_shininess.png"}) {
    fs::copy_file(kFormats + "/obj/tests/data/" + file, folder + "/" + file);
  }
  return folder;
}

// The Khronos validator's verdict, or empty when it is not installed.
std::string validate(const std::string& file) {
  if (!fs::exists(fs::path(TSN_NODE_MODULES_DIR) / "gltf-validator") || std::system("node --version > /dev/null 2>&1") != 0)
    return "";
  return tsnx::test::commandOutput("NODE_PATH=" TSN_NODE_MODULES_DIR " node '" + kFormats +
                                   "/gltf/tests/validate_gltf.js' '" + file + "'");
}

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
  if (!verdict.empty()) {
    EXPECT_EQ(verdict, "errors 0\n");
  }
  const std::string scene = readText(web + "/scene.gltf");
  const auto again = runTsnx(folder, {"-i", "armchair.obj", "-w", "out/web"});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_TRUE(readText(web + "/scene.gltf") == scene);
}

TEST(WebAndX3dEndToEnd, X3dDocumentWithItsBinaryGeometry) {
  const std::string folder = armchairFolder("x3d_document");
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "-e", "out/chair.x3d"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::uintmax_t positions = fs::file_size(folder + "/out/binGeo/positions.bin");
  ASSERT_GT(positions, 0u);
  EXPECT_EQ(positions % 36, 0u);
  EXPECT_EQ(fs::file_size(folder + "/out/binGeo/normals.bin"), positions);
  EXPECT_EQ(fs::file_size(folder + "/out/binGeo/texcoords.bin"), positions / 36 * 24);
  const std::string document = readText(folder + "/out/chair.x3d");
  EXPECT_NE(document.find("vertexCount='" + std::to_string(positions / 12) + "'"), std::string::npos);
  if (std::system("xmllint --version > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + folder + "/out/chair.x3d'").c_str()), 0);
  }
}

TEST(WebAndX3dEndToEnd, ExportMetadataBesideAGlb) {
  const std::string folder = armchairFolder("export_info");
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "-s", "export:writeInfo", "true", "-e", "out/info.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string info = readText(folder + "/out/info.glb.export.json");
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

} // namespace
