// tsnx reads and writes USD layers and USDZ packages: the packages' entries
// and crate header, what an independent reader (npm tinyusdz) sees in every
// file written, the text layer's prims, the crate and text layers of one
// asset, the plug-in registration, the export's scaling and metadata, a
// package of another writer (three.js's USDZExporter), and the round trip
// glTF -> USDZ -> glTF with what it keeps and what it drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "settings/MemoryBound.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/TextContains.h"
#include "texture/ImageOps.h"
#include "usdkit/CrateCoding.h"
#include "usdkit/GeomSchemas.h"
#include "usdkit/Layer.h"
#include "usdkit/Stage.h"
#include "usdkit/ZipFile.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsnx::test::contains;
using tsnx::testing::expectValid;
using tsnx::testing::kFormats;
using tsnx::testing::kModules;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readGlb;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::RunResult;
using tsnx::testing::writeText;

// Copies fixtures of the format layers (paths below the formats folder) into
// the scratch folder, under their file names.
void copyFixtures(const std::string& folder, const std::vector<std::string>& fixtures) {
  for (const auto& fixture : fixtures) {
    const fs::path from = fs::path(kFormats) / fixture;
    fs::copy_file(from, fs::path(folder) / from.filename(), fs::copy_options::overwrite_existing);
  }
}

void copyArmchair(const std::string& folder) {
  copyFixtures(folder, {"obj/tests/data/armchair.obj", "obj/tests/data/armchair.mtl", "obj/tests/data/chair_basecolor.png",
                        "obj/tests/data/chair_metalrough.png", "obj/tests/data/chair_normal.jpg",
                        "obj/tests/data/chair_shininess.png"});
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool tinyUsdzHere() {
  return fs::exists(fs::path(kModules) / "tinyusdz") && std::system("node --version > /dev/null 2>&1") == 0;
}

// What tinyusdz reads from a file: its render scene and, with full, the
// arrays, material values and the layer printed as usda. Null where Node or
// the package is not installed; a failed read is a test failure.
json tinyUsdz(const std::string& file, bool full = false) {
  if (!tinyUsdzHere()) return nullptr;
  const std::string text = tsnx::test::commandOutput("NODE_PATH='" + kModules + "' node '" + kFormats +
                                                     "/usd/tests/read_tinyusdz.mjs' '" + file + "'" +
                                                     (full ? " full" : ""));
  json out = json::parse(text, nullptr, false);
  EXPECT_FALSE(out.is_discarded()) << file << ": " << text;
  if (out.is_discarded()) return nullptr;
  EXPECT_TRUE(out.value("ok", false)) << file << " is refused by tinyusdz";
  if (full) EXPECT_TRUE(out.value("layerOk", false)) << file << " is refused by tinyusdz as a layer";
  return out;
}

// A variable of the test's environment, which the child inherits, set for
// one scope and then restored.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    had_ = std::getenv(name) != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (had_) setenv(name_, previous_.c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  const char* name_;
  std::string previous_;
  bool had_ = false;
};

RunResult expectRun(const std::string& folder, const std::vector<std::string>& arguments) {
  RunResult run = runTsnx(folder, arguments);
  std::string command;
  for (const auto& a : arguments) command += " " + a;
  EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.out << run.err;
  return run;
}

// The world matrix of every named node of an asset, by name (the first
// node of a name wins).
void collectWorlds(const tsnx::Node& node, const Eigen::Matrix4d& above, std::map<std::string, Eigen::Matrix4d>& out) {
  const Eigen::Matrix4d world = above * node.getLocalTransform();
  if (!node.name.empty()) out.emplace(node.name, world);
  for (const auto& child : node.children) collectWorlds(child, world, out);
}

std::map<std::string, Eigen::Matrix4d> worldsByName(const tsnx::Asset& asset) {
  std::map<std::string, Eigen::Matrix4d> out;
  collectWorlds(asset.root, Eigen::Matrix4d::Identity(), out);
  return out;
}

// Mesh nodes of an asset, each with its world matrix, in tree order.
struct PlacedMesh {
  const tsnx::Node* node;
  const tsnx::Node* parent;
  Eigen::Matrix4d world;
};

void collectMeshes(const tsnx::Node& node, const tsnx::Node* parent, const Eigen::Matrix4d& above,
                   std::vector<PlacedMesh>& out) {
  const Eigen::Matrix4d world = above * node.getLocalTransform();
  if (node.meshIndex >= 0) out.push_back({&node, parent, world});
  for (const auto& child : node.children) collectMeshes(child, &node, world, out);
}

std::vector<PlacedMesh> meshNodes(const tsnx::Asset& asset) {
  std::vector<PlacedMesh> out;
  collectMeshes(asset.root, nullptr, Eigen::Matrix4d::Identity(), out);
  return out;
}

void expectMatrixNear(const Eigen::Matrix4d& got, const Eigen::Matrix4d& want, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got(r, c), want(r, c), 1e-6 * std::max(1.0, std::abs(want(r, c)))) << what << " (" << r << ", " << c << ")";
}

// The corners of a mesh as position triples, so that meshes whose vertices
// were shared or split differently still compare.
std::vector<double> cornerValues(const tsn::DoubleVector& values, const tsn::UIntVector& indices, std::size_t size) {
  std::vector<double> out;
  out.reserve(indices.size() * size);
  for (auto i : indices)
    for (std::size_t k = 0; k < size; ++k) out.push_back(values[size * i + k]);
  return out;
}

void expectNumbersNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance,
                       const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::abs(want[i]))) << what << " " << i;
}

// The triangles of a mesh, each as its corners' positions, normals and UV
// set 0 coordinates, turned to begin at its least corner (the winding is
// kept) and sorted: meshes whose triangles or vertices the import steps
// reorder still compare.
using Corner = std::vector<double>;
using Triangle = std::array<Corner, 3>;

std::vector<Triangle> trianglesOf(const tsnx::Mesh& mesh) {
  std::vector<Triangle> out;
  const bool normals = !mesh.normals.empty(), uvs = mesh.numUVSets() > 0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    Triangle triangle;
    for (std::size_t c = 0; c < 3; ++c) {
      Corner& corner = triangle[c];
      const std::size_t i = t + c;
      for (std::size_t k = 0; k < 3; ++k) corner.push_back((*mesh.positions)[3 * mesh.indices[i] + k]);
      if (normals)
        for (std::size_t k = 0; k < 3; ++k) corner.push_back(mesh.normals[3 * mesh.normalIndices[i] + k]);
      if (uvs)
        for (std::size_t k = 0; k < 2; ++k) corner.push_back((*mesh.getUVSet(0))[2 * (*mesh.getUVIndices(0))[i] + k]);
    }
    out.push_back(triangle);
  }
  // Sorting on numbers rounded well above float rounding keeps equal
  // triangles of the two meshes at one place.
  auto key = [](const Corner& corner) {
    std::vector<long long> k;
    for (double v : corner) k.push_back(std::llround(v * 1e4));
    return k;
  };
  for (Triangle& triangle : out) {
    std::size_t least = 0;
    for (std::size_t c = 1; c < 3; ++c)
      if (key(triangle[c]) < key(triangle[least])) least = c;
    std::rotate(triangle.begin(), triangle.begin() + static_cast<std::ptrdiff_t>(least), triangle.end());
  }
  std::sort(out.begin(), out.end(), [&](const Triangle& a, const Triangle& b) {
    for (std::size_t c = 0; c < 3; ++c) {
      const auto ka = key(a[c]), kb = key(b[c]);
      if (ka != kb) return ka < kb;
    }
    return false;
  });
  return out;
}

// Float rounding: the layers hold single-precision numbers.
constexpr double kFloat = 1e-6;

// The same triangles, with the same positions, normals and UV set 0.
void expectSameGeometry(const tsnx::Mesh& got, const tsnx::Mesh& want, const std::string& what) {
  ASSERT_EQ(got.indices.size(), want.indices.size()) << what;
  ASSERT_EQ(got.normals.empty(), want.normals.empty()) << what;
  ASSERT_EQ(got.numUVSets(), want.numUVSets() ? 1u : 0u) << what << ": only UV set 0 is written";
  const auto a = trianglesOf(got), b = trianglesOf(want);
  for (std::size_t t = 0; t < a.size(); ++t)
    for (std::size_t c = 0; c < 3; ++c) {
      ASSERT_EQ(a[t][c].size(), b[t][c].size()) << what;
      for (std::size_t k = 0; k < a[t][c].size(); ++k)
        ASSERT_NEAR(a[t][c][k], b[t][c][k], kFloat * std::max(1.0, std::abs(b[t][c][k])))
            << what << ": triangle " << t << " corner " << c << " number " << k;
    }
}

