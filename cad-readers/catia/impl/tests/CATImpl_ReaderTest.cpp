// The CATIA V5 reader through the kit's public CAT_Reader, which loads
// libFerroxCAT.so from the kit core's folder: parts and CGR files written by
// the test writer become kit parts fed from their bodies and tessellation,
// and GLB and STEP files that OpenCASCADE reads back.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_Name.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFPrs.hxx>
#include <XCAFPrs_IndexedDataMapOfShapeStyle.hxx>
#include <Bnd_Box.hxx>
#include <gp_Pnt.hxx>
#include <RWGltf_CafReader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <boost/filesystem.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "kit/Base/Base_LengthUnit.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "CadConvertRun.h"
#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_ProductWriter.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox_cat_reader_test {

using namespace ferrox;
using ferrox::internal::test::CATTest_BRepFixtures;
using ferrox::internal::test::CATTest_CgrScene;
using ferrox::internal::test::CATTest_FileWriter;
using ferrox::internal::test::CATTest_OsmContainerWriter;
using ferrox::internal::test::CATTest_ProductWriter;
using ferrox::internal::test::CATTest_TempFile;
using ferrox::internal::test::CATTest_TempFolder;
using ferrox::internal::test::CATTest_UvrWriter;

// Keeps each message as one string, the level number, a space and the text, so one search can
// match both. A level 4 message "Failed to parse file x" is stored as "4 Failed to parse file x",
// which is why the expected texts in the tests may start with a digit.
class LogLines : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
  }
  // Counts lines, not occurrences: a line holding the part twice adds one, since the comparison
  // gives a bool that is added as 0 or 1. An empty part would match each line.
  std::size_t Containing(const std::string& part) const {
    std::size_t count = 0;
    for (const auto& line : lines) count += line.find(part) != std::string::npos;
    return count;
  }
  // Public so that a test running several cases can clear it between them and count messages for
  // one case alone.
  std::vector<std::string> lines;
};

// GoogleTest builds a new fixture object for each test, so each one starts with an empty log and
// sees the messages logged while it runs.
class CATReader : public ::testing::Test {
protected:
  void SetUp() override { Base_Logger::GlobalInstance().AddListener(myLog); }
  // The logger is global to the process and outlives the fixture. Without this the listener would
  // stay registered and go on collecting the messages of later tests.
  void TearDown() override { Base_Logger::GlobalInstance().RemoveListener(myLog); }
  // Registration and removal must pass the same listener object, so the fixture holds it for the
  // whole test.
  std::shared_ptr<LogLines> myLog = std::make_shared<LogLines>();
};

// The common base of the part files here: symbols and link numbers set, no geometry or
// tessellation given. Callers fill in what their case needs and then call the writer's own Part()
// for the bytes, so Part().Part() is the plainest file.
CATTest_FileWriter Part() {
  CATTest_FileWriter writer;
  writer.symbols = CATTest_FileWriter::PartSymbols();
  writer.linkNumbers = {1, 2, 3};
  return writer;
}

// Puts the scene's tessellation container inside a part file. SceneCgr wraps the same payload, so
// both kinds of file must give the same kSceneShapes.
std::vector<unsigned char> TessellatedPart() {
  CATTest_FileWriter writer = Part();
  const auto container = CATTest_UvrWriter::TessellationContainer(CATTest_CgrScene::Payload());
  writer.tessellation.assign(container.begin(), container.end());
  return writer.Part();
}

// Here the tessellation container alone is the whole file, with no part around it.
std::vector<unsigned char> SceneCgr() {
  const auto container = CATTest_UvrWriter::TessellationContainer(CATTest_CgrScene::Payload());
  return {container.begin(), container.end()};
}

// Returns the first root and records a failure if there is none or more than one. It uses EXPECT
// because ASSERT cannot be used in a function that returns a value. With no root the caller gets a
// default-constructed part, so tests that go on to use the part assert first that it is not null.
ModelData_Part OnlyRoot(const ModelData_Model& model) {
  ModelData_Model::ElementIterator roots(model);
  EXPECT_TRUE(roots.HasNext());
  if (!roots.HasNext()) return ModelData_Part();
  ModelData_Part part(roots.Next());
  // Next() has already moved past the first root, so anything still to come is a second one.
  EXPECT_FALSE(roots.HasNext());
  return part;
}

