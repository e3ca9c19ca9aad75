// X3D_Writer through the optimiser's X3D export: a B-rep box meshed and
// written as binary geometry beside a well-formed document, placements
// applied to the points, units and Y up, and the writes it refuses.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/X3D_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Part.h"
#include "ScratchFolderTest.h"

namespace ferrox_x3d_write_test {

using namespace ferrox;

class FerroxX3dWrite : public ferrox_kit_test::ScratchFolderTest {
protected:
  FerroxX3dWrite() : ScratchFolderTest("ferroxX3dWrite") {}
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto it = boost::filesystem::directory_iterator(myFolder); it != boost::filesystem::directory_iterator(); ++it) {
      names.push_back(it->path().filename().native());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The corners of binGeo/positions.bin beside the document, three floats each.
std::vector<gp_Pnt> Corners(const std::string& folder) {
  std::ifstream file(folder + "/binGeo/positions.bin", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string data = bytes.str();
  std::vector<gp_Pnt> corners;
  for (std::size_t at = 0; at + 12 <= data.size(); at += 12) {
    float xyz[3];
    std::memcpy(xyz, data.data() + at, sizeof xyz);
    corners.emplace_back(xyz[0], xyz[1], xyz[2]);
  }
  EXPECT_EQ(data.size() % 12, 0u);
  return corners;
}

std::string Text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool WellFormed(const std::string& path) {
  if (std::system("xmllint --version > /dev/null 2>&1") != 0) {
    ADD_FAILURE() << "xmllint is missing (libxml2-utils)";
    return false;
  }
  return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
}

ModelData_Part Box(double dx, double dy, double dz) {
  ModelData_Part part = ModelData_Part::Create("Box");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(BRepPrimAPI_MakeBox(dx, dy, dz).Shape());
  part.AddRepresentation(brep);
  return part;
}

// One triangle (0,0,0), (1,0,0), (0,1,0) in millimetres.
ModelData_Part Triangle() {
  ModelData_Part part = ModelData_Part::Create("Triangle");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  poly.Add(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}));
  part.AddRepresentation(poly);
  return part;
}

void Bounds(const std::vector<gp_Pnt>& points, gp_XYZ& low, gp_XYZ& high) {
  low = gp_XYZ(1e300, 1e300, 1e300);
  high = gp_XYZ(-1e300, -1e300, -1e300);
  for (const gp_Pnt& p : points) {
    for (int k = 1; k <= 3; ++k) {
      low.SetCoord(k, std::min(low.Coord(k), p.Coord(k)));
      high.SetCoord(k, std::max(high.Coord(k), p.Coord(k)));
    }
  }
}

// A B-rep box is meshed into its 12 triangles; Z up becomes Y up (x, z, -y),
// in the model's millimetres or in the unit asked for.
TEST_F(FerroxX3dWrite, ABRepBoxIsMeshedAndWrittenYUp) {
  const struct {
    const char* name;
    bool metres;
    double factor;
  } cases[] = {{"mm", false, 1.0}, {"m", true, 0.001}};
  for (const auto& c : cases) {
    const std::string folder = Path(c.name);
    boost::filesystem::create_directories(folder);
    ModelData_Model model;
    model.AddRoot(Box(40, 30, 20));
    X3D_Writer writer;
    if (c.metres) writer.Parameters().SetLengthUnit(Base_LU_Meters);
    writer.Transfer(model);
    const std::string path = folder + "/box.x3d";
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path))) << c.name;
    EXPECT_TRUE(WellFormed(path));
    EXPECT_NE(Text(path).find("vertexCount='36'"), std::string::npos) << Text(path);
    const std::vector<gp_Pnt> corners = Corners(folder);
    ASSERT_EQ(corners.size(), 36u);  // 12 triangles
    gp_XYZ low, high;
    Bounds(corners, low, high);
    const gp_XYZ expectedLow(0, 0, -30 * c.factor), expectedHigh(40 * c.factor, 20 * c.factor, 0);
    EXPECT_LT((low - expectedLow).Modulus(), 1e-6) << c.name;
    EXPECT_LT((high - expectedHigh).Modulus(), 1e-6) << c.name;
    // The document, binGeo, and no temporary folder.
    std::vector<std::string> names;
    for (auto it = boost::filesystem::directory_iterator(folder); it != boost::filesystem::directory_iterator(); ++it) {
      names.push_back(it->path().filename().native());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"binGeo", "box.x3d"}));
  }
}

