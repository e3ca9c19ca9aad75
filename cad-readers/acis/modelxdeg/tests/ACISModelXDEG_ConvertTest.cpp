// Bodies of the test writer converted to OpenCASCADE (valid solids with
// their analytic volumes and areas, every face found again through the
// generator and the repair's record), the geometry conventions of the
// format, and what is refused with which reason.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopExp.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Cone.hxx>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/ACISBase_EntityVisitor.h"
#include "entities/ACISGeom_ConeSurface.h"
#include "entities/ACISGeom_IntCurve.h"
#include "entities/ACISGeom_SplineSurface.h"
#include "entities/ACISGeom_StraightCurve.h"
#include "entities/ACISGeom_TorusSurface.h"
#include "entities/ACISTopo_Body.h"
#include "entities/ACISTopo_Face.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_GeneratorHelper.h"
#include "modelxdeg/ACISModelXDEG_BRepRepresentationProvider.h"
#include "modelxdeg/ACISModelXDEG_Geometry.h"
#include "modelxdeg/ACISModelXDEG_Refusal.h"
#include "rm/ACIS_Reader_Private.h"
#include "testsupport/ACISTest_Writer.h"

namespace ferrox::internal {
namespace {

using Writer = ACISTest_Writer;
const double kPi = std::acos(-1.0);

class Log {
public:
  Log() : myListener(std::make_shared<Listener>()) { Base_Logger::GlobalInstance().AddListener(myListener); }
  ~Log() { Base_Logger::GlobalInstance().RemoveListener(myListener); }
  std::vector<std::string> Lines() const { return myListener->lines; }

private:
  struct Listener : Base_Logger::Listener {
    void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
      lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
    }
    std::vector<std::string> lines;
  };
  std::shared_ptr<Listener> myListener;
};

std::shared_ptr<ACISBase_Model> Read(const Writer::Bytes& bytes) {
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  ACIS_Reader_Private reader;
  EXPECT_TRUE(reader.ReadFile(stream));
  return reader.Model();
}

// Collects the faces of a body in the walk's order.
class Faces : public ACISBase_VoidEntityVisitor {
public:
  bool VisitEnter(const ACISTopo_Face& face) override {
    faces.push_back(&face);
    return false;
  }
  std::vector<const ACISTopo_Face*> faces;
};

// Records what the converter hands over: the calls, and each face's final
// shape found through the generator and the record.
class Recorder : public ACISModelXDEG_SubshapePreprocessor {
public:
  bool ProcessSubshapes(const opencascade::handle<ACISBase_Entity>& entity, const Handle(BRepTools_ReShape)& reshape,
                        const boost::shared_ptr<Base_GeneratorV2>& generator) override {
    ++calls;
    bool split = false;
    body = Base_GeneratorHelper::ResultingShape(Base_TransientEntity(entity), *generator, reshape, split);
    Faces collector;
    entity->Accept(collector);
    for (const ACISTopo_Face* face : collector.faces) {
      faces.push_back(Base_GeneratorHelper::ResultingShape(Base_TransientEntity(face), *generator, reshape, split));
    }
    return true;
  }
  int calls = 0;
  TopoDS_Shape body;
  std::vector<TopoDS_Shape> faces;
};

struct Converted {
  TopoDS_Shape shape;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::vector<std::string> log;
};

// Converts every body of the data.
std::vector<Converted> Convert(const Writer::Bytes& bytes) {
  const std::shared_ptr<ACISBase_Model> model = Read(bytes);
  std::vector<Converted> out;
  if (!model) return out;
  model->Complete();
  for (const auto& entity : model->Entities()) {
    const auto body = Handle(ACISTopo_Body)::DownCast(entity);
    if (body.IsNull()) continue;
    Log log;
    Converted converted;
    converted.shape = ACISModelXDEG_BRepRepresentationProvider::ConvertBody(body, model, Base_ProgressStatus(),
                                                                           ACIS_ReaderParameters(), converted.recorder);
    converted.log = log.Lines();
    out.push_back(converted);
  }
  return out;
}

double Volume(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  return props.Mass();
}

double Area(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(shape, props);
  return props.Mass();
}

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, type, map);
  return map.Extent();
}

// Every face the preprocessor found is a face of the body's shape.
void ExpectFacesFound(const Converted& converted, std::size_t count) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(converted.shape, TopAbs_FACE, faces);
  ASSERT_EQ(converted.recorder->faces.size(), count);
  for (const TopoDS_Shape& face : converted.recorder->faces) {
    ASSERT_FALSE(face.IsNull());
    EXPECT_TRUE(faces.Contains(face));
  }
}