// What the tests compare of one polygonal shape: its triangle count and its colour.
struct Shape {
  std::size_t triangles;
  std::array<float, 4> color;  // all -1 without colour
  // Compares both members, the colour floats exactly and without tolerance, so expected colours
  // have to be the very float values the reader gives.
  bool operator==(const Shape&) const = default;
};

// Lists the shapes of the finest polygonal representation in their stored order. The vectors are
// compared element by element, so a change of order fails a test just as a wrong count or colour
// does.
std::vector<Shape> FedShapes(const ModelData_Part& part) {
  std::vector<Shape> shapes;
  const ModelData_PolyShapeList list = part.FinestPolyRepresentation().Get();
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const auto& set = list.Element(i);
    // -1 lies outside the range of colour components, so a shape without colour cannot be mistaken
    // for a black one, which is (0, 0, 0, 1).
    std::array<float, 4> color{-1, -1, -1, -1};
    if (set.Appearance().HasColor()) {
      const auto c = set.Appearance().Color();
      color = {c.R(), c.G(), c.B(), c.A()};
    }
    shapes.push_back({set.NumberOfFaces(), color});
  }
  return shapes;
}

// The scene's meshes by appearance in the order first met: the box's red,
// green and white faces over both of its occurrences, then the cylinder,
// which has no colour; wires and points give nothing.
const std::vector<Shape> kSceneShapes = {
    {8, {1, 0, 0, 1}}, {8, {0, 1, 0, 1}}, {8, {1, 1, 1, 1}}, {64, {-1, -1, -1, -1}}};

// Counts the triangles OpenCASCADE finds in a GLB file. The explorer goes through the assembled
// shape and meets a shared face once for each place it is used, so repeated occurrences count each
// time. Unit and axis settings do not affect the result.
std::size_t GlbTriangles(const std::string& path) {
  std::size_t triangles = 0;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWGltf_CafReader reader;
  reader.SetSystemLengthUnit(0.001);
  reader.SetSystemCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  reader.SetDocument(document);
  EXPECT_TRUE(reader.Perform(path.c_str(), Message_ProgressRange()));
  for (TopExp_Explorer faces(reader.SingleShape(), TopAbs_FACE); faces.More(); faces.Next()) {
    // Triangulation() hands back the face's placement through this argument. Counting needs no
    // coordinates, so it is not applied.
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation =
        BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    // A face without a mesh gives a null handle and adds nothing.
    if (!triangulation.IsNull()) triangles += static_cast<std::size_t>(triangulation->NbTriangles());
  }
  // The application object is shared by the whole process, so the document opened for this count
  // is closed again before returning.
  document->Close();
  return triangles;
}

TEST_F(CATReader, TessellatedPartAndCgrFileBecomeOnePartEachFedFromTheirTessellation) {
  const CATTest_TempFile part(TessellatedPart(), "Bracket.CATPart");
  const CATTest_TempFile cgr(SceneCgr(), "Scene.cgr");
  // The cases refer to the two temporary files without copying them, so both files must outlive
  // the loop.
  const struct {
    const CATTest_TempFile& file;
    const char* name;
  } cases[] = {{part, "Bracket"}, {cgr, "Scene"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAT_Reader reader;
    ASSERT_TRUE(reader.ReadFile(c.file.Path()));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    const ModelData_Part root = OnlyRoot(model);
    ASSERT_FALSE(root.IsNull());
    // The part takes the file's name without its extension: "Bracket.CATPart" gives "Bracket" and
    // "Scene.cgr" gives "Scene".
    EXPECT_EQ(root.Name().ToUTF8().String(), c.name);
    EXPECT_EQ(FedShapes(root), kSceneShapes);

    const std::string glb = c.file.Path() + ".glb";
    GLTF_Writer writer;
    ASSERT_TRUE(writer.Transfer(model));
    ASSERT_TRUE(writer.WriteFile(glb));
    // The sum of kSceneShapes: 8 + 8 + 8 + 64 = 88, so nothing is lost or doubled on the way
    // through the writer.
    EXPECT_EQ(GlbTriangles(glb), 88u);
    // The GLB was written beside the input under a name of its own, so the test removes it.
    std::filesystem::remove(glb);
  }
}

// Without tessellation the representation itself must be null, which callers can tell apart from
// one that exists but holds no shapes.
TEST_F(CATReader, PartWithoutTessellationHasNoPolygonalRepresentation) {
  const CATTest_TempFile file(Part().Part(), "Plain.CATPart");
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(file.Path()));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Part root = OnlyRoot(model);
  EXPECT_EQ(root.Name().ToUTF8().String(), "Plain");
  EXPECT_TRUE(root.FinestPolyRepresentation().IsNull());
}

