// Reading STEP files into the kit model, and meshing it.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <STEPControl_Reader.hxx>
#include <BRepGProp_Face.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopExp.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/STEP/STEP_TranslatorSetup.h"

namespace ferrox_step_read_test {

using namespace ferrox;

// Collects the log lines the tests compare against, as UTF-8 text. Levels numerically below
// Warning are dropped, so a test that expects an empty list, or an exact count, isn't disturbed by
// lesser messages.
class Lines : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level >= Base_Logger::Warning) {
      lines.push_back(text.ToUTF8().String());
    }
  }
  std::vector<std::string> lines;
};

// Gives each test a scratch folder and a log listener of its own. GoogleTest builds a new fixture
// object per test, so myLines starts empty; a test that logs in several stages has to clear it in
// between.
class FerroxStepRead : public testing::Test {
protected:
  void SetUp() override {
    // Runs before a test touches a reader or a writer, including the OpenCASCADE ones that some
    // tests use directly.
    STEP_TranslatorSetup::Init();
    // The process id and the test's name together keep tests that run at the same time in separate
    // processes out of each other's folders, even though several of them write a file called
    // "box.step".
    myFolder = boost::filesystem::temp_directory_path() /
               ("ferroxStepRead-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
    Base_Logger::GlobalInstance().AddListener(myLines);
  }
  void TearDown() override {
    // GoogleTest calls TearDown also after a failed ASSERT, so neither the listener nor the folder
    // outlives its test. Without the removal the global logger would go on feeding this listener
    // during the next test.
    Base_Logger::GlobalInstance().RemoveListener(myLines);
    boost::filesystem::remove_all(myFolder);
  }

  // Writes the model with the kit's STEP writer.
  static bool WriteStep(const ModelData_Model& model, const std::string& path) {
    STEP_Writer writer;
    // The answer of Transfer is not looked at here: for a model without shapes it is still true,
    // and the refusal comes from WriteFile, whose answer is passed on.
    writer.Transfer(model);
    return writer.WriteFile(Base_UTF16String(path));
  }

  // The model written by the kit's STEP writer and read back by its reader
  // (empty when either fails).
  ModelData_Model RoundTrip(const ModelData_Model& model, const std::string& name) const {
    ModelData_Model back;
    const std::string path = (myFolder / name).native();
    STEP_Reader reader;
    // The && chain stops at the first failure, so a file that was not written is not read. EXPECT
    // is used because GoogleTest's ASSERT macros return without a value, which a function
    // returning a model can't do; the caller gets the empty model and has to check it.
    EXPECT_TRUE(WriteStep(model, path) && reader.ReadFile(Base_UTF16String(path)) && reader.Transfer(back)) << name;
    return back;
  }

  // Writes one shape named and coloured, or an assembly "Top" with two
  // instances of it, with OpenCASCADE directly.
  std::string Write(const std::string& name, const TopoDS_Shape& shape, bool assembly) {
    // Going through OpenCASCADE's own document keeps the reading tests independent of the kit's
    // writer. The result is the path of the written file inside the test's folder.
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(document->Main());
    // With false, AddShape registers the shape as one plain part and doesn't break a compound up
    // into an assembly. The label it returns is what the name, the colour and both components
    // refer to.
    const TDF_Label part = shapes->AddShape(shape, false);
    TDataStd_Name::Set(part, "Box");
    colors->SetColor(part, Quantity_Color(1, 0, 0, Quantity_TOC_RGB), XCAFDoc_ColorGen);
    if (assembly) {
      // NewShape makes an empty top-level label, which becomes an assembly once components are
      // added to it.
      const TDF_Label top = shapes->NewShape();
      TDataStd_Name::Set(top, "Top");
      gp_Trsf shift;
      shift.SetTranslation(gp_Vec(100, 0, 0));
      // Both components refer to the same part label, so the file describes the geometry once and
      // places it twice: "A" at the origin and "B" moved by 100 along x.
      TDataStd_Name::Set(shapes->AddComponent(top, part, TopLoc_Location()), "A");
      TDataStd_Name::Set(shapes->AddComponent(top, part, TopLoc_Location(shift)), "B");
      // Adding components changes the labels but not the compound stored for the assembly; this
      // rebuilds it, so that the writer meets a "Top" holding both placed boxes.
      shapes->UpdateAssemblies();
    }
    STEPCAFControl_Writer writer;
    EXPECT_TRUE(writer.Transfer(document, STEPControl_AsIs));
    const std::string path = (myFolder / name).native();
    EXPECT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
    // The application keeps an open document alive, so it is closed once the file is on disk.
    document->Close();
    return path;
  }

  boost::filesystem::path myFolder;
  std::shared_ptr<Lines> myLines = std::make_shared<Lines>();
};

// With OpenCASCADE's default density of 1 the mass of the volume properties is the volume itself:
// a 40 x 30 x 20 box gives 24000.
double Volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

TEST_F(FerroxStepRead, BoxWithNameAndColour) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
  const std::string path = Write("box.step", box, false);
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  // The ASSERT checks guard what follows: the part is taken from the first root, and roots[0] is
  // used further down, so a wrong count ends the test instead of reading past the end.
  ASSERT_EQ(model.NumberOfRoots(), 1u);
  const ModelData_Part part(ModelData_Model::ElementIterator(model).Next());
  ASSERT_FALSE(part.IsNull());
  EXPECT_EQ(part.Name().ToUTF8().String(), "Box");
  // Pure red has just the components 0 and 1, which are equal in linear and in sRGB encoding, so
  // the exact comparison doesn't depend on how the file stores colours.
  EXPECT_EQ(part.Appearance().Color(), ModelData_Color(1, 0, 0));
  const std::vector<ModelData_Shape> roots = part.BRepRepresentation().Roots();
  ASSERT_EQ(roots.size(), 1u);
  // The tolerance is relative: for a volume of 24000 it allows a difference of 0.024.
  EXPECT_NEAR(Volume(roots[0].Shape()), Volume(box), 1e-6 * Volume(box));
  // No unit was requested from this reader, so this also pins the default.
  EXPECT_EQ(model.LengthUnit(), Base_LU_Millimeters);
}

