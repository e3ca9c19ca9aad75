// The model utilities of the C interface, used through kwSDK.h only: models
// loaded from OBJ, PLY and glTF files written here, written back as PLY and
// STL, hashed and measured. Assimp (reading the same files) and OpenSSL
// (SHA-1 and Base64) are the independent oracles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <json/reader.h>
#include <json/value.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "kwSDK.h"
#include "kwSDKLeakReports.h"

namespace {

// --- Log lines ---------------------------------------------------------------

class LogLines {
 public:
  // The listener is registered with this object's address, so the object has to stay at that
  // address until the destructor removes the same function and pointer pair.
  LogLines() { kwAddLogListener(&LogLines::receive, this); }
  ~LogLines() { kwRemoveLogListener(&LogLines::receive, this); }
  // Swapping under the lock empties the store and hands over its lines in one step. Each call
  // therefore returns only what was logged since the previous call, which is why tests call it
  // once and ignore the result before the step they want to observe.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
  }

 private:
  // A static function can be passed as a plain C callback, and the object comes back through the
  // client pointer. The text is copied into a string here, so nothing depends on how long the
  // caller keeps it.
  static void receive(const char* text, void* self) {
    auto* lines = static_cast<LogLines*>(self);
    std::lock_guard<std::mutex> lock(lines->mutex_);
    lines->lines_.emplace_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// --- Oracles -------------------------------------------------------------------

std::string base64Sha1(const unsigned char* bytes, std::size_t size) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(bytes, size, digest);
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
  // terminating zero. For the 20 bytes of a SHA-1 digest this is 4 x 7 + 1 = 29.
  unsigned char text[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(text, digest, SHA_DIGEST_LENGTH);
  // The returned length leaves out the terminating zero, so the string holds 28 characters.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::string base64(const std::string& bytes) {
  // Same sizing as for the digest: the 44 bytes of the glTF buffer need 4 x 15 + 1 = 61.
  std::vector<unsigned char> text(4 * ((bytes.size() + 2) / 3) + 1);
  const int length =
      EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

std::string readFile(const std::string& path) {
  // Binary mode keeps the bytes exactly as stored, which the hash comparison depends on. A file
  // that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Triangle = std::array<float, 9>;

struct OracleModel {
  // One entry for each visit of a triangle mesh, in the order of the triangles below. A mesh used
  // by two nodes is counted twice.
  std::vector<unsigned> meshVertexCounts;
  std::vector<Triangle> triangles;  // in node pre-order, then face order
};

// Walks the node tree depth first and accumulates the transformations, so that the corners end up
// in the coordinates of the root. A node's own meshes come before those of its children. The tests
// compare triangle lists element by element, so this order matters.
void collect(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, OracleModel& out) {
  const aiMatrix4x4 global = parent * node.mTransformation;
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
    // With aiProcess_SortByPType a mesh holds a single primitive type, so after this check every
    // face has the three indices that the loop below reads. Point and line meshes are left out of
    // both lists.
    if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    out.meshVertexCounts.push_back(mesh.mNumVertices);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      Triangle t{};
      for (unsigned k = 0; k < 3; ++k) {
        const aiVector3D p = global * mesh.mVertices[face.mIndices[k]];
        t[3 * k] = p.x, t[3 * k + 1] = p.y, t[3 * k + 2] = p.z;
      }
      out.triangles.push_back(t);
    }
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) collect(scene, *node.mChildren[c], global, out);
}

// The file as Assimp reads it with the SDK loader's post-processing steps.
OracleModel importWithAssimp(const std::string& path) {
  // The importer owns the scene and frees it when this function returns, so collect() has to copy
  // everything it needs before that.
  Assimp::Importer importer;
  const aiScene* scene =
      importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_OptimizeMeshes |
                                  aiProcess_OptimizeGraph | aiProcess_GenNormals);
  // A file that cannot be read leaves the model empty. Callers have to check for triangles, as
  // otherwise two empty results could compare as equal.
  OracleModel model;
  if (scene && scene->mRootNode) collect(*scene, *scene->mRootNode, aiMatrix4x4(), model);
  return model;
}

// Orders the triangles by their nine floats, so that two lists can be compared whatever order a
// file stores them in. The corners inside a triangle are not reordered: a writer that changed the
// winding or the starting corner would still be noticed.
std::vector<Triangle> sorted(std::vector<Triangle> triangles) {
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

// The result is the three minima followed by the three maxima, the layout the tests expect from
// kwSDKUtil_getModelBoundingBox. The PLY fixture gives -1, -2, 0, 1, 2, 0.5. An empty list leaves
// the inverted start values in place.
std::array<float, 6> boxOf(const std::vector<Triangle>& triangles) {
  std::array<float, 6> box{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (const Triangle& t : triangles)
    for (int corner = 0; corner < 3; ++corner)
      for (int axis = 0; axis < 3; ++axis) {
        box[axis] = std::min(box[axis], t[3 * corner + axis]);
        box[axis + 3] = std::max(box[axis + 3], t[3 * corner + axis]);
      }
  return box;
}

// --- A loaded model ------------------------------------------------------------

struct LoadedModel {
  std::string json;
  Json::Value description;
  std::string block;
  // A member that is missing from "shape" reads as 0, because a constant Json::Value yields null
  // for it and null converts to 0.
  uint64_t uint(const char* key) const { return description["shape"][key].asUInt64(); }
  // The offset is in bytes but the count is in floats. Copying avoids reading floats through a
  // pointer into a character buffer. The range has to lie inside the block.
  std::vector<float> floats(uint64_t offset, uint64_t count) const {
    std::vector<float> out(count);
    std::memcpy(out.data(), block.data() + offset, 4 * count);
    return out;
  }
  std::vector<uint32_t> triangleIndices() const {
    std::vector<uint32_t> out(uint("triangleIndexCount"));
    // The indices directly follow the positions, which take three floats or 12 bytes per vertex.
    // With 4 vertices they start 48 bytes after binaryOffset.
    std::memcpy(out.data(), block.data() + uint("binaryOffset") + 12 * uint("vertexCount"), 4 * out.size());
    return out;
  }
  std::vector<Triangle> triangles() const {
    const std::vector<float> v = floats(uint("binaryOffset"), 3 * uint("vertexCount"));
    std::vector<Triangle> out;
    const std::vector<uint32_t> indices = triangleIndices();
    // Resolves the indices to corner positions, giving the same form as the oracle's triangles.
    // Neither side then depends on how vertices are shared.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
      Triangle t{};
      // The access through at() makes an index beyond the last vertex throw, so a wrong index
      // fails the test instead of reading other memory.
      for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) t[3 * k + axis] = v.at(3 * indices[i + k] + axis);
      out.push_back(t);
    }
    return out;
  }
};

// Loads a model through the C interface and keeps copies of both outputs. It returns false when no
// block comes back, with the target untouched, and also when the description is not valid JSON.
bool loadModel(const std::string& uri, LoadedModel& out) {
  char* json = nullptr;
  uint64_t size = 0;
  char* block = kwSDKUtil_loadModel(uri.c_str(), &json, &size);
  if (block == nullptr) return false;
  out.json = json;
  // The block is binary and may contain zero bytes, so it is copied by its size, whereas the JSON
  // text above ends at its terminating zero.
  out.block.assign(block, size);
  // Both buffers belong to the caller and are released separately. This has to come after the
  // copies above, and the parser below reads only the copy.
  kwReleaseBinaryBuffer(block);
  kwReleaseBinaryBuffer(json);
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(out.json.data(), out.json.data() + out.json.size(), &out.description, &errors);
}

// --- Fixtures --------------------------------------------------------------------

// Two objects: a triangle and a quad (split into two triangles by the loader).
const char* const kObj =
    "o first\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "f 1 2 3\n"
    "o second\n"
    "v 2 0 1\nv 3 0 1\nv 3 2 1\nv 2 2 1\n"
    "f 4 5 6 7\n";

// A rectangle that rises from z = 0 to z = 0.5, split along the diagonal between vertices 0 and 2.
// The bounding box test relies on these coordinates.
const char* const kPly =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
    "-1 -2 0\n1 -2 0\n1 2 0.5\n-1 2 0.5\n3 0 1 2\n3 0 2 3\n";

// One triangle, its positions in an embedded data URI.
std::string gltfText() {
  // The accessor in the JSON below repeats the extent of these points, from (0, 0, -1) to (2, 3,
  // 0), so both have to be changed together.
  const float positions[9] = {0, 0, 0, 2, 0, 0, 0, 3, -1};
  const uint16_t indices[3] = {0, 1, 2};
  std::string bytes(reinterpret_cast<const char*>(positions), sizeof positions);
  bytes.append(reinterpret_cast<const char*>(indices), sizeof indices);
  // 36 bytes of positions and 6 bytes of indices make 42. The two zeros bring the buffer to the 44
  // bytes given as its byteLength, a multiple of four.
  bytes.append(2, '\0');
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
         R"("buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,)" +
         base64(bytes) +
         R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
         R"({"buffer":0,"byteOffset":36,"byteLength":6}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
         R"("min":[0,0,-1],"max":[2,3,0]},{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

class ModelUtils : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kwModelUtilsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    write("model.obj", kObj);
    write("model.ply", kPly);
    write("model.gltf", gltfText());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
  static void write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before anything reads it.
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }
  static std::string path(const std::string& name) { return folder_ + "/" + name; }
  static std::string uri(const std::string& name) { return "file:" + path(name); }

  // Shared by all tests of the suite and created once. A test that writes into the folder must not
  // reuse the name of a fixture, as later tests still read those.
  static std::string folder_;
  // Created anew for each test, so no test sees the log lines of the one before it.
  LogLines log_;
};
std::string ModelUtils::folder_;

