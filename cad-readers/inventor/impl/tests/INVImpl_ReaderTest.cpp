// Inventor parts through the kit's public INV_Reader, which loads
// libFerroxINV.so from beside libFerroxCore.so: the part and its lazily
// read B-rep, the part material, the refusals the reader logs, the errors
// that pass as kit exceptions, and no document kept from an earlier read.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "impl/INVImpl_Reader.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_TempFolder.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox::internal {
namespace {

using Writer = INVTest_PartWriter;
using Bytes = Writer::Bytes;

// The temporary stream is closed at the end of its statement, so the bytes are on disk before a
// reader opens the returned path. An existing file of the same name is replaced, and empty bytes
// leave a file of length 0. Folder and name are joined as they stand, with no separator added.
std::string Save(const Bytes& bytes, const std::string& name) {
  const std::string path = INVTest_TempFolder::OfProgram() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// Body 19 a 4 × 3 × 2 cm block with a through hole of diameter 1 cm, whose
// top face (2) is red, body 23 a hidden 1 cm cube, and a history copy of
// body 19.
Writer::Part BlockPart(bool damaged = false) {
  ACISTest_Writer acis;
  // The six ids are the block's outer faces and 7 is the hole's; 4, 3 and 2 are the sides and 0.5
  // the hole's radius.
  acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
  acis.Box(23, {11, 12, 13, 14, 15, 16}, 1, 1, 1);
  // The bad tag follows both complete bodies and precedes the history, so it sits in the part's
  // current data and not in the old states.
  if (damaged) acis.Begin("point").Head().Raw({0x7F}).End();
  acis.History();
  // The copy reuses id 19 and the same face ids but is 8 cm a side without a hole: if it were
  // taken for the body, the volume would be 512 instead of about 22.43 and the faces 6 instead of
  // 7.
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 8, 8, 8);
  Writer::Part part;
  Writer::Body block;
  block.id = 19;
  block.staticEntryId = 2;
  // Red 0.9 lies above the 0.8 of the part's own diffuse colour, which lets the test tell a
  // coloured face from one that shows the part material.
  block.faces.push_back({2, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  Writer::Body cube;
  cube.id = 23;
  cube.staticEntryId = 3;
  cube.visible = 0;
  part.bodies = {block, cube};
  part.acis = acis.Finish();
  return part;
}

// Hands back the model's single element as a part. ASSERT macros need a void function, so an empty
// model is reported with EXPECT and gives a default part, which the caller has to check; a second
// element fails the test but the first is still returned.
ModelData_Part OnlyPart(const ModelData_Model& model) {
  ModelData_Model::ElementIterator it(model);
  EXPECT_TRUE(it.HasNext());
  if (!it.HasNext()) return {};
  const ModelData_Part part(it.Next());
  EXPECT_FALSE(it.HasNext());
  return part;
}

TEST(INVImplReader, PartThroughThePublicReader) {
  const std::string path = Save(Writer::Write(BlockPart()), "block.ipt");
  INVTest_LogCapture log;
  INV_ReaderParameters parameters;
  // Delayed conversion is what leaves the B-rep pending after the transfer, as checked below.
  parameters.SetDelayedConversion(true);
  parameters.SetLengthUnit(Base_LU_Centimeters);
  INV_Reader reader(parameters);
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  EXPECT_EQ(model.LengthUnit(), Base_LU_Centimeters);
  const ModelData_Part part = OnlyPart(model);
  ASSERT_FALSE(part.IsNull());
  // The part is named after its file, without the extension.
  EXPECT_EQ(part.Name(), Base_UTF16String("block"));
  const ModelData_Appearance appearance = part.Appearance();
  ASSERT_TRUE(appearance.HasMaterial());
  const ModelData_Material material = appearance.Material();
  EXPECT_FLOAT_EQ(material.AmbientColor().R(), 0.2f);
  EXPECT_FLOAT_EQ(material.DiffuseColor().R(), 0.8f);
  EXPECT_FLOAT_EQ(material.SpecularColor().R(), 1.0f);
  EXPECT_FLOAT_EQ(material.EmissionColor().R(), 0.0f);
  EXPECT_FLOAT_EQ(material.Shininess(), 20.0f);

  const ModelData_BRepRepresentation representation = part.BRepRepresentation();
  ASSERT_FALSE(representation.IsNull());
  // This has to be checked before Roots(), which is the call that reads the ACIS data.
  EXPECT_TRUE(representation.Impl().lazy.HasPending());  // not read yet
  EXPECT_TRUE(log.Lines().empty());
  const std::vector<ModelData_Shape> roots = representation.Roots();
  // One root only: the hidden cube and the history copy must not appear.
  ASSERT_EQ(roots.size(), 1u);
  const TopoDS_Shape solid = roots[0].Shape();
  EXPECT_EQ(solid.ShapeType(), TopAbs_SOLID);
  EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid());
  GProp_GProps props;
  BRepGProp::VolumeProperties(solid, props);
  // The block has 4 · 3 · 2 = 24 cm³ and the hole takes π · 0.5² · 2 = π/2, which leaves
  // 22.429204; the tolerance is 1e-7 of that.
  EXPECT_NEAR(props.Mass(), 24.0 - std::acos(-1.0) / 2, 22.429204 * 1e-7);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(solid, TopAbs_FACE, faces);
  EXPECT_EQ(faces.Extent(), 7);
  int red = 0;
  // OpenCASCADE's indexed maps count from 1 up to and including Extent().
  for (int i = 1; i <= faces.Extent(); ++i) {
    const ModelData_Appearance face = representation.Appearance(faces(i));
    // The limit 0.85 lies between the part's 0.8 and the red face's 0.9, so a face that merely
    // reports the part material is not counted.
    if (face.HasMaterial() && face.Material().DiffuseColor().R() > 0.85f) ++red;
  }
  EXPECT_EQ(red, 1);
  // The factor is the unit's length in millimetres, 10 for the centimetre.
  EXPECT_DOUBLE_EQ(reader.Parameters().LengthUnitFactor(), 10.0);
}

// The perimeter of the ellipse of semi-axes a and b (Simpson's rule).
double EllipsePerimeter(double a, double b) {
  // Simpson's rule needs an even number of steps.
  const int steps = 2000;
  const double h = 2 * std::acos(-1.0) / steps;
  double sum = 0;
  for (int i = 0; i <= steps; ++i) {
    // The speed of the point (a cos t, b sin t), whose integral over one turn is the perimeter.
    const double t = i * h, f = std::hypot(a * std::sin(t), b * std::cos(t));
    // The weights run 1, 4, 2, 4, …, 4, 1 and add up to 3 · steps = 6000. For a circle, a = b,
    // every f is a, and the result is 6000 · a · h / 3 = 2πa.
    sum += f * (i == 0 || i == steps ? 1 : i % 2 == 1 ? 4 : 2);
  }
  return sum * h / 3;
}

// shapes.ipt of release 2024: one body per kind of geometry the ACIS data
// holds, each converted on its own through the public reader.
TEST(INVImplReader, ShapesPartBodiesAreValidWithTheirVolumesAndAreas) {
  const double pi = std::acos(-1.0), c = std::cos(pi / 6), s = std::sin(pi / 6);
  const double r = 0.5, length = 3, chamfer = 0.1, tip = 1.0;
  ACISTest_Writer acis(22900);
  // The shared spline comes first, so that its block is number 0.
  acis.Solid(101, ACISTest_Writer::SharedSplineBoxDef(0));
  acis.Solid(102, ACISTest_Writer::PinDef(r, length, chamfer));
  acis.Sphere(103, 1, 1.5);
  acis.Torus(104, 1, 3, 1);
  acis.SplineBox(105, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
  acis.Solid(106, ACISTest_Writer::IntcurveBoxDef());
  acis.Solid(107, ACISTest_Writer::NonUnitBoxDef());
  acis.BlockWithHole(108, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
  // The images of the three axes, then the shift: a point (x, y) goes to (5 + c·x − s·y, s·x +
  // c·y). The value returned is what the box of body 109 takes as its transform.
  const std::int32_t turned = acis.Transform({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {5, 0, 0});
  acis.Box(109, {1, 2, 3, 4, 5, 6}, 4, 3, 2, false, turned);
  acis.Cylinder(110, {7, 8, 9}, 0.5, 2, 0.5);
  // Here the cone is 1 long on a radius of 0.5 and runs to a point, so the pin has no second end
  // disc and 3 faces instead of 4.
  acis.Solid(111, ACISTest_Writer::PinDef(r, length, tip, true));
  Writer::Part part;
  part.release = 2024;
  part.releaseText = "2024 (Build 280153000, 153)";
  // The ids must match those written to the ACIS data above. Their order matters too: the checks
  // below take root k for body 101 + k.
  for (std::uint32_t id = 101; id <= 111; ++id) {
    Writer::Body body;
    body.id = id;
    body.staticEntryId = id - 99;
    part.bodies.push_back(body);
  }
  part.acis = acis.Finish();
  const std::string path = Save(Writer::Write(part), "shapes.ipt");

  INVTest_LogCapture log;
  INV_ReaderParameters parameters;
  parameters.SetDelayedConversion(true);
  parameters.SetLengthUnit(Base_LU_Centimeters);
  INV_Reader reader(parameters);
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const std::vector<ModelData_Shape> roots = OnlyPart(model).BRepRepresentation().Roots();
  // This must stop the test on a mismatch, since the loop below indexes the table of 11 rows by
  // root.
  ASSERT_EQ(roots.size(), 11u);

  const double box = 24.0, boxArea = 52.0;
  // A cylinder of length 2.9 and a frustum of height 0.1 between the radii 0.5 and 0.4: 0.725π +
  // 0.0203π, about 2.3415.
  const double pin = pi * r * r * (length - chamfer) +
                     pi * chamfer / 3 * (r * r + r * (r - chamfer) + (r - chamfer) * (r - chamfer));
  // The full end disc, the side, the chamfer and the smaller end disc. The chamfer is at 45°, so
  // its slant height is 0.1 · √2, and its two radii add up to 2r − chamfer = 0.9.
  const double pinArea = pi * r * r + 2 * pi * r * (length - chamfer) +
                         pi * (2 * r - chamfer) * chamfer * std::sqrt(2.0) + pi * (r - chamfer) * (r - chamfer);
  const struct {
    const char* name;
    int faces;
    // The tolerance is relative and serves area and volume alike. In the row with the hole, the
    // wall adds 2π · 0.5 · 2 = 2π to the area and the two openings remove π/2, hence 52 + 1.5π.
    double volume, area, tolerance;
  } bodies[] = {
      {"two faces on a spline shared by ref", 7, box, boxArea, 1e-9},
      {"lathe pin with a conical chamfer", 4, pin, pinArea, 1e-6},
      {"sphere", 1, 4.0 / 3.0 * pi * 1.5 * 1.5 * 1.5, 4 * pi * 1.5 * 1.5, 1e-6},
      {"ring torus", 1, 2 * pi * pi * 3, 4 * pi * pi * 3, 1e-6},
      {"box of bilinear B-spline faces", 6, box, boxArea, 1e-9},
      {"intcurve edges, run both ways", 6, box, boxArea, 1e-9},
      {"straight edges of non-unit direction", 6, box, boxArea, 1e-9},
      {"hole on a cylinder of negative cosine", 7, box - pi / 2, boxArea + 1.5 * pi, 1e-6},
      {"box under a transform", 6, box, boxArea, 1e-9},
      // The elliptic cylinder of radius 0.5, ratio 0.5 and height 2: its
      // side's area integrated to OpenCASCADE's accuracy on it.
      {"elliptic cylinder", 3, pi * 0.5 * 0.25 * 2, 2 * pi * 0.5 * 0.25 + 2 * EllipsePerimeter(0.5, 0.25), 1e-4},
      {"pin with a conical tip to an apex", 3, pi * r * r * (length - tip) + pi * r * r * tip / 3,
       pi * r * r + 2 * pi * r * (length - tip) + pi * r * std::sqrt(r * r + tip * tip), 1e-6},
  };
  for (std::size_t k = 0; k < roots.size(); ++k) {
    const TopoDS_Shape shape = roots[k].Shape();
    const auto& b = bodies[k];
    ASSERT_FALSE(shape.IsNull()) << b.name;
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid()) << b.name;
    TopTools_IndexedMapOfShape faces, solids;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
    EXPECT_EQ(faces.Extent(), b.faces) << b.name;
    GProp_GProps area;
    BRepGProp::SurfaceProperties(shape, area);
    EXPECT_NEAR(area.Mass(), b.area, b.area * b.tolerance) << b.name;
    EXPECT_EQ(shape.ShapeType(), TopAbs_SOLID) << b.name;
    GProp_GProps volume;
    BRepGProp::VolumeProperties(shape, volume);
    // The volume is signed, so a solid whose faces point inwards fails here although its area is
    // right.
    EXPECT_NEAR(volume.Mass(), b.volume, b.volume * b.tolerance) << b.name;
  }
  // 30° about z, then 5 along x: the corners (0, 3) and (4, 0) bound x,
  // (4, 3) bounds y.
  Bnd_Box bounds;
  // Root 8 is body 109. The two false flags leave out triangulation and shape tolerances, which
  // would widen the box beyond the 1e-9 allowed below.
  BRepBndLib::AddOptimal(roots[8].Shape(), bounds, false, false);
  double x0, y0, z0, x1, y1, z1;
  bounds.Get(x0, y0, z0, x1, y1, z1);
  // In numbers 3.5, 0, 0 to 8.4641, 4.5981, 2, in the order in which Get() fills its arguments.
  const double expected[6] = {5 - 3 * s, 0, 0, 5 + 4 * c, 4 * s + 3 * c, 2};
  const double got[6] = {x0, y0, z0, x1, y1, z1};
  for (int a = 0; a < 6; ++a) EXPECT_NEAR(got[a], expected[a], 1e-9) << a;
  // Checked last, because the bodies are converted only when their shapes are asked for and could
  // log until then.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(INVImplReader, DamagedACISDataIsFoundOnlyWhenTheShapesAreAskedFor) {
  const std::string path = Save(Writer::Write(BlockPart(true)), "damaged.ipt");
  INVTest_LogCapture log;
  INV_ReaderParameters parameters;
  parameters.SetDelayedConversion(true);
  INV_Reader reader(parameters);
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  EXPECT_TRUE(log.Lines().empty());
  // The damage yields an empty list of roots, not an exception, and the one log line below.
  EXPECT_TRUE(OnlyPart(model).BRepRepresentation().Roots().empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  // rfind with position 0 tests for a prefix, so whatever follows the tag in the message is left
  // open.
  EXPECT_EQ(log.Lines()[0].rfind("4 ACIS data: unknown tag 0x7f", 0), 0u) << log.Lines()[0];
}

// A part saved without a body holds the header record alone in its ACIS
// data (then its history): the transfer refuses it and says why. A part
// whose header is followed by a body transfers.
TEST(INVImplReader, APartWithoutABodyIsRefusedWithThatReason) {
  for (const bool body : {false, true}) {
    SCOPED_TRACE(body);
    ACISTest_Writer acis;
    if (body) acis.Box(19, {1, 2, 3, 4, 5, 6}, 1, 1, 1);
    acis.History();
    // A record in the history must not count as a body. The part's own list of bodies is untouched
    // in both cases, so only the ACIS data makes the difference.
    acis.Begin("delta_state").Integer(2).Pointer(-1).End();
    Writer::Part part;
    part.acis = acis.Finish();
    const std::string path = Save(Writer::Write(part), "nobody.ipt");
    INVTest_LogCapture log;
    INV_Reader reader;
    // Reading succeeds with or without a body; the refusal comes from Transfer.
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
    ModelData_Model model;
    EXPECT_EQ(reader.Transfer(model), body);
    if (!body) {
      EXPECT_EQ(log.Lines(), std::vector<std::string>{
                                 "4 Inventor: part \"nobody\" holds no body: its ACIS data has its header record only"});
    }
  }
}

TEST(INVImplReader, RefusedFilesAreLoggedOrThrownAsKitErrors) {
  const std::string text = Save(Bytes(600, 'x'), "part.ipt");
  // The contents are a valid part, so the extension alone is the reason for the refusal.
  const std::string other = Save(Writer::Write(BlockPart()), "part.txt");
  const struct {
    std::string path;
    std::string line;
  } logged[] = {
      {text, "4 Failed to parse file " + text +
                 " due to: Cannot open the document's compound file: Wrong file format"},
      {other, "4 Failed to parse file " + other +
                  " due to: Unsupported file type '.txt': Inventor documents are .ipt or .iam"},
  };
  for (const auto& c : logged) {
    INVTest_LogCapture log;
    INV_Reader reader;
    EXPECT_FALSE(reader.ReadFile(Base_UTF16String(c.path.c_str())));
    ModelData_Model model;
    EXPECT_FALSE(reader.Transfer(model));
    EXPECT_TRUE(model.IsEmpty());
    // The whole log is compared after both calls, so the failed Transfer may not add a line of its
    // own.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
  // An empty file: the compound file's own error, as a kit exception.
  INV_Reader reader;
  EXPECT_THROW(reader.ReadFile(Base_UTF16String(Save({}, "empty.ipt").c_str())), Base_Exception);
}

TEST(INVImplReader, AFailedReadDropsTheEarlierDocument) {
  INVImpl_Reader reader;
  EXPECT_EQ(reader.GetRepresentations(), 1u);
  EXPECT_DOUBLE_EQ(reader.GetReadPhaseScale(), 20.0);
  ModelData_Model model;
  EXPECT_FALSE(reader.Transfer(model));  // nothing read yet
  // The upper-case extension is accepted as well.
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(Save(Writer::Write(BlockPart()), "first.IPT").c_str())));
  EXPECT_TRUE(reader.Transfer(model));
  INVTest_LogCapture log;
  EXPECT_FALSE(reader.ReadFile(Base_UTF16String(Save(Bytes(600, 'x'), "second.ipt").c_str())));
  // A fresh model is needed: the first one already holds the block, so it could not show whether
  // the failed read left the earlier document in the reader.
  ModelData_Model again;
  EXPECT_FALSE(reader.Transfer(again));
  EXPECT_TRUE(again.IsEmpty());
}

}  // namespace
}  // namespace ferrox::internal