TEST_F(FerroxStepRead, ModelTakesTheRequestedUnit) {
  const std::string path = Write("box.step", BRepPrimAPI_MakeBox(40, 30, 20).Shape(), true);
  const struct {
    Base_LengthUnit unit;
    double size;  // the box's 40 mm and the second instance's 100 mm shift in it
  } cases[] = {{Base_LU_Millimeters, 1}, {Base_LU_Meters, 0.001}, {Base_LU_Inches, 1 / 25.4}, {Base_LU_Centimeters, 0.1}};
  for (const auto& c : cases) {
    STEP_Reader reader;
    // The unit is set before the file is read, on a new reader for each case, so no case inherits
    // the setting of the one before.
    reader.Parameters().SetLengthUnit(c.unit);
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    EXPECT_EQ(model.LengthUnit(), c.unit);
    const ModelData_Assembly top(ModelData_Model::ElementIterator(model).Next());
    // The second instance is "B", the shifted one. Checking its placement along with the part's
    // size shows that both are converted: in inches the shift becomes 100 / 25.4 = 3.937 and the
    // 40 mm side 1.575.
    const ModelData_Instance second = top.Instances()[1];
    EXPECT_NEAR(second.Transformation().Trsf().TranslationPart().X(), 100 * c.size, 1e-9 * c.size);
    const ModelData_Part part(second.Reference());
    Bnd_Box box;
    // The two false arguments leave out triangulation and shape tolerances, so the box is that of
    // the exact geometry. In metres the sizes are compared to within 1e-9, far below OpenCASCADE's
    // usual tolerance of 1e-7, which would spoil the result if it were added to the box.
    BRepBndLib::AddOptimal(part.BRepRepresentation().Roots()[0].Shape(), box, false, false);
    double xMin, yMin, zMin, xMax, yMax, zMax;
    box.Get(xMin, yMin, zMin, xMax, yMax, zMax);
    EXPECT_NEAR(xMax - xMin, 40 * c.size, 1e-6 * c.size) << c.unit;
    EXPECT_NEAR(zMax - zMin, 20 * c.size, 1e-6 * c.size) << c.unit;
    // The part's colour survives the scaled copy.
    EXPECT_EQ(part.Appearance().Color(), ModelData_Color(1, 0, 0));
  }
}

TEST_F(FerroxStepRead, CancelledStatusStopsTheTransfer) {
  const std::string path = Write("box.step", BRepPrimAPI_MakeBox(40, 30, 20).Shape(), true);
  STEP_Reader reader;
  Base_ProgressStatus status;
  reader.SetProgressStatus(status);
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)));
  // Cancelling after ReadFile has succeeded puts the stop in the transfer alone. The status was
  // attached before the read, so the reader has to look at its present state, not at the state it
  // had when attached.
  status.Cancel();
  ModelData_Model model;
  EXPECT_FALSE(reader.Transfer(model));
  // A stopped transfer must not leave part of the assembly behind in the caller's model.
  EXPECT_TRUE(model.IsEmpty());
}

