// Reading mesh files (glTF/GLB, OBJ, STL) through the optimiser's format
// code into polygonal representations with their materials' colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Exchange/GLTF_Reader.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/OBJ_Reader.h"
#include "kit/Exchange/PLY_Reader.h"
#include "kit/Exchange/STL_Reader.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox_mesh_read_test {

using namespace ferrox;

// Writes small mesh files into a temporary folder, or takes the compressed fixtures, and runs them
// through a format reader's ReadFile and then Transfer. Read does these two steps and returns the
// model; Summarise walks it from the root assembly through instances and parts to triangle sets,
// and reduces it to counts, bounds and appearances. Tests of refused files call the reader
// directly, and where messages matter they attach a Lines listener to the global logger for the
// length of the ReadFile call.
struct Summary {
  std::size_t parts = 0;
  std::size_t triangles = 0;
  std::size_t sets = 0;
  // The bounds start inside out, so the first position replaces both. Without any positions `low`
  // stays above `high`.
  double low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max()};
  // The negated maximum is needed because min() of a floating-point type is its smallest positive
  // normal value, not its lowest.
  double high[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};
  // One entry per triangle set in the order visited, with repeats kept.
  std::vector<ModelData_Appearance> appearances;
};

// Looks at the first root only and takes it to be an assembly whose instances refer directly to
// parts. Positions are used as stored, without applying an instance's placement, so the bounds are
// those of the meshes themselves. A part that is instanced twice is counted twice.
Summary Summarise(const ModelData_Model& model) {
  Summary summary;
  ModelData_Model::ElementIterator roots(model);
  EXPECT_TRUE(roots.HasNext());
  const ModelData_Assembly root(roots.Next());
  for (const ModelData_Instance& instance : root.Instances()) {
    const ModelData_Part part(instance.Reference());
    ++summary.parts;
    const ModelData_PolyRepresentation poly = part.FinestPolyRepresentation();
    const ModelData_PolyShapeList shapes = poly.Get();
    for (std::size_t i = 0; i < shapes.Size(); ++i) {
      const ModelData_IndexedTriangleSet& set = shapes.Element(i);
      ++summary.sets;
      summary.triangles += set.NumberOfFaces();
      summary.appearances.push_back(set.Appearance());
      const auto& p = set.Positions();
      for (std::size_t k = 0; k < p.size(); ++k) {
        // Positions are a flat run of x, y, z, so k % 3 is the axis: k = 4 is the y of the second
        // vertex.
        summary.low[k % 3] = std::min(summary.low[k % 3], static_cast<double>(p[k]));
        summary.high[k % 3] = std::max(summary.high[k % 3], static_cast<double>(p[k]));
      }
    }
  }
  return summary;
}

class MeshReadTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each percent sign becomes a random hexadecimal digit, which keeps tests running at the same
    // time out of each other's folders.
    myFolder = boost::filesystem::temp_directory_path() /
               boost::filesystem::unique_path("ferrox-mesh-read-%%%%-%%%%");
    boost::filesystem::create_directories(myFolder);
  }
  // Also runs after a failed assertion, so no folder is left behind by a failing test.
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (myFolder / name).string();
    // The unnamed stream is destroyed at the end of the statement, so the file is complete and
    // closed before its path is handed to a reader. Binary mode keeps every byte as given, which
    // the GLB and binary STL data need.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  boost::filesystem::path myFolder;
};

// Uses EXPECT rather than ASSERT because a fatal assertion can only be used in a function
// returning void. A failed ReadFile is therefore still followed by Transfer, and the caller
// receives whatever the model then holds.
template <class Reader>
ModelData_Model Read(const std::string& path) {
  Reader reader;
  EXPECT_TRUE(reader.ReadFile(Base_UTF16String(path))) << path;
  ModelData_Model model;
  EXPECT_TRUE(reader.Transfer(model));
  return model;
}

