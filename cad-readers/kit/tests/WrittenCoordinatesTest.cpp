// The mesh writers refuse a model whose points, placed and scaled to the
// written unit, are not finite within float range, naming the part (or the
// instance above an unnamed one) and writing no file; points that stay
// within range are written, even where their bounding box would not.
#include <gtest/gtest.h>

#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <boost/filesystem.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolderTest.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/OBJ_Writer.h"
#include "kit/Exchange/STL_Writer.h"
#include "kit/Exchange/X3D_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox_written_coordinates_test {

using namespace ferrox;

// Builds one-triangle models and puts each through the GLB, OBJ, STL and X3D writers, crossing a
// table of cases with a table of writers. Triangle() sets the corners, placement and model unit,
// while Make() sets the written unit, so a point can leave float range through its own value, the
// placement or the unit change. The verdict comes from WriteFile's result, the file on disk and
// the error lines gathered in the fixture's myErrors, which the loop clears before each write.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One triangle with the given corners, in a part of that name placed once
// by an instance named "holder" under an assembly.
ModelData_Model Triangle(const std::vector<float>& corners, const std::string& partName, const gp_Trsf& placement,
                         Base_LengthUnit unit) {
  // The index list is fixed at 0, 1, 2, so corners must hold nine floats, x, y, z for each corner
  // in turn.
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create(ModelData_RM_FinePoly);
  poly.Add(ModelData_IndexedTriangleSet(ModelData_IndexedTriangleSet::Floats(corners.begin(), corners.end()), {}, {0, 1, 2}));
  ModelData_Part part = ModelData_Part::Create(Base_UTF16String(partName));
  part.AddRepresentation(poly);
  ModelData_Assembly assembly = ModelData_Assembly::Create("top");
  assembly.AddInstance(ModelData_Instance::Create(part, ModelData_Transformation(placement), "holder"));
  ModelData_Model model;
  model.AddRoot(assembly);
  // Setting the unit leaves the stored corners alone; a factor arises only when the writer's unit
  // differs, as in 3e38 mm written in micrometres, times 1000, giving 3e41.
  model.SetLengthUnit(unit);
  return model;
}

gp_Trsf Scaled(double factor) {
  gp_Trsf trsf;
  // Scaling about the origin adds no translation, so a corner at x = 3e38 with factor 2 lands
  // exactly at 6e38.
  trsf.SetScale(gp_Pnt(0, 0, 0), factor);
  return trsf;
}

gp_Trsf Moved(double x) {
  gp_Trsf trsf;
  trsf.SetTranslation(gp_Vec(x, 0, 0));
  return trsf;
}

gp_Trsf Turned(double angle) {
  gp_Trsf trsf;
  // The angle is in radians, about the Z axis through the origin.
  trsf.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), angle);
  return trsf;
}

template <class Writer>
std::unique_ptr<Base_Writer> Make(Base_LengthUnit unit) {
  auto writer = std::make_unique<Writer>();
  // The unit is set while the concrete type is still known; the return then converts to
  // Base_Writer, which gives each instantiation the same signature and lets the test keep them in
  // one table.
  writer->Parameters().SetLengthUnit(unit);
  return writer;
}

class WrittenCoordinates : public ferrox_kit_test::ScratchFolderTest {
protected:
  WrittenCoordinates() : ScratchFolderTest("ferroxWrittenCoordinates") {}
};