// A valid file without any shape reads into an empty model; no writer
// writes it.
TEST_F(FerroxStepRead, FileWithoutShapesGivesAnEmptyModel) {
  const std::string path = (myFolder / "empty.step").native();
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before the reader opens it.
  std::ofstream(path) << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('empty'),'2;1');\n"
                         "FILE_NAME('empty.step','2027-01-01T00:00:00',(''),(''),'','','');\n"
                         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\n"
                         "DATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  EXPECT_TRUE(model.IsEmpty());
  EXPECT_EQ(myLines->lines, std::vector<std::string>{});
  // Only one transfer per read.
  EXPECT_FALSE(reader.Transfer(model));
  STEP_Writer writer;
  // The writer accepts the empty model here and refuses at WriteFile, which then leaves no file
  // behind. Callers therefore have to check the answer of WriteFile, not just that of Transfer.
  ASSERT_TRUE(writer.Transfer(model));
  EXPECT_FALSE(writer.WriteFile(Base_UTF16String((myFolder / "out.step").native())));
  EXPECT_FALSE(boost::filesystem::exists(myFolder / "out.step"));
  // Calling back() on an empty vector is undefined, so the test ends here if nothing was logged.
  ASSERT_FALSE(myLines->lines.empty());
  EXPECT_NE(myLines->lines.back().find("nothing to write: the model holds no shape"), std::string::npos)
      << myLines->lines.back();
}

TEST_F(FerroxStepRead, AssemblySharesOnePart) {
  const std::string path = Write("assembly.step", BRepPrimAPI_MakeBox(10, 10, 10).Shape(), true);
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  ASSERT_EQ(model.NumberOfRoots(), 1u);
  const ModelData_Assembly top(ModelData_Model::ElementIterator(model).Next());
  ASSERT_FALSE(top.IsNull());
  EXPECT_EQ(top.Name().ToUTF8().String(), "Top");
  const std::vector<ModelData_Instance> instances = top.Instances();
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].Name().ToUTF8().String(), "A");
  EXPECT_EQ(instances[1].Name().ToUTF8().String(), "B");
  // Equal references mean that both instances point to one element of the model; two parts with
  // equal geometry would not pass for sharing.
  EXPECT_TRUE(instances[0].Reference() == instances[1].Reference());
  EXPECT_NEAR(instances[1].Transformation().Trsf().TranslationPart().X(), 100, 1e-9);
}

// The visitor's walk of the nested fixture (Top, two instances of Sub, each
// holding one instance of Part): the shared elements once per path, with the
// depth each is met at.
TEST_F(FerroxStepRead, VisitorWalksTheNestedFixtureOncePerPath) {
  // Records one line per element met, prefixed with the depth. Entering an assembly or an instance
  // writes its line first and then goes one deeper, and leaving undoes that, so a line shows the
  // number of elements still open above it. A part is a leaf and leaves the depth alone.
  class Walk : public ModelData_ElementVisitor {
  public:
    void operator()(const ModelData_Part& part) override { Line("part", part.Name()); }
    bool VisitEnter(const ModelData_Assembly& assembly) override {
      Line("assembly", assembly.Name());
      ++myDepth;
      return true;
    }
    void VisitLeave(const ModelData_Assembly&) override { --myDepth; }
    bool VisitEnter(const ModelData_Instance& instance) override {
      Line("instance", instance.Name());
      ++myDepth;
      return true;
    }
    void VisitLeave(const ModelData_Instance&) override { --myDepth; }
    std::vector<std::string> lines;

  private:
    void Line(const char* kind, const Base_UTF16String& name) {
      lines.push_back(std::to_string(myDepth) + " " + kind + " " + name.ToUTF8().String());
    }
    int myDepth = 0;
  };
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(FERROX_FIXTURES_DIR "/nested.step")));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  Walk walk;
  model.Accept(walk);
  // After the first "4 part Part" four leave calls bring the depth from 4 through P, Sub and S1
  // back to 1, where S2 starts. A missing leave call would show as a too large number there. The
  // extra parentheses keep the preprocessor from splitting the list at its commas.
  EXPECT_EQ(walk.lines, (std::vector<std::string>{"0 assembly Top", "1 instance S1", "2 assembly Sub", "3 instance P",
                                                  "4 part Part", "1 instance S2", "2 assembly Sub", "3 instance P",
                                                  "4 part Part"}));
}