TEST_F(MeshReadTest, ObjKeepsItsNumbersAndTakesTheMtlColours) {
  // Written to the same folder because the OBJ names its material file without a path.
  Write("colours.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
  // OBJ indices count from 1: the red quad uses the four corners at z = 0, and the blue triangle
  // reaches the fifth vertex at z = 30.
  const std::string path = Write("quads.obj",
                                 "mtllib colours.mtl\n"
                                 "v 0 0 0\nv 10 0 0\nv 10 20 0\nv 0 20 0\nv 0 0 30\n"
                                 "usemtl red\nf 1 2 3 4\n"
                                 "usemtl blue\nf 1 2 5\n");
  const Summary summary = Summarise(Read<OBJ_Reader>(path));
  EXPECT_EQ(summary.triangles, 3u);  // the quad is split into two triangles
  // The faces are grouped by material, giving one set for red and one for blue.
  EXPECT_EQ(summary.sets, 2u);
  EXPECT_DOUBLE_EQ(summary.high[0], 10.0);
  EXPECT_DOUBLE_EQ(summary.high[1], 20.0);
  EXPECT_DOUBLE_EQ(summary.high[2], 30.0);
  bool red = false;
  bool blue = false;
  // Flags are gathered over all sets, so the test does not depend on the order of the two
  // materials.
  for (const ModelData_Appearance& appearance : summary.appearances) {
    ASSERT_TRUE(appearance.HasColor());
    const ModelData_Color color = appearance.Color();
    // Exact comparison works here, as 0 and 1 are represented exactly in a float.
    red = red || (color.R() == 1.0f && color.G() == 0.0f && color.B() == 0.0f);
    blue = blue || (color.R() == 0.0f && color.G() == 0.0f && color.B() == 1.0f);
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
}

TEST_F(MeshReadTest, StlAsciiAndBinaryGiveTheirTriangles) {
  const std::string ascii = Write("one.stl",
                                  "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 5 0 0\n"
                                  "vertex 0 7 0\nendloop\nendfacet\nendsolid t\n");
  // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle, here 80 + 4 + 2 *
  // 50 = 184 bytes. The count and floats are copied from memory, so this relies on a little-endian
  // host, which is the byte order of the format.
  std::string binary(80, '\0');
  const std::uint32_t count = 2;
  binary.append(reinterpret_cast<const char*>(&count), 4);
  // Each row is the normal followed by three corners. The second triangle lies at z = 2, so the
  // upper z bound shows that it was read too.
  const float triangles[2][12] = {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 2, 1, 0, 2, 0, 1, 2}};
  for (const auto& triangle : triangles) {
    binary.append(reinterpret_cast<const char*>(triangle), sizeof(triangle));
    // The two attribute bytes that end each record; without them the next triangle would be read
    // from the wrong place.
    binary.append(2, '\0');
  }
  const std::string binaryPath = Write("two.stl", binary);
  const Summary first = Summarise(Read<STL_Reader>(ascii));
  EXPECT_EQ(first.triangles, 1u);
  EXPECT_DOUBLE_EQ(first.high[0], 5.0);
  EXPECT_DOUBLE_EQ(first.high[1], 7.0);
  const Summary second = Summarise(Read<STL_Reader>(binaryPath));
  EXPECT_EQ(second.triangles, 2u);
  EXPECT_DOUBLE_EQ(second.high[2], 2.0);
}

// The optimiser's compressed fixtures: Draco and meshopt decode to the same
// chair, and glTF metres become the kit's millimetres.
// glTF scenes are Y up and the model is Z up (the glTF writer turns it back):
// a triangle standing 1 m up the glTF's Y axis stands up the model's Z axis,
// in millimetres. OBJ keeps its numbers (above).
TEST_F(MeshReadTest, GltfIsTurnedFromYUpToTheModelsZUp) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0.5f};
  // Three indices are used and the fourth only pads: 36 bytes of positions and 8 of indices give
  // the 44 of byteLength, while the index view covers just 6.
  const std::uint16_t indices[4] = {0, 1, 2, 0};
  std::string bin(reinterpret_cast<const char*>(positions), sizeof positions);
  bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
  // The name must match the "uri" in the JSON below, which is resolved next to the glTF file.
  Write("triangle.bin", bin);
  const std::string gltf = Write("triangle.gltf", R"({
    "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "buffers": [{"uri": "triangle.bin", "byteLength": 44}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
    "accessors": [
      {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0.5]},
      {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]})");
  const Summary triangle = Summarise(Read<GLTF_Reader>(gltf));
  ASSERT_EQ(triangle.triangles, 1u);
  // A point (x, y, z) in metres becomes (1000x, -1000z, 1000y). The third vertex (0, 1, 0.5) thus
  // lands at (0, -500, 1000), which gives the lower y and upper z bounds.
  const double low[3] = {0, -500, 0}, high[3] = {1000, 0, 1000};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(triangle.low[k], low[k], 1e-3) << k;
    EXPECT_NEAR(triangle.high[k], high[k], 1e-3) << k;
  }
}