// --- Loading -------------------------------------------------------------------------

TEST_F(ModelUtils, LoadedModelsMatchTheFileAndTheirDescription) {
  for (const char* name : {"model.obj", "model.ply", "model.gltf"}) {
    SCOPED_TRACE(name);
    LoadedModel model;
    ASSERT_TRUE(loadModel(uri(name), model));
    ASSERT_FALSE(model.json.empty());
    EXPECT_EQ(model.json.back(), '\n');
    const OracleModel oracle = importWithAssimp(path(name));
    ASSERT_FALSE(oracle.triangles.empty());

    uint64_t vertices = 0;
    // The loader is expected to put the vertices of all meshes into one list, so its count is the
    // sum over the meshes.
    for (unsigned n : oracle.meshVertexCounts) vertices += n;
    EXPECT_EQ(model.uint("binaryOffset"), 0u);
    EXPECT_EQ(model.uint("vertexCount"), vertices);
    EXPECT_EQ(model.uint("triangleIndexCount"), 3 * oracle.triangles.size());
    EXPECT_EQ(model.uint("normalCount"), vertices);
    EXPECT_EQ(model.uint("lineIndexCount"), 0u);
    EXPECT_EQ(model.uint("colorCount"), vertices);
    // vertices, triangle indices, normals, line indices, colours
    const uint64_t floats = 3 * model.uint("vertexCount") + model.uint("triangleIndexCount") +
                            3 * model.uint("normalCount") + model.uint("lineIndexCount") +
                            4 * model.uint("colorCount");
    // Every value takes four bytes, and this equation leaves no room for padding or further data.
    // For 3 vertices and 3 indices it is 4 x (9 + 3 + 9 + 0 + 12) = 132 bytes.
    EXPECT_EQ(model.block.size(), 4 * floats);
    // Compared exactly, including the order: both sides start from the same file, so no tolerance
    // is needed.
    EXPECT_EQ(model.triangles(), oracle.triangles);
  }
}