TEST_F(FerroxStepRead, FailuresAreLoggedAndAnswered) {
  const std::string missing = (myFolder / "missing.step").native();
  const std::string random = (myFolder / "r.step").native();
  {
    // The bytes come from a linear congruential generator with a fixed seed, so each run parses
    // the same garbage. Unsigned arithmetic wraps by definition, and the byte is taken from bits
    // 16 to 23 because the low bits of such a generator repeat after short periods.
    std::string bytes(4096, '\0');
    unsigned state = 12345;
    for (char& byte : bytes) {
      state = state * 1103515245 + 12345;
      byte = static_cast<char>(state >> 16);
    }
    FILE* file = std::fopen(random.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  // Found by the fuzz target: what looks like an entity instance in the
  // header section made OpenCASCADE's reader add a null entity and crash.
  const std::string data = FERROX_KIT_TEST_DATA "/step/";
  const std::string headers[] = {data + "instance-in-header.step", data + "instance-in-header-quoted.step",
                                 data + "instance-in-header-name.step"};
  for (const std::string& path : {missing, random, headers[0], headers[1], headers[2]}) {
    // Clearing per path makes the count below cover this file alone.
    myLines->lines.clear();
    STEP_Reader reader;
    EXPECT_FALSE(reader.ReadFile(Base_UTF16String(path))) << path;
    ModelData_Model model;
    // A transfer after a failed read must fail as well, and quietly: the check for exactly one
    // line comes after both calls, so a second message from Transfer would break it.
    EXPECT_FALSE(reader.Transfer(model));
    ASSERT_EQ(myLines->lines.size(), 1u) << path;
    // Searching backwards from position 0 can match at the very start alone, so this tests that
    // the line begins with the given text. The reason after "due to: " is left open, as it differs
    // between a missing file and a malformed one.
    EXPECT_EQ(myLines->lines[0].rfind("Failed to parse file " + path + " due to: ", 0), 0u) << myLines->lines[0];
  }
  // The list still holds the message of the last path, headers[2], since it is cleared at the
  // start of a round and not at its end.
  EXPECT_NE(myLines->lines[0].find("an entity instance in the header section"), std::string::npos);
}

TEST_F(FerroxStepRead, MesherGranularityFaceColoursAndNormals) {
  const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(10, 30).Shape();
  const std::string path = Write("cylinder.step", cylinder, false);
  std::vector<std::size_t> triangles;
  // The file is read anew for each granularity, so a mesh made in one round can't be counted in
  // the next.
  for (int granularity = 0; granularity <= 2; ++granularity) {
    STEP_Reader reader;
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    const ModelData_Part part(ModelData_Model::ElementIterator(model).Next());
    // A face of its own colour.
    const TopoDS_Shape root = part.BRepRepresentation().Roots()[0].Shape();
    TopExp_Explorer faces(root, TopAbs_FACE);
    const ModelData_Appearance blue(ModelData_Color(0, 0, 1));
    // The part refers to the element inside the model, so the colour set here is what the mesher
    // finds when it is given the model.
    part.BRepRepresentation().SetAppearance(faces.Current(), blue);

    ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(granularity, true)).Compute(model);
    // Each granularity has a representation bit of its own: 0 gives 0x10, 1 gives 0x20 and 2 gives
    // 0x40. Asking for exactly that bit shows that the mesh was stored under the level requested.
    const unsigned level = 0x10u << granularity;
    const ModelData_PolyRepresentation poly = part.PolyRepresentation(level);
    ASSERT_FALSE(poly.IsNull());
    const ModelData_PolyShapeList sets = poly.Get();
    EXPECT_EQ(sets.Size(), 3u);  // one set per face
    std::size_t count = 0;
    int blueSets = 0;
    for (std::size_t i = 0; i < sets.Size(); ++i) {
      const ModelData_IndexedTriangleSet& set = sets.Element(i);
      // The total runs over the three faces of the cylinder. A flat face gains triangles through
      // its finer rim and the curved side through its finer steps, so the total has to grow
      // strictly from one granularity to the next.
      count += set.NumberOfFaces();
      EXPECT_TRUE(set.HasNormals());
      blueSets += set.Appearance() == blue ? 1 : 0;
      if (set.Appearance() != blue) {
        EXPECT_EQ(set.Appearance().Color(), ModelData_Color(1, 0, 0));  // the part's
      }
    }
    EXPECT_EQ(blueSets, 1);
    triangles.push_back(count);
  }
  EXPECT_LT(triangles[0], triangles[1]);
  EXPECT_LT(triangles[1], triangles[2]);
}

TEST_F(FerroxStepRead, MesherLeavesPartsWithoutBRepAndCanLeaveTheModelUnchanged) {
  ModelData_Model model;
  // The first part holds an empty mesh representation and no B-rep, the second a B-rep and no
  // mesh, so one call of the mesher meets both kinds.
  ModelData_Part poly = ModelData_Part::Create("Mesh");
  poly.AddRepresentation(ModelData_PolyRepresentation::Create());
  ModelData_Part solid = ModelData_Part::Create("Solid");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(BRepPrimAPI_MakeBox(1, 2, 3).Shape());
  solid.AddRepresentation(brep);
  model.AddRoot(poly);
  model.AddRoot(solid);
  ModelAlgo_BRepMesher mesher;
  // With false as second argument the computed mesh is not added to the model: the solid still has
  // its B-rep as its one representation. The same mesher then runs again with true and adds it.
  mesher.Compute(model, false);
  int count = 0;
  for (ModelData_Part::RepresentationIterator it(solid); it.HasNext(); it.Next()) ++count;
  EXPECT_EQ(count, 1);
  mesher.Compute(model, true);
  // A box has six faces, and the mesh holds one triangle set per face.
  EXPECT_EQ(solid.PolyRepresentation(ModelData_RM_MediumPoly).Get().Size(), 6u);
  count = 0;
  for (ModelData_Part::RepresentationIterator it(poly); it.HasNext(); it.Next()) ++count;
  // The part without a B-rep keeps the one representation it came with: nothing was added to it
  // and nothing replaced.
  EXPECT_EQ(count, 1);
}

TEST_F(FerroxStepRead, StepWriterKeepsColoursOfPartsAndFacesAndAppliesScaledPlacements) {
  const std::string path = Write("cylinder.step", BRepPrimAPI_MakeCylinder(10, 30).Shape(), false);
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Part part(ModelData_Model::ElementIterator(model).Next());
  const TopoDS_Shape root = part.BRepRepresentation().Roots()[0].Shape();
  TopExp_Explorer faces(root, TopAbs_FACE);
  // The face colour is set on the one part that both instances below refer to, so the plain and
  // the doubled copy must each come back with one blue face on a red part.
  part.BRepRepresentation().SetAppearance(faces.Current(), ModelData_Appearance(ModelData_Color(0, 0, 1)));
  // A second root: the part placed at twice its size.
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  top.AddInstance(part, ModelData_Transformation(), "Plain");
  gp_Trsf doubled;
  // Scaling about the origin by 2 multiplies volumes by 2 x 2 x 2 = 8.
  doubled.SetScale(gp_Pnt(0, 0, 0), 2);
  top.AddInstance(part, ModelData_Transformation(doubled), "Doubled");
  ModelData_Model assembly;
  assembly.AddRoot(top);

  const ModelData_Model back = RoundTrip(assembly, "written.step");
  const ModelData_Assembly backTop(ModelData_Model::ElementIterator(back).Next());
  ASSERT_EQ(backTop.Instances().size(), 2u);
  std::vector<double> volumes;
  for (const ModelData_Instance& instance : backTop.Instances()) {
    const ModelData_Part backPart(instance.Reference());
    ASSERT_FALSE(backPart.IsNull());
    EXPECT_EQ(backPart.Appearance().Color(), ModelData_Color(1, 0, 0)) << instance.Name().ToUTF8().String();
    const TopoDS_Shape shape = backPart.BRepRepresentation().Roots()[0].Shape();
    // Multiplying by the cube of the instance's scale makes the check independent of where the
    // scale ends up: a shape already built at double size has 8 times the volume with factor 1,
    // while an unscaled shape under a placement of scale 2 gives 1 x 8.
    volumes.push_back(Volume(shape) * std::pow(instance.Transformation().Trsf().ScaleFactor(), 3));
    int blue = 0;
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
      blue += backPart.BRepRepresentation().Appearance(face.Current()).Color() == ModelData_Color(0, 0, 1) ? 1 : 0;
    }
    EXPECT_EQ(blue, 1) << instance.Name().ToUTF8().String();
  }
  const double volume = Volume(root);
  EXPECT_NEAR(volumes[0], volume, 1e-6 * volume);
  // The tolerance grows with the expected value, so the relative precision stays at one part in a
  // million for both instances.
  EXPECT_NEAR(volumes[1], 8 * volume, 8e-6 * volume);
}