tsnx::Material::Value valueOf(const tsnx::Material& material, tsnx::AttributeSlot slot) {
  const tsnx::Material::Value* v = material.findValue(slot);
  return v ? *v : tsnx::Material::defaultValue(slot);
}

void expectSamePixels(const std::shared_ptr<tsnx::Texture>& got, const std::shared_ptr<tsnx::Texture>& want,
                      const std::string& what) {
  ASSERT_TRUE(want) << what;
  ASSERT_TRUE(got) << what;
  ASSERT_TRUE(want->image->load()) << what;
  ASSERT_TRUE(got->image->load()) << what;
  ASSERT_EQ(got->image->width(), want->image->width()) << what;
  ASSERT_EQ(got->image->height(), want->image->height()) << what;
  const std::uint64_t pixels = want->image->width() * want->image->height();
  for (std::uint64_t p = 0; p < pixels; ++p) {
    const auto a = tsnx::ImageOps::getPixel(got->image->image(), p);
    const auto b = tsnx::ImageOps::getPixel(want->image->image(), p);
    ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << what << ": pixel " << p;
  }
}

// The entries of a package, in archive order.
std::vector<usdkit::UsdZipFile::FileInfo> entriesOf(const usdkit::UsdZipFile& zip, std::vector<std::string>& names) {
  std::vector<usdkit::UsdZipFile::FileInfo> out;
  for (auto it = zip.begin(); it != zip.end(); ++it) {
    names.push_back(*it);
    out.push_back(it.GetFileInfo());
  }
  return out;
}

// The time codes of an attribute's samples in a usda text:
// "<type> <name>.timeSamples = {" followed by "<time>: <value>," lines.
std::vector<double> sampleTimes(const std::string& usda, const std::string& attribute) {
  std::vector<double> times;
  std::size_t at = usda.find(attribute + ".timeSamples = {");
  if (at == std::string::npos) return times;
  at = usda.find('\n', at);
  while (at != std::string::npos) {
    const std::size_t begin = usda.find_first_not_of(" \t", at + 1);
    if (begin == std::string::npos || usda[begin] == '}') break;
    times.push_back(std::strtod(usda.c_str() + begin, nullptr));
    // The next line that starts a sample: skip a value spread over lines.
    std::size_t next = usda.find('\n', begin);
    while (next != std::string::npos) {
      const std::size_t s = usda.find_first_not_of(" \t", next + 1);
      if (s == std::string::npos || usda[s] == '}' || std::isdigit(static_cast<unsigned char>(usda[s])) || usda[s] == '-') break;
      next = usda.find('\n', s);
    }
    at = next;
  }
  return times;
}

// The line of a usda text that holds needle (empty when none does).
std::string lineWith(const std::string& text, const std::string& needle) {
  const std::size_t at = text.find(needle);
  if (at == std::string::npos) return "";
  const std::size_t begin = text.rfind('\n', at) + 1;
  return text.substr(begin, text.find('\n', at) - begin);
}

// The number of top-level entries of the array value on the line of needle:
// "[a, b, c]", "[(..), (..)]" or "[( (..), (..) ), ...]".
std::size_t arrayLength(const std::string& text, const std::string& needle) {
  const std::string line = lineWith(text, needle);
  const std::size_t open = line.find('[', line.find(" = "));
  if (open == std::string::npos) return 0;
  std::size_t n = 0, depth = 0;
  bool any = false;
  for (std::size_t i = open + 1; i < line.size() && line[i] != ']'; ++i) {
    const char c = line[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == '"') {
      const std::size_t close = line.find('"', i + 1);
      i = close == std::string::npos ? line.size() : close;
      any = true;
      continue;
    }
    if (c == ',' && depth == 0) ++n;
    if (c != ' ') any = true;
  }
  return any ? n + 1 : 0;
}

// ---- Export of the helmet into a package ----

TEST(UsdEndToEnd, HelmetPackageEntriesAndWhatTinyUsdzSees) {
  const std::string folder = makeScratchFolder("usd_helmet");
  copyFixtures(folder, {"gltf/tests/data/helmet.glb"});
  expectRun(folder, {"-i", "helmet.glb", "-e", "out/helmet.usdz"});
  const std::string package = folder + "/out/helmet.usdz";

  // Entries: the crate root layer first, then the textures in byte-wise
  // name order, each stored, unencrypted and aligned to 64 bytes.
  usdkit::UsdZipFile zip = usdkit::UsdZipFile::Open(package);
  ASSERT_TRUE(zip.IsValid());
  std::vector<std::string> names;
  const auto entries = entriesOf(zip, names);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "root.usdc");
  EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end())) << names[1] << " ...";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].compressionMethod, 0) << names[i];
    EXPECT_FALSE(entries[i].encrypted) << names[i];
    EXPECT_EQ(entries[i].dataOffset % 64, 0u) << names[i];
  }
  const std::string root(zip.begin().GetFile(), 11);
  EXPECT_EQ(root, std::string("PXR-USDC\0\x08\0", 11));

  // The asset tsnx held when it wrote the package: its GLB export of the
  // same input, after the same import steps.
  expectRun(folder, {"-i", "helmet.glb", "-e", "held.glb"});
  const tsnx::Asset helmet = readGlb(folder + "/held.glb");
  ASSERT_EQ(helmet.meshes.size(), 1u);
  ASSERT_EQ(helmet.skins.size(), 1u);
  ASSERT_FALSE(helmet.animations.empty());
  const tsnx::Mesh& mesh = *helmet.meshes[0];

  const json seen = tinyUsdz(package, true);
  if (seen.is_null()) GTEST_SKIP() << "node or npm tinyusdz is not installed";
  ASSERT_EQ(seen["meshes"].size(), 1u);
  const json& m = seen["meshes"][0];
  const auto& points = m["pointValues"];
  ASSERT_EQ(points.size(), mesh.positions->size());
  for (std::size_t i = 0; i < points.size(); ++i)
    ASSERT_EQ(points[i].get<double>(), static_cast<double>(static_cast<float>((*mesh.positions)[i]))) << "point " << i;
  const auto& indices = m["indexValues"];
  ASSERT_EQ(indices.size(), mesh.indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(indices[i].get<std::uint32_t>(), mesh.indices[i]) << i;
  for (const auto& count : m["countValues"]) ASSERT_EQ(count.get<int>(), 3);
  ASSERT_EQ(seen["materials"].size(), 1u);
  const json& material = seen["materials"][0];
  ASSERT_GE(material["diffuseColorTextureId"].get<int>(), 0);
  const std::string uri = material.value("diffuseColorImageUri", "");
  EXPECT_NE(std::find(names.begin() + 1, names.end(), uri), names.end()) << uri << " is no entry of the package";

  // The layer as tinyusdz prints it.
  const std::string layer = seen["layer"].get<std::string>();
  const std::size_t joints = helmet.skins[0]->joints.size();
  EXPECT_TRUE(contains(layer, "def SkelRoot \"")) << layer;
  EXPECT_TRUE(contains(layer, "def Skeleton \"Skeleton_0\"")) << layer;
  const std::string skeleton = layer.substr(layer.find("def Skeleton \"Skeleton_0\""));
  EXPECT_EQ(arrayLength(skeleton, "token[] joints = "), joints);
  EXPECT_EQ(arrayLength(skeleton, "matrix4d[] bindTransforms = "), joints);
  EXPECT_EQ(arrayLength(skeleton, "matrix4d[] restTransforms = "), joints);
  ASSERT_TRUE(contains(layer, "def SkelAnimation \"anim_0\"")) << layer;
  // Rotations sampled at each key time x 24 (the stage authors no rate).
  std::set<double> keyTimes;
  double first = 1e300, last = -1e300;
  for (const auto& animation : helmet.animations)
    for (const auto& channel : animation.channels) {
      const auto& sampler = animation.samplers[static_cast<std::size_t>(channel.sampler)];
      for (std::size_t k = 0; k < sampler.input->elementCount(); ++k) {
        double t = 0;
        sampler.input->getElement(k, &t);
        if (channel.target.path == "rotation") keyTimes.insert(t * 24);
        first = std::min(first, t);
        last = std::max(last, t);
      }
    }
  const std::vector<double> rotations = sampleTimes(layer, "quatf[] rotations");
  ASSERT_EQ(rotations.size(), keyTimes.size()) << layer;
  std::size_t k = 0;
  for (double t : keyTimes) EXPECT_NEAR(rotations[k++], t, 1e-4) << "rotation sample " << k;
  EXPECT_TRUE(contains(layer, "rel skel:skeleton = <")) << layer;
  EXPECT_TRUE(contains(layer, "rel skel:animationSource = </Animations/anim_0>")) << layer;
  for (const char* primvar : {"int[] primvars:skel:jointIndices = ", "float[] primvars:skel:jointWeights = "}) {
    const std::size_t at = layer.find(primvar);
    ASSERT_NE(at, std::string::npos) << primvar << "\n" << layer;
    const std::size_t size = layer.find("elementSize = ", at);
    ASSERT_NE(size, std::string::npos) << primvar;
    EXPECT_EQ(std::atoi(layer.c_str() + size + 14), 4) << primvar;
  }
  const std::string start = lineWith(layer, "startTimeCode = "), end = lineWith(layer, "endTimeCode = ");
  ASSERT_FALSE(start.empty() || end.empty()) << layer;
  EXPECT_NEAR(std::strtod(start.c_str() + start.find('=') + 1, nullptr), first * 24, 1e-4);
  EXPECT_NEAR(std::strtod(end.c_str() + end.find('=') + 1, nullptr), last * 24, 1e-4);
  // The default prim is the root prim, which holds the node tree.
  const std::string defaultPrim = lineWith(layer, "defaultPrim = \"");
  ASSERT_FALSE(defaultPrim.empty()) << layer;
  const std::string name = defaultPrim.substr(defaultPrim.find('"') + 1, defaultPrim.rfind('"') - defaultPrim.find('"') - 1);
  EXPECT_TRUE(contains(layer, "\ndef Xform \"" + name + "\"")) << name << "\n" << layer;
}