// The accepted names differ in letter case, and the refused ones hold the same valid part bytes,
// so the name alone can be the reason for a refusal.
TEST_F(CATReader, FileTypeIsTakenFromTheWholeExtensionInAnyLetterCase) {
  const std::vector<unsigned char> part = TessellatedPart();
  const std::vector<unsigned char> cgr = SceneCgr();
  const struct {
    const char* name;
    const std::vector<unsigned char>& bytes;
  } good[] = {{"Bracket.catpart", part}, {"Bracket.CATPART", part}, {"Bracket.CatPart", part},
              {"Scene.cgr", cgr},        {"Scene.CGR", cgr}};
  for (const auto& c : good) {
    SCOPED_TRACE(c.name);
    const CATTest_TempFile file(c.bytes, c.name);
    CAT_Reader reader;
    EXPECT_TRUE(reader.ReadFile(file.Path()));
    ModelData_Model model;
    EXPECT_TRUE(reader.Transfer(model));
  }
  // Each name guards against a looser match: "CATPart" found in the middle of the name, no
  // extension at all, an extension one letter short, and one that merely begins with "CATPart".
  for (const char* name : {"Bracket.CATPart.bak", "Bracket", "Bracket.CATPar", "Bracket.CATPartX"}) {
    SCOPED_TRACE(name);
    // Drops the messages of the previous name, so the count below belongs to this one.
    myLog->lines.clear();
    const CATTest_TempFile file(part, name);
    CAT_Reader reader;
    EXPECT_FALSE(reader.ReadFile(file.Path()));
    // The leading 4 is the level put in front by LogLines::Log. A refused file has to be reported
    // once, with its full path.
    EXPECT_EQ(myLog->Containing("4 Failed to parse file " + file.Path() + " due to: "), 1u);
    ModelData_Model model;
    // After a refused file the reader holds no model, so Transfer returns false and does not
    // throw.
    EXPECT_FALSE(reader.Transfer(model));
  }
}

TEST_F(CATReader, FailedReadDropsTheModelReadBeforeAndTransferWithoutModelFails) {
  const std::vector<unsigned char> part = TessellatedPart();
  const CATTest_TempFile good(part, "Good.CATPart");
  // The first third of a valid part: the name is accepted and the read fails on the content.
  const CATTest_TempFile cut(std::vector<unsigned char>(part.begin(), part.begin() + part.size() / 3), "Cut.CATPart");
  CAT_Reader reader;
  ModelData_Model model;
  // Covers a reader that has not read anything. The same model object is used again below, so the
  // final check covers both failed transfers.
  EXPECT_FALSE(reader.Transfer(model));  // nothing read yet
  ASSERT_TRUE(reader.ReadFile(good.Path()));
  // If the failed read left the model of Good.CATPart in place, the Transfer after it would
  // succeed and hand out the wrong file's part.
  EXPECT_FALSE(reader.ReadFile(cut.Path()));
  EXPECT_FALSE(reader.Transfer(model));
  ModelData_Model::ElementIterator roots(model);
  // A failed transfer must also leave the caller's model without roots.
  EXPECT_FALSE(roots.HasNext());
}

// Both results are checked after the second transfer, so a second run that disturbed the first
// model would show. Each is compared with the known shapes, since two models that are equal but
// wrong would pass a comparison with one another.
TEST_F(CATReader, TransferTwiceGivesTwoEqualModels) {
  const CATTest_TempFile file(TessellatedPart(), "Twice.CATPart");
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(file.Path()));
  ModelData_Model first, second;
  ASSERT_TRUE(reader.Transfer(first));
  ASSERT_TRUE(reader.Transfer(second));
  EXPECT_EQ(FedShapes(OnlyRoot(first)), kSceneShapes);
  EXPECT_EQ(FedShapes(OnlyRoot(second)), kSceneShapes);
}

