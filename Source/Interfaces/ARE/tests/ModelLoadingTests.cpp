/*
 * Checks how models travel from a URI to an ARE::Model and back to a file, using a real scratch
 * folder, the shared VFS context and its temporary schemes. Most tests write a small OBJ with its
 * material through the fixture, load it, and then inspect the model, the thrown exception or the
 * captured log. The log function and the registered schemes outlive a single test, so the fixture
 * installs the one and removes both around each test. Writing is checked by loading the result
 * again where the loader accepts the format.
 */
#include <gtest/gtest.h>

#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "ARE/AREException.h"
#include "ARE/ARELog.h"
#include "ARE/KRVARELogBridge.h"
#include "ARE/KRVModelLoading.h"
#include "Base/KRVException.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace {

// Four vertices and two triangles, without normals or texture coordinates. The fourth vertex at z
// = 2 gives the bounding box a distinct extent on that axis. The material library is named without
// a folder, so it has to be found next to the OBJ.
const char* const boxObj =
    "mtllib box.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 2\n"
    "usemtl red\n"
    "f 1 2 3\nf 1 3 4\n";

// OpenCV orders channels blue, green, red, so Scalar(0, 0, 255) encodes a 2 x 2 red image.
std::string pngBytes() {
  std::vector<uint8_t> bytes;
  cv::imencode(".png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 255)), bytes);
  return std::string(bytes.begin(), bytes.end());
}

class ModelLoading : public KRV::Testing::ScratchFolderTest {
 public:
  ModelLoading() : ScratchFolderTest("kw-model-loading") {}
  // The base class goes first because the folders and files below are placed under its `dir`.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ARE::setLogFunction(&KRV::areLogFunction, nullptr);
    std::filesystem::create_directories(dir / "tex");
    write("tex/red.png", pngBytes());
    write("tex/bad.png", "not an image");
  }
  // The VFS context is shared, so a scheme left registered here would still be visible to the next
  // test. The base class is torn down last, after the schemes that point into its folder are gone.
  void TearDown() override {
    ARE::setLogFunction(nullptr, nullptr);
    KRV::getVFSContext()->removeTemporarySchemes();
    ScratchFolderTest::TearDown();
  }
  /// The box with a material whose diffuse texture is `texture`.
  std::string box(const std::string& texture, const std::string& name = "box.obj") {
    // Every call overwrites the same box.mtl, also when `name` differs. A model must therefore be
    // loaded before the next call changes its texture.
    write("box.mtl", "newmtl red\nKd 1 0 0\nmap_Kd " + texture + "\n");
    return write(name, boxObj);
  }
  KRV::InitIssueList issues;
};