TEST_F(ModelUtils, IndicesOfTheSecondMeshFollowTheFirstMeshsVertices) {
  LoadedModel model;
  ASSERT_TRUE(loadModel(uri("model.obj"), model));
  const OracleModel oracle = importWithAssimp(path("model.obj"));
  // The rest of the test has a meaning only if the two objects are still separate meshes after the
  // optimising import steps.
  ASSERT_EQ(oracle.meshVertexCounts.size(), 2u);
  const std::vector<uint32_t> indices = model.triangleIndices();
  ASSERT_EQ(indices.size(), 9u);
  // The triangle contributes the first 3 indices and the split quad the other 6. If the loader did
  // not shift the second mesh's indices by the first mesh's vertex count, they would start at 0
  // again and fail the second loop.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_LT(indices[i], oracle.meshVertexCounts[0]);
  for (std::size_t i = 3; i < 9; ++i) EXPECT_GE(indices[i], oracle.meshVertexCounts[0]);
}

TEST_F(ModelUtils, LoadFailuresLeaveTheOutputsAlone) {
  // A marker that is only compared, never dereferenced. It shows whether the failing call wrote to
  // the output.
  char* json = reinterpret_cast<char*>(0x1);
  uint64_t size = 77;
  log_.take();
  EXPECT_EQ(kwSDKUtil_loadModel(uri("missing.obj").c_str(), &json, &size), nullptr);
  EXPECT_EQ(json, reinterpret_cast<char*>(0x1));
  EXPECT_EQ(size, 77u);
  const std::vector<std::string> lines = log_.take();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix. The remainder
  // of the message is left open.
  EXPECT_EQ(lines[0].rfind("ERROR: An exception occurred: ", 0), 0u) << lines[0];

  struct Case {
    const char* uri;
    char** json;
    uint64_t* size;
    const char* line;
  } cases[] = {
      {"x.obj", nullptr, nullptr, "ERROR: kwSDKUtil_loadModel: size cannot be nullptr"},
      {"x.obj", &json, nullptr, "ERROR: kwSDKUtil_loadModel: size cannot be nullptr"},
      {"x.obj", nullptr, &size, "ERROR: kwSDKUtil_loadModel: json cannot be nullptr"},
      {nullptr, &json, &size, "ERROR: kwSDKUtil_loadModel: uri cannot be nullptr"},
  };
  // The first row passes null for both outputs and gets the line about the size, so the size is
  // checked before the JSON pointer. Whole lines are compared, and these have no trailing newline.
  for (const Case& c : cases) {
    EXPECT_EQ(kwSDKUtil_loadModel(c.uri, c.json, c.size), nullptr);
    EXPECT_EQ(log_.take(), std::vector<std::string>{c.line});
  }
}