// Bodies (named root shapes) and instances keep their colours, as
// OpenCASCADE reads the written file, and the solids come back valid.
TEST_F(FerroxStepRead, StepWriterKeepsBodyAndInstanceColours) {
  // Two boxes of side 10 with a gap of 10 between them form one part. The left one gets a name and
  // a colour, the right one neither, so a colour or name given to the wrong body can be told
  // apart.
  ModelData_Part part = ModelData_Part::Create("Pair");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  const TopoDS_Shape left = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  const TopoDS_Shape right = BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 10, 10, 10).Shape();
  brep.Add(left);
  brep.Add(right);
  brep.SetName(left, "Left");
  brep.SetAppearance(left, ModelData_Appearance(ModelData_Color(1, 0, 0)));
  // A face colour on the second body, which the writer maps into that
  // body's copy (not the first's).
  const TopoDS_Shape rightFace = TopExp_Explorer(right, TopAbs_FACE).Current();
  brep.SetAppearance(rightFace, ModelData_Appearance(ModelData_Color(0, 0, 1)));
  part.AddRepresentation(brep);
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  // OpenCASCADE's writer finds an instance by its placed shape: the two
  // stand apart, and away from the part's own place.
  gp_Trsf near, apart;
  near.SetTranslation(gp_Vec(0, -50, 0));
  apart.SetTranslation(gp_Vec(0, 50, 0));
  top.AddInstance(part, ModelData_Transformation(near), "Plain");
  ModelData_Instance green = top.AddInstance(part, ModelData_Transformation(apart), "Green");
  green.SetAppearance(ModelData_Appearance(ModelData_Color(0, 1, 0)));
  ModelData_Model model;
  model.AddRoot(top);
  const std::string written = (myFolder / "bodies.step").native();
  ASSERT_TRUE(WriteStep(model, written));

  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  // Names and colours are picked up during the transfer, so both modes are switched on before it.
  reader.SetNameMode(true);
  reader.SetColorMode(true);
  ASSERT_EQ(reader.ReadFile(written.c_str()), IFSelect_RetDone);
  ASSERT_TRUE(reader.Transfer(document));
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  // Gives an empty text for a label without a name, so the comparisons below report a missing name
  // rather than dereference a null attribute.
  auto name = [](const TDF_Label& label) {
    Handle(TDataStd_Name) attribute;
    return label.FindAttribute(TDataStd_Name::GetID(), attribute)
               ? std::string(TCollection_AsciiString(attribute->Get()).ToCString())
               : std::string();
  };
  // Looks for a general colour first and then for a surface colour, since a reader may file a
  // style under either. The conversion to int cuts off decimals, so a digit is 1 just for a full
  // component: green gives "010", and a colour of 0.9 would print as 0.
  auto colour = [&](const TDF_Label& label) {
    Quantity_Color found;
    if (!colours->GetColor(label, XCAFDoc_ColorGen, found) && !colours->GetColor(label, XCAFDoc_ColorSurf, found)) {
      return std::string("none");
    }
    return std::to_string(int(found.Red())) + std::to_string(int(found.Green())) + std::to_string(int(found.Blue()));
  };
  TDF_LabelSequence roots;
  // Free shapes are those no assembly uses as a component, so the part inside "Top" is not counted
  // and one root remains.
  shapes->GetFreeShapes(roots);
  ASSERT_EQ(roots.Length(), 1);
  TDF_LabelSequence components;
  XCAFDoc_ShapeTool::GetComponents(roots.First(), components);
  ASSERT_EQ(components.Length(), 2);
  // OpenCASCADE's label sequences count from 1. The first instance must have no colour of its own:
  // the part's colours must not be copied up to it, nor the green of its neighbour.
  EXPECT_EQ(name(components.Value(1)) + " " + colour(components.Value(1)), "Plain none");
  EXPECT_EQ(name(components.Value(2)) + " " + colour(components.Value(2)), "Green 010");
  TDF_Label referred;
  // A component carries a placement and a reference; the bodies and faces with their names and
  // colours hang on the label of the part it refers to.
  ASSERT_TRUE(XCAFDoc_ShapeTool::GetReferredShape(components.Value(1), referred));
  // The body named "Left" is red; the other body has no colour of its own.
  std::vector<std::string> bodies;
  TDF_LabelSequence subshapes;
  XCAFDoc_ShapeTool::GetSubShapes(referred, subshapes);
  for (const TDF_Label& subshape : subshapes) {
    if (XCAFDoc_ShapeTool::GetShape(subshape).ShapeType() == TopAbs_SOLID) {
      bodies.push_back(name(subshape) + " " + colour(subshape));
    }
  }
  EXPECT_NE(std::find(bodies.begin(), bodies.end(), "Left 100"), bodies.end()) << testing::PrintToString(bodies);
  int blueFaces = 0;
  for (const TDF_Label& subshape : subshapes) {
    // The comparison adds 1 for a blue face and 0 otherwise. A total of 1 means the colour reached
    // one face and was not spread over its body or repeated on the other one.
    blueFaces += XCAFDoc_ShapeTool::GetShape(subshape).ShapeType() == TopAbs_FACE && colour(subshape) == "001";
  }
  EXPECT_EQ(blueFaces, 1);
  int solids = 0;
  for (TopExp_Explorer solid(XCAFDoc_ShapeTool::GetShape(referred), TopAbs_SOLID); solid.More(); solid.Next()) {
    EXPECT_TRUE(BRepCheck_Analyzer(solid.Current()).IsValid());
    // Each box measures 10 x 10 x 10, so a solid that lost a face or was merged with the other one
    // would miss 1000.
    EXPECT_NEAR(Volume(solid.Current()), 1000, 1e-6);
    ++solids;
  }
  EXPECT_EQ(solids, 2);
  document->Close();
}