TEST(MeshReadFixtures, CompressedGlbFilesDecodeToTheSameChairInMillimetres) {
  // The folder comes from a macro that the build must define as a string literal.
  const std::string folder = FERROX_GLTF_FIXTURE_DIR;
  const Summary draco = Summarise(Read<GLTF_Reader>(folder + "/armchair_gt_draco.glb"));
  const Summary meshopt = Summarise(Read<GLTF_Reader>(folder + "/armchair_gt_meshopt.glb"));
  EXPECT_GT(draco.triangles, 0u);
  EXPECT_EQ(draco.triangles, meshopt.triangles);
  for (int k = 0; k < 3; ++k) {
    // The limits below also catch a missed unit conversion: an extent of 0.8 m is 800 once
    // converted but would stay 0.8 otherwise, far under 100.
    const double size = draco.high[k] - draco.low[k];
    // A chair is between 10 cm and 5 m in every direction.
    EXPECT_GT(size, 100.0);
    EXPECT_LT(size, 5000.0);
    // Compression may round the positions differently in each file, so the bounds need only agree
    // within 1% of the extent, for example 8 mm on 800 mm.
    EXPECT_NEAR(draco.high[k], meshopt.high[k], 0.01 * size);
    EXPECT_NEAR(draco.low[k], meshopt.low[k], 0.01 * size);
  }
  // One set with an appearance is enough; which colour it has is not checked.
  bool coloured = false;
  for (const ModelData_Appearance& appearance : draco.appearances) {
    coloured = coloured || !appearance.IsNull();
  }
  EXPECT_TRUE(coloured);
}

TEST_F(MeshReadTest, PlyGivesItsTriangles) {
  // PLY indices count from 0, and the leading 4 in the face line is the number of corners. The
  // single quad comes out as two triangles.
  const std::string path = Write("quad.ply",
                                 "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                                 "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                 "end_header\n0 0 0\n3 0 0\n3 4 0\n0 4 0\n4 0 1 2 3\n");
  const Summary summary = Summarise(Read<PLY_Reader>(path));
  EXPECT_EQ(summary.triangles, 2u);
  EXPECT_DOUBLE_EQ(summary.high[0], 3.0);
  EXPECT_DOUBLE_EQ(summary.high[1], 4.0);
}

// Keeps level and text in order of arrival and ignores the location. It is attached to the global
// logger, so it also receives unrelated lines logged meanwhile; the tests search for the lines
// they want instead of comparing the whole list.
class Lines : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    lines.emplace_back(level, text.ToUTF8().String());
  }
  std::vector<std::pair<int, std::string>> lines;
};

// The optimiser's own error line reaches the kit's logger, without its
// prefix, before the reader's own failure line.
TEST_F(MeshReadTest, TheOptimisersMessagesGoToTheKitsLogger) {
  // Only the four magic bytes, which is shorter than the 12-byte GLB header.
  const std::string junk = Write("short.glb", "glTF");
  auto lines = std::make_shared<Lines>();
  Base_Logger::GlobalInstance().AddListener(lines);
  GLTF_Reader reader;
  EXPECT_FALSE(reader.ReadFile(Base_UTF16String(junk)));
  // Removed before anything is checked, so that the global logger does not keep this listener for
  // later tests.
  Base_Logger::GlobalInstance().RemoveListener(lines);
  bool optimiser = false;
  bool failure = false;
  for (const auto& [level, text] : lines->lines) {
    // rfind with position 0 can only match at the start of the text, so it serves as a starts-with
    // test; the prefix further inside a line would not count.
    EXPECT_EQ(text.rfind("ERROR: ", 0), std::string::npos) << text;
    optimiser = optimiser || (level == Base_Logger::Error && text.rfind("Cannot load GLTF", 0) == 0);
    failure = failure || text.rfind("Failed to parse file ", 0) == 0;
  }
  EXPECT_TRUE(optimiser);
  EXPECT_TRUE(failure);
}

