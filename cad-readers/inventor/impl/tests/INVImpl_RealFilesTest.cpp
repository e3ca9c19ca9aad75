// Every Inventor file of the shared real-data folder beside the repository
// (../shared/realdata/inventor, or KW_REALDATA_DIR/inventor) through the
// kit's public reader, against what its README gives: every face read (no
// "left out" line) and none left invalid, each body a valid solid of closed shells with a closed
// mesh (the kit's mesher at its default granularity, as cad-convert meshes,
// every edge in two triangles; OpenCASCADE's at 0.05 mm), the area and volume of each part as the STEP twin of
// the same product gives them (read by the kit's STEP reader) within
// 0.1 %, and refusals that name the reader's reason. Without the folder the
// tests skip.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <array>
#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "FerroxMeshClosure.h"
#include "INVImpl_RealDataFolder.h"
#include "testsupport/INVTest_LogCapture.h"

namespace ferrox::internal {
namespace {

namespace fs = boost::filesystem;

fs::path Folder() { return INVImpl_RealDataFolder(); }

#define SKIP_WITHOUT_REAL_FILES()                                                                   \
  if (!fs::is_directory(Folder()))                                                                  \
  GTEST_SKIP() << "the real Inventor files are missing: " << Folder().string()                      \
               << "; set KW_REALDATA_DIR to the folder that holds inventor/"

// A part's B-rep bodies in one compound, once per part (the walk meets a
// part once per instance), and the number of instances met.
struct Parts {
  std::map<std::string, TopoDS_Shape> shapes;
  std::map<std::string, ModelData_Part> parts;
  std::map<std::string, int> instances;
};

class PartCollector : public ModelData_ElementVisitor {
public:
  explicit PartCollector(Parts& parts) : myParts(parts) {}
  void operator()(const ModelData_Part& part) override {
    const std::string name = part.Name().ToUTF8().String();
    if (myParts.instances[name]++ > 0) return;
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    const ModelData_BRepRepresentation brep = part.BRepRepresentation();
    if (!brep.IsNull()) {
      for (const ModelData_Shape& root : brep.Roots()) builder.Add(compound, root.Shape());
    }
    myParts.shapes[name] = compound;
    myParts.parts[name] = part;
  }

private:
  Parts& myParts;
};

template <typename Reader, typename Parameters>
bool ReadInto(const fs::path& path, Parameters parameters, Parts& parts, std::vector<std::string>& log,
              std::string& refusal) {
  INVTest_LogCapture capture;
  parameters.SetLengthUnit(Base_LU_Millimeters);
  Reader reader(parameters);
  ModelData_Model model;
  bool read = false;
  try {
    read = reader.ReadFile(Base_UTF16String(path.string().c_str())) && reader.Transfer(model);
  } catch (const Base_Exception& error) {
    refusal = error.what();
  }
  log = capture.Lines();
  if (!read) return false;
  PartCollector collector(parts);
  model.Accept(collector);
  return true;
}

double Area(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(shape, props);
  return props.Mass();
}

// Integrated until it converges: OpenCASCADE's fixed-order integration
// depends on how finely the faces' curves in their surfaces are split, and
// on the spline faces of 217-6790-201 Rev6 it lies 0.4–0.6 % above the
// converged volume, for the part and for its STEP twin alike.
double Volume(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props, 1e-7);
  return props.Mass();
}

// Edges of the meshed shape used by one triangle only: triangle sides
// between nodes at the same places (to 1e-6 mm) are one edge.
int OpenMeshEdges(const TopoDS_Shape& shape) {
  using Key = std::array<long long, 3>;
  const auto key = [](const gp_Pnt& p) {
    return Key{std::llround(p.X() * 1e6), std::llround(p.Y() * 1e6), std::llround(p.Z() * 1e6)};
  };
  std::map<std::pair<Key, Key>, int> uses;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
    if (mesh.IsNull()) return -1;
    for (int t = 1; t <= mesh->NbTriangles(); ++t) {
      int n[3];
      mesh->Triangle(t).Get(n[0], n[1], n[2]);
      for (int side = 0; side < 3; ++side) {
        Key a = key(mesh->Node(n[side]).Transformed(location.Transformation()));
        Key b = key(mesh->Node(n[(side + 1) % 3]).Transformed(location.Transformation()));
        if (b < a) std::swap(a, b);
        if (a != b) ++uses[{a, b}];
      }
    }
  }
  int open = 0;
  for (const auto& [edge, count] : uses) open += count == 1 ? 1 : 0;
  return open;
}

struct Figures {
  double area, volume;  // mm², mm³
};

struct Expected {
  const char* file;
  // The parts with their instance counts and, where given, their figures.
  std::map<std::string, int> instances;
  std::map<std::string, Figures> figures;
  const char* stepTwin = nullptr;
  // Parts the STEP twin names otherwise (its vendor's product names).
  std::map<std::string, std::string> twinNames;
  // Tolerant edges: the largest edge tolerance is above this (mm).
  double toleranceAbove = 0;
  // OpenCASCADE's own mesher at 0.05 mm meshes every face.
  bool meshedAtFineDeflection = true;
};