// Instances at the part's own place, with no placement or with the
// identity's values, keep their names as the moved one does.
TEST_F(FerroxStepRead, StepWriterNamesInstancesAtThePartsOwnPlace) {
  ModelData_Part part = ModelData_Part::Create("Block");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
  part.AddRepresentation(brep);
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  gp_Trsf values, moved;
  // The twelve numbers are the rows of a 3 x 4 identity matrix. OpenCASCADE marks a transformation
  // set this way as a general one, not as the identity, so a test of the form alone would tell it
  // from the default one used for "Home" although both leave the part in place.
  values.SetValues(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0);
  moved.SetTranslation(gp_Vec(50, 0, 0));
  top.AddInstance(part, ModelData_Transformation(), "Home");
  top.AddInstance(part, ModelData_Transformation(values), "Values");
  top.AddInstance(part, ModelData_Transformation(moved), "Moved");
  ModelData_Model model;
  model.AddRoot(top);
  const std::string written = (myFolder / "home.step").native();
  ASSERT_TRUE(WriteStep(model, written));

  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(true);
  ASSERT_EQ(reader.ReadFile(written.c_str()), IFSelect_RetDone);
  ASSERT_TRUE(reader.Transfer(document));
  TDF_LabelSequence roots, components;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
  ASSERT_EQ(roots.Length(), 1);
  XCAFDoc_ShapeTool::GetComponents(roots.First(), components);
  std::vector<std::string> names;
  for (const TDF_Label& component : components) {
    Handle(TDataStd_Name) name;
    names.push_back(component.FindAttribute(TDataStd_Name::GetID(), name)
                        ? std::string(TCollection_AsciiString(name->Get()).ToCString())
                        : std::string());
  }
  // The comparison covers the order too: components come back in the order in which the instances
  // were added.
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Values", "Moved"}));
  document->Close();
}