// --- Writing -------------------------------------------------------------------------

TEST_F(ModelUtils, WrittenModelsReloadToTheSameTrianglesAndBox) {
  LoadedModel original;
  ASSERT_TRUE(loadModel(uri("model.obj"), original));
  float originalBox[6];
  ASSERT_TRUE(kwSDKUtil_getModelBoundingBox(uri("model.obj").c_str(), originalBox, 6));
  const std::array<float, 6> expectedBox = boxOf(original.triangles());
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(originalBox[i], expectedBox[i]) << i;

  // Both files are written from the same loaded model, so an error in one format cannot carry over
  // into the other.
  for (const char* name : {"written.ply", "written.stl"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(kwSDKUtil_writeModel(uri(name).c_str(), original.json.c_str(), original.block.data(),
                                     original.block.size()));
    // Assimp's reading of the written file; STL keeps no shared vertices, so
    // triangles are compared by their corner positions.
    EXPECT_EQ(sorted(importWithAssimp(path(name)).triangles), sorted(original.triangles()));
    // Reading the file back through the SDK as well shows that its own loader agrees with what
    // Assimp finds in the file.
    LoadedModel reloaded;
    ASSERT_TRUE(loadModel(uri(name), reloaded));
    EXPECT_EQ(sorted(reloaded.triangles()), sorted(original.triangles()));
    float box[6];
    ASSERT_TRUE(kwSDKUtil_getModelBoundingBox(uri(name).c_str(), box, 6));
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], originalBox[i]) << i;
  }
}