void Check(const Expected& e) {
  SCOPED_TRACE(e.file);
  Parts parts;
  std::vector<std::string> log;
  std::string refusal;
  ASSERT_TRUE(ReadInto<INV_Reader>(Folder() / e.file, INV_ReaderParameters(), parts, log, refusal)) << refusal;
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("left out"), std::string::npos) << line;
    EXPECT_EQ(line.find("invalid"), std::string::npos) << line;
  }
  EXPECT_EQ(parts.instances, e.instances);

  Parts twin;
  if (e.stepTwin != nullptr) {
    std::vector<std::string> stepLog;
    ASSERT_TRUE(ReadInto<STEP_Reader>(Folder() / e.stepTwin, STEP_ReaderParameters(), twin, stepLog, refusal))
        << refusal;
  }
  for (const auto& [name, shape] : parts.shapes) {
    SCOPED_TRACE(name);
    int solids = 0, faces = 0;
    for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next()) ++solids;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) ++faces;
    EXPECT_GT(solids, 0);
    EXPECT_GT(faces, 0);
    for (TopExp_Explorer it(shape, TopAbs_SHELL); it.More(); it.Next()) {
      EXPECT_TRUE(BRep_Tool::IsClosed(it.Current()));
    }
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    std::vector<std::pair<const char*, Figures>> references;
    if (const auto found = e.figures.find(name); found != e.figures.end()) references.push_back({"README", found->second});
    const auto renamed = e.twinNames.find(name);
    const std::string twinName = renamed == e.twinNames.end() ? name : renamed->second;
    if (const auto found = twin.shapes.find(twinName); found != twin.shapes.end()) {
      references.push_back({"STEP twin", {Area(found->second), Volume(found->second)}});
    } else if (e.stepTwin != nullptr) {
      std::string names;
      for (const auto& [other, unused] : twin.shapes) names += " '" + other + "'";
      ADD_FAILURE() << "no part of this name in the STEP twin, whose parts are" << names;
    }
    const double area = Area(shape), volume = Volume(shape);
    for (const auto& [what, figures] : references) {
      EXPECT_NEAR(area, figures.area, figures.area * 1e-3) << what;
      EXPECT_NEAR(volume, figures.volume, figures.volume * 1e-3) << what;
    }
    if (e.toleranceAbove > 0) {
      double largest = 0;
      for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
        largest = std::max(largest, BRep_Tool::Tolerance(TopoDS::Edge(it.Current())));
      }
      EXPECT_GT(largest, e.toleranceAbove);
    }
    {
      INVTest_LogCapture capture;
      const test::MeshClosure closure = test::ClosureOf(ModelAlgo_BRepMesher().Compute(parts.parts.at(name), false));
      EXPECT_GT(closure.triangles, 0u);
      EXPECT_EQ(closure.edgesNotTwice, 0u);
      EXPECT_EQ(closure.collapsed, 0u);
      for (const std::string& line : capture.Lines()) EXPECT_EQ(line.find("no triangles"), std::string::npos) << line;
    }
    if (!e.meshedAtFineDeflection) continue;
    BRepMesh_IncrementalMesh(shape, 0.05, false, 0.5);
    EXPECT_EQ(OpenMeshEdges(shape), 0);
  }
}

TEST(INVImplRealFiles, PartsAndAssembliesReadWholeAsTheirSTEPTwins) {
  SKIP_WITHOUT_REAL_FILES();
  const Expected expected[] = {
      {"TTB-0004_TheThriftyBushing.ipt",
       {{"TTB-0004_TheThriftyBushing", 1}},
       {{"TTB-0004_TheThriftyBushing", {1491.8166, 1623.1519}}},
       "TTB-0004_TheThriftyBushing.stp",
       {{"TTB-0004_TheThriftyBushing", "ThunderHexBushing"}}},
      // The README gives 647.0177 mm³ for "217-6790-201 Rev6", its STEP
      // twin's volume by fixed-order integration; converged, the twin has
      // 644.3923 mm³.
      {"Falcon_Motor_Short_Shaft_217-6958.iam",
       {{"217-6515-202 Rev7", 1}, {"217-6790-201 Rev6", 1}},
       {{"217-6515-202 Rev7", {1180.2782, 994.6556}}, {"217-6790-201 Rev6", {1022.0670, 644.3923}}},
       "Falcon_Motor_Short_Shaft_217-6958.STEP"},
      {"DoubleBearingMount.ipt", {{"DoubleBearingMount", 1}}, {}},
      // Its tolerant edges keep their own tolerances, up to 3e-4 mm, where
      // the data's resolution is 1e-5 mm.
      {"6 wheel Rev 4.ipt", {{"6 wheel Rev 4", 1}}, {}, nullptr, {}, 1e-4},
      {"217-4098-003 Rev2.ipt", {{"217-4098-003 Rev2", 1}}, {}},
      {"217-3532-003 Rev1.ipt", {{"217-3532-003 Rev1", 1}}, {}},
      {"MalePassengerTL.ipt", {{"MalePassengerTL", 1}}, {}},
      // Four valid solids whose mesh is closed.
      {"217-2789-001 Rev2.ipt", {{"217-2789-001 Rev2", 1}}, {}},
      // A face whose mesh is empty at the default deflection (and at
      // 0.05 mm): the kit meshes the body again at another.
      {"IndexerSpacer5_5.ipt", {{"IndexerSpacer5_5", 1}}, {}, nullptr, {}, 0, false},
      // Helices given by axis, radius and pitch, with no B-spline.
      {"LeftMounting.ipt", {{"LeftMounting", 1}}, {}},
      // Vertex blends given by their boundary curves, with no B-spline.
      {"bottom frame.ipt", {{"bottom frame", 1}}, {}},
      // A colour attribute whose value is a text with a 32-bit length.
      {"pressureregulator12.ipt", {{"pressureregulator12", 1}}, {}},
      // A mirrored part and its twin: a plane's tip between two circles that
      // touch from inside, where the mesher's polygons of the two edges
      // cross; the mesh is closed over it.
      {"Ball_IndexerC_MIR.ipt", {{"Ball_IndexerC_MIR", 1}}, {}},
      {"Ball_IndexerC.ipt", {{"Ball_IndexerC", 1}}, {}},
      // A section head whose identifier holds the zlib header's bytes.
      {"AS C350L0 35x35x2.5 SHS 00000066.ipt", {{"AS C350L0 35x35x2.5 SHS 00000066", 1}}, {}},
  };
  for (const Expected& e : expected) Check(e);
}