TEST_F(WrittenCoordinates, PointsBeyondFloatRangeAreRefusedByEveryMeshWriter) {
  const float big = 3e38f;  // within float range, 0.88 of its largest value
  // In the turn case (3e38, 0, 0) goes to about (2.1e38, 2.1e38, 0), which fits, whereas the box
  // corner (3e38, 3e38, 0) would go to (0, 4.2e38, 0), above the float limit of about 3.4e38.
  const struct {
    const char* what;
    std::vector<float> corners;
    std::string partName;
    gp_Trsf placement;
    Base_LengthUnit modelUnit;
    Base_LengthUnit writtenUnit;
    // The quoted point is the one after placement and unit scale. Values such as 3e+41 need
    // arithmetic wider than float, which would show inf instead.
    const char* refusal;  // nullptr: written
  } cases[] = {
      {"in range", {big, 0, 0, 0, 1, 0, 0, 0, 1}, "bolt", gp_Trsf(), Base_LU_Millimeters, Base_LU_Millimeters, nullptr},
      {"NaN", {kNaN, 0, 0, 0, 1, 0, 0, 0, 1}, "bolt", gp_Trsf(), Base_LU_Millimeters, Base_LU_Millimeters,
       "the part \"bolt\" holds the point (nan, 0, 0)"},
      {"infinite", {0, 0, 0, 0, -std::numeric_limits<float>::infinity(), 0, 0, 0, 1}, "bolt", gp_Trsf(),
       Base_LU_Millimeters, Base_LU_Millimeters, "the part \"bolt\" holds the point (0, -inf, 0)"},
      {"the unit scale", {big, 0, 0, 0, 1, 0, 0, 0, 1}, "bolt", gp_Trsf(), Base_LU_Millimeters, Base_LU_Micrometers,
       "the part \"bolt\" holds the point (3e+41, 0, 0)"},
      {"the unit scale of a larger model unit", {1e36f, 0, 0, 0, 1, 0, 0, 0, 1}, "bolt", gp_Trsf(),
       Base_LU_Kilometers, Base_LU_Meters, "the part \"bolt\" holds the point (1e+39, 0, 0)"},
      {"an instance's scale, unnamed part", {big, 0, 0, 0, 1, 0, 0, 0, 1}, "", Scaled(2), Base_LU_Millimeters,
       Base_LU_Millimeters, "the part \"holder\" holds the point (6e+38, 0, 0)"},
      {"an instance's translation", {big, 0, 0, 0, 1, 0, 0, 0, 1}, "bolt", Moved(1e38), Base_LU_Millimeters,
       Base_LU_Millimeters, "the part \"bolt\" holds the point (4e+38, 0, 0)"},
      // The corners of the points' box, turned by 45 degrees, would leave the
      // range; the points themselves do not.
      {"a turn within range", {big, 0, 0, 0, big, 0, 0, 0, 0}, "bolt", Turned(M_PI / 4), Base_LU_Millimeters,
       Base_LU_Millimeters, nullptr},
  };
  const struct {
    const char* extension;
    std::unique_ptr<Base_Writer> (*make)(Base_LengthUnit);
  } writers[] = {{"glb", Make<GLTF_Writer>}, {"obj", Make<OBJ_Writer>}, {"stl", Make<STL_Writer>},
                 {"x3d", Make<X3D_Writer>}};
  for (const auto& c : cases) {
    for (const auto& w : writers) {
      const std::string path = Path(std::string("m.") + w.extension);
      // Cases share one path per extension, so a file written by an earlier accepted case would
      // otherwise fail the check that a refused write leaves none.
      boost::filesystem::remove(path);
      myErrors->lines.clear();
      const std::unique_ptr<Base_Writer> writer = w.make(c.writtenUnit);
      writer->Transfer(Triangle(c.corners, c.partName, c.placement, c.modelUnit));
      const bool written = writer->WriteFile(Base_UTF16String(path));
      if (c.refusal == nullptr) {
        EXPECT_TRUE(written) << c.what << " " << w.extension << ": " << testing::PrintToString(myErrors->lines);
        EXPECT_TRUE(boost::filesystem::exists(path)) << c.what << " " << w.extension;
        continue;
      }
      EXPECT_FALSE(written) << c.what << " " << w.extension;
      EXPECT_FALSE(boost::filesystem::exists(path)) << c.what << " " << w.extension;
      // Exactly one error line is expected per refusal; the assertion also guards the lines[0]
      // accesses below, and ends the whole test when it fails.
      ASSERT_EQ(myErrors->lines.size(), 1u) << c.what << " " << w.extension;
      EXPECT_NE(myErrors->lines[0].find(std::string(c.refusal) +
                                        " in the written unit and placement, which is not finite within float range"),
                std::string::npos)
          << c.what << " " << w.extension << ": " << myErrors->lines[0];
    }
  }
  // Nothing is left of the refused writes.
  for (const auto& entry : boost::filesystem::directory_iterator(myFolder)) {
    // rfind with position 0 matches only at the start of the name. The folder need not be empty,
    // since the last case is accepted and its files remain.
    EXPECT_NE(entry.path().filename().native().rfind(".ferrox-write-", 0), 0u) << entry.path();
  }
}

}  // namespace ferrox_written_coordinates_test