TEST_F(ModelUtils, WriteFailuresAreReportedAsFalse) {
  LoadedModel model;
  ASSERT_TRUE(loadModel(uri("model.ply"), model));
  log_.take();
  const std::string& block = model.block;

  // A target that cannot be written (its parent is a regular file).
  EXPECT_FALSE(kwSDKUtil_writeModel(uri("model.ply/inside.stl").c_str(), model.json.c_str(), block.data(),
                                    block.size()));
  std::vector<std::string> lines = log_.take();
  // More than one line may be logged for this failure, and only the last one is checked.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("ERROR: An exception occurred: ", 0), 0u) << lines.back();

  // Nested beyond the JSON reader's depth limit, where the reader throws.
  const std::string deep(5000, '[');
  struct Case {
    const char* uri;
    const char* json;
    const char* data;
    const char* lineStart;
  } cases[] = {
      {nullptr, model.json.c_str(), block.data(), "ERROR: kwSDKUtil_writeModel: uri cannot be nullptr"},
      {"file:/x.ply", model.json.c_str(), nullptr, "ERROR: kwSDKUtil_writeModel: data cannot be nullptr"},
      {"file:/x.ply", R"({"warnings":[]})", block.data(),
       "ERROR: An exception occurred: Parameter \"shape\" must have type: Object"},
      {"file:/x.ply", R"({"shape":"mesh"})", block.data(),
       "ERROR: An exception occurred: Parameter \"shape\" must have type: Object"},
      {"file:/x.ply", "{", block.data(), "ERROR: An exception occurred: kwSDKUtil::parseJson(): Failed to parse"},
      {"file:/x.ply", deep.c_str(), block.data(),
       "ERROR: An exception occurred: kwSDKUtil::parseJson(): Failed to parse data Exceeded stackLimit"},
      {"file:/x.ply", nullptr, block.data(), "ERROR: An exception occurred: kwSDKUtil::parseJson(): No json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineStart);
    // The block size stays the real one even where the data pointer is null, so each row differs
    // from a valid call only in the arguments it lists.
    EXPECT_FALSE(kwSDKUtil_writeModel(c.uri, c.json, c.data, block.size()));
    lines = log_.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.lineStart, 0), 0u) << lines[0];
  }
  // A block that ends inside the triangle indices of its description.
  const uint64_t shortSize = 12 * model.uint("vertexCount") + 4;
  EXPECT_FALSE(kwSDKUtil_writeModel(uri("short.ply").c_str(), model.json.c_str(), block.data(), shortSize));
  lines = log_.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Out of bounds access."), std::string::npos) << lines[0];
  // The bounds have to be checked before the target is opened, otherwise an empty or partial file
  // would remain.
  EXPECT_FALSE(std::filesystem::exists(path("short.ply")));
}

// --- Hashes --------------------------------------------------------------------------