// ---- The round trip glTF -> USDZ -> glTF ----

// Three nodes sharing one textured mesh, at three places.
void writeSharedMeshGlb(const std::string& path) {
  tsnx::Asset asset;
  auto mesh = std::make_shared<tsnx::Mesh>();
  *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
  mesh->normals = tsn::DoubleVector{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh->normalIndices = mesh->indices;
  mesh->getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1};
  mesh->getOrCreateUVIndices(0) = mesh->indices;
  // A second UV set, which the export leaves out.
  mesh->getOrCreateUVSet(1) = tsn::DoubleVector{0.5, 0.5, 1, 0.5, 1, 1, 0.5, 1};
  mesh->getOrCreateUVIndices(1) = mesh->indices;
  mesh->materialIndex = 0;
  asset.meshes.push_back(mesh);
  auto material = std::make_shared<tsnx::Material>();
  material->name = "paint";
  material->alphaMode = tsnx::Material::Mask;
  material->alphaCutoff = 0.3;
  material->setValue(tsnx::BaseColor, {0.25, 0.5, 0.75, 1});
  material->setValue(tsnx::Metallic, {0.125, 0, 0, 0});
  material->setValue(tsnx::Roughness, {0.625, 0, 0, 0});
  asset.materials.push_back(material);
  asset.root.name = "shared";
  for (int i = 0; i < 3; ++i) {
    tsnx::Node node;
    node.name = "tile_" + std::to_string(i);
    node.meshIndex = 0;
    node.transformMode = tsnx::Instance::TrsForm;
    node.translation = Eigen::Vector3d(2.0 * i, 0.5 * i, -1.0 * i);
    node.scale = Eigen::Vector3d(1, 1 + i, 1);
    asset.root.children.push_back(node);
  }
  tsnx::testing::writeGlb(asset, path);
}

struct RoundTripCase {
  const char* glb;
  // The nodes the export writes prims for (those whose subtrees hold an
  // unskinned mesh, or on the root joint's chain), and nodes it drops.
  std::vector<std::string> kept, dropped;
  std::size_t meshes; // in the package, instances included
};

// glb (in folder) -> USDZ -> GLB: what comes back, and what the package holds.
void expectRoundTrip(const std::string& folder, const RoundTripCase& c) {
  const std::string name = c.glb;
  expectRun(folder, {"-i", name + ".glb", "-e", "out/" + name + ".usdz"});
  expectRun(folder, {"-i", "out/" + name + ".usdz", "-e", "out/" + name + "_back.glb"});
  const std::string back = folder + "/out/" + name + "_back.glb";
  expectValid(back);
  // The asset as tsnx holds it after its import steps.
  expectRun(folder, {"-i", name + ".glb", "-e", "out/" + name + "_held.glb"});
  const tsnx::Asset source = readGlb(folder + "/out/" + name + "_held.glb");
  const tsnx::Asset result = readGlb(back);

  // Kept: the names and world transforms of the written nodes.
  const auto sourceWorlds = worldsByName(source), resultWorlds = worldsByName(result);
  for (const auto& node : c.kept) {
    ASSERT_TRUE(sourceWorlds.count(node)) << node;
    ASSERT_TRUE(resultWorlds.count(node)) << node << " has no node after the round trip";
    expectMatrixNear(resultWorlds.at(node), sourceWorlds.at(node), node);
  }
  for (const auto& node : c.dropped) EXPECT_FALSE(resultWorlds.count(node)) << node << " came back";

  // Kept: every mesh instance comes back as a mesh of its own, with the
  // source mesh's data, at the source node's place; its material's values
  // and its textures' pixels.
  const auto sourceMeshes = meshNodes(source), resultMeshes = meshNodes(result);
  ASSERT_EQ(resultMeshes.size(), c.meshes);
  ASSERT_EQ(result.meshes.size(), c.meshes) << "each instance prim is read as a mesh";
  for (const PlacedMesh& placed : resultMeshes) {
    // The mesh prim lies under its node's prim; a skinned one under the
    // skeleton root, which leaves no node to find it by.
    const PlacedMesh* from = nullptr;
    for (const PlacedMesh& s : sourceMeshes)
      if (placed.parent && s.node->name == placed.parent->name) from = &s;
    if (!from && source.meshes.size() == 1) from = &sourceMeshes.front();
    ASSERT_TRUE(from) << placed.node->name;
    const std::string what = from->node->name;
    if (from->node->skinIndex < 0) expectMatrixNear(placed.world, from->world, what + " world");
    const tsnx::Mesh& got = *result.meshes[static_cast<std::size_t>(placed.node->meshIndex)];
    const tsnx::Mesh& want = *source.meshes[static_cast<std::size_t>(from->node->meshIndex)];
    expectSameGeometry(got, want, what);
    ASSERT_GE(got.materialIndex, 0) << what;
    ASSERT_GE(want.materialIndex, 0) << what;
    const tsnx::Material& gotMaterial = *result.materials[static_cast<std::size_t>(got.materialIndex)];
    const tsnx::Material& wantMaterial = *source.materials[static_cast<std::size_t>(want.materialIndex)];
    for (auto slot : {tsnx::BaseColor, tsnx::Metallic, tsnx::Roughness}) {
      // Values reach the layer as floats; a texture's factor is its scale.
      const auto a = valueOf(gotMaterial, slot), b = valueOf(wantMaterial, slot);
      const int components = slot == tsnx::BaseColor ? 4 : 1;
      for (int k = 0; k < components; ++k) EXPECT_NEAR(a[k], b[k], kFloat) << what << " slot " << slot << " " << k;
    }
    for (auto slot : {tsnx::BaseColor, tsnx::TSNormal})
      if (wantMaterial.getTexture(slot))
        expectSamePixels(gotMaterial.getTexture(slot), wantMaterial.getTexture(slot), what + " slot " + std::to_string(slot));
    // Not kept: texture transforms are written beside the texture shader
    // and read only below it.
    if (const auto instance = gotMaterial.getTextureInstance(tsnx::BaseColor)) {
      EXPECT_EQ(instance->transform.rotation, 0) << what;
      EXPECT_EQ(instance->transform.scale[0], 1) << what;
    }
  }
  // Not kept: skins, animations and lights (the import reads none).
  EXPECT_TRUE(result.skins.empty());
  EXPECT_TRUE(result.animations.empty());
  EXPECT_TRUE(result.lights.empty());
  // Not kept: alpha mode and cutoff stay at their defaults (the shared
  // mesh's material is a mask with its own cutoff).
  if (name == "shared")
    for (const auto& material : result.materials) {
      EXPECT_EQ(material->alphaMode, tsnx::Material().alphaMode) << material->name;
      EXPECT_EQ(material->alphaCutoff, tsnx::Material().alphaCutoff) << material->name;
    }

  // Checked in the package only: skins and animations (helmet), and the
  // instancing by internal reference (the shared mesh), in the layer text.
  const json seen = tinyUsdz(folder + "/out/" + name + ".usdz", true);
  if (seen.is_null()) return;
  const std::string layer = seen["layer"].get<std::string>();
  if (name == "helmet") {
    EXPECT_TRUE(contains(layer, "def SkelAnimation \"anim_0\"")) << layer;
    EXPECT_TRUE(contains(layer, "def Skeleton \"Skeleton_0\"")) << layer;
  }
  if (name == "shared") {
    // The reader prints an over prim as a def, an internal reference
    // with an empty asset path.
    EXPECT_EQ(countOf(layer, "def Mesh \"mesh_0\""), 1u) << layer;
    EXPECT_EQ(countOf(layer, "def \"mesh\"") + countOf(layer, "over \"mesh\""), 2u) << layer;
    EXPECT_EQ(countOf(layer, "/tile_0/mesh_0>\n"), 2u) << layer;
  }
}