TEST(ACISModelXDEGConvert, BoxAndCylinderAreValidSolidsWithTheirVolumesAndAreas) {
  Writer writer;
  writer.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
  writer.Cylinder(20, {7, 8, 9}, 0.5, 2);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 2u);

  const Converted& box = bodies[0];
  ASSERT_FALSE(box.shape.IsNull());
  EXPECT_TRUE(box.log.empty()) << box.log.front();
  EXPECT_EQ(box.shape.ShapeType(), TopAbs_SOLID);
  EXPECT_TRUE(BRepCheck_Analyzer(box.shape).IsValid());
  EXPECT_NEAR(Volume(box.shape), 24.0, 24.0 * 1e-9);
  EXPECT_NEAR(Area(box.shape), 52.0, 52.0 * 1e-9);
  EXPECT_EQ(Count(box.shape, TopAbs_FACE), 6);
  EXPECT_EQ(Count(box.shape, TopAbs_EDGE), 12);
  EXPECT_EQ(box.recorder->calls, 1);
  EXPECT_TRUE(box.recorder->body.IsSame(box.shape));
  ExpectFacesFound(box, 6);

  const Converted& cylinder = bodies[1];
  ASSERT_FALSE(cylinder.shape.IsNull());
  EXPECT_TRUE(cylinder.log.empty()) << cylinder.log.front();
  EXPECT_EQ(cylinder.shape.ShapeType(), TopAbs_SOLID);
  EXPECT_TRUE(BRepCheck_Analyzer(cylinder.shape).IsValid());
  EXPECT_NEAR(Volume(cylinder.shape), kPi * 0.25 * 2, 1e-6 * kPi * 0.5);
  EXPECT_NEAR(Area(cylinder.shape), 2 * kPi * 0.25 + 2 * kPi * 0.5 * 2, 1e-6 * 2.5 * kPi);
  EXPECT_EQ(Count(cylinder.shape, TopAbs_FACE), 3);
  ExpectFacesFound(cylinder, 3);
}

TEST(ACISModelXDEGConvert, BlockWithAHoleIsOneValidSolid) {
  Writer writer;
  writer.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 1u);
  const Converted& block = bodies[0];
  ASSERT_FALSE(block.shape.IsNull());
  EXPECT_TRUE(block.log.empty()) << block.log.front();
  EXPECT_EQ(block.shape.ShapeType(), TopAbs_SOLID);
  EXPECT_TRUE(BRepCheck_Analyzer(block.shape).IsValid());
  EXPECT_NEAR(Volume(block.shape), 24.0 - kPi / 2, 22.429204 * 1e-7);
  EXPECT_NEAR(Area(block.shape), 52.0 + 1.5 * kPi, 56.7 * 1e-7);
  EXPECT_EQ(Count(block.shape, TopAbs_FACE), 7);
  ExpectFacesFound(block, 7);

  // A plate with 3 × 2 holes in a grid.
  Writer plateWriter;
  plateWriter.Plate(20, 6, 4, 1, 0.25, 3, 2);
  const std::vector<Converted> plates = Convert(plateWriter.Finish());
  ASSERT_EQ(plates.size(), 1u);
  EXPECT_TRUE(BRepCheck_Analyzer(plates[0].shape).IsValid());
  EXPECT_EQ(Count(plates[0].shape, TopAbs_FACE), 12);
  EXPECT_NEAR(Volume(plates[0].shape), 24.0 - 6 * kPi * 0.0625, 24.0 * 1e-7);
}

TEST(ACISModelXDEGConvert, BoxOfBilinearBSplineFaces) {
  Writer writer;
  writer.SplineBox(40, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 1u);
  const Converted& box = bodies[0];
  ASSERT_FALSE(box.shape.IsNull());
  EXPECT_TRUE(box.log.empty()) << box.log.front();
  EXPECT_EQ(box.shape.ShapeType(), TopAbs_SOLID);
  EXPECT_TRUE(BRepCheck_Analyzer(box.shape).IsValid());
  EXPECT_NEAR(Volume(box.shape), 24.0, 24.0 * 1e-9);
  EXPECT_NEAR(Area(box.shape), 52.0, 52.0 * 1e-9);
  ExpectFacesFound(box, 6);
}

TEST(ACISModelXDEGConvert, SpheresAndToriBoundedByTheirSurfaces) {
  Writer writer;
  writer.Sphere(50, 1, 1.5);
  writer.Sphere(51, 2, -1.5);  // inward normal, reversed face: the same ball
  writer.Torus(52, 3, 3, 1);
  writer.Torus(53, 4, 3, -1);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 4u);
  const double ball = 4.0 / 3.0 * kPi * 1.5 * 1.5 * 1.5, ring = 2 * kPi * kPi * 3;
  const double volumes[4] = {ball, ball, ring, ring};
  const double areas[4] = {4 * kPi * 2.25, 4 * kPi * 2.25, 4 * kPi * kPi * 3, 4 * kPi * kPi * 3};
  for (int k = 0; k < 4; ++k) {
    const Converted& body = bodies[k];
    ASSERT_FALSE(body.shape.IsNull()) << k;
    EXPECT_TRUE(body.log.empty()) << body.log.front();
    EXPECT_EQ(body.shape.ShapeType(), TopAbs_SOLID) << k;
    EXPECT_TRUE(BRepCheck_Analyzer(body.shape).IsValid()) << k;
    EXPECT_NEAR(Volume(body.shape), volumes[k], volumes[k] * 1e-6) << k;
    EXPECT_NEAR(Area(body.shape), areas[k], areas[k] * 1e-6) << k;
    ExpectFacesFound(body, 1);
  }
}

// Integral of f over [a, b] by Simpson's rule.
template <typename F>
double Integral(F f, double a, double b, int steps = 2000) {
  const double h = (b - a) / steps;
  double sum = f(a) + f(b);
  for (int i = 1; i < steps; ++i) sum += f(a + i * h) * (i % 2 == 1 ? 4 : 2);
  return sum * h / 3;
}

