// cad-convert on the kit's STEP fixtures (ferroxFixtures): the bracket meshed
// at each granularity within its deflection, closed; its OBJ with both
// colours; the assembly and the lofted solid written back as STEP and read
// by OpenCASCADE with their structure, colours, placements, solid properties
// and surfaces; the nested assembly's dump.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <RWObj_CafReader.hxx>
#include <RWStl.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "CadConvertRun.h"
#include "kit/Base/Base_Helper.h"

namespace ferrox_cad_convert_fixtures_test {

using ferrox_cad_convert_test::ChildRun;
using ferrox_cad_convert_test::ReadAll;
using ferrox_cad_convert_test::RunConvert;

std::string Fixture(const std::string& name) { return std::string(FERROX_FIXTURES_DIR) + "/" + name; }

// Gives each test a folder of its own, made before the body and removed with its contents
// afterwards, so a failure has to carry what it needs in its message.
class FerroxCadConvertFixtures : public testing::Test {
protected:
  void SetUp() override {
    ferrox::Base_Helper::InitStatic();
    // The process id and the test's name together keep the folder apart from that of a test
    // running at the same time in another process.
    myFolder = boost::filesystem::temp_directory_path() /
               ("ferroxCadConvertFixtures-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  std::string Path(const std::string& name) const { return (myFolder / name).native(); }

  boost::filesystem::path myFolder;
};

// A label without a name gives "", which leaves the name's place empty in the lines Walk builds.
// The converted string is a temporary, but the returned std::string is built before it goes.
std::string LabelName(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  return label.FindAttribute(TDataStd_Name::GetID(), name) ? TCollection_AsciiString(name->Get()).ToCString() : "";
}

// A label's colour as "r g b" rounded to three places, or "".
std::string LabelColour(const Handle(XCAFDoc_ColorTool)& colours, const TDF_Label& label) {
  Quantity_ColorRGBA colour;
  // The surface colour wins over the generic one. The label alone is asked, so an instance of a
  // coloured part has no colour here unless it carries its own.
  if (!colours->GetColor(label, XCAFDoc_ColorSurf, colour) && !colours->GetColor(label, XCAFDoc_ColorGen, colour)) {
    return "";
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f %.3f %.3f", colour.GetRGB().Red(), colour.GetRGB().Green(),
                colour.GetRGB().Blue());
  return text;
}

// The measures by which a written solid is compared with its original. The box holds the three
// minima in x, y, z order, then the three maxima.
struct Solid {
  double volume = 0;
  double area = 0;
  std::array<double, 6> box{};
  int faces = 0;
  bool valid = false;
};

Solid SolidOf(const TopoDS_Shape& shape) {
  Solid solid;
  GProp_GProps volume, area;
  // OpenCASCADE's Mass() means volume after VolumeProperties and area after SurfaceProperties, so
  // each needs its own properties object.
  BRepGProp::VolumeProperties(shape, volume);
  BRepGProp::SurfaceProperties(shape, area);
  solid.volume = volume.Mass();
  solid.area = area.Mass();
  Bnd_Box box;
  // The two false flags leave out any triangulation and the shape's tolerances. The box then
  // follows the geometry alone and can be held to a tight bound between two files.
  BRepBndLib::AddOptimal(shape, box, false, false);
  box.Get(solid.box[0], solid.box[1], solid.box[2], solid.box[3], solid.box[4], solid.box[5]);
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    ++solid.faces;
  }
  solid.valid = BRepCheck_Analyzer(shape).IsValid();
  return solid;
}

// What OpenCASCADE reads of a STEP file: the tree below each free shape as
// lines "<depth> <kind> <name> <colour>" with the components' placements,
// the parts' face colours ("face <colour>", one line per coloured face, in
// label order) and their solids.
struct StepFacts {
  std::vector<std::string> tree;
  // One entry for each instance line of the tree, in the same order, each relative to the assembly
  // that holds the instance.
  std::vector<gp_Trsf> placements;
  std::vector<Solid> solids;
};

// Walks depth first. The depth grows on following an instance to what it refers to, so an instance
// line has the depth of its assembly and the part below it one more: "0 instance A " is followed
// by "1 part Bracket ...".
void Walk(const Handle(XCAFDoc_ColorTool)& colours, const TDF_Label& label, int depth, StepFacts& facts) {
  const std::string prefix = std::to_string(depth) + " ";
  if (XCAFDoc_ShapeTool::IsAssembly(label)) {
    facts.tree.push_back(prefix + "assembly " + LabelName(label) + " " + LabelColour(colours, label));
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(label, components);
    for (const TDF_Label& component : components) {
      facts.tree.push_back(prefix + "instance " + LabelName(component) + " " + LabelColour(colours, component));
      facts.placements.push_back(XCAFDoc_ShapeTool::GetLocation(component).Transformation());
      TDF_Label referred;
      if (XCAFDoc_ShapeTool::GetReferredShape(component, referred)) {
        // What an instance refers to is walked again for each instance. A part used twice
        // therefore adds its lines and its solids twice, and both vectors keep the order of the
        // tree.
        Walk(colours, referred, depth + 1, facts);
      }
    }
    return;
  }
  facts.tree.push_back(prefix + "part " + LabelName(label) + " " + LabelColour(colours, label));
  TDF_LabelSequence subshapes;
  XCAFDoc_ShapeTool::GetSubShapes(label, subshapes);
  for (const TDF_Label& subshape : subshapes) {
    const std::string colour = LabelColour(colours, subshape);
    if (!colour.empty()) {
      facts.tree.push_back(prefix + "face " + colour);
    }
  }
  // The part's own shape is measured, without the placements of the instances above it. A wrong
  // placement shows in the placements and not in the solids.
  for (TopExp_Explorer solids(XCAFDoc_ShapeTool::GetShape(label), TopAbs_SOLID); solids.More(); solids.Next()) {
    facts.solids.push_back(SolidOf(solids.Current()));
  }
}

StepFacts ReadStepFacts(const std::string& path) {
  StepFacts facts;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  // Both modes have to be set before the transfer, or names and colours may not reach the document
  // that Walk reads.
  reader.SetNameMode(true);
  reader.SetColorMode(true);
  // A function that returns a value can't use gtest's ASSERT macros. A failed read is recorded and
  // the code goes on, so the caller may get empty facts.
  EXPECT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone) << path;
  EXPECT_TRUE(reader.Transfer(document)) << path;
  TDF_LabelSequence roots;
  // Free shapes are those no assembly refers to, so parts used as components are reached through
  // Walk and not listed here as roots.
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
  for (const TDF_Label& root : roots) {
    Walk(XCAFDoc_DocumentTool::ColorTool(document->Main()), root, 0, facts);
  }
  document->Close();
  return facts;
}

// The B-rep of a one-shape STEP file as OpenCASCADE reads it.
TopoDS_Shape ReadStepShape(const std::string& path) {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  EXPECT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone) << path;
  EXPECT_TRUE(reader.Transfer(document)) << path;
  TDF_LabelSequence roots;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
  // A file without shapes gives a null shape, which the caller can test. The shape shares
  // ownership of its geometry, so it stays usable once the document is closed.
  const TopoDS_Shape shape = roots.IsEmpty() ? TopoDS_Shape() : XCAFDoc_ShapeTool::GetShape(roots.First());
  document->Close();
  return shape;
}