TEST(UsdEndToEnd, RoundTripOfTheHelmet) {
  const std::string folder = makeScratchFolder("usd_round_trip_helmet");
  copyFixtures(folder, {"gltf/tests/data/helmet.glb"});
  expectRoundTrip(folder, {"helmet", {"Rig"}, {"Lamp", "Helmet", "Root", "Crown"}, 1});
}

TEST(UsdEndToEnd, RoundTripOfTheArmchairGlb) {
  const std::string folder = makeScratchFolder("usd_round_trip_chair");
  copyArmchair(folder);
  expectRun(folder, {"-i", "armchair.obj", "-e", "chair.glb"});
  expectRoundTrip(folder, {"chair", {"seat", "back", "arm_left", "arm_right"}, {}, 4});
}

TEST(UsdEndToEnd, RoundTripOfThreeNodesSharingOneMesh) {
  const std::string folder = makeScratchFolder("usd_round_trip_shared");
  writeSharedMeshGlb(folder + "/shared.glb");
  expectRoundTrip(folder, {"shared", {"tile_0", "tile_1", "tile_2"}, {}, 3});
}

// ---- The armchair as text and crate layers ----

TEST(UsdEndToEnd, ArmchairTextLayer) {
  const std::string folder = makeScratchFolder("usd_chair_text");
  copyArmchair(folder);
  expectRun(folder, {"-i", "armchair.obj", "-e", "out/chair.usda"});
  const std::string text = readText(folder + "/out/chair.usda");
  ASSERT_EQ(text.rfind("#usda 1.0\n", 0), 0u) << text.substr(0, 40);
  // One Xform per node, one mesh prim per mesh below it.
  expectRun(folder, {"-i", "armchair.obj", "-e", "chair.glb"});
  const tsnx::Asset chair = readGlb(folder + "/chair.glb");
  std::size_t nodes = 0;
  for (const auto& [name, world] : worldsByName(chair)) {
    (void)world;
    ++nodes;
    EXPECT_TRUE(contains(text, "def Xform \"" + name + "\"")) << name;
  }
  EXPECT_EQ(countOf(text, "def Xform \""), nodes + 1) << "the unnamed root node's prim and one per named node";
  for (std::size_t i = 0; i < chair.meshes.size(); ++i) EXPECT_TRUE(contains(text, "def Mesh \"mesh_" + std::to_string(i) + "\""));
  // UVs and normals as indexed face-varying primvars: the OBJ's normals are
  // indexed apart from its positions.
  EXPECT_EQ(countOf(text, "float2[] primvars:Texture_uv = "), chair.meshes.size());
  EXPECT_EQ(countOf(text, "int[] primvars:Texture_uv:indices = "), chair.meshes.size());
  EXPECT_EQ(countOf(text, "normal3f[] primvars:normals = "), chair.meshes.size());
  EXPECT_EQ(countOf(text, "int[] primvars:normals:indices = "), chair.meshes.size());
  EXPECT_EQ(countOf(text, "normal3f[] normals = "), 0u);
  EXPECT_EQ(countOf(text, "interpolation = \"faceVarying\""), 2 * chair.meshes.size());
  // Three materials, each with its network.
  for (int i = 0; i < 3; ++i) {
    const std::string material = "def Material \"mat_" + std::to_string(i) + "\"";
    ASSERT_TRUE(contains(text, material)) << material;
    const std::string body = text.substr(text.find(material), text.find("def Material", text.find(material) + 1) -
                                                                   text.find(material));
    EXPECT_TRUE(contains(body, "def Shader \"PBRShader\"")) << body;
    EXPECT_TRUE(contains(body, "def Shader \"shader_primvar\"")) << body;
    EXPECT_TRUE(contains(body, "token inputs:varname = \"Texture_uv\"")) << body;
  }
  EXPECT_TRUE(contains(text, "def \"material\"")) << "the materials live under /material";
  EXPECT_FALSE(contains(text, "def Material \"mat_3\""));
  // Metallic and roughness read through "b" and "g" of one packed file.
  EXPECT_TRUE(contains(text, "float inputs:metallic.connect = </material/mat_0/metallic_map.outputs:b>")) << text;
  EXPECT_TRUE(contains(text, "float inputs:roughness.connect = </material/mat_0/roughness_map.outputs:g>")) << text;
  EXPECT_EQ(countOf(text, "asset inputs:file = @material0_metallic_roughness.png@"), 2u) << text;
  // Every texture file the layer names lies beside it.
  for (std::size_t at = text.find("asset inputs:file = @"); at != std::string::npos;
       at = text.find("asset inputs:file = @", at + 1)) {
    const std::size_t begin = at + 21;
    const std::string file = text.substr(begin, text.find('@', begin) - begin);
    EXPECT_TRUE(fs::is_regular_file(folder + "/out/" + file)) << file;
  }
  const json seen = tinyUsdz(folder + "/out/chair.usda");
  if (!seen.is_null()) EXPECT_EQ(seen["meshes"].size(), chair.meshes.size());
}

TEST(UsdEndToEnd, ArmchairCrateAndTextLayersAgree) {
  const std::string folder = makeScratchFolder("usd_chair_crate");
  copyArmchair(folder);
  expectRun(folder, {"-i", "armchair.obj", "-e", "out/chair.usdc"});
  expectRun(folder, {"-i", "armchair.obj", "-e", "out/chair.usda"});
  const std::string crate = readText(folder + "/out/chair.usdc");
  EXPECT_EQ(crate.substr(0, 11), std::string("PXR-USDC\0\x08\0", 11));
  // The two layers of one asset hold the same specs and fields.
  usdkit::SdfLayerRefPtr binary = usdkit::SdfLayer::FindOrOpen(folder + "/out/chair.usdc");
  usdkit::SdfLayerRefPtr text = usdkit::SdfLayer::FindOrOpen(folder + "/out/chair.usda");
  ASSERT_TRUE(binary && text);
  EXPECT_EQ(usdkit::writeUsdaLayer(*binary), usdkit::writeUsdaLayer(*text));
  // Both import to the same asset, and written again as text give one text.
  expectRun(folder, {"-i", "out/chair.usdc", "-e", "out/chair2.usda"});
  expectRun(folder, {"-i", "out/chair.usda", "-e", "out/chair3.usda"});
  const std::string chair2 = readText(folder + "/out/chair2.usda");
  ASSERT_FALSE(chair2.empty());
  EXPECT_TRUE(chair2 == readText(folder + "/out/chair3.usda")) << "chair2.usda and chair3.usda differ";
  expectRun(folder, {"-i", "out/chair.usdc", "-e", "out/from_crate.glb"});
  expectRun(folder, {"-i", "out/chair.usda", "-e", "out/from_text.glb"});
  EXPECT_TRUE(readText(folder + "/out/from_crate.glb") == readText(folder + "/out/from_text.glb"));
  for (const char* file : {"chair.usdc", "chair2.usda"}) tinyUsdz(folder + "/out/" + file);
}

// ---- Other sources, settings and metadata ----