// Elliptic cylinders are extrusions of an ellipse; lemon and apple tori (major radius below the minor one, the
// lemon's negative) revolutions of the arc of their circle beside the axis.
TEST(ACISModelXDEGConvert, EllipticCylindersAndSpindleToriHaveTheirExactForms) {
  Writer writer;
  writer.Cylinder(60, {1, 2, 3}, 1.0, 2.0, 0.65678, 0.3);
  writer.Cylinder(61, {1, 2, 3}, 1.0, 2.0, 0.5);
  writer.Torus(62, 4, -0.5, 1.0);
  writer.Torus(63, 5, 0.5, 1.0);
  writer.Torus(64, 6, -0.5, -1.0);  // inward normal, reversed face: the same lemon
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 5u);
  const auto cylinder = [](double a, double b, double h, double& volume, double& area) {
    volume = kPi * a * b * h;
    area = 2 * kPi * a * b +
           h * Integral([a, b](double t) { return std::hypot(a * std::sin(t), b * std::cos(t)); }, 0, 2 * kPi);
  };
  const auto torus = [](double major, double minor, double& volume, double& area) {
    const double half = std::acos(-major / minor);
    const auto x = [major, minor](double t) { return major + minor * std::cos(t); };
    volume = Integral([&](double t) { return kPi * x(t) * x(t) * minor * std::cos(t); }, -half, half);
    area = Integral([&](double t) { return 2 * kPi * x(t) * minor; }, -half, half);
  };
  double volumes[5], areas[5];
  cylinder(1.0, 0.65678, 2.0, volumes[0], areas[0]);
  cylinder(1.0, 0.5, 2.0, volumes[1], areas[1]);
  torus(-0.5, 1.0, volumes[2], areas[2]);
  torus(0.5, 1.0, volumes[3], areas[3]);
  volumes[4] = volumes[2];
  areas[4] = areas[2];
  const char* forms[5] = {"Geom_SurfaceOfLinearExtrusion", "Geom_SurfaceOfLinearExtrusion", "Geom_SurfaceOfRevolution",
                          "Geom_SurfaceOfRevolution", "Geom_SurfaceOfRevolution"};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const Converted& body = bodies[k];
    ASSERT_FALSE(body.shape.IsNull());
    EXPECT_TRUE(body.log.empty()) << body.log.front();
    EXPECT_EQ(body.shape.ShapeType(), TopAbs_SOLID);
    EXPECT_TRUE(BRepCheck_Analyzer(body.shape).IsValid());
    EXPECT_NEAR(Volume(body.shape), volumes[k], volumes[k] * 1e-6);
    // OpenCASCADE's area integration is coarser on the extrusion of an
    // ellipse (the volume is exact).
    EXPECT_NEAR(Area(body.shape), areas[k], areas[k] * (k < 2 ? 1e-4 : 1e-6));
    int found = 0;
    for (TopExp_Explorer it(body.shape, TopAbs_FACE); it.More(); it.Next()) {
      const Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(it.Current()));
      const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
      const Handle(Geom_Surface) basis = trimmed.IsNull() ? surface : trimmed->BasisSurface();
      found += std::string(basis->DynamicType()->Name()) == forms[k] ? 1 : 0;
    }
    EXPECT_EQ(found, 1);
  }
}