TEST_F(ModelUtils, ModelHashIsTheBase64Sha1OfTheFile) {
  const std::string bytes = readFile(path("model.obj"));
  const std::string expected =
      base64Sha1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // 29 bytes is the smallest buffer that works, 28 characters and the terminating zero. The larger
  // one shows that spare room does not change the text.
  char first[29], second[64];
  ASSERT_TRUE(kwSDKUtil_getModelHash(uri("model.obj").c_str(), first, sizeof first));
  ASSERT_TRUE(kwSDKUtil_getModelHash(uri("model.obj").c_str(), second, sizeof second));
  EXPECT_EQ(std::string(first), expected);
  EXPECT_EQ(std::string(second), expected);
  EXPECT_EQ(expected.size(), 28u);
  // 20 bytes are six groups of three and a rest of two, and a rest of two is padded with one
  // equals sign.
  EXPECT_EQ(expected.back(), '=');
  EXPECT_TRUE(log_.take().empty());

  // One byte short: the text would fit but not its terminating zero. The call has to refuse and
  // leave the buffer alone instead of cutting the text off.
  char small[28];
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(kwSDKUtil_getModelHash(uri("model.obj").c_str(), small, sizeof small));
  EXPECT_EQ(log_.take(), std::vector<std::string>{"WARNING: buffer is too small (29 bytes required)\n"});
  EXPECT_EQ(small[0], 'x');

  const std::string missing = uri("missing.obj");
  EXPECT_FALSE(kwSDKUtil_getModelHash(missing.c_str(), first, sizeof first));
  EXPECT_EQ(log_.take(), std::vector<std::string>{"ERROR: FATAL: kwSDKUtil_getModelHash: Could not load '" +
                                                  missing + "'.\n"});
}