TEST(UsdEndToEnd, ScanToUsdWritesATextLayerAndItsTexture) {
  const std::string folder = makeScratchFolder("usd_scan");
  copyFixtures(folder, {"ply/tests/data/bust_scan.ply", "ply/tests/data/bust_scan.png"});
  const RunResult run = expectRun(folder, {"-i", "bust_scan.ply", "-e", "out/scan.usd"});
  EXPECT_FALSE(contains(run.out + run.err, "ERROR")) << run.out << run.err;
  EXPECT_FALSE(fs::exists(folder + "/out/scan.usd"));
  const std::string text = readText(folder + "/out/scan.usda");
  ASSERT_EQ(text.rfind("#usda 1.0\n", 0), 0u);
  const std::size_t at = text.find("asset inputs:file = @");
  ASSERT_NE(at, std::string::npos) << "the scan's texture is not bound";
  const std::string file = text.substr(at + 21, text.find('@', at + 21) - at - 21);
  EXPECT_TRUE(fs::is_regular_file(folder + "/out/" + file)) << file;
  const json seen = tinyUsdz(folder + "/out/scan.usda");
  if (!seen.is_null()) EXPECT_EQ(seen["meshes"].size(), 1u);
}

TEST(UsdEndToEnd, ScalingReachesTheLayerButNotTheAssetOnTheStack) {
  const std::string folder = makeScratchFolder("usd_scaling");
  copyFixtures(folder, {"stl/tests/data/bracket_bin.stl"});
  expectRun(folder, {"-s", "export:scaling", "2", "-i", "bracket_bin.stl", "-e", "out/b.usdc", "-e", "out/b.glb"});
  expectRun(folder, {"-s", "export:scaling", "2", "-i", "bracket_bin.stl", "-e", "out/alone.glb"});
  EXPECT_TRUE(readText(folder + "/out/b.glb") == readText(folder + "/out/alone.glb"))
      << "the USD export changed the asset the next export writes";
  usdkit::SdfLayerRefPtr layer = usdkit::SdfLayer::FindOrOpen(folder + "/out/b.usdc");
  ASSERT_TRUE(layer);
  usdkit::UsdStageRefPtr stage = usdkit::UsdStage::Open(layer);
  ASSERT_TRUE(stage);
  usdkit::UsdPrim root = stage->GetDefaultPrim();
  ASSERT_TRUE(root.IsValid());
  usdkit::GfMatrix4d m;
  bool reset = false;
  ASSERT_TRUE(usdkit::UsdGeomXformable(root).GetLocalTransformation(&m, &reset));
  for (int k = 0; k < 3; ++k) {
    const double length = std::sqrt(m[k][0] * m[k][0] + m[k][1] * m[k][1] + m[k][2] * m[k][2]);
    EXPECT_NEAR(length, 2, 1e-6) << "axis " << k;
  }
  tinyUsdz(folder + "/out/b.usdc");
}

TEST(UsdEndToEnd, WriteInfoListsThePackagesTextures) {
  const std::string folder = makeScratchFolder("usd_info");
  copyFixtures(folder, {"gltf/tests/data/helmet.glb"});
  expectRun(folder, {"-s", "export:writeInfo", "true", "-i", "helmet.glb", "-e", "out/info.usdz"});
  expectRun(folder, {"-i", "helmet.glb", "-e", "out/plain.usdz"});
  EXPECT_FALSE(fs::exists(folder + "/out/plain.usdz.export.json")) << "written with the setting off";
  const json info = json::parse(readText(folder + "/out/info.usdz.export.json"), nullptr, false);
  ASSERT_TRUE(info.is_object()) << readText(folder + "/out/info.usdz.export.json");
  usdkit::UsdZipFile zip = usdkit::UsdZipFile::Open(folder + "/out/info.usdz");
  ASSERT_TRUE(zip.IsValid());
  std::vector<std::string> names;
  entriesOf(zip, names);
  std::vector<std::string> listed;
  for (const auto& image : info["images"]) {
    listed.push_back(image.value("filename", ""));
    EXPECT_EQ(image.value("mimetype", ""), "image/png") << image.dump();
    EXPECT_FALSE(image.value("slot", "").empty()) << image.dump();
    EXPECT_EQ(image.value("width", 0), 64) << image.dump();
    EXPECT_EQ(image.value("height", 0), 64) << image.dump();
    EXPECT_GE(image.value("channels", 0), 3) << image.dump();
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, std::vector<std::string>(names.begin() + 1, names.end()));
  tinyUsdz(folder + "/out/info.usdz");
}

// ---- A package of another writer ----

TEST(UsdEndToEnd, ThreeJsPackageComposesItsReferencedGeometry) {
  const std::string folder = makeScratchFolder("usd_three_box");
  copyFixtures(folder, {"usd/tests/data/three_box.usdz"});
  const json expected = json::parse(readText(kFormats + "/usd/tests/data/three_box.json"), nullptr, false);
  ASSERT_TRUE(expected.is_object());
  const RunResult run = expectRun(folder, {"-i", "three_box.usdz", "-e", "out/three.glb"});
  EXPECT_FALSE(contains(run.out + run.err, "WARNING")) << run.out << run.err;
  expectValid(folder + "/out/three.glb");
  const tsnx::Asset asset = readGlb(folder + "/out/three.glb");
  const auto placed = meshNodes(asset);
  ASSERT_EQ(placed.size(), 2u);
  // The group above both meshes keeps its translation.
  const auto worlds = worldsByName(asset);
  ASSERT_TRUE(worlds.count("Boxes"));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(worlds.at("Boxes")(k, 3), expected["group"][static_cast<std::size_t>(k)].get<double>());
  ASSERT_EQ(expected["meshes"].size(), 2u);
  for (const auto& want : expected["meshes"]) {
    const std::string name = want["name"].get<std::string>();
    SCOPED_TRACE(name);
    // The mesh prim of the referenced layer lies under the exporter's Xform.
    const PlacedMesh* got = nullptr;
    for (const auto& p : placed)
      if (p.parent && p.parent->name == name) got = &p;
    ASSERT_TRUE(got);
    Eigen::Matrix4d world;
    for (int k = 0; k < 16; ++k) world.data()[k] = want["world"][static_cast<std::size_t>(k)].get<double>();
    expectMatrixNear(got->world, world, "world");
    const tsnx::Mesh& mesh = *asset.meshes[static_cast<std::size_t>(got->node->meshIndex)];
    const std::vector<double> positions = want["positions"].get<std::vector<double>>();
    const std::vector<double> normals = want["normals"].get<std::vector<double>>();
    const std::vector<std::uint32_t> indices = want["indices"].get<std::vector<std::uint32_t>>();
    tsn::UIntVector wantIndices;
    for (auto i : indices) wantIndices.push_back(i);
    tsn::DoubleVector wantPositions, wantNormals;
    for (double v : positions) wantPositions.push_back(v);
    for (double v : normals) wantNormals.push_back(v);
    ASSERT_EQ(mesh.indices.size(), indices.size());
    expectNumbersNear(cornerValues(*mesh.positions, mesh.indices, 3), cornerValues(wantPositions, wantIndices, 3), 1e-6,
                      "positions");
    expectNumbersNear(cornerValues(mesh.normals, mesh.normalIndices, 3), cornerValues(wantNormals, wantIndices, 3), 1e-6,
                      "normals");
    ASSERT_GE(mesh.materialIndex, 0);
    const tsnx::Material& material = *asset.materials[static_cast<std::size_t>(mesh.materialIndex)];
    const auto colour = valueOf(material, tsnx::BaseColor);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], want["material"]["color"][static_cast<std::size_t>(k)].get<double>(), 1e-6);
    EXPECT_NEAR(valueOf(material, tsnx::Metallic)[0], want["material"]["metalness"].get<double>(), 1e-6);
    EXPECT_NEAR(valueOf(material, tsnx::Roughness)[0], want["material"]["roughness"].get<double>(), 1e-6);
  }
}

// ---- Plug-in registration ----

TEST(UsdEndToEnd, PluginFolderWithoutPluginsFailsTheImport) {
  const std::string folder = makeScratchFolder("usd_plugins_empty");
  copyArmchair(folder);
  expectRun(folder, {"-i", "armchair.obj", "-e", "out/chair.usda"});
  fs::create_directories(folder + "/empty");
  const std::string empty = folder + "/empty";
  const RunResult run = [&] {
    ScopedEnvironment plugins("TSN_USD_PLUGINS", empty);
    return runTsnx(folder, {"-i", "out/chair.usda", "-e", "x.glb"});
  }();
  EXPECT_EQ(run.exitCode, 1);
  const std::string log = run.out + run.err;
  // The reason is the failure itself, said once.
  EXPECT_EQ(countOf(log, "ERROR: USD: failed to load plugins from: '" + empty + "'\n"), 1u) << log;
  EXPECT_EQ(countOf(log, "ERROR: "), 1u) << log;
  EXPECT_FALSE(fs::exists(folder + "/x.glb"));
}