// A part of release 22 whose geometry holds a 40 x 20 x 10 box and a
// cylinder of radius 5 and height 30, both visible bodies.
std::vector<unsigned char> SolidsPart() {
  ferrox::internal::test::CgmBRepBuilder builder;
  // The box goes in before the cylinder, and the round-trip test expects the bodies in that order:
  // bodies[0] is the box, bodies[1] the cylinder.
  CATTest_BRepFixtures::AddBox(builder, 40.0, 20.0, 10.0);
  CATTest_BRepFixtures::AddCylinder(builder, 5.0, 30.0);
  CATTest_FileWriter writer = Part();
  writer.release = 22;
  writer.geometry = builder.Stream();
  return writer.Part();
}

// VolumeProperties works with unit density, so the mass is the volume in cubed model units. A
// solid turned inside out gives a negative value, which fails the comparisons in the tests.
double Volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

// Returns one volume per solid in the explorer's order and records a failure for each invalid
// solid. A shape without solids gives an empty list; callers that read the first entry use at(0),
// which then throws and fails the test instead of reading past the end.
std::vector<double> SolidVolumes(const TopoDS_Shape& shape) {
  std::vector<double> volumes;
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    EXPECT_TRUE(BRepCheck_Analyzer(solids.Current()).IsValid());
    volumes.push_back(Volume(solids.Current()));
  }
  return volumes;
}

// The part's bodies become valid solids of the B-rep representation, which
// the kit's STEP writer writes and OpenCASCADE reads back with the same
// volumes.
TEST_F(CATReader, PartBodiesBecomeValidSolidsAndSurviveASTEPRoundTrip) {
  const CATTest_TempFile file(SolidsPart(), "Solids.CATPart");
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(file.Path()));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Part root = OnlyRoot(model);
  ASSERT_FALSE(root.IsNull());
  const std::vector<ModelData_Shape> bodies = root.BRepRepresentation().Roots();
  ASSERT_EQ(bodies.size(), 2u);
  // 40 x 20 x 10 = 8000 cubic millimetres.
  const double box = 8000.0;
  // pi x 5 x 5 x 30 = 750 pi, about 2356.2 cubic millimetres.
  const double cylinder = 750.0 * M_PI;
  const std::vector<double> fed = {SolidVolumes(bodies[0].Shape()).at(0), SolidVolumes(bodies[1].Shape()).at(0)};
  // The tolerance is relative, one part in a million: 0.008 for the box.
  EXPECT_NEAR(fed[0], box, box * 1e-6);
  EXPECT_NEAR(fed[1], cylinder, cylinder * 1e-6);

  const std::string step = file.Path() + ".step";
  STEP_Writer writer;
  ASSERT_TRUE(writer.Transfer(model));
  ASSERT_TRUE(writer.WriteFile(step));
  STEPControl_Reader back;
  ASSERT_EQ(back.ReadFile(step.c_str()), IFSelect_RetDone);
  // Converts the file's roots, which OneShape then gives as a single shape for the volume check.
  back.TransferRoots();
  std::vector<double> read = SolidVolumes(back.OneShape());
  // The test does not depend on the order of the solids in the STEP file. Sorted by size, the
  // cylinder (about 2356) comes before the box (8000), the reverse of the order in fed.
  std::sort(read.begin(), read.end());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_NEAR(read[0], cylinder, cylinder * 1e-6);
  EXPECT_NEAR(read[1], box, box * 1e-6);
  std::filesystem::remove(step);
}

// The bracket: a part of release 22 whose one body, a 40 x 20 x 10 box, was
// produced by a "HybridBody" feature with the alias "BracketBody" (tied to
// the body by the B-rep graph), with a tessellation of the body whose six
// faces are grey but for the red top (z = 10), a mass of 2.5 and the part
// number "BR-100", revision "B", made.
std::vector<unsigned char> BracketPart() { return CATTest_ProductWriter::BracketPart(); }

// Turns a colour into a word that serves as a map key or part of a text. The tolerance absorbs
// rounding between float, double and the text of a STEP file. Whatever is neither red nor grey
// becomes "other", so an unexpected colour shows up as an entry of its own in a failed comparison.
std::string ColourName(const Quantity_Color& colour) {
  const auto near = [](double a, double b) { return std::abs(a - b) < 1e-3; };
  if (near(colour.Red(), 1) && near(colour.Green(), 0) && near(colour.Blue(), 0)) return "red";
  if (near(colour.Red(), 0.6) && near(colour.Green(), 0.6) && near(colour.Blue(), 0.6)) return "grey";
  return "other";
}