// A vendor part of 16 bodies of which one body node names the first: every
// body is read, and together they have the area of the vendor's STEP file
// of the same product (16 shells, 530 faces). Its largest body's edges are
// tolerant, up to 0.044 mm from their faces, whose own curves the file
// gives: with them every body is valid, and the mesh leaves no face of that
// body empty (22 of its faces are slivers 0.05 mm wide between two edges
// that join the same vertices, which its neighbours' meshes close over).
// One cylinder face of another body has a wire open in its parameters at a
// tolerant vertex, which the body's mesh leaves empty; meshed on its own, it
// gets triangles too: no face of the part is left without.
TEST(INVImplRealFiles, EveryBodyOfAnImportedPartIsRead) {
  SKIP_WITHOUT_REAL_FILES();
  Parts parts, twin;
  std::vector<std::string> log, stepLog;
  std::string refusal;
  ASSERT_TRUE(ReadInto<INV_Reader>(Folder() / "am-0282 120a Circuit Breaker.ipt", INV_ReaderParameters(), parts, log,
                                   refusal))
      << refusal;
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("left out"), std::string::npos) << line;
    EXPECT_EQ(line.find("invalid"), std::string::npos) << line;
  }
  ASSERT_EQ(parts.shapes.size(), 1u);
  const TopoDS_Shape& shape = parts.shapes.begin()->second;
  EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
  {
    INVTest_LogCapture capture;
    ModelAlgo_BRepMesher().Compute(parts.parts.begin()->second, false);
    for (const std::string& line : capture.Lines()) EXPECT_EQ(line.find("gets no triangles"), std::string::npos) << line;
  }
  int shells = 0, faces = 0;
  for (TopExp_Explorer it(shape, TopAbs_SHELL); it.More(); it.Next()) ++shells;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) ++faces;
  EXPECT_EQ(shells, 16);
  EXPECT_GE(faces, 501);
  ASSERT_TRUE(ReadInto<STEP_Reader>(Folder() / "am-0282 120a Circuit Breaker.STEP", STEP_ReaderParameters(), twin,
                                    stepLog, refusal))
      << refusal;
  double twinArea = 0;
  for (const auto& [name, twinShape] : twin.shapes) twinArea += Area(twinShape);
  EXPECT_NEAR(twinArea, 16304.7799, 16304.7799 * 1e-4);  // as OpenCASCADE reads it
  EXPECT_NEAR(Area(shape), twinArea, twinArea * 1e-3) << "the part's area";
}

TEST(INVImplRealFiles, RefusalsNameTheirReasons) {
  SKIP_WITHOUT_REAL_FILES();
  const struct {
    const char* file;
    const char* reason;
  } refused[] = {
      {"1010-16-CL.ipt", "Unsupported version Inventor 2014 (supported: Inventor 2015 to Inventor 2024)"},
      {"Part I.ipt", "Inventor: part \"Part I\" holds no body: its ACIS data has its header record only"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.file);
    Parts parts;
    std::vector<std::string> log;
    std::string refusal;
    EXPECT_FALSE(ReadInto<INV_Reader>(Folder() / r.file, INV_ReaderParameters(), parts, log, refusal));
    for (const std::string& line : log) refusal += "\n" + line;
    EXPECT_NE(refusal.find(r.reason), std::string::npos) << refusal;
  }
}

}  // namespace
}  // namespace ferrox::internal