TEST(UsdEndToEnd, PluginsAreRegisteredOncePerRun) {
  const std::string folder = makeScratchFolder("usd_plugins_once");
  copyArmchair(folder);
  expectRun(folder, {"-i", "armchair.obj", "-e", "out/chair.usda"});
  const RunResult run =
      expectRun(folder, {"-s", "logging:infoLevel", "4", "-i", "out/chair.usda", "-e", "out/c.usdz", "-i", "out/c.usdz", "-e", "x.glb"});
  EXPECT_EQ(countOf(run.out + run.err, "Registered 5 plugins."), 1u) << run.out << run.err;
  EXPECT_EQ(countOf(run.out + run.err, "Registered "), 1u) << run.out << run.err;
  tinyUsdz(folder + "/out/c.usdz");
}

// ---- Bad input ----

// The sections of a crate by name: start and size.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> crateSections(const std::string& crate) {
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> out;
  std::int64_t toc;
  std::memcpy(&toc, crate.data() + 16, 8);
  std::uint64_t count;
  std::memcpy(&count, crate.data() + toc, 8);
  for (std::uint64_t i = 0; i < count; ++i) {
    const char* entry = crate.data() + toc + 8 + 32 * i;
    std::uint64_t start, size;
    std::memcpy(&start, entry + 16, 8);
    std::memcpy(&size, entry + 24, 8);
    out[std::string(entry)] = {start, size};
  }
  return out;
}