// OpenCASCADE writes no tessellated STEP: a part of triangles alone is
// written as planar faces, one per triangle, sharing the edges of their
// set; a part holding nothing is passed over, and a model of such parts is
// refused.
TEST_F(FerroxStepRead, StepWriterWritesTrianglesAsFacesAndRefusesAModelWithoutGeometry) {
  ModelData_Model model;
  ModelData_Part mesh = ModelData_Part::Create("Mesh");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  // A unit square of two triangles and a triangle without area.
  ModelData_IndexedTriangleSet set({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0}, {}, {0, 1, 2, 0, 2, 3, 0, 1, 4});
  // Point 4 at (2, 0, 0) lies on the line through points 0 and 1, which makes (0, 1, 4) the
  // triangle without area. The colour has to be set before the set is moved into the
  // representation on the next line.
  set.SetAppearance(ModelData_Appearance(ModelData_Color(0, 0, 1)));
  poly.Add(std::move(set));
  mesh.AddRepresentation(poly);
  model.AddRoot(mesh);
  const ModelData_Model back = RoundTrip(model, "mesh.step");
  const ModelData_Part part(ModelData_Model::ElementIterator(back).Next());
  ASSERT_FALSE(part.IsNull());
  ASSERT_EQ(part.BRepRepresentation().Roots().size(), 1u);
  const TopoDS_Shape shape = part.BRepRepresentation().Roots()[0].Shape();
  // The set comes back as one shell and not as loose faces, which is what lets its triangles share
  // edges.
  EXPECT_EQ(shape.ShapeType(), TopAbs_SHELL);
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  // The map keeps a shape once whatever its orientation. Two triangles have 6 sides, and the
  // diagonal, run through in opposite directions, counts once, which gives 5. Unshared edges would
  // give 6, and a face for the third triangle would raise the first count to 3.
  EXPECT_EQ(faces.Extent(), 2);
  EXPECT_EQ(edges.Extent(), 5);  // the diagonal is shared
  EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
  GProp_GProps area;
  BRepGProp::SurfaceProperties(shape, area);
  EXPECT_NEAR(area.Mass(), 1.0, 1e-9);
  // The colour was given to the triangle set and is found on the part after reading.
  EXPECT_EQ(part.Appearance().Color(), ModelData_Color(0, 0, 1));

  // Under a mirror through z = 0 the square faces -z, as the mirrored
  // surface does.
  for (const bool mirrored : {false, true}) {
    ModelData_Assembly top = ModelData_Assembly::Create("Top");
    gp_Trsf placement;
    // A mirror built from a gp_Ax2 reflects in the plane through its origin, square to its main
    // direction, so z becomes -z. The square lies in that plane and stays where it is; its
    // orientation is all that can show the mirror.
    if (mirrored) placement.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)));
    top.AddInstance(mesh, ModelData_Transformation(placement), "Placed");
    ModelData_Model placedModel;
    placedModel.AddRoot(top);
    const std::string placedPath = (myFolder / "placed.step").native();
    ASSERT_TRUE(WriteStep(placedModel, placedPath));
    STEPControl_Reader placedReader;
    ASSERT_EQ(placedReader.ReadFile(placedPath.c_str()), IFSelect_RetDone);
    // OneShape returns what has been transferred so far, so the transfer has to come first.
    placedReader.TransferRoots();
    for (TopExp_Explorer face(placedReader.OneShape(), TopAbs_FACE); face.More(); face.Next()) {
      BRepGProp_Face props(TopoDS::Face(face.Current()));
      double u0, u1, v0, v1;
      props.Bounds(u0, u1, v0, v1);
      gp_Pnt at;
      gp_Vec normal;
      // This normal takes the face's orientation into account. The faces are planar, so the middle
      // of the parameter range serves as well as a point inside the triangle. Unmirrored, the
      // corners (0, 0), (1, 0), (1, 1) run counterclockwise seen from above, which gives a
      // positive z.
      props.Normal((u0 + u1) / 2, (v0 + v1) / 2, at, normal);
      EXPECT_EQ(normal.Z() < 0, mirrored) << normal.Z();
    }
  }

  ModelData_Model nothing;
  nothing.AddRoot(ModelData_Part::Create("Empty"));
  // Drops what the earlier writes may have logged, since the exact number and order of lines is
  // checked below.
  myLines->lines.clear();
  STEP_Writer refusing;
  refusing.Transfer(nothing);
  const std::string refused = (myFolder / "empty.step").native();
  EXPECT_FALSE(refusing.WriteFile(Base_UTF16String(refused)));
  EXPECT_FALSE(boost::filesystem::exists(refused));
  ASSERT_EQ(myLines->lines.size(), 2u);
  EXPECT_EQ(myLines->lines[0], "part \"Empty\" has no B-rep and is not written");
  EXPECT_NE(myLines->lines[1].find("nothing to write: the model holds no shape"), std::string::npos);
}