TEST_F(ModelUtils, SerializedModelHashCoversTheDescribedBytes) {
  LoadedModel model;
  ASSERT_TRUE(loadModel(uri("model.ply"), model));
  // Vertices, triangle indices, normals and line indices; not the colours.
  const uint64_t covered = 4 * (3 * (model.uint("vertexCount") + model.uint("normalCount")) +
                                model.uint("triangleIndexCount") + model.uint("lineIndexCount"));
  char hash[64];
  ASSERT_TRUE(kwSDKUtil_getModelHashFromSerializedModel(model.json.c_str(), model.block.data(),
                                                        static_cast<uint32_t>(model.block.size()), hash,
                                                        sizeof hash));
  EXPECT_EQ(std::string(hash),
            "model:injected:" + base64Sha1(reinterpret_cast<const unsigned char*>(model.block.data()), covered));

  const char* const empty =
      R"({"shape":{"binaryOffset":0,"vertexCount":0,"triangleIndexCount":0,"normalCount":0,"lineIndexCount":0}})";
  const char none[1] = {0};
  // Nothing to hash is not an error. The data pointer is still a real one here, because the
  // function reports a null pointer as an error of its own.
  ASSERT_TRUE(kwSDKUtil_getModelHashFromSerializedModel(empty, none, 0, hash, sizeof hash));
  EXPECT_EQ(std::string(hash), "model:injected:2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  EXPECT_TRUE(log_.take().empty());
}

TEST_F(ModelUtils, SerializedModelHashErrors) {
  // uv 4 and a 2 x 2 texture: 4 x (4 x 2 + 2 x 2) = 48 bytes.
  const char* const textured =
      R"({"shape":{"binaryOffset":0,"vertexCount":0,"triangleIndexCount":0,"normalCount":0,)"
      R"("lineIndexCount":0,"uvCount":4,"textureWidth":2,"textureHeight":2}})";
  const std::vector<char> bytes(48, 7);
  char hash[64];
  // Exactly as many bytes as the description asks for are accepted, and the next call, one byte
  // shorter, is not. Together they pin the limit.
  EXPECT_TRUE(kwSDKUtil_getModelHashFromSerializedModel(textured, bytes.data(), 48, hash, sizeof hash));
  EXPECT_TRUE(log_.take().empty());

  EXPECT_FALSE(kwSDKUtil_getModelHashFromSerializedModel(textured, bytes.data(), 47, hash, sizeof hash));
  std::vector<std::string> lines = log_.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR: kwSDKUtil_getModelHashFromSerializedModel: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Out of bounds access."), std::string::npos) << lines[0];

  EXPECT_FALSE(kwSDKUtil_getModelHashFromSerializedModel(textured, nullptr, 48, hash, sizeof hash));
  EXPECT_EQ(log_.take(), std::vector<std::string>{
                             "ERROR: kwSDKUtil_getModelHashFromSerializedModel: modelData cannot be nullptr\n"});

  // Counts whose byte range wraps around 64 bits do not pass the bound check.
  const char* const huge =
      R"({"shape":{"binaryOffset":0,"vertexCount":6148914691236517206,"triangleIndexCount":0,)"
      R"("normalCount":0,"lineIndexCount":0}})";
  // Three times this vertex count is 2^64 + 2, which wraps to 2, and at four bytes each that looks
  // like 8 bytes. A plain comparison with the 48 bytes given would let it through.
  EXPECT_FALSE(kwSDKUtil_getModelHashFromSerializedModel(huge, bytes.data(), 48, hash, sizeof hash));
  lines = log_.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Out of bounds access."), std::string::npos) << lines[0];

  // A missing "shape" and one of the wrong type are expected to give the same message.
  for (const char* json : {R"({"vertexCount":0})", R"({"shape":"x"})"}) {
    EXPECT_FALSE(kwSDKUtil_getModelHashFromSerializedModel(json, bytes.data(), 48, hash, sizeof hash));
    EXPECT_EQ(log_.take(), std::vector<std::string>{"ERROR: kwSDKUtil_getModelHashFromSerializedModel: "
                                                    "Parameter \"shape\" must have type: Object\n"});
  }
  // The empty model's text needs 44 bytes.
  const char* const empty =
      R"({"shape":{"binaryOffset":0,"vertexCount":0,"triangleIndexCount":0,"normalCount":0,"lineIndexCount":0}})";
  // The prefix has 15 characters and the hash 28, which with the terminating zero makes 44, so 43
  // is the largest size that has to fail.
  EXPECT_FALSE(kwSDKUtil_getModelHashFromSerializedModel(empty, bytes.data(), 0, hash, 43));
  EXPECT_EQ(log_.take(), std::vector<std::string>{"WARNING: buffer is too small (44 bytes required)\n"});
}

// --- Bounding boxes ------------------------------------------------------------------

TEST_F(ModelUtils, BoundingBoxWritesSixElementsOnly) {
  // Two elements more than a box needs. The nines show which elements a call has written.
  float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(kwSDKUtil_getModelBoundingBox(uri("model.ply").c_str(), out, 5));
  EXPECT_EQ(log_.take(), std::vector<std::string>{"WARNING: The given out array does not have enough elements\n"});
  for (float value : out) EXPECT_EQ(value, 9.0f);

  // The size is a minimum, not an exact requirement: 8 is accepted, and the last two elements have
  // to keep their value.
  ASSERT_TRUE(kwSDKUtil_getModelBoundingBox(uri("model.ply").c_str(), out, 8));
  const float expected[8] = {-1, -2, 0, 1, 2, 0.5f, 9, 9};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  EXPECT_TRUE(log_.take().empty());

  EXPECT_FALSE(kwSDKUtil_getModelBoundingBox(nullptr, out, 6));
  EXPECT_EQ(log_.take(), std::vector<std::string>{"ERROR: kwSDKUtil_getModelBoundingBox: uri cannot be nullptr"});
  EXPECT_FALSE(kwSDKUtil_getModelBoundingBox(uri("model.ply").c_str(), nullptr, 6));
  EXPECT_EQ(log_.take(), std::vector<std::string>{"ERROR: kwSDKUtil_getModelBoundingBox: out cannot be nullptr"});
  EXPECT_FALSE(kwSDKUtil_getModelBoundingBox(uri("missing.ply").c_str(), out, 6));
  const std::vector<std::string> lines = log_.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR: An exception occurred: ", 0), 0u) << lines[0];
}

// --- Poster quality, external SLAM, leak reports --------------------------------------

// A grey picture of random blocks: many corners spread over the picture.
std::vector<uint8_t> blockPicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height);
  uint32_t state = 12345;
  // The additional row and column cover sizes that are not a multiple of 8. At a width of 100,
  // pixel 99 falls into column 99 / 8 = 12, which needs 13 columns.
  std::vector<uint8_t> cells((width / 8 + 1) * (height / 8 + 1));
  for (uint8_t& cell : cells) {
    // A linear congruential generator with a fixed start value, so that every run rates the same
    // picture. The unsigned arithmetic wraps at 32 bits by definition.
    state = state * 1664525u + 1013904223u;
    // The upper bits are used because the lowest bits of such a generator repeat after very few
    // steps.
    cell = static_cast<uint8_t>(state >> 24);
  }
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels[y * width + x] = cells[(y / 8) * (width / 8 + 1) + x / 8];
  return pixels;
}