TEST(ACISModelXDEGConvert, ReversedEdgesTransformsAndRefusals) {
  Writer writer;
  writer.Box(30, {1, 2, 3, 4, 5, 6}, 4, 3, 2, true);
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const std::int32_t turned = writer.Transform({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {5, 0, 0});
  writer.Box(31, {11, 12, 13, 14, 15, 16}, 4, 3, 2, false, turned);
  const std::int32_t sheared = writer.Transform({1, 0, 0}, {0.5, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1.0, true);
  writer.Box(32, {21, 22, 23, 24, 25, 26}, 1, 1, 1, false, sheared);
  Writer::SolidDef procedural = Writer::BoxDef(4, 3, 2);
  procedural.faces[1].id = 9;
  procedural.faces[1].surface = [](Writer& w) {
    return w.SplineSurface([](Writer& w) { w.Name("nullbs"); }, "sweepsur");
  };
  writer.Solid(33, procedural);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 4u);

  // Edges running against their curves give the same solid.
  EXPECT_TRUE(bodies[0].log.empty());
  EXPECT_TRUE(BRepCheck_Analyzer(bodies[0].shape).IsValid());
  EXPECT_NEAR(Volume(bodies[0].shape), 24.0, 24.0 * 1e-9);
  ExpectFacesFound(bodies[0], 6);

  // 30° about z, then (5, 0, 0): the centre moves with it, and the faces
  // found are the placed ones.
  ASSERT_FALSE(bodies[1].shape.IsNull());
  GProp_GProps props;
  BRepGProp::VolumeProperties(bodies[1].shape, props);
  EXPECT_NEAR(props.Mass(), 24.0, 24.0 * 1e-9);
  const gp_Pnt centre = props.CentreOfMass();
  EXPECT_NEAR(centre.X(), 5 + 2 * c - 1.5 * s, 1e-9);
  EXPECT_NEAR(centre.Y(), 2 * s + 1.5 * c, 1e-9);
  EXPECT_NEAR(centre.Z(), 1.0, 1e-9);
  ExpectFacesFound(bodies[1], 6);

  // Refused: a transform with shear leaves the body out, and the
  // preprocessor still hears of it once; a procedural surface without its
  // B-spline leaves its face out and the body becomes open (the shell of
  // the other five).
  EXPECT_TRUE(bodies[2].shape.IsNull());
  EXPECT_EQ(bodies[2].recorder->calls, 1);
  EXPECT_TRUE(bodies[2].recorder->body.IsNull());
  EXPECT_EQ(bodies[2].log, std::vector<std::string>{"3 ACIS: body 32 left out: a transform with shear"});
  ASSERT_FALSE(bodies[3].shape.IsNull());
  EXPECT_EQ(Count(bodies[3].shape, TopAbs_SOLID), 0);
  EXPECT_EQ(Count(bodies[3].shape, TopAbs_SHELL), 1);
  EXPECT_EQ(Count(bodies[3].shape, TopAbs_FACE), 5);
  EXPECT_EQ(bodies[3].log,
            std::vector<std::string>{"3 ACIS: face 9 left out: surface subtype 'sweepsur' has no B-spline"});
  EXPECT_EQ(bodies[3].recorder->calls, 1);
  ASSERT_EQ(bodies[3].recorder->faces.size(), 6u);
  EXPECT_TRUE(bodies[3].recorder->faces[1].IsNull());
}

using SolidDef = Writer::SolidDef;

// Bodies whose geometry the simpler writers do not make: turned parts with
// a conical chamfer or an apex (a degenerate edge), intcurve edges,
// straight edges of non-unit direction, and a spline shared by "ref".
TEST(ACISModelXDEGConvert, TurnedIntcurveNonUnitAndSharedSplineBodies) {
  const double r = 0.5, length = 3, chamfer = 0.1, tip = 1.0;
  const double pinVolume = kPi * r * r * (length - chamfer) +
                           kPi * chamfer / 3 * (r * r + r * (r - chamfer) + (r - chamfer) * (r - chamfer));
  const double pinArea = kPi * r * r + 2 * kPi * r * (length - chamfer) +
                         kPi * (2 * r - chamfer) * chamfer * std::sqrt(2.0) + kPi * (r - chamfer) * (r - chamfer);
  const double pointedVolume = kPi * r * r * (length - tip) + kPi * r * r * tip / 3;
  const double pointedArea = kPi * r * r + 2 * kPi * r * (length - tip) + kPi * r * std::sqrt(r * r + tip * tip);
  const struct {
    const char* name;
    SolidDef solid;
    int faces, edges;
    double volume, area, tolerance;
    int degenerated = 0;
  } cases[] = {
      // The repair adds a seam to each side face that goes all the way
      // round: three circles (or two and the apex) and two seams.
      {"lathe pin with a conical chamfer", Writer::PinDef(r, length, chamfer), 4, 5, pinVolume, pinArea, 1e-6},
      {"pin with a conical tip to an apex", Writer::PinDef(r, length, tip, true), 3, 5, pointedVolume, pointedArea,
       1e-6, 1},
      {"intcurve edges", Writer::IntcurveBoxDef(), 6, 12, 24.0, 52.0, 1e-9},
      {"straight edges of non-unit direction", Writer::NonUnitBoxDef(), 6, 12, 24.0, 52.0, 1e-9},
      {"top faces sharing a procedural spline by ref", Writer::SharedSplineBoxDef(), 7, 15, 24.0, 52.0, 1e-9},
  };
  for (const auto& c : cases) {
    Writer writer;
    writer.Solid(70, c.solid);
    const std::vector<Converted> bodies = Convert(writer.Finish());
    ASSERT_EQ(bodies.size(), 1u) << c.name;
    const Converted& body = bodies[0];
    ASSERT_FALSE(body.shape.IsNull()) << c.name;
    EXPECT_TRUE(body.log.empty()) << c.name << ": " << body.log.front();
    EXPECT_EQ(body.shape.ShapeType(), TopAbs_SOLID) << c.name;
    EXPECT_TRUE(BRepCheck_Analyzer(body.shape).IsValid()) << c.name;
    EXPECT_NEAR(Volume(body.shape), c.volume, c.volume * c.tolerance) << c.name;
    EXPECT_NEAR(Area(body.shape), c.area, c.area * c.tolerance) << c.name;
    EXPECT_EQ(Count(body.shape, TopAbs_FACE), c.faces) << c.name;
    EXPECT_EQ(Count(body.shape, TopAbs_EDGE), c.edges) << c.name;
    int degenerated = 0;
    for (TopExp_Explorer it(body.shape, TopAbs_EDGE); it.More(); it.Next())
      degenerated += BRep_Tool::Degenerated(TopoDS::Edge(it.Current())) ? 1 : 0;
    EXPECT_EQ(degenerated, c.degenerated) << c.name;
    ExpectFacesFound(body, static_cast<std::size_t>(c.faces));
  }
}

// The top face's surface found by ref in a block that an earlier pcurve
// holds (a cylinder's spline approximation inside a parameter-space
// curve's block, as real files write them), and its front top edge's curve
// in the intcurve block nested in it; a top face on a rational bicubic
// patch; and a box of tolerant coedges, edges and vertices whose edges and
// vertices keep the file's tolerance; edges on a periodic B-spline past its
// stored ends.
TEST(ACISModelXDEGConvert, SplinesInPCurvesRationalPatchesTolerantTopologyPeriodicCurves) {
  // Blocks 0 (the pcurve's), 1 (the spline surface's) and 2 (the
  // intcurve's), written before the body.
  const auto pcurve = [](Writer& w) {
    w.Begin("pcurve").Head().Integer(0).Logical(true).Open("exp_par_cur").Name("nullbs");
    w.Name("spline").Logical(false).Open("cyl_spl_sur").Integer(22502);
    w.Name("intcurve").Logical(false).Open("exact_int_cur").Integer(22502).Enumeration(0).Name("nubs");
    w.CurveData(1, {{0, 1}, {4, 1}}, {{0, 0, 2}, {4, 0, 2}});
    w.Name("null_surface").Name("null_surface").Name("nullbs").Name("nullbs").Close();
    w.Logical(true).Vector({0, 0, 1}).Position({0, 0, 2}).Enumeration(0).Name("nubs");
    w.SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, {{0, 0, 2}, {4, 0, 2}, {0, 3, 2}, {4, 3, 2}});
    w.Close().Close().Double(0).Double(0).End();
  };
  SolidDef inPCurve = Writer::BoxDef(4, 3, 2);
  inPCurve.faces[1].surface = [](Writer& w) { return w.SplineSurface([](Writer& w) { w.Integer(1); }, "ref"); };
  inPCurve.edges[4].curve = [](Writer& w) {
    w.Begin("intcurve-curve").Head().Logical(false).Open("ref").Integer(2).Close();
    return w.Bound().Bound().End();
  };
  SolidDef rational = Writer::BoxDef(4, 3, 2);
  rational.faces[1].surface = [](Writer& w) {
    return w.SplineSurface(
        [](Writer& w) {
          std::vector<Writer::XYZ> poles;
          std::vector<double> weights;
          for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
              poles.push_back({4.0 * i / 3, 1.0 * j, 2});
              weights.push_back(1.0 + 0.5 * ((i + j) % 2) + 0.25 * i);
            }
          w.Name("nurbs").SurfaceData(3, 3, {{0, 3}, {1, 3}}, {{0, 3}, {1, 3}}, poles, weights);
        },
        "exact_spl_sur");
  };
  SolidDef tolerant = Writer::BoxDef(4, 3, 2);
  tolerant.tolerance = 2e-4;
  // The top ring on one periodic B-spline that starts halfway along the
  // front edge: that edge runs over [12, 16], across the B-spline's ends at
  // 0 and 14.
  SolidDef periodic = Writer::BoxDef(4, 3, 2);
  const double ring[4][2] = {{12, 16}, {2, 5}, {5, 9}, {9, 12}};
  for (int e = 0; e < 4; ++e) {
    periodic.edges[4 + e].t0 = ring[e][0];
    periodic.edges[4 + e].t1 = ring[e][1];
    periodic.edges[4 + e].curve = [](Writer& w) {
      w.Begin("intcurve-curve").Head().Logical(false).Open("exactcur").Name("nubs");
      w.CurveData(1, {{0, 1}, {2, 1}, {5, 1}, {9, 1}, {12, 1}, {14, 1}},
                  {{2, 0, 2}, {4, 0, 2}, {4, 3, 2}, {0, 3, 2}, {0, 0, 2}, {2, 0, 2}}, {}, 2);
      return w.Close().Bound().Bound().End();
    };
  }
  const struct {
    const char* name;
    SolidDef solid;
    double tolerance;  // the least edge and vertex tolerance
    std::function<void(Writer&)> before;
    double accuracy = 1e-9;  // relative, of volume and area
  } cases[] = {
      {"top face on a spline found in a pcurve's block", inPCurve, 0, pcurve},
      // Integrated over a rational face: to the integration's accuracy.
      {"top face on a rational bicubic patch", rational, 0, nullptr, 1e-6},
      {"tolerant coedges, edges and vertices", tolerant, 2e-4, nullptr},
      {"an edge across the ends of a periodic B-spline", periodic, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Writer writer;
    if (c.before) c.before(writer);
    writer.Solid(71, c.solid);
    const std::vector<Converted> bodies = Convert(writer.Finish());
    ASSERT_EQ(bodies.size(), 1u);
    const Converted& body = bodies[0];
    ASSERT_FALSE(body.shape.IsNull());
    EXPECT_TRUE(body.log.empty()) << body.log.front();
    EXPECT_EQ(body.shape.ShapeType(), TopAbs_SOLID);
    EXPECT_TRUE(BRepCheck_Analyzer(body.shape).IsValid());
    EXPECT_NEAR(Volume(body.shape), 24.0, 24 * c.accuracy);
    EXPECT_NEAR(Area(body.shape), 52.0, 52 * c.accuracy);
    ExpectFacesFound(body, 6);
    for (TopExp_Explorer it(body.shape, TopAbs_EDGE); it.More(); it.Next())
      EXPECT_GE(BRep_Tool::Tolerance(TopoDS::Edge(it.Current())), c.tolerance);
    for (TopExp_Explorer it(body.shape, TopAbs_VERTEX); it.More(); it.Next())
      EXPECT_GE(BRep_Tool::Tolerance(TopoDS::Vertex(it.Current())), c.tolerance);
  }
}