// The colour of each face of a body of the representation, by name ("none"
// for a face without colour).
std::map<std::string, int> FaceColours(const ModelData_BRepRepresentation& brep, const TopoDS_Shape& shape) {
  std::map<std::string, int> colours;
  // The counts add up to the number of faces, six for the box, so a lost face shows as well as a
  // wrong colour.
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const ModelData_Appearance appearance = brep.Appearance(faces.Current());
    if (!appearance.HasColor()) {
      colours["none"]++;
      continue;
    }
    const ModelData_Color c = appearance.Color();
    colours[ColourName(Quantity_Color(c.R(), c.G(), c.B(), Quantity_TOC_RGB))]++;
  }
  return colours;
}

// What OpenCASCADE's XCAF reader gives of a STEP file of one part: the
// labels' names, the solids' volumes (each checked valid) and the colours of
// the faces.
struct StepContent {
  std::vector<std::string> names;
  std::vector<double> volumes;
  std::map<std::string, int> faceColours;
};

// Reads the file into an XCAF document and copies what the tests compare into plain values, so the
// result stays usable after the document is closed. Failures to read or transfer are recorded
// without stopping, because the function returns a value.
StepContent ReadStep(const std::string& step) {
  StepContent content;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader back;
  // Name and colour modes have to be set before Transfer, which is the step that puts both into
  // the document.
  back.SetNameMode(true);
  back.SetColorMode(true);
  EXPECT_EQ(back.ReadFile(step.c_str()), IFSelect_RetDone);
  EXPECT_TRUE(back.Transfer(document));
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  // The second argument makes the iterator go down through all levels, so names of sub-labels are
  // collected too. The list can therefore hold more than the part's name, and tests search it
  // instead of comparing it whole.
  for (TDF_ChildIterator labels(shapes->Label(), true); labels.More(); labels.Next()) {
    Handle(TDataStd_Name) name;
    if (labels.Value().FindAttribute(TDataStd_Name::GetID(), name)) {
      content.names.push_back(TCollection_AsciiString(name->Get()).ToCString());
    }
  }
  TDF_LabelSequence free;
  // Free shapes are those that no other shape refers to, so a shape used as a component is not
  // counted a second time on its own.
  shapes->GetFreeShapes(free);
  // OpenCASCADE sequences are numbered from 1 to Length() inclusive.
  for (int i = 1; i <= free.Length(); ++i) {
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(free.Value(i));
    for (double volume : SolidVolumes(shape)) content.volumes.push_back(volume);
    XCAFPrs_IndexedDataMapOfShapeStyle styles;
    // Gathers the styles of the label and its sub-shapes into one map keyed by shape, in which
    // each face is looked up below.
    XCAFPrs::CollectStyleSettings(free.Value(i), TopLoc_Location(), styles);
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      const XCAFPrs_Style* style = styles.Seek(faces.Current());
      // A face without a surface colour adds nothing here, unlike in FaceColours, which counts it
      // under "none". It still fails the test, because the counts then fall short of six.
      if (style != nullptr && style->IsSetColorSurf()) content.faceColours[ColourName(style->GetColorSurf())]++;
    }
  }
  document->Close();
  return content;
}