// Placements are applied to the points; a mirror keeps the winding on the
// placed surface's side (the corners' normal, turned Y up).
TEST_F(FerroxX3dWrite, PlacedAndMirroredInstancesAreWrittenInPlace) {
  const struct {
    const char* name;
    double scale;  // negative: a point mirror
  } cases[] = {{"scaled", 2.0}, {"mirrored", -1.0}};
  for (const auto& c : cases) {
    const std::string folder = Path(c.name);
    boost::filesystem::create_directories(folder);
    ModelData_Assembly top = ModelData_Assembly::Create("Top");
    gp_Trsf placement;
    placement.SetScale(gp_Pnt(0, 0, 0), c.scale);
    placement.SetTranslationPart(gp_Vec(10, 0, 0));
    top.AddInstance(Triangle(), ModelData_Transformation(placement), "I");
    ModelData_Model model;
    model.AddRoot(top);
    X3D_Writer writer;
    writer.Transfer(model);
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(folder + "/t.x3d"))) << c.name;
    const std::vector<gp_Pnt> corners = Corners(folder);
    ASSERT_EQ(corners.size(), 3u) << c.name;
    // (x, y, z) Z up is (x, z, -y) Y up.
    const gp_Pnt expected[3] = {gp_Pnt(10, 0, 0), gp_Pnt(10 + c.scale, 0, 0), gp_Pnt(10, 0, -c.scale)};
    for (const gp_Pnt& point : expected) {
      double nearest = 1e300;
      for (const gp_Pnt& written : corners) nearest = std::min(nearest, written.Distance(point));
      EXPECT_LT(nearest, 1e-5) << c.name;
    }
    // The original's +Z side is +Y after the turn; a mirror turns it to -Y,
    // and the written winding with it.
    const gp_Vec normal = gp_Vec(corners[0], corners[1]).Crossed(gp_Vec(corners[0], corners[2]));
    EXPECT_EQ(normal.Y() > 0, c.scale > 0) << c.name;
  }
}

// A second document written into the same folder replaces binGeo with its
// own geometry.
TEST_F(FerroxX3dWrite, RewritingAFolderReplacesItsBinaryGeometry) {
  for (double size : {40.0, 10.0}) {
    ModelData_Model model;
    model.AddRoot(Box(size, size, size));
    X3D_Writer writer;
    writer.Transfer(model);
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(Path("BOX.X3D"))));
    gp_XYZ low, high;
    Bounds(Corners(myFolder.native()), low, high);
    EXPECT_NEAR(high.X(), size, 1e-6);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"BOX.X3D", "binGeo"}));
  }
  EXPECT_TRUE(WellFormed(Path("BOX.X3D")));
}

TEST_F(FerroxX3dWrite, RefusedWritesLeaveNoFile) {
  ModelData_Model empty;
  ModelData_Model onlyEmptyParts;
  onlyEmptyParts.AddRoot(ModelData_Part::Create("Nothing"));
  ModelData_Model withTriangle;
  withTriangle.AddRoot(Triangle());
  const struct {
    ModelData_Model model;
    std::string target;
    const char* reason;
  } cases[] = {
      {empty, Path("empty.x3d"), "nothing to write: the model holds no shape"},
      {onlyEmptyParts, Path("parts.x3d"), "nothing to write: the model holds no shape"},
      {withTriangle, Path("missing-folder/x.x3d"), "cannot write into"},
  };
  for (const auto& c : cases) {
    myErrors->lines.clear();
    X3D_Writer writer;
    writer.Transfer(c.model);
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(c.target))) << c.target;
    ASSERT_EQ(myErrors->lines.size(), 1u);
    EXPECT_EQ(myErrors->lines[0].rfind("Failed to write file " + c.target + " due to: ", 0), 0u) << myErrors->lines[0];
    EXPECT_NE(myErrors->lines[0].find(c.reason), std::string::npos) << myErrors->lines[0];
    EXPECT_TRUE(Entries().empty()) << c.target;
  }
}

}  // namespace ferrox_x3d_write_test