// The top face's coedges of a tolerant box carry pcurves on its plane (u
// along x, v along y, each unit 2 long: the plane's u direction is (2, 0, 0)).
// Those that keep near their edge are put on it, as the file gives them,
// reversed where their flag says so; one that lies 0.5 off is not, and the
// repair finds that edge's curve on the plane itself. The body is valid in
// all cases.
TEST(ACISModelXDEGConvert, StoredPCurvesAreUsedWhereTheyKeepNearTheirEdge) {
  // A linear pcurve from (u0, v0) to (u1, v1) over [t0, t1] on the top
  // plane, written with its flag.
  const auto line = [](double t0, double t1, std::array<double, 2> a, std::array<double, 2> b, bool reversed) {
    return [=](Writer& w) {
      w.Begin("pcurve").Head().Integer(0).Logical(reversed).Open("exp_par_cur").Name("nubs");
      w.Integer(1).Enumeration(0).Integer(2).Double(t0).Integer(1).Double(t1).Integer(1);
      w.Double(a[0]).Double(a[1]).Double(b[0]).Double(b[1]).Double(1e-9);
      w.Name("plane").Position({0, 0, 2}).Vector({0, 0, 1}).Vector({2, 0, 0}).Logical(false);
      w.Bound().Bound().Bound().Bound().Close().Double(0).Double(0);
      return w.End();
    };
  };
  const struct {
    const char* name;
    double offset;  // of the first edge's pcurve in v
    bool reversedFlag;
    bool used;
  } cases[] = {
      {"pcurves as the edges run", 0.0, false, true},
      {"pcurves reversed by their flag", 0.0, true, true},
      {"a pcurve 0.5 off its edge", 0.25, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SolidDef box = Writer::BoxDef(4, 3, 2);
    box.tolerance = 2e-4;
    box.faces[1].surface = [](Writer& w) { return w.PlaneSurface({0, 0, 2}, {0, 0, 1}, {2, 0, 0}); };
    // The top ring: (0, 0) → (4, 0) → (4, 3) → (0, 3) → (0, 0) in space,
    // half of that in the plane's parameters.
    const std::array<double, 2> corners[5] = {{0, 0}, {2, 0}, {2, 1.5}, {0, 1.5}, {0, 0}};
    const double lengths[4] = {4, 3, 4, 3};
    for (int e = 0; e < 4; ++e) {
      std::array<double, 2> a = corners[e], b = corners[e + 1];
      if (e == 0) a[1] += c.offset, b[1] += c.offset;
      box.faces[1].pcurves.push_back(c.reversedFlag ? line(-lengths[e], 0, b, a, true)
                                                    : line(0, lengths[e], a, b, false));
    }
    Writer writer;
    writer.Solid(71, box);
    const std::vector<Converted> bodies = Convert(writer.Finish());
    ASSERT_EQ(bodies.size(), 1u);
    const Converted& body = bodies[0];
    ASSERT_FALSE(body.shape.IsNull());
    EXPECT_TRUE(body.log.empty()) << body.log.front();
    EXPECT_TRUE(BRepCheck_Analyzer(body.shape).IsValid());
    EXPECT_NEAR(Volume(body.shape), 24.0, 24 * 1e-9);
    ExpectFacesFound(body, 6);
    const TopoDS_Face top = TopoDS::Face(body.recorder->faces.at(1));
    int stored = 0, first = -1;
    for (TopExp_Explorer it(top, TopAbs_EDGE); it.More(); it.Next()) {
      double t0 = 0, t1 = 0;
      const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(TopoDS::Edge(it.Current()), top, t0, t1);
      const bool fromFile = !Handle(Geom2d_BSplineCurve)::DownCast(curve).IsNull();
      stored += fromFile ? 1 : 0;
      // The first edge of the ring runs along x at y = 0.
      gp_Pnt a = BRep_Tool::Pnt(TopExp::FirstVertex(TopoDS::Edge(it.Current())));
      gp_Pnt b = BRep_Tool::Pnt(TopExp::LastVertex(TopoDS::Edge(it.Current())));
      if (std::abs(a.Y()) < 1e-9 && std::abs(b.Y()) < 1e-9) first = fromFile ? 1 : 0;
      if (!fromFile) continue;
      // On the plane as the edge runs: its point at each end.
      const gp_Pnt2d uv = curve->Value(t0);
      const gp_Pnt onPlane = BRep_Tool::Surface(top)->Value(uv.X(), uv.Y());
      double e0 = 0, e1 = 0;
      EXPECT_LT(onPlane.Distance(BRep_Tool::Curve(TopoDS::Edge(it.Current()), e0, e1)->Value(t0)), 1e-9);
    }
    EXPECT_EQ(stored, c.used ? 4 : 3);
    EXPECT_EQ(first, c.used ? 1 : 0);
  }
}

// A top face whose loop takes a bottom edge in place of its fourth (the
// ring of coedges closes, the wire does not) leaves the shell open and
// faces invalid after the repair: the log names exactly those, and the
// body is kept.
TEST(ACISModelXDEGConvert, FacesLeftInvalidByTheRepairAreNamed) {
  SolidDef broken = Writer::BoxDef(4, 3, 2);
  for (int f = 0; f < 6; ++f) broken.faces[f].id = 11 + f;
  broken.faces[1].loops = {{{4, false}, {5, false}, {6, false}, {0, false}}};
  Writer writer;
  writer.Solid(72, broken);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 1u);
  ASSERT_FALSE(bodies[0].shape.IsNull());
  const BRepCheck_Analyzer check(bodies[0].shape);
  EXPECT_FALSE(check.IsValid());
  ASSERT_EQ(bodies[0].recorder->faces.size(), 6u);
  std::vector<std::string> invalid;
  for (int f = 0; f < 6; ++f) {
    const TopoDS_Shape& face = bodies[0].recorder->faces[f];
    if (!face.IsNull() && !check.IsValid(face)) {
      invalid.push_back("3 ACIS: face " + std::to_string(broken.faces[f].id) + " invalid after the repair");
    }
  }
  EXPECT_FALSE(invalid.empty());
  EXPECT_EQ(bodies[0].log, invalid);
}