double qualityOf(uint32_t format, const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
  kwImageWrapper* image = kwNew_ImageWrapper(format);
  // An ASSERT macro cannot be used in a function that returns a value, and carrying on after a
  // failure also ensures that the image is deleted below. The buffer has to hold width x height
  // pixels in the given format.
  EXPECT_TRUE(kwImageWrapper_CopyFromBuffer(image, pixels.data(), width, height));
  const double quality = kwSDKUtil_getPosterQuality(image);
  kwDelete_ImageWrapper(image);
  return quality;
}

TEST_F(ModelUtils, PosterQualityOfImageHandles) {
  const uint32_t width = 480, height = 360;
  const std::vector<uint8_t> grey = blockPicture(width, height);
  std::vector<uint8_t> rgb;
  // Three equal channels carry the same brightness as the grey picture, so the format must not
  // change the rating.
  for (uint8_t value : grey) rgb.insert(rgb.end(), {value, value, value});
  const double quality = qualityOf(KW_IMAGE_FORMAT_GREY, grey, width, height);
  EXPECT_GT(quality, 0.0);
  EXPECT_LE(quality, 1.0);
  EXPECT_DOUBLE_EQ(qualityOf(KW_IMAGE_FORMAT_RGB, rgb, width, height), quality);
  // Too small to rate, and a plain picture without features.
  EXPECT_EQ(qualityOf(KW_IMAGE_FORMAT_GREY, blockPicture(100, 100), 100, 100), 0.0);
  EXPECT_EQ(qualityOf(KW_IMAGE_FORMAT_GREY, std::vector<uint8_t>(grey.size(), 128), width, height), 0.0);
  EXPECT_TRUE(log_.take().empty());

  kwExtrinsicDataWrapper* pose = kwNew_ExtrinsicDataWrapper();
  // The function takes any wrapper object and tells the kind at run time. The result -1 keeps a
  // wrong argument apart from 0, the rating of an image without usable features.
  EXPECT_EQ(kwSDKUtil_getPosterQuality(pose), -1.0);
  EXPECT_EQ(log_.take(), std::vector<std::string>{"WARNING: kwSDKUtil_getPosterQuality: Wrapper object is no image\n"});
  kwDelete_ExtrinsicDataWrapper(pose);
  EXPECT_EQ(kwSDKUtil_getPosterQuality(nullptr), -1.0);
  EXPECT_EQ(log_.take(), std::vector<std::string>{"WARNING: kwSDKUtil_getPosterQuality: Wrapper object is falsy\n"});
}

TEST_F(ModelUtils, NoExternalSLAMAndNoLeakDetection) {
  EXPECT_FALSE(kwSDKUtil_systemHasExternalSLAM());
  kwSDKUtil_ReportLeaks();
  kwSDKUtil_MarkLeaksAsReported();
  // Each of the two calls logs the line once. The outer parentheses are needed because the
  // preprocessor would otherwise split the macro's argument at the comma inside the braces.
  EXPECT_EQ(log_.take(), (std::vector<std::string>{"ERROR: Not build with leakage detection.\n",
                                                   "ERROR: Not build with leakage detection.\n"}));
}

}  // namespace