// A sub-assembly that writes nothing, used twice at each of 20 levels beside
// a box: it is walked once, not once per path (2^20), and its part is
// warned about once.
TEST_F(FerroxStepRead, StepWriterWalksASharedAssemblyThatWritesNothingOnce) {
  // Each round wraps the element of the round before, so the next level's two instances refer to
  // one shared assembly. After 20 rounds the graph has 20 assemblies and one part, yet 1,048,576
  // paths lead down to that part.
  ModelData_SceneGraphElement below = ModelData_Part::Create("Empty");
  for (int level = 0; level < 20; ++level) {
    ModelData_Assembly assembly = ModelData_Assembly::Create("Level");
    assembly.AddInstance(below, ModelData_Transformation(), "a");
    assembly.AddInstance(below, ModelData_Transformation(), "b");
    below = assembly;
  }
  ModelData_Part box = ModelData_Part::Create("Box");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(BRepPrimAPI_MakeBox(1, 1, 1).Shape());
  box.AddRepresentation(brep);
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  top.AddInstance(below, ModelData_Transformation(), "Nothing");
  // The box gives the writer something to write, so the file is produced and the "nothing to
  // write" message stays out of the expected lines.
  top.AddInstance(box, ModelData_Transformation(), "Box");
  ModelData_Model model;
  model.AddRoot(top);
  myLines->lines.clear();
  // The steady clock can't jump when the system time is set. The limit of two seconds is generous
  // for a walk over some twenty elements, whereas following every path would mean over a million
  // visits.
  const auto start = std::chrono::steady_clock::now();
  STEP_Writer writer;
  writer.Transfer(model);
  EXPECT_TRUE(writer.WriteFile(Base_UTF16String((myFolder / "shared-nothing.step").native())));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
  // Comparing the whole list catches a warning repeated per instance as well as one that is
  // missing.
  EXPECT_EQ(myLines->lines, std::vector<std::string>{"part \"Empty\" has no B-rep and is not written"});
}

}  // namespace ferrox_step_read_test