// B-splines whose control points all coincide are points: a face on such
// a surface, or an edge on such a curve (and the faces it bounds), is left
// out with its reason, and the body becomes a shell of the other faces.
TEST(ACISModelXDEGConvert, BSplinesCollapsedToAPointAreLeftOut) {
  const Writer::XYZ centre{2, 1.5, 2};
  SolidDef flatTop = Writer::BoxDef(4, 3, 2);
  flatTop.faces[1].surface = [centre](Writer& w) {
    return w.SplineSurface(
        [centre](Writer& w) {
          w.Name("nubs").SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, {centre, centre, centre, centre});
        },
        "exactsur");
  };
  SolidDef pointEdge = Writer::BoxDef(4, 3, 2);
  pointEdge.edges[4].curve = [centre](Writer& w) { return w.IntcurveLine(centre, centre, 0.0, 4.0, false); };
  const struct {
    const char* name;
    SolidDef solid;
    int faces;
    std::vector<std::string> log;
  } cases[] = {
      {"surface", flatTop, 5, {"3 ACIS: face 2 left out: B-spline surface whose control points all coincide"}},
      {"curve", pointEdge, 4,
       {"3 ACIS: edge 4 left out: B-spline curve whose control points all coincide",
        "3 ACIS: face 2 left out: edge 4 left out", "3 ACIS: face 3 left out: edge 4 left out"}},
  };
  for (const auto& c : cases) {
    Writer writer;
    writer.Solid(71, c.solid);
    const std::vector<Converted> bodies = Convert(writer.Finish());
    ASSERT_EQ(bodies.size(), 1u) << c.name;
    ASSERT_FALSE(bodies[0].shape.IsNull()) << c.name;
    EXPECT_EQ(bodies[0].log, c.log) << c.name;
    EXPECT_EQ(Count(bodies[0].shape, TopAbs_SOLID), 0) << c.name;
    EXPECT_EQ(Count(bodies[0].shape, TopAbs_FACE), c.faces) << c.name;
    EXPECT_EQ(bodies[0].recorder->calls, 1) << c.name;
  }
}