// Through the public reader, the bracket's body is one valid solid named
// after its feature, with the tessellation's face colours; the kit's STEP
// writer carries the solid, the part's name and the face colours, which
// OpenCASCADE reads back.
TEST_F(CATReader, BracketBodyIsNamedAndColouredThroughSTEP) {
  const CATTest_TempFile file(BracketPart(), "Bracket.CATPart");
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(file.Path()));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Part root = OnlyRoot(model);
  ASSERT_FALSE(root.IsNull());
  EXPECT_EQ(root.Name().ToUTF8().String(), "Bracket");
  const ModelData_BRepRepresentation brep = root.BRepRepresentation();
  const std::vector<ModelData_Shape> bodies = brep.Roots();
  ASSERT_EQ(bodies.size(), 1u);
  const TopoDS_Shape& shape = bodies[0].Shape();
  EXPECT_EQ(brep.Name(shape).ToUTF8().String(), "BracketBody");
  EXPECT_NEAR(SolidVolumes(shape).at(0), 8000.0, 8000.0 * 1e-6);
  // The box has six faces: the top is red, the other five are grey.
  EXPECT_EQ(FaceColours(brep, shape), (std::map<std::string, int>{{"grey", 5}, {"red", 1}}));
  // The stored properties, in the table's order.
  ASSERT_EQ(root.Properties().size(), 1u);
  std::vector<std::string> rows;
  for (const auto& row : root.Properties().front().Properties()) {
    std::string value;
    // The value is a variant. A row of a type other than the two handled here keeps an empty text
    // and so fails the comparison below.
    if (const double* real = std::get_if<double>(&row.value)) value = std::to_string(*real);
    if (const auto* text = std::get_if<Base_UTF16String>(&row.value)) value = text->ToUTF8().String();
    rows.push_back(row.name.ToUTF8().String() + "=" + value);
  }
  // std::to_string writes a double with six decimals, so the mass of 2.5 appears as "2.500000".
  EXPECT_EQ(rows, (std::vector<std::string>{"Mass=2.500000", "Name=BR-100", "Revision=B", "Source=Made"}));
  // The tessellation of the named body: one named shape per colour.
  std::vector<std::string> meshes;
  const ModelData_PolyShapeList list = root.FinestPolyRepresentation().Get();
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const auto c = list.Element(i).Appearance().Color();
    // One text per shape, with name, triangle count and colour, so a failed comparison shows all
    // three at once.
    meshes.push_back(list.Element(i).Name().ToUTF8().String() + " " + std::to_string(list.Element(i).NumberOfFaces()) +
                     " " + ColourName(Quantity_Color(c.R(), c.G(), c.B(), Quantity_TOC_RGB)));
  }
  // Each rectangular face is two triangles: five grey faces give 10, the red top gives 2.
  EXPECT_EQ(meshes, (std::vector<std::string>{"BracketBody 10 grey", "BracketBody 2 red"}));
  const std::string glb = file.Path() + ".glb";
  GLTF_Writer glbWriter;
  ASSERT_TRUE(glbWriter.Transfer(model));
  ASSERT_TRUE(glbWriter.WriteFile(glb));
  // 10 grey and 2 red triangles, the whole box.
  EXPECT_EQ(GlbTriangles(glb), 12u);
  std::filesystem::remove(glb);

  const std::string step = file.Path() + ".step";
  STEP_Writer writer;
  ASSERT_TRUE(writer.Transfer(model));
  ASSERT_TRUE(writer.WriteFile(step));
  const StepContent content = ReadStep(step);
  // The kit's writer names a part of one body after the part; body names
  // are written for parts of several bodies.
  EXPECT_NE(std::find(content.names.begin(), content.names.end(), "Bracket"), content.names.end());
  ASSERT_EQ(content.volumes.size(), 1u);
  EXPECT_NEAR(content.volumes[0], 8000.0, 8000.0 * 1e-6);
  // The same counts as were read from the B-rep before writing, so the STEP file neither loses nor
  // changes a face colour.
  EXPECT_EQ(content.faceColours, (std::map<std::string, int>{{"grey", 5}, {"red", 1}}));
  std::filesystem::remove(step);
}

