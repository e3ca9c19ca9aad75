// cad-convert on the CATIA V5 parts and products the CAD system itself wrote
// (../shared/realdata/catia): each converts to a GLB the Khronos validator
// passes, holding the file's own display mesh (its triangles, its box in
// metres); the products place their three parts; the product whose part
// file is not handed over names it. The parts of releases 17 to 29
// (../shared/realdata/catia-releases) convert likewise, with the triangles
// their folder's notes give. Skipped when the folders are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/filesystem.hpp>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

#include "CadConvertReadBack.h"
#include "CadConvertRun.h"
#include "ModelSummary.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox_cad_convert_test {
namespace {

const std::filesystem::path theFolder = std::filesystem::path(FERROX_REALDATA_DIR) / "catia";

struct RealFile {
  const char* file;
  double min[3], max[3];  // millimetres, as the README gives them
  double tolerance;       // of the README's rounding, millimetres
  std::size_t triangles;  // 0: not given
  const char* summary;    // the start of cad-convert's summary line
};

void PrintTo(const RealFile& file, std::ostream* out) { *out << file.file; }

const RealFile theFiles[] = {
    {"61800_01.CATPart", {0, -9.5, -9.5}, {5, 9.5, 9.5}, 0.01, 352, "parts 1, instances 0"},
    {"61800_02.CATPart", {0, -6.37, -6.37}, {5, 6.37, 6.37}, 0.01, 292, "parts 1, instances 0"},
    {"61800_03.CATPart", {1.31, -8.03, -8.44}, {3.69, 8.03, 8.44}, 0.01, 912, "parts 1, instances 0"},
    {"Ball Bearing.1.CATProduct", {0, -10.56, -10.46}, {5, 10.56, 10.46}, 0.01, 0, "parts 3, instances 3"},
    {"kraftcylinder.CATPart", {-14, 0, -14}, {14, 51, 14}, 0.01, 1128, "parts 1, instances 0"},
    {"kraftkolv.CATPart", {-8.5, -8.5, -17}, {8.5, 8.5, 0}, 0.01, 1532, "parts 1, instances 0"},
    {"kraftkolvstong.CATPart", {-4, -4.5, -4}, {74, 4.5, 4}, 0.01, 1002, "parts 1, instances 0"},
    {"kraft_assy.CATProduct", {131.0, 29.8, -25.1}, {172.9, 163.3, 14.3}, 0.1, 0, "parts 3, instances 3"},
    {"Screw_2.CATPart", {-3.5, -31.4, -4.04}, {3.5, 31.4, 4.04}, 0.01, 8344, "parts 1, instances 0"},
};

// A scene's box as a glTF viewer takes it: each mesh's position bounds (the
// accessors' min and max) with their eight corners placed by the nodes'
// matrices, in the GLB's own axes and metres.
struct Box {
  double min[3] = {1e300, 1e300, 1e300};
  double max[3] = {-1e300, -1e300, -1e300};
};

using Matrix = std::array<double, 16>;  // column-major, as glTF stores it

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    }
  }
  return m;
}

Matrix NodeMatrix(const nlohmann::json& node) {
  if (node.contains("matrix")) return node["matrix"].get<Matrix>();
  const auto t = node.value("translation", std::array<double, 3>{0, 0, 0});
  const auto q = node.value("rotation", std::array<double, 4>{0, 0, 0, 1});
  const auto s = node.value("scale", std::array<double, 3>{1, 1, 1});
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  Matrix m = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
              2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
              2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
              t[0],                    t[1],                    t[2],                    1};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) m[c * 4 + r] *= s[c];
  }
  return m;
}

void AddNode(const nlohmann::json& gltf, std::size_t index, const Matrix& parent, Box& box, int depth) {
  const nlohmann::json& node = gltf["nodes"][index];
  const Matrix m = Multiply(parent, NodeMatrix(node));
  if (node.contains("mesh")) {
    for (const auto& primitive : gltf["meshes"][node["mesh"].get<std::size_t>()]["primitives"]) {
      const auto& accessor = gltf["accessors"][primitive["attributes"]["POSITION"].get<std::size_t>()];
      const auto lo = accessor["min"].get<std::array<double, 3>>();
      const auto hi = accessor["max"].get<std::array<double, 3>>();
      for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
        for (int k = 0; k < 3; ++k) {
          const double v = m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k];
          box.min[k] = std::min(box.min[k], v);
          box.max[k] = std::max(box.max[k], v);
        }
      }
    }
  }
  if (depth < 64 && node.contains("children")) {
    for (const auto& child : node["children"]) AddNode(gltf, child.get<std::size_t>(), m, box, depth + 1);
  }
}

Box SceneBox(const nlohmann::json& gltf) {
  Box box;
  if (!gltf.contains("scenes") || !gltf.contains("nodes")) return box;
  const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const auto& root : gltf["scenes"][gltf.value("scene", 0)]["nodes"]) {
    AddNode(gltf, root.get<std::size_t>(), identity, box, 0);
  }
  return box;
}