// Edges of periodic curves a few periods along are built; far ones (which
// OpenCASCADE would take forever to bring into the period) are refused.
TEST(ACISModelXDEGConvert, EdgeParametersOfPeriodicCurvesAreBounded) {
  Writer writer;
  writer.Cylinder(60, {1, 2, 3}, 0.5, 2, 1.0, 6 * kPi);
  writer.Cylinder(61, {4, 5, 6}, 0.5, 2, 1.0, 1e12);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_TRUE(bodies[0].log.empty()) << bodies[0].log.front();
  EXPECT_TRUE(BRepCheck_Analyzer(bodies[0].shape).IsValid());
  EXPECT_NEAR(Volume(bodies[0].shape), kPi * 0.5, 1e-6 * kPi * 0.5);
  ASSERT_FALSE(bodies[1].log.empty());
  EXPECT_EQ(bodies[1].log.front(), "3 ACIS: edge 6100 left out: parameters 1e+12 and 1e+12 out of range");
}

TEST(ACISModelXDEGConvert, HistoryBodiesAreNotConvertedAndTheLiveOnesAre) {
  Writer writer;
  writer.Box(19, {1, 2, 3, 4, 5, 6}, 1, 1, 1);
  writer.History();
  writer.Box(19, {1, 2, 3, 4, 5, 6}, 2, 2, 2);
  const std::vector<Converted> bodies = Convert(writer.Finish());
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NEAR(Volume(bodies[0].shape), 1.0, 1e-9);
}