// The Top fixture's single files through the public reader: the pin's body
// is named after its feature's type; the bracket's CGR file is one root part
// with one shape per distinct appearance (the file names no body), which
// the kit's example program writes into GLB as they are.
TEST_F(CATReader, PinBodyIsNamedByItsFeatureTypeAndTheCgrFileKeepsItsAppearances) {
  const CATTest_TempFolder folder("catimpl-single-files");
  const boost::filesystem::path root(folder.Path());
  // Writes the whole product with its files. This test opens two of them directly, without going
  // through the product.
  CATTest_ProductWriter::WriteTop(root.string());
  {
    CAT_Reader reader;
    ASSERT_TRUE(reader.ReadFile((root / "prod" / "Pin.CATPart").string()));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    const ModelData_Part pin = OnlyRoot(model);
    ASSERT_FALSE(pin.IsNull());
    const ModelData_BRepRepresentation brep = pin.BRepRepresentation();
    const std::vector<ModelData_Shape> bodies = brep.Roots();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(brep.Name(bodies[0].Shape()).ToUTF8().String(), "PinBody");
    // The pin has the same volume as a cylinder of radius 5 and height 30: 750 pi.
    EXPECT_NEAR(SolidVolumes(bodies[0].Shape()).at(0), 750.0 * M_PI, 750.0 * M_PI * 1e-6);
  }
  const std::string cgr = (root / "prod" / "Bracket.cgr").string();
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(cgr));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Part part = OnlyRoot(model);
  ASSERT_FALSE(part.IsNull());
  EXPECT_EQ(part.Name().ToUTF8().String(), "Bracket");
  // 153 / 255 is 0.6. Shape compares floats exactly, so the value is formed in float arithmetic
  // and not in double.
  const float grey = 153.0F / 255.0F;
  EXPECT_EQ(FedShapes(part), (std::vector<Shape>{{10, {grey, grey, grey, 1}}, {2, {1, 0, 0, 1}}, {64, {0, 0, 1, 1}}}));
  const std::string glb = (root / "c.glb").string();
  const ferrox_cad_convert_test::ChildRun run = ferrox_cad_convert_test::RunConvert({cgr, glb}, root);
  // Prints the child program's error text when it fails, since its exit status alone would not
  // tell why.
  ASSERT_EQ(run.status, 0) << run.err;
  // 10 + 2 + 64 = 76, the triangles of the three shapes above.
  EXPECT_EQ(GlbTriangles(glb), 76u);
  boost::filesystem::remove_all(root);
}

// A part of a release the version check refuses: the kit's error, with the
// three release texts, reaches the caller of ReadFile, and the example
// program prints it and fails.
TEST_F(CATReader, PartOfAnUnsupportedReleaseReachesTheCallerAsTheKitsError) {
  CATTest_FileWriter writer = Part();
  // One below the lowest release accepted, 16, so the test sits right at the lower limit.
  writer.release = 15;
  const CATTest_TempFile file(writer.Part(), "Old.CATPart");
  CAT_Reader reader;
  try {
    reader.ReadFile(file.Path());
    // Reached only if ReadFile returns normally. An exception of another type is not caught below
    // and fails the test as well.
    ADD_FAILURE() << "no error";
  } catch (const BaseError_UnsupportedVersion& error) {
    EXPECT_EQ(error.Found().ToUTF8().String(), "V5R15");
    EXPECT_EQ(error.Lowest().ToUTF8().String(), "V5R16");
    EXPECT_EQ(error.Highest().ToUTF8().String(), "V5R33");
  }
  const CATTest_TempFolder folder("catimpl-old-release");
  const boost::filesystem::path root(folder.Path());
  boost::filesystem::create_directories(root);
  const ferrox_cad_convert_test::ChildRun run =
      ferrox_cad_convert_test::RunConvert({file.Path(), (root / "old.step").string()}, root);
  EXPECT_EQ(run.status, 1);
  // Both output streams are searched together, so the test does not fix which of them carries the
  // message.
  EXPECT_NE((run.out + run.err).find("Unsupported version V5R15"), std::string::npos) << run.out << run.err;
  // A refused input must not leave an output file behind that could pass for a result.
  EXPECT_FALSE(boost::filesystem::exists(root / "old.step"));
  boost::filesystem::remove_all(root);
}