template <typename T>
std::string rawBytes(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
std::string poked(std::string bytes, std::uint64_t at, T v) {
  std::memcpy(bytes.data() + at, &v, sizeof v);
  return bytes;
}

// The crate with one section replaced by new bytes at its end, behind a new
// table of contents.
std::string withSection(const std::string& crate, const std::string& name, const std::string& body) {
  auto sections = crateSections(crate);
  std::int64_t toc;
  std::memcpy(&toc, crate.data() + 16, 8);
  std::string out = crate.substr(0, static_cast<std::size_t>(toc));
  sections[name] = {out.size(), body.size()};
  out += body;
  const auto newToc = static_cast<std::int64_t>(out.size());
  out += rawBytes<std::uint64_t>(sections.size());
  for (const auto& [section, range] : sections) {
    char padded[16] = {};
    std::memcpy(padded, section.data(), section.size());
    out.append(padded, 16);
    out += rawBytes(range.first) + rawBytes(range.second);
  }
  return poked(out, 16, newToc);
}

// Integers coded and compressed as the crate keeps them, after their size.
std::string codedInts(const std::vector<std::int32_t>& values) {
  std::string coded, compressed;
  usdkit::crate::encodeInts(values, coded);
  usdkit::crate::compressContainer(coded.data(), coded.size(), compressed);
  return rawBytes<std::uint64_t>(compressed.size()) + compressed;
}

TEST(UsdEndToEnd, BadInputFailsWithItsReasonNeverACrash) {
  const std::string folder = makeScratchFolder("usd_bad_input");
  // A small crate to damage: two prims, one with a value.
  writeText(folder + "/good.usda",
            "#usda 1.0\n(\n    metersPerUnit = 1\n)\ndef Xform \"A\"\n{\n    double3 xformOp:translate = (1, 2, 3)\n"
            "    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    def Xform \"B\" {}\n}\n");
  usdkit::SdfLayerRefPtr source = usdkit::SdfLayer::FindOrOpen(folder + "/good.usda");
  ASSERT_TRUE(source && source->Export(folder + "/good.usdc"));
  const std::string good = readText(folder + "/good.usdc");
  auto sections = crateSections(good);
  std::int64_t toc;
  std::memcpy(&toc, good.data() + 16, 8);
  const std::uint64_t tokens = sections["TOKENS"].first, specs = sections["SPECS"].first;
  std::uint64_t compressedTokens, specCount, pathCount;
  std::memcpy(&compressedTokens, good.data() + tokens + 16, 8);
  std::memcpy(&specCount, good.data() + specs, 8);
  std::memcpy(&pathCount, good.data() + sections["PATHS"].first, 8);
  auto paths = [&](const std::vector<std::int32_t>& indices, const std::vector<std::int32_t>& elements,
                   const std::vector<std::int32_t>& jumps) {
    const std::string body = rawBytes<std::uint64_t>(indices.size()) + rawBytes<std::uint64_t>(indices.size()) +
                             codedInts(indices) + codedInts(elements) + codedInts(jumps);
    return withSection(good, "PATHS", body);
  };
  std::vector<std::int32_t> specPaths(specCount, 0), specSets(specCount, 0), specTypes(specCount, 6);
  specTypes[0] = 7;
  specPaths[1] = static_cast<std::int32_t>(pathCount) + 5;
  std::string repBeyond;
  {
    // One field whose value rep points past the end of the file.
    std::string reps = rawBytes(usdkit::crate::makeRep(usdkit::crate::Vec3d, false, false, good.size() + 1000)), c;
    usdkit::crate::compressContainer(reps.data(), reps.size(), c);
    repBeyond = withSection(good, "FIELDS", rawBytes<std::uint64_t>(1) + codedInts({1}) + rawBytes<std::uint64_t>(c.size()) + c);
    repBeyond = withSection(repBeyond, "FIELDSETS", rawBytes<std::uint64_t>(2) + codedInts({0, -1}));
  }
  std::string unterminated = "#usda 1.0\n";
  for (int line = 2; line < 12; ++line) unterminated += "def Xform \"P" + std::to_string(line) + "\" {}\n";
  unterminated += "def Xform \"Q\" { string s = \"never closed }\n";
  std::string nested = "#usda 1.0\n";
  for (int i = 0; i < 2000; ++i) nested += "def \"P\" {\n";

  struct Case {
    const char* file;
    std::string bytes;
    std::string reason; // after "ERROR: USD: "
  };
  const Case cases[] = {
      {"cut.usdc", good.substr(0, static_cast<std::size_t>(toc) + 40), "the crate table of contents"},
      {"toc.usdc", poked<std::int64_t>(good, 16, static_cast<std::int64_t>(good.size()) + 8),
       "the crate table of contents lies beyond the file."},
      {"tokens.usdc", poked<std::uint64_t>(good, tokens, 1ull << 40), "the TOKENS section declares more tokens"},
      {"lz4.usdc", poked<std::uint64_t>(good, tokens + 8, compressedTokens * 255 + 17), "TOKENS section: its size claim exceeds"},
      {"ints.usdc", poked<std::uint64_t>(good, specs, specCount + 400), "the SPECS section"},
      {"jump.usdc", paths({0, 1, 2}, {0, 1, 1}, {-1, 7, -2}), "a jump leaves the path table"},
      {"revisit.usdc", paths({0, 1, 2}, {0, 1, 2}, {-1, 1, -2}), "visits an entry twice"},
      {"spec.usdc",
       withSection(good, "SPECS", rawBytes(specCount) + codedInts(specPaths) + codedInts(specSets) + codedInts(specTypes)),
       "path index beyond the paths"},
      {"rep.usdc", repBeyond, "offset lies beyond the file"},
      {"v030.usdc", poked<char>(good, 9, 3), "crate version 0.3.0 is not supported."},
      {"v0110.usdc", poked<char>(good, 9, 11), "crate version 0.11.0 is not supported."},
      {"unterminated.usda", unterminated, "unterminated.usda:12: unterminated string."},
      {"nested.usda", nested, "prims nested deeper than 1024 levels."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeText(folder + "/" + c.file, c.bytes);
    const RunResult run = runTsnx(folder, {"-i", c.file, "-e", "x.glb"});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 1) << log;
    const std::size_t reason = log.find("ERROR: USD: "), open = log.find("ERROR: Failed to open '" + std::string(c.file) + "' as USD.");
    ASSERT_NE(reason, std::string::npos) << log;
    EXPECT_TRUE(contains(log.substr(reason, log.find('\n', reason) - reason), c.reason)) << log;
    EXPECT_LT(reason, open) << log;
    // The import's own failure closes the run: no generic line after it.
    EXPECT_EQ(countOf(log, "ERROR: "), 2u) << log;
    EXPECT_FALSE(contains(log, "unknown reason")) << log;
    EXPECT_FALSE(fs::exists(folder + "/x.glb"));
  }
}

// External references that close a cycle are not composed, with a warning;
// the rest of the layer imports.
TEST(UsdEndToEnd, CyclicExternalReferencesWarnAndTheRestImports) {
  const std::string folder = makeScratchFolder("usd_cycle");
  writeText(folder + "/a.usda", "#usda 1.0\n(\n    metersPerUnit = 1\n)\ndef Xform \"x\" (\n    references = @./b.usda@\n)\n{\n}\n"
                                "def Mesh \"M\"\n{\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n"
                                "    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n}\n");
  writeText(folder + "/b.usda", "#usda 1.0\n(\n    defaultPrim = \"y\"\n)\ndef Xform \"y\" (\n    references = @./a.usda@</x>\n)\n{\n}\n");
  const RunResult run = expectRun(folder, {"-i", "a.usda", "-e", "out/a.glb"});
  EXPECT_EQ(countOf(run.out + run.err, "WARNING: USD: composition of </x> is too deep or cyclic."), 1u) << run.out << run.err;
  const tsnx::Asset asset = readGlb(folder + "/out/a.glb");
  EXPECT_EQ(asset.meshes.size(), 1u);
  EXPECT_EQ(worldsByName(asset).count("x"), 1u);
}

// Layers written the standard way of component assets, and layers with an
// arc that cannot be resolved: one row each, with the meshes and materials
// the import keeps and the warning that names a skipped arc.
TEST(UsdEndToEnd, ComponentLayoutsAndUnresolvableArcs) {
  const std::string folder = makeScratchFolder("usd_component");
  for (const char* name : {"Asset.usda", "Asset_reference.usda", "Asset_payload.usda", "Asset_geom.usda", "Asset_look.usda"})
    copyFixtures(folder, {std::string("usd/tests/data/component/") + name});
  const std::string mesh = "def Mesh \"M\"\n{\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n"
                           "    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n}\n";
  const std::string header = "#usda 1.0\n(\n    metersPerUnit = 1\n)\n";
  writeText(folder + "/m.usda", header + mesh);
  writeText(folder + "/look.mtlx", "<?xml version=\"1.0\"?>\n<materialx version=\"1.38\"/>\n");
  writeText(folder + "/missing_reference.usda",
            header + "def \"X\" (\n    references = [@./gone.usda@</M>, @./m.usda@</M>]\n)\n{\n}\n");
  writeText(folder + "/materialx.usda",
            header + "def Material \"Look\" (\n    references = @./look.mtlx@</MaterialX/Materials/Look>\n)\n{\n}\n" + mesh);
  writeText(folder + "/missing_sublayer.usda",
            "#usda 1.0\n(\n    metersPerUnit = 1\n    subLayers = [@./gone.usda@, @./m.usda@]\n)\n");
  writeText(folder + "/missing_payload.usda", header + "def Xform \"X\" (\n    payload = @./gone.usda@</M>\n)\n{\n}\n" + mesh);
  struct Case {
    const char* file;
    std::size_t meshes;
    const char* material; // the name of the one material, or ""
    const char* warning;  // after "WARNING: USD: ", or ""
  };
  const Case cases[] = {
      {"Asset.usda", 1, "Red", ""},
      {"Asset_reference.usda", 1, "Red", ""},
      {"missing_reference.usda", 1, "", "the layer './gone.usda' named by a reference of </X> cannot be opened and is skipped: '"},
      {"materialx.usda", 1, "", "the layer './look.mtlx' named by a reference of </Look> cannot be opened and is skipped: '"},
      {"missing_sublayer.usda", 1, "", "the sub-layer './gone.usda' of 'missing_sublayer.usda' cannot be opened and is skipped: '"},
      {"missing_payload.usda", 1, "", "the layer './gone.usda' named by a payload of </X> cannot be opened and is skipped: '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = std::string("out/") + c.file + ".glb";
    const RunResult run = runTsnx(folder, {"-i", c.file, "-e", out});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_FALSE(contains(log, "ERROR")) << log;
    if (*c.warning) EXPECT_EQ(countOf(log, std::string("WARNING: USD: ") + c.warning), 1u) << log;
    else EXPECT_FALSE(contains(log, "WARNING: USD")) << log;
    const tsnx::Asset asset = readGlb(folder + "/" + out);
    EXPECT_EQ(asset.meshes.size(), c.meshes);
    if (*c.material) {
      ASSERT_EQ(asset.materials.size(), 1u);
      EXPECT_EQ(asset.materials[0]->name, c.material);
      EXPECT_NEAR(valueOf(*asset.materials[0], tsnx::BaseColor)[0], 0.8, 1e-6);
    }
  }
}

// Internal references that double a class 24 times (2^24 copies of a mesh
// from a 2 KB layer) are refused by the bound on composition, quickly and in
// little memory, with the bound named.
TEST(UsdEndToEnd, FanOutOfReferencesIsRefusedByTheInputsBound) {
  const std::string folder = makeScratchFolder("usd_fanout");
  copyFixtures(folder, {"usd/tests/data/fanout.usda"});
#if defined(KW_TEST_ASAN)
  // The sanitizer keeps freed memory in quarantine, which is not the
  // program's; its checks slow the run several times.
  const char* options = std::getenv("ASAN_OPTIONS");
  ScopedEnvironment quarantine("ASAN_OPTIONS", std::string(options ? options : "") + ":quarantine_size_mb=0");
  const double seconds = 8;
#elif defined(KW_TEST_SANITIZED)
  const double seconds = 8;
#else
  const double seconds = 1;
#endif
  const RunResult run = runTsnx(folder, {"-i", "fanout.usda", "-e", "out.glb"});
  const std::string log = run.out + run.err;
  EXPECT_EQ(run.exitCode, 1) << log;
  EXPECT_TRUE(contains(log, "opinions, the bound for 2240 bytes of layers (64 opinions per byte, at least 65536, at most "
                            "4194304); the stage is refused.")) << log;
  EXPECT_TRUE(contains(log, "ERROR: Failed to open 'fanout.usda' as USD.")) << log;
  EXPECT_FALSE(fs::exists(folder + "/out.glb"));
  EXPECT_LT(run.seconds, seconds);
  EXPECT_LT(run.maxResidentKilobytes, 200 * 1024);
}

// A mesh asset of about 1.8 MB (a 165 x 165 grid, 54,450 triangles, as
// text) and a layout that references it count times, each reference moved
// along x.
void writeReferenceLayout(const std::string& folder, int count) {
  const int n = 165;
  std::string counts, indices, points;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      points += (points.empty() ? "(" : ", (") + std::to_string(x) + ".5, " + std::to_string(y) + ".25, 0)";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      for (int i : {a, b, d, a, d, c}) indices += (indices.empty() ? "" : ", ") + std::to_string(i);
      counts += counts.empty() ? "3, 3" : ", 3, 3";
    }
  writeText(folder + "/asset.usda", "#usda 1.0\n(\n    defaultPrim = \"Asset\"\n)\ndef Xform \"Asset\"\n{\n"
                                    "    def Mesh \"grid\"\n    {\n        int[] faceVertexCounts = [" + counts +
                                    "]\n        int[] faceVertexIndices = [" + indices +
                                    "]\n        point3f[] points = [" + points + "]\n    }\n}\n");
  std::string layout = "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\ndef Xform \"World\"\n{\n";
  for (int k = 0; k < count; ++k)
    layout += "    def Xform \"a" + std::to_string(k) + "\" (\n        references = @./asset.usda@\n    )\n    {\n"
              "        double3 xformOp:translate = (" + std::to_string(200 * k) + ", 0, 0)\n"
              "        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    }\n";
  writeText(folder + "/layout.usda", layout + "}\n");
}

// A layout that memory holds for an import and an export but not for a
// decimation: with -d (or -c) in the run the stage is refused before it is
// composed into meshes, naming the figures of the decimation's need; the
// figures are this machine's, so the count of references is chosen between
// the two bounds.
TEST(UsdEndToEnd, ADecimationRunBoundsTheStageAtTheDecimationsNeed) {
  const std::uint64_t memory = tsnio::utils::physicalMemoryBytes();
  if (memory == 0) GTEST_SKIP() << "the system does not say its memory";
  const std::uint64_t perReference = 165ull * 165 * 2;
  const std::uint64_t importLimit = memory / tsnio::utils::kBytesPerComposedTriangle;
  const std::uint64_t decimationLimit = memory / tsnio::utils::kBytesPerDecimatedTriangle;
  const int count = int((importLimit + decimationLimit) / 2 / perReference);
  const std::uint64_t triangles = std::uint64_t(count) * perReference;
  ASSERT_GT(triangles, decimationLimit);
  ASSERT_LT(triangles, importLimit);
  const std::string folder = makeScratchFolder("usd_references_decimation_memory");
  writeReferenceLayout(folder, count);
  for (const std::vector<std::string>& operation :
       {std::vector<std::string>{"-d", "f:50%"}, std::vector<std::string>{"-c", "10%"}}) {
    std::vector<std::string> arguments{"-i", "layout.usda"};
    arguments.insert(arguments.end(), operation.begin(), operation.end());
    arguments.insert(arguments.end(), {"-e", "out.glb"});
    const RunResult run = runTsnx(folder, arguments);
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 1) << operation[0] << "\n" << log;
    EXPECT_TRUE(contains(log, "ERROR: USD import: the stage composes " + std::to_string(triangles) +
                                  " triangles, more than the " + std::to_string(decimationLimit) +
                                  " this machine's memory holds for this run (" + std::to_string(memory) +
                                  " bytes at " + std::to_string(tsnio::utils::kBytesPerDecimatedTriangle) +
                                  " bytes per triangle); nothing is imported.\n"))
        << log;
    EXPECT_EQ(countOf(log, "ERROR: "), 1u) << log;
    EXPECT_FALSE(fs::exists(folder + "/out.glb"));
    EXPECT_LT(run.maxResidentKilobytes, 1024 * 1024) << operation[0];
  }
}