// Surfaces and curves by hand, through the geometry conventions.
TEST(ACISModelXDEGGeometry, ConventionsOfTheFormat) {
  bool inward = false;
  double scale = 0;
  {
    // A cone's radius at height h is |major| + h · sine / cosine, for
    // both signs of the sine; a negative cosine turns its normal inward.
    for (const double sine : {0.5, -0.5}) {
      for (const double cosine : {std::sqrt(0.75), -std::sqrt(0.75)}) {
        ACISGeom_ConeSurface cone;
        cone.Axis = gp_XYZ(0, 0, 1);
        cone.MajorAxis = gp_XYZ(2, 0, 0);
        cone.Sine = sine;
        cone.Cosine = cosine;
        const auto surface = Handle(Geom_ConicalSurface)::DownCast(ACISModelXDEG_Geometry::MakeSurface(cone, inward));
        ASSERT_FALSE(surface.IsNull());
        EXPECT_EQ(inward, cosine < 0);
        const gp_Cone c = surface->Cone();
        const double h = 1.0;
        const double radius = c.RefRadius() + h * std::tan(c.SemiAngle());
        EXPECT_NEAR(radius, 2 + h * sine / cosine, 1e-12) << sine << " " << cosine;
      }
    }
  }
  {
    // A straight curve's direction need not be of unit length.
    ACISGeom_StraightCurve line;
    line.Root = gp_XYZ(1, 0, 0);
    line.Direction = gp_XYZ(0, 2, 0);
    const Handle(Geom_Curve) curve = ACISModelXDEG_Geometry::MakeCurve(line, scale);
    EXPECT_DOUBLE_EQ(scale, 2.0);
    EXPECT_TRUE(curve->Value(3 * scale).IsEqual(gp_Pnt(1, 6, 0), 1e-12));
  }
  {
    // An intcurve whose leading logical is set runs against its B-spline.
    auto data = std::make_shared<ACISGeom_BSplineCurve>();
    data->Degree = 1;
    data->Knots = {0, 1, 3};
    data->Multiplicities = {1, 1, 1};
    data->Poles = {gp_XYZ(0, 0, 0), gp_XYZ(1, 0, 0), gp_XYZ(1, 2, 0)};
    ACISGeom_IntCurve intcurve;
    intcurve.Subtype.Name = "exactcur";
    intcurve.Subtype.Curve = data;
    intcurve.Reversed = true;
    const Handle(Geom_Curve) curve = ACISModelXDEG_Geometry::MakeCurve(intcurve, scale);
    EXPECT_TRUE(curve->Value(-2).IsEqual(gp_Pnt(1, 1, 0), 1e-12));
    EXPECT_TRUE(curve->Value(-0.5).IsEqual(gp_Pnt(0.5, 0, 0), 1e-12));
  }
  {
    // The end multiplicities are the degree as stored: a degree-3 patch
    // with knots 0 (3) and 1 (3) has 4 × 4 poles. Poles are stored with u
    // fastest; a non-square grid shows the order.
    auto data = std::make_shared<ACISGeom_BSplineSurface>();
    data->UDegree = 3;
    data->VDegree = 1;
    data->UKnots = {0, 1};
    data->UMultiplicities = {3, 3};
    data->VKnots = {0, 1};
    data->VMultiplicities = {1, 1};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 4; ++i) data->Poles.emplace_back(i, 5.0 * j, 0.1 * i * j);
    ACISGeom_SplineSurface spline;
    spline.Subtype.Name = "exactsur";
    spline.Subtype.Surface = data;
    const auto surface = Handle(Geom_BSplineSurface)::DownCast(ACISModelXDEG_Geometry::MakeSurface(spline, inward));
    ASSERT_FALSE(surface.IsNull());
    EXPECT_EQ(surface->NbUPoles(), 4);
    EXPECT_EQ(surface->NbVPoles(), 2);
    EXPECT_TRUE(surface->Value(1, 1).IsEqual(gp_Pnt(3, 5, 0.3), 1e-12));
  }
}

TEST(ACISModelXDEGGeometry, RefusedGeometryNamesItsReason) {
  ACISGeom_ConeSurface elliptic;
  elliptic.Axis = gp_XYZ(0, 0, 1);
  elliptic.MajorAxis = gp_XYZ(1, 0, 0);
  elliptic.Ratio = 0.5;
  elliptic.Sine = 0.5;
  elliptic.Cosine = std::sqrt(0.75);
  ACISGeom_TorusSurface lemon;
  lemon.Axis = gp_XYZ(0, 0, 1);
  lemon.UDirection = gp_XYZ(1, 0, 0);
  lemon.Major = -2;
  lemon.Minor = 2;
  ACISGeom_SplineSurface nullbs;
  nullbs.Subtype.Name = "sweepsur";
  ACISGeom_TorusSurface negative = lemon;
  negative.Major = 3;
  negative.Minor = -1;

  const struct {
    const ACISGeom_Surface* surface;
    const char* reason;
  } refused[] = {
      {&elliptic, "elliptic cone (ratio 0.5)"},
      {&lemon, "torus with major radius -2 and minor radius 2 (no part beside its axis)"},
      {&nullbs, "surface subtype 'sweepsur' has no B-spline"},
  };
  for (const auto& c : refused) {
    bool inward = false;
    try {
      ACISModelXDEG_Geometry::MakeSurface(*c.surface, inward);
      ADD_FAILURE() << c.reason;
    } catch (const ACISModelXDEG_Refusal& refusal) {
      EXPECT_EQ(std::string(refusal.what()), c.reason);
    }
  }
  bool inward = false;
  EXPECT_FALSE(ACISModelXDEG_Geometry::MakeSurface(negative, inward).IsNull());
  EXPECT_TRUE(inward);
}

}  // namespace
}  // namespace ferrox::internal