// A GLB of one triangle (positions, then 16-bit indices padded to 4 bytes)
// in a JSON and a BIN chunk.
std::string TriangleGlb() {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The fourth index is padding: 36 + 8 = 44 bytes, already a multiple of 4 as a chunk requires.
  const std::uint16_t indices[4] = {0, 1, 2, 0};
  std::string bin(reinterpret_cast<const char*>(positions), sizeof positions);
  bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
  std::string json = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}], "buffers": [{"byteLength": 44}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
    "accessors": [
      {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
      {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]})";
  // Chunks must end on a 4-byte boundary, and JSON is padded with spaces so that it still parses.
  // A length of 10 gets 2 spaces; the outer remainder turns 4 into 0 for a length that already
  // fits.
  json.append((4 - json.size() % 4) % 4, ' ');
  // Writes a number as four bytes, lowest first, whatever the host's byte order: 44 becomes 2C 00
  // 00 00.
  const auto word = [](std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k) {
      bytes[k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    }
    return bytes;
  };
  const auto size = [](const std::string& text) { return static_cast<std::uint32_t>(text.size()); };
  // The total counts the 12-byte header and, for each chunk, 8 bytes of length and type plus its
  // data. It must be computed after the JSON is padded. "BIN\0" is given its length because the
  // zero byte is part of the chunk type and would be dropped otherwise.
  return "glTF" + word(2) + word(12 + 8 + size(json) + 8 + size(bin)) + word(size(json)) + "JSON" + json +
         word(size(bin)) + std::string("BIN\0", 4) + bin;
}

// A GLB cut anywhere (in its header, its JSON, the BIN chunk's header or its
// data, or by its last byte) is refused with the optimiser's reason and the
// reader's failure line, and gives no model; the whole file is read.
TEST_F(MeshReadTest, TruncatedGlbFilesAreRefused) {
  const std::string glb = TriangleGlb();
  // The whole file has to be readable first, or the refusals below would say nothing about the
  // cuts.
  EXPECT_EQ(Summarise(Read<GLTF_Reader>(Write("whole.glb", glb))).triangles, 1u);
  // The BIN chunk takes the last 44 bytes of data and 8 of header, so the JSON ends just before
  // them.
  const std::size_t jsonEnd = glb.size() - 44 - 8;
  // Length 10 ends inside the 12-byte header and 40 inside the JSON, which starts at byte 20. The
  // third keeps the BIN chunk's length but not its type, and the fourth loses all indices. The
  // last loses only a padding byte, which no triangle uses, and must still be refused.
  for (const std::size_t length : {std::size_t(10), std::size_t(40), jsonEnd + 4, glb.size() - 8, glb.size() - 1}) {
    const std::string path = Write("cut.glb", glb.substr(0, length));
    // A new listener for each cut, so lines from an earlier one cannot satisfy the checks.
    auto lines = std::make_shared<Lines>();
    Base_Logger::GlobalInstance().AddListener(lines);
    GLTF_Reader reader;
    EXPECT_FALSE(reader.ReadFile(Base_UTF16String(path))) << length;
    Base_Logger::GlobalInstance().RemoveListener(lines);
    ModelData_Model model;
    // After a failed ReadFile, Transfer must report failure too rather than succeed with an empty
    // model.
    EXPECT_FALSE(reader.Transfer(model)) << length;
    bool reason = false;
    bool failure = false;
    for (const auto& [level, text] : lines->lines) {
      reason = reason || (level == Base_Logger::Error && text.rfind("Cannot load GLTF", 0) == 0);
      failure = failure || text.rfind("Failed to parse file ", 0) == 0;
    }
    EXPECT_TRUE(reason) << length;
    EXPECT_TRUE(failure) << length;
  }
}

TEST_F(MeshReadTest, UnreadableFilesAreRefusedWithoutAModel) {
  const std::string missing = (myFolder / "missing.glb").string();
  // 16 bytes, so longer than a GLB header; it is refused for its content and not for its length.
  const std::string junk = Write("junk.glb", "not a glb at all");
  for (const std::string& path : {missing, junk}) {
    GLTF_Reader reader;
    EXPECT_FALSE(reader.ReadFile(Base_UTF16String(path))) << path;
    ModelData_Model model;
    EXPECT_FALSE(reader.Transfer(model));
  }
}

}  // namespace ferrox_mesh_read_test