TEST_F(ModelLoading, TexturedObjThroughFileAndRootedSchemes) {
  const std::string uri = box("tex/red.png");
  auto context = KRV::getVFSContext();
  context->registerScheme("kwtestmodels", std::make_shared<VFS::FileScheme>(dir.string()),
                          {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  // The plain path, the scheme with a relative path and the scheme with a leading slash must all
  // reach the same file.
  for (const std::string& name : {uri, std::string("kwtestmodels:box.obj"), std::string("kwtestmodels:/box.obj")}) {
    ARE::Model model = KRV::loadModelFromURI(name, false, issues);
    ASSERT_EQ(model.children.size(), 1u) << name;
    EXPECT_TRUE(model.hasTexture()) << name;
    EXPECT_EQ(ARE::computeBoundingBox(model), (ARE::BoundingBox{0, 0, 0, 1, 1, 2}));
  }
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(logText(), "");
}

TEST_F(ModelLoading, MaterialAndTextureInAMemoryScheme) {
  auto mem = std::make_shared<VFS::MemScheme>();
  mem->addString("m/box.obj", boxObj);
  mem->addString("m/box.mtl", "newmtl red\nmap_Kd red.png\n");
  mem->addString("m/red.png", pngBytes());
  KRV::getVFSContext()->registerScheme("kwtestmem", mem, {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  for (const char* uri : {"kwtestmem:/m/box.obj", "kwtestmem:m/box.obj"}) {
    EXPECT_TRUE(KRV::loadModelFromURI(uri, false, issues).hasTexture()) << uri << logText();
  }
}

TEST_F(ModelLoading, UpperCaseExtensionAndGeneratedNormals) {
  const std::string uri = box("tex/red.png", "BOX.OBJ");
  ARE::Model model = KRV::loadModelFromURI(uri, true, issues);
  // The OBJ has no normals, so these are generated. Absolute components of a unit vector add up to
  // 1 only along an axis: the first face lies in z = 0 and gives (0, 0, 1). A normal averaged with
  // the second face, (1, 0, 0), would give about 1.41.
  const std::vector<float>& normals = model.children.at(0)->shape->getNormals();
  EXPECT_NEAR(std::abs(normals[0]) + std::abs(normals[1]) + std::abs(normals[2]), 1.0f, 1e-5f);
}

TEST_F(ModelLoading, TextureProblems) {
  // Missing: the IO system's issue ends the load and names the file.
  const std::string uri = box("tex/missing.png");
  try {
    KRV::loadModelFromURI(uri, false, issues);
    FAIL() << "no exception";
  } catch (const KRV::IssueException& e) {
    EXPECT_EQ(e.code, 300);
    EXPECT_EQ(e.info, (dir / "tex/missing.png").string());
  }
  // Undecodable: a warning, and the model loads untextured.
  ARE::Model model = KRV::loadModelFromURI(box("tex/bad.png"), false, issues);
  EXPECT_FALSE(model.hasTexture());
  EXPECT_NE(logText().find("WARNING: ARE: Failed to read image file \"" + (dir / "tex/bad.png").string() + "\""),
            std::string::npos)
      << logText();
  // Another scheme: refused before anything is fetched.
  model = KRV::loadModelFromURI(box("http://127.0.0.1:9/red.png"), false, issues);
  EXPECT_FALSE(model.hasTexture());
  EXPECT_NE(logText().find("Refused to read http://127.0.0.1:9/red.png"), std::string::npos) << logText();
}

// Parse failures must carry the URI the caller passed in, whichever overload was used.
TEST_F(ModelLoading, UnparsableFilesNameTheCallersURI) {
  const std::string uri = write("bad.ply", "ply\nformat nonsense\n");
  try {
    KRV::loadModelFromURI(uri, false, issues);
    FAIL() << "no exception";
  } catch (const KRV::CouldNotLoadModelException& e) {
    EXPECT_EQ(e.uri, uri);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reason after it open.
    EXPECT_EQ(std::string(e.what()).rfind("Could not load the model from the given uri (\"" + uri + "\"): ", 0), 0u);
  }
  // A caller's IO system arrives with one directory already on its stack. After one failed and one
  // successful load the size must still be 1, so loading has to undo its own pushes on both paths.
  auto io = std::make_shared<KRV::UnprotecedIOSystem>(KRV::getVFSContext());
  io->pushDirectory("kept/");
  EXPECT_THROW(KRV::loadModelFromURI(uri, false, io, issues), KRV::CouldNotLoadModelException);
  EXPECT_NO_THROW(KRV::loadModelFromURI(box("tex/red.png"), false, io, issues));
  EXPECT_EQ(io->getStackSize(), 1u);
  // Assimp asks whether the file exists before it opens it.
  EXPECT_THROW(KRV::loadModelFromURI((dir / "none.obj").string(), false, issues), KRV::CouldNotLoadModelException);
}

TEST_F(ModelLoading, WritesByExtensionAndReadsBack) {
  ARE::Model model = KRV::loadModelFromURI(box("tex/red.png"), false, issues);
  for (const char* extension : {"obj", "stl", "ply", "gltf", "glb", "dae", "x", "x3d", "3ds", "fbx"}) {
    SCOPED_TRACE(extension);
    // Nothing in this test creates the folder `out`; the fixture makes only `tex`, so the first
    // write must cope with its absence.
    const std::string uri = "file:" + (dir / "out" / (std::string("m.") + extension)).string();
    ASSERT_NO_THROW(KRV::writeModelToURI(model, uri, issues)) << extension;
    const std::string written = extension;
    // Written, but read only in the formats the loader accepts.
    if (written == "dae" || written == "x" || written == "x3d" || written == "3ds" || written == "fbx") {
      try {
        KRV::loadModelFromURI(uri, false, issues);
        ADD_FAILURE() << "read back";
      } catch (const KRV::CouldNotLoadModelException& e) {
        // The reason gives the extension without its dot, for instance "Unsupported extension
        // dae".
        EXPECT_EQ(e.reason, "Unsupported extension " + written);
      }
      continue;
    }
    ARE::Model back = KRV::loadModelFromURI(uri, false, issues);
    size_t faces = 0;
    // Summed over all children, so the count holds however a format divides the meshes: six
    // indices in total make two triangles.
    for (const auto& mesh : back.children) faces += mesh->shape->getTriangleIndexCount() / 3;
    EXPECT_EQ(faces, 2u) << extension;
  }
  EXPECT_NE(logText().find("Textures are currently ignored when writing models"), std::string::npos);
}

// Both a scheme that refuses the write and a scheme that does not exist must end in
// CouldNotWriteModel.
TEST_F(ModelLoading, WritingWhereNothingCanBeWrittenIsReported) {
  ARE::Model model = KRV::loadModelFromURI(box("tex/red.png"), false, issues);
  auto mem = std::make_shared<VFS::MemScheme>();
  KRV::getVFSContext()->registerScheme("kwtestro", mem, {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  try {
    KRV::writeModelToURI(model, "kwtestro:out.stl", issues);
    FAIL() << "no exception";
  } catch (const ARE::CouldNotWriteModel& e) {
    EXPECT_EQ(e.file, "kwtestro:out.stl");
  }
  EXPECT_THROW(KRV::writeModelToURI(model, "nosuchscheme:/out.stl", issues), ARE::CouldNotWriteModel);
}

// A folder is loaded from raw arrays: three 32-bit indices take 12 bytes and nine floats take 36.
// The first load must name the absent vector file and log nothing; once that file exists, the same
// URI loads with three vertices.
TEST_F(ModelLoading, BinaryFolderThroughTheSdk) {
  std::filesystem::create_directories(dir / "m.binary");
  const uint32_t indices[3] = {0, 1, 2};
  const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  write("m.binary/index0.binary", std::string(reinterpret_cast<const char*>(indices), 12));
  write("m.binary/point0.binary", std::string(reinterpret_cast<const char*>(points), 36));
  const std::string folder = (dir / "m.binary").string();
  try {
    KRV::loadModelFromURI(folder, false, issues);
    FAIL() << "no exception";
  } catch (const KRV::IssueException& e) {
    EXPECT_EQ(e.info, folder + "/vector0.binary");
  }
  EXPECT_EQ(logText(), "");
  write("m.binary/vector0.binary", std::string(reinterpret_cast<const char*>(points), 36));
  EXPECT_EQ(KRV::loadModelFromURI(folder, false, issues).children.at(0)->shape->getVertexCount(), 3u);
}

TEST_F(ModelLoading, FourThreadsLoadAtOnce) {
  const std::string uri = box("tex/red.png");
  std::vector<std::thread> threads;
  // Sized before the threads start, so no reallocation happens while they write, and each thread
  // touches only its own element.
  std::vector<size_t> children(4);
  for (size_t i = 0; i < children.size(); ++i) {
    threads.emplace_back([&, i] {
      // Each thread has its own issue list, so the fixture's list is not shared between them. `i`
      // is captured by value because the loop goes on changing it.
      KRV::InitIssueList own;
      children[i] = KRV::loadModelFromURI(uri, true, own).children.size();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(children, std::vector<size_t>(4, 1));
}

}  // namespace