// A layout of 4,096 references to one 1.8 MB asset composes 4,096 meshes of
// 54,450 triangles each: more than memory holds, refused from the arrays'
// sizes before any mesh is built, quickly and in little memory, with the
// limit named. Two references import as two meshes.
TEST(UsdEndToEnd, ReferencesToOneAssetAreBoundByMemory) {
  const std::string folder = makeScratchFolder("usd_references_memory");
  writeReferenceLayout(folder, 4096);
  EXPECT_GT(fs::file_size(folder + "/asset.usda"), 1700000u);
  const std::uint64_t triangles = 4096ull * 165 * 165 * 2;
  const std::uint64_t limit = tsnio::utils::maxComposedTriangles();
  if (triangles <= limit) GTEST_SKIP() << "this machine's memory holds the layout: " << limit << " triangles";
#if defined(KW_TEST_SANITIZED)
  const double seconds = 30;
#else
  const double seconds = 5;
#endif
  const RunResult run = runTsnx(folder, {"-i", "layout.usda", "-e", "out.glb"});
  const std::string log = run.out + run.err;
  EXPECT_EQ(run.exitCode, 1) << log;
  EXPECT_TRUE(contains(log, "ERROR: USD import: the stage composes " + std::to_string(triangles) +
                                " triangles, more than the " + std::to_string(limit) +
                                " this machine's memory holds for this run (" +
                                std::to_string(tsnio::utils::physicalMemoryBytes()) + " bytes at " +
                                std::to_string(tsnio::utils::kBytesPerComposedTriangle) +
                                " bytes per triangle); nothing is imported.\n"))
      << log;
  EXPECT_EQ(countOf(log, "ERROR: "), 1u) << log;
  EXPECT_FALSE(fs::exists(folder + "/out.glb"));
  EXPECT_LT(run.seconds, seconds);
  EXPECT_LT(run.maxResidentKilobytes, 1024 * 1024);

  writeReferenceLayout(folder, 2);
  const RunResult two = runTsnx(folder, {"-i", "layout.usda", "-e", "two.glb"});
  ASSERT_EQ(two.exitCode, 0) << two.out << two.err;
  const tsnx::Asset asset = readGlb(folder + "/two.glb");
  ASSERT_EQ(asset.meshes.size(), 2u);
  for (const auto& mesh : asset.meshes) EXPECT_EQ(mesh->indices.size(), 3u * 165 * 165 * 2);
}

// Packages: unsafe entry names are skipped with their warning and nothing is
// written outside the temporary folder; packages without a readable entry or
// with a directory outside the file fail; an export that cannot make its
// temporary folder fails and writes no package.
TEST(UsdEndToEnd, PackagesWithUnsafeOrUnreadableEntries) {
  const std::string folder = makeScratchFolder("usd_bad_packages");
  const std::string layer = "#usda 1.0\n(\n    metersPerUnit = 1\n)\ndef Mesh \"M\"\n{\n    int[] faceVertexCounts = [3]\n"
                            "    int[] faceVertexIndices = [0, 1, 2]\n    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n}\n";
  {
    usdkit::UsdZipFileWriter writer;
    writer.AddBytes("root.usda", layer);
    writer.AddBytes("../evil.png", "evil");
    writer.AddBytes("/evil.png", "evil");
    writeText(folder + "/unsafe.usdz", writer.Serialize());
  }
  // The import's temporary folders go two levels below the scratch folder,
  // so that an entry escaping by ".." would land where the test sees it.
  fs::create_directories(folder + "/tmp/inner");
  const std::string tmp = folder + "/tmp/inner";
  const RunResult unsafe = [&] {
    ScopedEnvironment temporary("TMPDIR", tmp);
    return runTsnx(folder, {"-i", "unsafe.usdz", "-e", "out/unsafe.glb"});
  }();
  const std::string log = unsafe.out + unsafe.err;
  EXPECT_EQ(unsafe.exitCode, 0) << log;
  for (const char* name : {"../evil.png", "/evil.png"})
    EXPECT_EQ(countOf(log, std::string("USDZ entry '") + name + "' has an unsafe name and is skipped."), 1u) << log;
  EXPECT_EQ(readGlb(folder + "/out/unsafe.glb").meshes.size(), 1u);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    EXPECT_NE(entry.path().filename(), "evil.png") << entry.path();
  }
  EXPECT_FALSE(fs::exists("/evil.png"));

  // A package whose only layer is deflated, one without entries, and one
  // whose directory lies beyond the file: the import fails, saying what is
  // wrong (the package reader's reason for the directory).
  {
    usdkit::UsdZipFileWriter writer;
    writer.AddBytes("root.usda", layer);
    std::string bytes = writer.Serialize();
    // Method 8 (deflate) in the local header and in the directory entry.
    bytes = poked<std::uint16_t>(bytes, 8, 8);
    const std::size_t directory = bytes.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    writeText(folder + "/deflated.usdz", poked<std::uint16_t>(bytes, directory + 10, 8));
    const std::size_t end = bytes.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    writeText(folder + "/directory.usdz",
              poked<std::uint32_t>(writer.Serialize(), end + 16, static_cast<std::uint32_t>(bytes.size() + 100)));
    writeText(folder + "/empty.usdz", usdkit::UsdZipFileWriter().Serialize());
  }
  struct PackageCase {
    const char* package;
    std::vector<std::string> lines; // in this order; the last error line is the read's failure
  };
  const PackageCase packages[] = {
      {"deflated.usdz",
       {"WARNING: USDZ entry 'root.usda' is skipped: it is compressed, and the entries of a USDZ package must be stored "
        "without compression or encryption.",
        "ERROR: USDZ file 'deflated.usdz' holds no entry that can be read: its entries must be stored without compression "
        "or encryption."}},
      {"empty.usdz", {"ERROR: USDZ file 'empty.usdz' is empty: it holds no entries."}},
      {"directory.usdz", {"ERROR: USD: 'directory.usdz': ", "ERROR: Failed to open 'directory.usdz' as USDZ.\n"}},
  };
  for (const PackageCase& c : packages) {
    SCOPED_TRACE(c.package);
    const RunResult run = runTsnx(folder, {"-i", c.package, "-e", "x.glb"});
    const std::string text = run.out + run.err;
    EXPECT_EQ(run.exitCode, 1) << text;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      at = text.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(countOf(text, c.lines.back()), 1u) << text;
    EXPECT_EQ(countOf(text, "ERROR: "), c.lines.size() - countOf(c.lines.front(), "WARNING")) << text;
    EXPECT_FALSE(contains(text, "unknown reason")) << text;
    EXPECT_EQ(contains(text, "Failed to open"), c.package == std::string("directory.usdz")) << text;
    EXPECT_FALSE(fs::exists(folder + "/x.glb"));
  }

  // TMPDIR names a regular file: no temporary folder can be made.
  copyFixtures(folder, {"gltf/tests/data/helmet.glb"});
  writeText(folder + "/not_a_folder", "x");
  const std::string file = folder + "/not_a_folder";
  const RunResult run = [&] {
    ScopedEnvironment temporary("TMPDIR", file);
    return runTsnx(folder, {"-i", "helmet.glb", "-e", "out/helmet.usdz"});
  }();
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_TRUE(contains(run.out + run.err, "ERROR: Failed to create a temporary folder to pack USDZ in.")) << run.out << run.err;
  EXPECT_FALSE(fs::exists(folder + "/out/helmet.usdz"));
}

} // namespace