// Asked for metres, the reader scales the files' millimetres: the bracket's
// body keeps its name and face colours at a thousandth of its size, its
// tessellation and a product's placements alike.
TEST_F(CATReader, PartsAndProductsComeInTheLengthUnitAskedFor) {
  const CATTest_TempFolder folder("catimpl-metres");
  const boost::filesystem::path root(folder.Path());
  const std::string top = CATTest_ProductWriter::WriteTop(root.string());
  CAT_ReaderParameters parameters;
  // The reader takes its parameters at construction, so both readers below are built from this one
  // set.
  parameters.SetLengthUnit(Base_LU_Meters);
  {
    CAT_Reader reader(parameters);
    ASSERT_TRUE(reader.ReadFile((root / "prod" / "parts" / "Bracket.CATPart").string()));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    const ModelData_Part part = OnlyRoot(model);
    ASSERT_FALSE(part.IsNull());
    const ModelData_BRepRepresentation brep = part.BRepRepresentation();
    const std::vector<ModelData_Shape> bodies = brep.Roots();
    ASSERT_EQ(bodies.size(), 1u);
    const TopoDS_Shape& shape = bodies[0].Shape();
    EXPECT_EQ(brep.Name(shape).ToUTF8().String(), "BracketBody");
    // A length scale of 1/1000 scales volume by its cube: 8000 x 1e-9 = 8e-6 cubic metres. The
    // tolerance is again one part in a million.
    EXPECT_NEAR(SolidVolumes(shape).at(0), 8e-6, 8e-12);
    // SolidVolumes checked the solids one by one; this checks the body as a whole after scaling.
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    EXPECT_EQ(FaceColours(brep, shape), (std::map<std::string, int>{{"grey", 5}, {"red", 1}}));
    Bnd_Box box;
    const ModelData_PolyShapeList meshes = part.FinestPolyRepresentation().Get();
    for (std::size_t i = 0; i < meshes.Size(); ++i) {
      const auto& positions = meshes.Element(i).Positions();
      // Positions are a flat list of x, y, z. Testing v + 2 against the size stops before an
      // incomplete triple, and an empty list is handled without subtracting from an unsigned size.
      for (std::size_t v = 0; v + 2 < positions.size(); v += 3) {
        box.Add(gp_Pnt(positions[v], positions[v + 1], positions[v + 2]));
      }
    }
    double xmin, ymin, zmin, xmax, ymax, zmax;
    // Get throws on a box to which no point was added, so missing meshes fail the test here.
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // 40, 20 and 10 millimetres in metres. Meshes left unscaled would give 40, 20 and 10.
    EXPECT_NEAR(xmax, 0.04, 1e-6);
    EXPECT_NEAR(ymax, 0.02, 1e-6);
    EXPECT_NEAR(zmax, 0.01, 1e-6);
  }
  CAT_Reader reader(parameters);
  ASSERT_TRUE(reader.ReadFile(top));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  ModelData_Model::ElementIterator roots(model);
  ASSERT_TRUE(roots.HasNext());
  const auto instances = ModelData_Assembly(roots.Next()).Instances();
  ASSERT_GE(instances.size(), 2u);
  // The origin shows the translation alone: Bracket.1 stands at 100 mm, which is 0.1 m.
  EXPECT_LT(gp_Pnt().Transformed(instances[0].Transformation().Trsf()).Distance(gp_Pnt(0.1, 0, 0)), 1e-12);
  // Bracket.2 is turned so that x points along y and is moved 50 mm along y. The point (1, 0, 0)
  // therefore lands at 1 + 0.05 = 1.05. Only the translation may be scaled: if the rotation were
  // scaled too, the result would be 0.051.
  EXPECT_LT(gp_Pnt(1, 0, 0).Transformed(instances[1].Transformation().Trsf()).Distance(gp_Pnt(0, 1.05, 0)), 1e-12);
  boost::filesystem::remove_all(root);
}

// The kit's example program converts the bracket part file into STEP.
TEST_F(CATReader, CadConvertWritesTheBracketAsSTEP) {
  const CATTest_TempFolder folder("catimpl-cad-convert");
  const boost::filesystem::path root(folder.Path());
  // Opening an output stream does not create folders, so the input's folder has to exist first.
  boost::filesystem::create_directories(root / "parts");
  const std::string input = (root / "parts" / "Bracket.CATPart").string();
  {
    const std::vector<unsigned char> bytes = BracketPart();
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before the child program opens it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  const std::string step = (root / "b.step").string();
  const ferrox_cad_convert_test::ChildRun run = ferrox_cad_convert_test::RunConvert({input, step}, root);
  ASSERT_EQ(run.status, 0) << run.err;
  // The same expectations as for the STEP file written in this process, now for the one the
  // example program wrote.
  const StepContent content = ReadStep(step);
  EXPECT_NE(std::find(content.names.begin(), content.names.end(), "Bracket"), content.names.end());
  ASSERT_EQ(content.volumes.size(), 1u);
  EXPECT_NEAR(content.volumes[0], 8000.0, 8000.0 * 1e-6);
  EXPECT_EQ(content.faceColours, (std::map<std::string, int>{{"grey", 5}, {"red", 1}}));
  boost::filesystem::remove_all(root);
}

}  // namespace ferrox_cat_reader_test