void ExpectSameSolids(const std::vector<Solid>& written, const std::vector<Solid>& original) {
  // Stops before the loop would index past the shorter list. An ASSERT leaves this function but
  // not the test that called it.
  ASSERT_EQ(written.size(), original.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_TRUE(written[i].valid) << i;
    EXPECT_EQ(written[i].faces, original[i].faces) << i;
    // The bound is relative, so the original's volume must be positive: a volume of 1000 allows a
    // difference of 0.0001.
    EXPECT_NEAR(written[i].volume, original[i].volume, 1e-7 * original[i].volume) << i;
    EXPECT_NEAR(written[i].area, original[i].area, 1e-7 * original[i].area) << i;
    // The original's extent in x scales the bound for all six box values: a part 100 wide may be
    // off by 0.00001 on each side.
    const double size = original[i].box[3] - original[i].box[0];
    for (int k = 0; k < 6; ++k) {
      EXPECT_NEAR(written[i].box[k], original[i].box[k], 1e-7 * size) << i << " " << k;
    }
  }
}

TEST_F(FerroxCadConvertFixtures, BracketMeshesCloseToItsBRepAtEachGranularity) {
  const TopoDS_Shape bracket = ReadStepShape(Fixture("bracket.step"));
  ASSERT_FALSE(bracket.IsNull());
  const Solid solid = SolidOf(bracket);
  EXPECT_EQ(solid.faces, 31);
  // The mesher's deflection: a share of the bounding box's diagonal.
  Bnd_Box box;
  BRepBndLib::Add(bracket, box);
  const double diagonal = std::sqrt(box.SquareExtent());
  // Indexed by granularity. A diagonal of 250 would give deflections of 1, 0.25 and 0.0625.
  const double factors[3] = {1.0 / 250, 1.0 / 1000, 1.0 / 4000};
  // Starting at zero makes the first pass demand at least one triangle, and each later pass more
  // than the one before.
  int previous = 0;
  for (int g = 0; g <= 2; ++g) {
    const std::string stl = Path("b" + std::to_string(g) + ".stl");
    const ChildRun run = RunConvert({Fixture("bracket.step"), stl, "--granularity", std::to_string(g)}, myFolder);
    ASSERT_EQ(run.status, 0) << run.err;
    const Handle(Poly_Triangulation) mesh = RWStl::ReadFile(stl.c_str(), Message_ProgressRange());
    ASSERT_FALSE(mesh.IsNull());
    const int triangles = mesh->NbTriangles();
    // The binary file holds the summary's count. OpenCASCADE's reader merges
    // nodes within its tolerance and so folds away the few slivers at the
    // sphere's pole.
    std::uint32_t written = 0;
    const std::string bytes = ReadAll(stl);
    ASSERT_GE(bytes.size(), 84u);
    // A binary STL has an 80-byte header, then the triangle count in four bytes, hence the minimum
    // of 84 checked above.
    std::memcpy(&written, bytes.data() + 80, 4);
    // The comma closes the number, so a count of 12 can't match a summary that says 120.
    EXPECT_NE(run.out.find("triangles " + std::to_string(written) + ","), std::string::npos) << run.out;
    EXPECT_LE(std::uint32_t(triangles), written);
    EXPECT_GE(triangles, 0.99 * written) << written;
    EXPECT_GT(triangles, previous) << g;
    previous = triangles;

    // Welded by position, every edge is used by two triangles; the
    // triangles' volume lies within area x deflection of the solid's.
    const double deflection = diagonal * factors[g];
    std::map<std::tuple<float, float, float>, int> welded;
    auto weld = [&](int node) {
      const gp_Pnt p = mesh->Node(node);
      const auto key = std::make_tuple(float(p.X()), float(p.Y()), float(p.Z()));
      // The index is the map's size before the insertion, so new positions are numbered 0, 1, 2
      // and so on. For a position already there emplace inserts nothing and returns the earlier
      // index.
      return welded.emplace(key, int(welded.size())).first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    double volume = 0;
    for (int t = 1; t <= triangles; ++t) {
      int a, b, c;
      mesh->Triangle(t).Get(a, b, c);
      const int corners[3] = {weld(a), weld(b), weld(c)};
      for (int k = 0; k < 3; ++k) {
        const int from = corners[k], to = corners[(k + 1) % 3];
        // The smaller index goes first because neighbouring triangles run along their common edge
        // in opposite directions: 7 to 3 and 3 to 7 both count for {3, 7}.
        ++edges[{std::min(from, to), std::max(from, to)}];
      }
      // The signed volume of the tetrahedron between the triangle and the origin. Over a closed
      // mesh the sum is the enclosed volume wherever the origin lies, and it turns negative if the
      // triangles face inwards.
      volume += mesh->Node(a).XYZ().Dot(mesh->Node(b).XYZ().Crossed(mesh->Node(c).XYZ())) / 6;
    }
    int open = 0;
    for (const auto& edge : edges) {
      // One use is a border and three or more a branching surface; both count as open.
      open += edge.second == 2 ? 0 : 1;
    }
    EXPECT_EQ(open, 0) << g;
    EXPECT_NEAR(volume, solid.volume, solid.area * deflection) << g;

    // A sample of vertices and centroids against the B-rep.
    const int step = std::max(1, triangles / 30);
    for (int t = 1; t <= triangles; t += step) {
      int a, b, c;
      mesh->Triangle(t).Get(a, b, c);
      const gp_XYZ centroid = (mesh->Node(a).XYZ() + mesh->Node(b).XYZ() + mesh->Node(c).XYZ()) / 3;
      BRepExtrema_DistShapeShape toCentroid(bracket, BRepBuilderAPI_MakeVertex(gp_Pnt(centroid)).Vertex());
      ASSERT_TRUE(toCentroid.IsDone());
      // The margin is one percent plus a small absolute term: a deflection of 0.1 allows 0.101001.
      EXPECT_LE(toCentroid.Value(), deflection * 1.01 + 1e-6) << g << " " << t;
      BRepExtrema_DistShapeShape toVertex(bracket, BRepBuilderAPI_MakeVertex(mesh->Node(a)).Vertex());
      EXPECT_LE(toVertex.Value(), deflection * 1.01 + 1e-6) << g << " " << t;
    }
  }
}

TEST_F(FerroxCadConvertFixtures, BracketToObjKeepsTheGreyAndTheBlueFace) {
  const ChildRun run = RunConvert({Fixture("bracket.step"), Path("bracket.obj")}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWObj_CafReader reader;
  reader.SetDocument(document);
  ASSERT_TRUE(reader.Perform(Path("bracket.obj").c_str(), Message_ProgressRange()));
  std::size_t triangles = 0;
  for (TopExp_Explorer faces(reader.SingleShape(), TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    // The triangles are summed over all faces, since the reader may split the mesh into several.
    // The location is a required output that a count doesn't need.
    triangles += BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location)->NbTriangles();
  }
  document->Close();
  EXPECT_NE(run.out.find("triangles " + std::to_string(triangles) + ","), std::string::npos) << run.out;
  // OpenCASCADE writes the colours' sRGB values: 0.6 linear grey is 0.797738.
  const std::string materials = ReadAll(Path("bracket.mtl"));
  EXPECT_NE(materials.find("Kd 0.797738 0.797738 0.797738"), std::string::npos) << materials;
  // Pure blue looks the same in linear and sRGB values, because 0 and 1 map to themselves.
  EXPECT_NE(materials.find("Kd 0.000000 0.000000 1.000000"), std::string::npos) << materials;
}

TEST_F(FerroxCadConvertFixtures, AssemblyToStepKeepsTreeColoursPlacementsAndSolids) {
  const ChildRun run = RunConvert({Fixture("assembly.step"), Path("out.step")}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  const StepFacts original = ReadStepFacts(Fixture("assembly.step"));
  const StepFacts written = ReadStepFacts(Path("out.step"));
  // A line whose label has no colour ends in a space. Instance B has its own green, while the part
  // below it still reports its grey and its blue face.
  const std::vector<std::string> tree = {
      "0 assembly Top ",
      "0 instance A ",
      "1 part Bracket 0.600 0.600 0.600",
      "1 face 0.000 0.000 1.000",
      "0 instance B 0.000 1.000 0.000",
      "1 part Bracket 0.600 0.600 0.600",
      "1 face 0.000 0.000 1.000",
  };
  // Checking the fixture against the same list tells a changed fixture or reader apart from a loss
  // in the conversion.
  EXPECT_EQ(original.tree, tree);
  EXPECT_EQ(written.tree, tree);
  ASSERT_EQ(written.placements.size(), 2u);
  ASSERT_EQ(original.placements.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    for (int row = 1; row <= 3; ++row) {
      // Columns 1 to 3 hold the rotation and any scale, column 4 the translation.
      for (int column = 1; column <= 4; ++column) {
        EXPECT_NEAR(written.placements[i].Value(row, column), original.placements[i].Value(row, column), 1e-9)
            << i << " " << row << " " << column;
      }
    }
  }
  ExpectSameSolids(written.solids, original.solids);
}

TEST_F(FerroxCadConvertFixtures, LoftToStepKeepsItsBSplineSurfaces) {
  const ChildRun run = RunConvert({Fixture("nurbs.step"), Path("out.step")}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  // Degrees and pole counts of the B-spline faces, in face order.
  auto splines = [](const TopoDS_Shape& shape) {
    std::vector<std::array<int, 4>> found;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      const Handle(Geom_BSplineSurface) surface =
          Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(faces.Current())));
      // The downcast gives null for a face on another kind of surface, which is passed over.
      if (!surface.IsNull()) {
        found.push_back({surface->UDegree(), surface->VDegree(), surface->NbUPoles(), surface->NbVPoles()});
      }
    }
    return found;
  };
  const TopoDS_Shape original = ReadStepShape(Fixture("nurbs.step"));
  const TopoDS_Shape written = ReadStepShape(Path("out.step"));
  // Without this, two shapes with no B-spline face at all would compare equal and the test would
  // pass.
  ASSERT_FALSE(splines(original).empty());
  EXPECT_EQ(splines(written), splines(original));
  ExpectSameSolids({SolidOf(written)}, {SolidOf(original)});
}

TEST_F(FerroxCadConvertFixtures, NestedAssemblyDumpCountsTheSharedPartPerPath) {
  const ChildRun run = RunConvert({Fixture("nested.step"), Path("n.glb"), "--dump"}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  // Both paths end at the same depth, so one text with its indentation serves for both.
  const std::string part = "        part \"Part\"\n"
                           "          brep bodies 1\n"
                           "          poly level 0x20 sets 6 triangles 12\n";
  // Counts follow the paths: Sub is reached twice, which with Top makes 3 assemblies, S1, S2 and P
  // twice make 4 instances, and 12 triangles twice make 24. An instance's twelve numbers are three
  // rows of four, the fourth of each being the translation, so S2 is moved by 50 in x and P by 5
  // in z.
  const std::string expected = "parts 2, instances 4, assemblies 3, B-rep bodies 2, triangles 24, unit mm\n"
                               "assembly \"Top\"\n"
                               "  instance \"S1\" 1 0 0 0 0 1 0 0 0 0 1 0\n"
                               "    assembly \"Sub\"\n"
                               "      instance \"P\" 1 0 0 0 0 1 0 0 0 0 1 5\n" +
                               part +
                               "  instance \"S2\" 1 0 0 50 0 1 0 0 0 0 1 0\n"
                               "    assembly \"Sub\"\n"
                               "      instance \"P\" 1 0 0 0 0 1 0 0 0 0 1 5\n" +
                               part;
  EXPECT_EQ(run.out, expected);
}

}  // namespace ferrox_cad_convert_fixtures_test