class FerroxCadConvertCatia : public testing::TestWithParam<RealFile> {
protected:
  void SetUp() override {
    ferrox::Base_Helper::InitStatic();
    myFolder = boost::filesystem::temp_directory_path() / ("ferroxCadConvertCatia-" + std::to_string(::getpid()));
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  boost::filesystem::path myFolder;
};

TEST_P(FerroxCadConvertCatia, ConvertsToAValidGlbWithTheDisplayMesh) {
  const RealFile& real = GetParam();
  const std::filesystem::path input = theFolder / real.file;
  if (!std::filesystem::exists(input)) {
    GTEST_SKIP() << input << " is absent: the real CATIA V5 files are not here";
  }
  const std::string output = (myFolder / "out.glb").native();
  const ChildRun run = RunConvert({input.string(), output}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(real.summary, 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("missing reference"), std::string::npos) << run.out;
  EXPECT_EQ(Validate(output).rfind("errors 0", 0), 0u);
  if (real.triangles != 0) {
    const FlatGlb flat = FlattenGlb(output);
    EXPECT_EQ(flat.failed, "");
    EXPECT_EQ(flat.triangles.size(), real.triangles);
  }
  const Box box = SceneBox(GlbJson(output));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(box.min[k] * 1000.0, real.min[k], real.tolerance) << "axis " << k;
    EXPECT_NEAR(box.max[k] * 1000.0, real.max[k], real.tolerance) << "axis " << k;
  }
}

template <typename File>
std::string TestName(const testing::TestParamInfo<File>& info) {
  std::string name = std::filesystem::path(info.param.file).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, FerroxCadConvertCatia, testing::ValuesIn(theFiles), TestName<RealFile>);

struct ReleaseFile {
  const char* file;
  std::size_t triangles;  // of the display mesh, as the folder's notes give them; 0: none, the B-rep is meshed
};

void PrintTo(const ReleaseFile& file, std::ostream* out) { *out << file.file; }

const ReleaseFile theReleaseFiles[] = {
    {"axis2.CATPart", 156},
    {"D.catpart", 88},
    {"Part2.CATPart", 36},
    {"Part6.CATPart", 1652},  // one of its document links names no file
    {"nut.CATPart", 0},       // no body marked visible, no display mesh
    {"Symmetry of Part2.CATPart", 92},
    {"NONE-1995.CATPart", 342},
    {"Lien-Effecteur-Trich.CATPart", 52},
    {"LiDAR.CATPart", 124},  // its B-rep repair once ran for minutes
    {"case.CATPart", 528},
    {"Tachet.CATPart", 180},
    {"zhengl.CATPart", 27552},
};

class FerroxCadConvertCatiaRelease : public testing::TestWithParam<ReleaseFile> {
protected:
  void SetUp() override {
    myFolder = boost::filesystem::temp_directory_path() / ("ferroxCadConvertCatiaRelease-" + std::to_string(::getpid()));
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  boost::filesystem::path myFolder;
};

TEST_P(FerroxCadConvertCatiaRelease, ConvertsToAValidGlbWithTheDisplayMesh) {
  const ReleaseFile& real = GetParam();
  const std::filesystem::path input = std::filesystem::path(FERROX_REALDATA_DIR) / "catia-releases" / real.file;
  if (!std::filesystem::exists(input)) {
    GTEST_SKIP() << input << " is absent: the CATIA V5 files of the older releases are not here";
  }
  const std::string output = (myFolder / "out.glb").native();
  const ChildRun run = RunConvert({input.string(), output}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("parts 1, instances 0", 0), 0u) << run.out;
  EXPECT_EQ(run.err.find("Unknown CGM stream version"), std::string::npos) << run.err;
  EXPECT_EQ(Validate(output).rfind("errors 0", 0), 0u);
  const FlatGlb flat = FlattenGlb(output);
  EXPECT_EQ(flat.failed, "");
  if (real.triangles == 0) {
    EXPECT_GT(flat.triangles.size(), 0u);
  } else {
    EXPECT_EQ(flat.triangles.size(), real.triangles);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FerroxCadConvertCatiaRelease, testing::ValuesIn(theReleaseFiles),
                         TestName<ReleaseFile>);

// The product of one instance whose part file is not handed over: the read
// names the part it could not find.
TEST(FerroxCadConvertCatiaProduct, AMissingPartIsNamed) {
  const std::filesystem::path input = theFolder / "M4 16mm maskinskruv.CATProduct";
  if (!std::filesystem::exists(input)) {
    GTEST_SKIP() << input << " is absent: the real CATIA V5 files are not here";
  }
  ferrox::Base_Helper::InitStatic();
  ferrox::CAT_Reader reader;
  ferrox::ModelData_Model model;
  ASSERT_TRUE(reader.ReadFile(ferrox::Base_FileSystemHelper::FromBoostPath(input.string())));
  ASSERT_TRUE(reader.Transfer(model));
  const std::string missing = ModelSummary::MissingReferences(model, reader.MissingReferences());
  EXPECT_EQ(missing.rfind("missing reference: ", 0), 0u) << missing;
  EXPECT_NE(missing.find(".CATPart"), std::string::npos) << missing;
  EXPECT_EQ(std::count(missing.begin(), missing.end(), '\n'), 1) << missing;
}

}  // namespace
}  // namespace ferrox_cad_convert_test
