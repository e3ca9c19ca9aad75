// IGES_Reader and VRML_Reader through OpenCASCADE: IGES files written here
// by OpenCASCADE's own writers come back as B-rep parts with their names,
// colours and units; VRML 2.0 scenes as triangle sets per shape with their
// colours and placements, in metres; bad files are refused without a crash.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <IGESControl_Writer.hxx>
#include <Quantity_Color.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <VrmlAPI_Writer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/IGES_Reader.h"
#include "kit/Exchange/VRML_Reader.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Part.h"
#include "ScratchFolderTest.h"

namespace ferrox_iges_vrml_read_test {

using namespace ferrox;

class FerroxIgesVrmlRead : public ferrox_kit_test::ScratchFolderTest {
protected:
  FerroxIgesVrmlRead() : ScratchFolderTest("ferroxIgesVrml") {}
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
};

// A 40 x 30 x 20 mm box named "Box", red, written by OpenCASCADE's IGES
// writer for XCAF documents.
void WriteColouredBox(const std::string& path) {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  const TDF_Label label =
      XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(BRepPrimAPI_MakeBox(40, 30, 20).Shape(), false);
  TDataStd_Name::Set(label, "Box");
  XCAFDoc_DocumentTool::ColorTool(document->Main())
      ->SetColor(label, Quantity_Color(1, 0, 0, Quantity_TOC_RGB), XCAFDoc_ColorGen);
  IGESCAFControl_Writer writer;
  writer.SetColorMode(true);
  writer.SetNameMode(true);
  ASSERT_TRUE(writer.Transfer(document));
  ASSERT_TRUE(writer.Write(path.c_str()));
  document->Close();
}

template <class Reader>
ModelData_Model Read(const std::string& path, Base_LengthUnit unit = Base_LU_Millimeters) {
  Reader reader;
  reader.Parameters().SetLengthUnit(unit);
  EXPECT_TRUE(reader.ReadFile(Base_UTF16String(path))) << path;
  ModelData_Model model;
  EXPECT_TRUE(reader.Transfer(model)) << path;
  return model;
}

// The parts the walk reaches, once per instance path.
class Parts : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part& part) override { parts.push_back(part); }
  std::vector<ModelData_Part> parts;
};

std::vector<ModelData_Part> PartsOf(const ModelData_Model& model) {
  Parts parts;
  model.Accept(parts);
  return parts.parts;
}

TEST_F(FerroxIgesVrmlRead, AnIgesBoxKeepsItsNameColourAndVolume) {
  const std::string path = Path("box.igs");
  WriteColouredBox(path);
  const ModelData_Model model = Read<IGES_Reader>(path);
  const std::vector<ModelData_Part> parts = PartsOf(model);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].Name().ToUTF8().String(), "Box");
  const ModelData_BRepRepresentation brep = parts[0].BRepRepresentation();
  ASSERT_FALSE(brep.IsNull());
  ASSERT_EQ(brep.Roots().size(), 1u);
  GProp_GProps volume;
  BRepGProp::VolumeProperties(brep.Roots()[0].Shape(), volume);
  EXPECT_NEAR(volume.Mass(), 40.0 * 30.0 * 20.0, 1e-6 * 24000);
  // The colour is on the part, its body or its faces.
  ModelData_Appearance appearance = parts[0].Appearance();
  if (appearance.IsNull()) appearance = brep.Appearance(brep.Roots()[0].Shape());
  for (TopExp_Explorer faces(brep.Roots()[0].Shape(), TopAbs_FACE); appearance.IsNull() && faces.More();
       faces.Next()) {
    appearance = brep.Appearance(faces.Current());
  }
  ASSERT_FALSE(appearance.IsNull());
  EXPECT_EQ(appearance.Color().R(), 1.0f);
  EXPECT_EQ(appearance.Color().G(), 0.0f);
  EXPECT_EQ(appearance.Color().B(), 0.0f);
  // Meshed into the box's 12 triangles.
  const ModelData_PolyRepresentation poly = ModelAlgo_BRepMesher().Compute(parts[0], false);
  std::size_t triangles = 0;
  const ModelData_PolyShapeList sets = poly.Get();
  for (std::size_t i = 0; i < sets.Size(); ++i) triangles += sets.Element(i).NumberOfFaces();
  EXPECT_EQ(triangles, 12u);
}

// The file's declared unit (inches here) becomes the unit asked for.
TEST_F(FerroxIgesVrmlRead, IgesUnitsAreConvertedIntoTheRequestedUnit) {
  const std::string path = Path("inch.igs");
  IGESControl_Writer writer("IN", 0);
  // The shape is in millimetres, the file in inches: 25.4 mm is 1 inch.
  ASSERT_TRUE(writer.AddShape(BRepPrimAPI_MakeBox(25.4, 50.8, 76.2).Shape()));
  writer.ComputeModel();
  ASSERT_TRUE(writer.Write(path.c_str()));
  const struct {
    Base_LengthUnit unit;
    double size;  // of the box's first side
  } cases[] = {{Base_LU_Millimeters, 25.4}, {Base_LU_Meters, 0.0254}, {Base_LU_Inches, 1.0}};
  for (const auto& c : cases) {
    const std::vector<ModelData_Part> parts = PartsOf(Read<IGES_Reader>(path, c.unit));
    ASSERT_EQ(parts.size(), 1u);
    Bnd_Box box;
    for (const ModelData_Shape& root : parts[0].BRepRepresentation().Roots()) BRepBndLib::Add(root.Shape(), box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // The box's own tolerance widens it a little.
    EXPECT_NEAR(x1 - x0, c.size, 1e-3 * c.size) << c.unit;
    EXPECT_NEAR(z1 - z0, 3 * c.size, 1e-3 * c.size) << c.unit;
  }
}

// A scene of two shapes: a red quad moved by a Transform and a blue
// triangle, in metres.
const char* const kScene =
    "#VRML V2.0 utf8\n"
    "# two shapes\n"
    "Transform {\n"
    "  translation 1 0 0\n"
    "  children [\n"
    "    Shape {\n"
    "      appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
    "      geometry IndexedFaceSet {\n"
    "        coord Coordinate { point [ 0 0 0, 0.01 0 0, 0.01 0.02 0, 0 0.02 0 ] }\n"
    "        coordIndex [ 0 1 2 3 -1 ]\n"
    "      }\n"
    "    }\n"
    "  ]\n"
    "}\n"
    "Shape {\n"
    "  appearance Appearance { material Material { diffuseColor 0 0 1 transparency 0.25 } }\n"
    "  geometry IndexedFaceSet {\n"
    "    coord Coordinate { point [ 0 0 0, 0.03 0 0, 0 0 0.04 ] }\n"
    "    coordIndex [ 0 1 2 -1 ]\n"
    "  }\n"
    "}\n";

struct SetFacts {
  std::size_t triangles = 0;
  float low[3] = {1e30f, 1e30f, 1e30f};
  float high[3] = {-1e30f, -1e30f, -1e30f};
  ModelData_Color color;
};

std::vector<SetFacts> SetsOf(const ModelData_Part& part) {
  std::vector<SetFacts> facts;
  const ModelData_PolyShapeList sets = part.FinestPolyRepresentation().Get();
  for (std::size_t i = 0; i < sets.Size(); ++i) {
    const ModelData_IndexedTriangleSet& set = sets.Element(i);
    SetFacts f;
    f.triangles = set.NumberOfFaces();
    for (std::size_t k = 0; k < set.Positions().size(); ++k) {
      f.low[k % 3] = std::min(f.low[k % 3], set.Positions()[k]);
      f.high[k % 3] = std::max(f.high[k % 3], set.Positions()[k]);
    }
    if (!set.Appearance().IsNull()) f.color = set.Appearance().Color();
    facts.push_back(f);
  }
  return facts;
}

TEST_F(FerroxIgesVrmlRead, AVrmlSceneGivesOneColouredTriangleSetPerShape) {
  const std::string path = Write("scene.wrl", kScene);
  const struct {
    Base_LengthUnit unit;
    float millimetres;  // per unit
  } cases[] = {{Base_LU_Millimeters, 1.0f}, {Base_LU_Meters, 1000.0f}};
  for (const auto& c : cases) {
    const std::vector<ModelData_Part> parts = PartsOf(Read<VRML_Reader>(path, c.unit));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Name().ToUTF8().String(), "scene");
    EXPECT_TRUE(parts[0].BRepRepresentation().IsNull());  // polygonal only
    std::vector<SetFacts> sets = SetsOf(parts[0]);
    ASSERT_EQ(sets.size(), 2u);
    if (sets[0].triangles != 2) std::swap(sets[0], sets[1]);
    // The quad, split into two triangles, 1 m along X.
    EXPECT_EQ(sets[0].triangles, 2u);
    EXPECT_NEAR(sets[0].low[0] * c.millimetres, 1000.0f, 1e-3f);
    EXPECT_NEAR(sets[0].high[0] * c.millimetres, 1010.0f, 1e-3f);
    EXPECT_NEAR(sets[0].high[1] * c.millimetres, 20.0f, 1e-3f);
    EXPECT_EQ(sets[0].color.R(), 1.0f);
    EXPECT_EQ(sets[0].color.B(), 0.0f);
    // The triangle, blue and a quarter transparent.
    EXPECT_EQ(sets[1].triangles, 1u);
    EXPECT_NEAR(sets[1].high[0] * c.millimetres, 30.0f, 1e-3f);
    EXPECT_NEAR(sets[1].high[2] * c.millimetres, 40.0f, 1e-3f);
    EXPECT_EQ(sets[1].color.B(), 1.0f);
    EXPECT_NEAR(sets[1].color.A(), 0.75f, 1e-6f);
  }
}

// OpenCASCADE's own VRML 2.0 writer on a meshed box: the file's 12 triangles.
TEST_F(FerroxIgesVrmlRead, AVrmlBoxWrittenByOpenCascadeKeepsItsTriangles) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
  BRepMesh_IncrementalMesh(box, 0.1);
  VrmlAPI_Writer writer;
  writer.SetRepresentation(VrmlAPI_ShadedRepresentation);
  ASSERT_TRUE(writer.Write(box, Path("box.wrl").c_str(), 2));
  const std::vector<ModelData_Part> parts = PartsOf(Read<VRML_Reader>(Path("box.wrl")));
  ASSERT_EQ(parts.size(), 1u);
  std::size_t triangles = 0;
  for (const SetFacts& set : SetsOf(parts[0])) triangles += set.triangles;
  EXPECT_EQ(triangles, 12u);
}

// A triangle, then groups each holding the one before twice: 2^levels
// shapes from a few lines.
std::string Doubling(int levels) {
  std::string text =
      "#VRML V2.0 utf8\nDEF L0 Shape { geometry IndexedFaceSet {\n"
      "  coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n";
  for (int i = 1; i <= levels; ++i) {
    text += "DEF L" + std::to_string(i) + " Group { children [ USE L" + std::to_string(i - 1) + " USE L" +
            std::to_string(i - 1) + " ] }\n";
  }
  return text;
}

// Bad files: ReadFile (or, for a file OpenCASCADE parses but cannot
// translate, Transfer) answers false with the parse failure, and nothing
// crashes. A valid file that holds nothing transfers an empty model.
TEST_F(FerroxIgesVrmlRead, BadFilesAreRefusedWithTheirReason) {
  WriteColouredBox(Path("whole.igs"));
  std::ifstream whole(Path("whole.igs"), std::ios::binary);
  std::stringstream bytes;
  bytes << whole.rdbuf();
  const std::string igs = bytes.str();
  const std::size_t middle = igs.rfind('\n', igs.size() / 2) + 1;  // a record's end
  const std::string scene = kScene;
  boost::filesystem::create_directories(Path("folder.wrl"));
  const struct {
    bool vrml;
    std::string path;
    bool parsed;  // ReadFile succeeds, Transfer refuses
    const char* reason;
  } cases[] = {
      {false, Path("missing.igs"), false, "No such file or directory"},
      {false, Write("junk.igs", std::string(4096, '\x7f')), false,
       "not an IGES file that can be read: a record that is not 80 columns long"},
      {false, Write("long.igs", std::string(81, ' ') + "\n"), false,
       "not an IGES file that can be read: a record that is not 80 columns long"},
      {false, Write("empty.igs", ""), false, "not an IGES file that can be read: sections missing or incomplete"},
      {false, Write("half.igs", igs.substr(0, middle)), false,
       "not an IGES file that can be read: sections missing or incomplete"},
      {false, Write("order.igs", igs.substr(middle) + igs.substr(0, middle)), false,
       "not an IGES file that can be read: records out of their sections' order"},
      // A shell naming a face the file lacks: OpenCASCADE's transfer would
      // crash on it.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/dangling-face.igs", false,
       "not an IGES file that can be read: a shell naming a face the file lacks"},
      // Files the fuzz target found that crash OpenCASCADE's reading or
      // transfer: a directory entry with bytes for numbers, a loop whose
      // edge list pointer is garbage, a singular transformation of a B-rep.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/bad-directory.igs", false,
       "not an IGES file that can be read: a directory entry whose fields are not numbers"},
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/bad-loop.igs", false,
       "not an IGES file that can be read: a loop whose edges cannot be read"},
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/singular-matrix.igs", false,
       "not an IGES file that can be read: a transformation matrix that is no rotation"},
      // A loop edge that is the sixth member of a list of three: a null edge
      // in the transfer.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/loop-member.igs", false,
       "not an IGES file that can be read: a loop naming a member its edge or vertex list lacks"},
      // A loop whose fourth edge is of kind 1 (a vertex) in an edge list:
      // the transfer's wire repair never ended on it.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/loop-edge-kind.igs", false,
       "not an IGES file that can be read: a loop whose edge kind does not match its list"},
      // A shell whose face count is no integer (3.5): its reading took a face
      // that does not exist.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/bad-shell-count.igs", false,
       "not an IGES file that can be read: a shell whose faces cannot be read"},
      // A composite curve listing the curve on a surface whose model-space
      // curve it is: the transfer recursed until the stack ran out.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/self-holding-curve.igs", false,
       "not an IGES file that can be read: a curve or surface that holds itself"},
      // An arc whose start point is written 3.9370078E74-02 (an exponent's
      // digits garbled) transferred as an edge bounded by NaN, and meshing
      // its face took memory without end; the garbled number is refused
      // before OpenCASCADE reads it (the transfer's own check of edge ranges
      // stays behind it).
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/nan-arc.igs", false,
       "not an IGES file that can be read: the entity of directory line 27 (type 100) holds a parameter that is no "
       "number (3.9370078E74-02)"},
      // Edits of the B-rep cylinder: an arc whose start point is its centre
      // (the transfer's edge repair never ended on it), the same arc's start
      // written with a letter among its digits (OpenCASCADE read it as 0), a
      // solid whose shell is a line and an edge whose vertex is the seventh
      // of a list of two (the transfer crashed on both), a face whose loop is
      // an edge list.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/arc-start-at-centre.igs", false,
       "not an IGES file that can be read: the entity of directory line 19 (type 100) is a circular arc whose start "
       "point is its centre"},
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/garbled-number.igs", false,
       "not an IGES file that can be read: the entity of directory line 19 (type 100) holds a parameter that is no "
       "number (3.9370C7874E-02)"},
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/shell-is-line.igs", false,
       "not an IGES file that can be read: the entity of directory line 1 (type 186) names no shell"},
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/vertex-beyond-list.igs", false,
       "not an IGES file that can be read: the entity of directory line 17 (type 504) names a vertex its vertex list "
       "lacks"},
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/face-loop-is-edge-list.igs", false,
       "not an IGES file that can be read: the entity of directory line 5 (type 510) names no loop"},
      // Knots of a B-spline curve (written by OpenCASCADE from the NURBS
      // fixture) that are no knot vector of its degree: the first repeated
      // four times at degree 2, and knots that decrease. A mutant of a real
      // file whose first knot was written three times at degree 1 crashed
      // the transfer.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/knot-repeated.igs", false,
       "not an IGES file that can be read: the entity of directory line 23 (type 126) holds a knot repeated more than "
       "its degree + 1 (3) times"},
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/knots-decrease.igs", false,
       "not an IGES file that can be read: the entity of directory line 23 (type 126) holds knots that decrease"},
      // The plane at 1.D999 with its directory entry's line count 0 (found
      // by the fuzz target): the checks did not see its parameters, which
      // OpenCASCADE's parser read anyway, and the transfer stalled.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/plane-without-lines.igs", false,
       "not an IGES file that can be read: the entity of directory line 5 (type 108) names parameter lines the file "
       "lacks"},
      // A parameter that is a sign after digits ("3+", found by the fuzz
      // target: it ended the process with an exception from the number
      // conversion, then read as some other number) is no number.
      {false, FERROX_KIT_FUZZ_CORPUS "/iges/sign-parameter.igs", false,
       "not an IGES file that can be read: the entity of directory line 25 (type 102) holds a parameter that is no "
       "number (3+)"},
      {true, Path("missing.wrl"), false, "No such file or directory"},
      {true, Path("folder.wrl"), false, "Is a directory"},
      {true, Write("v1.wrl", "#VRML V1.0 ascii\nSeparator { }\n"), false, "not a VRML 2.0 file"},
      {true, Write("empty.wrl", ""), false, "not a VRML 2.0 file"},
      {true, Write("junk.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord [ } } }\n"), false,
       "a syntax error"},
      {true, Write("half.wrl", scene.substr(0, scene.size() / 2)), false, "unexpected end of the file"},
      // Scenes OpenCASCADE's conversion would crash on, or never finish.
      {true, Write("loop.wrl", "#VRML V2.0 utf8\nInline { url \"loop.wrl\" }\n"), false,
       "the file inlines other files, which are not read"},
      {true, Write("nocoord.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] } }\n"),
       false, "a face set without coordinates"},
      {true, Write("nolinecoord.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedLineSet { coordIndex [ 0 1 -1 ] } }\n"),
       false, "a line set without coordinates"},
      {true, Write("index.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n"
                                "  coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                                "  coordIndex [ 0 1 2 -1, 0 1 7 -1 ] } }\n"),
       false, "a coordinate index beyond the points"},
      {true, Write("self.wrl", "#VRML V2.0 utf8\nDEF G Group { children [ USE G ] }\n"), false,
       "a group that holds itself"},
      {true, Write("doubling.wrl", Doubling(30)), false, "the scene places more than 1000000 shapes"},
  };
  for (const auto& c : cases) {
    myErrors->lines.clear();
    std::unique_ptr<Base_Reader> reader;
    if (c.vrml) {
      reader = std::make_unique<VRML_Reader>();
    } else {
      reader = std::make_unique<IGES_Reader>();
    }
    EXPECT_EQ(reader->ReadFile(Base_UTF16String(c.path)), c.parsed) << c.path;
    ModelData_Model model;
    EXPECT_FALSE(reader->Transfer(model)) << c.path;
    ASSERT_EQ(myErrors->lines.size(), 1u) << c.path;
    EXPECT_EQ(myErrors->lines[0], "Failed to parse file " + c.path + " due to: " + c.reason);
  }
  // The word in a comment or a string is no Inline node.
  const std::string nothing =
      Write("nothing.wrl", "#VRML V2.0 utf8\n# Inline { url \"x.wrl\" }\nWorldInfo { title \"Inline\" }\n");
  EXPECT_TRUE(PartsOf(Read<VRML_Reader>(nothing)).empty());
  // Shared groups within the limit: every use is placed, 1 + 2 + ... + 1024.
  const std::vector<ModelData_Part> shared = PartsOf(Read<VRML_Reader>(Write("shared.wrl", Doubling(10))));
  ASSERT_EQ(shared.size(), 1u);
  std::size_t triangles = 0;
  for (const SetFacts& set : SetsOf(shared[0])) triangles += set.triangles;
  EXPECT_EQ(triangles, 2047u);
}

// The IGES text with one record's text edited (its first occurrence of
// `from` written as `to`), the record kept at 80 columns: blanks before its
// section letter are taken away or added.
std::string EditedRecord(const std::string& igs, const std::string& from, const std::string& to) {
  const std::size_t at = igs.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return igs;
  const std::size_t start = igs.rfind('\n', at) + 1;  // npos + 1 is 0
  std::string record = igs.substr(start, 80);
  record.replace(at - start, from.size(), to);
  // The blanks at the end of the text part (64 columns of a parameter
  // record, 72 of the others) absorb the change.
  const std::size_t text = record[72 + to.size() - from.size()] == 'P' ? 64 : 72;
  const std::size_t width = text + to.size() - from.size();
  std::string body = record.substr(0, width);
  body.erase(body.find_last_not_of(' ') + 1);
  EXPECT_LE(body.size(), text) << from;
  body.resize(text, ' ');
  return igs.substr(0, start) + body + record.substr(width) + igs.substr(start + 80);
}

// The IGES text with directory record n numbered n + 90 (columns 74 to 80).
std::string Renumbered(const std::string& igs, int n) {
  const auto number = [](int value) {
    std::string digits = std::to_string(value);
    return "D" + std::string(7 - digits.size(), '0') + digits;
  };
  std::string text = igs;
  const std::size_t at = text.find(number(n) + "\n");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, 8, number(n + 90));
  return text;
}

// The IGES text with the field of eight columns `field` (from 0) of record
// `record` ("D0000009", "P0000005") set to `value`.
std::string FieldSet(const std::string& igs, const std::string& record, std::size_t field, int value) {
  std::string text = igs;
  const std::size_t end = text.find(record + "\n");
  EXPECT_NE(end, std::string::npos) << record;
  if (end == std::string::npos) return text;
  const std::string digits = std::to_string(value);
  text.replace(end - 72 + 8 * field, 8, std::string(8 - digits.size(), ' ') + digits);
  return text;
}

// The IGES text with the entity of directory line n given another type,
// form and structure (fields of its two directory records), its parameter
// record holding `text` in place of `from`.
std::string Retyped(const std::string& igs, int n, const std::string& from, const std::string& text, int type, int form,
                    int structure = 0) {
  const auto field = [](int value) {
    const std::string digits = std::to_string(value);
    return std::string(8 - digits.size(), ' ') + digits;
  };
  std::string edited = EditedRecord(igs, from, text);
  const auto record = [&edited](int line) {
    const std::string number = std::to_string(line);
    const std::size_t at = edited.find("D" + std::string(7 - number.size(), '0') + number + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? std::string::npos : at - 72;
  };
  const std::size_t first = record(n);
  const std::size_t second = record(n + 1);
  if (first == std::string::npos || second == std::string::npos) return igs;
  edited.replace(first, 8, field(type));
  edited.replace(first + 16, 8, field(structure));
  edited.replace(second, 8, field(type));
  edited.replace(second + 32, 8, field(form));
  return edited;
}

// Numbers beyond a double and counts beyond the entity's parameters are
// refused before OpenCASCADE reads the file: a coordinate of 1.E999 made its
// transfer loop without end, a composite curve claiming 2,147,483,647 curves
// made its reading reserve 16 GB. Each refusal takes well under a second.
TEST_F(FerroxIgesVrmlRead, NumbersAndCountsOutsideTheFileAreRefused) {
  WriteColouredBox(Path("whole.igs"));
  std::ifstream whole(Path("whole.igs"), std::ios::binary);
  std::stringstream bytes;
  bytes << whole.rdbuf();
  const std::string igs = bytes.str();
  // The first line and composite curve of the box, and the directory line
  // of their entities (columns 66 to 72 of their parameter records).
  const std::size_t line = igs.find("\n110,") + 1;
  const std::size_t curve = igs.find("\n102,") + 1;
  const auto entity = [&igs](std::size_t record) { return std::to_string(std::stoi(igs.substr(record + 64, 8))); };
  const std::string lineText = igs.substr(line, igs.find(';', line) - line);
  const std::string curveText = igs.substr(curve, igs.find(',', curve + 4) - curve);
  const int curveRecord = std::stoi(igs.substr(curve + 73, 7));  // its parameter record's number
  const int curveDirectory = std::stoi(entity(curve));
  const auto Sequence = [](int n) {
    const std::string digits = std::to_string(n);
    return std::string(7 - digits.size(), '0') + digits;
  };
  const struct {
    const char* name;
    std::string text;
    std::string reason;
  } cases[] = {
      {"coordinate.igs", EditedRecord(igs, lineText, lineText.substr(0, lineText.rfind(',')) + ",1.E999"),
       "the entity of directory line " + entity(line) + " (type 110) holds a number beyond 1E100 in magnitude (1.E999)"},
      {"exponent-d.igs", EditedRecord(igs, lineText, lineText.substr(0, lineText.rfind(',')) + ",-2.5D400"),
       "the entity of directory line " + entity(line) + " (type 110) holds a number beyond 1E100 in magnitude (-2.5D400)"},
      // Within that bound but far beyond any part: an arc of a real part with
      // its centre moved to 1.D99 gave no edge, and the transfer's wire repair
      // crashed.
      {"far-line.igs", EditedRecord(igs, lineText, lineText.substr(0, lineText.rfind(',')) + ",-1.E20"),
       "the entity of directory line " + entity(line) + " (type 110) holds a coordinate beyond 1E10 in magnitude (-1.E20)"},
      {"scale.igs", EditedRecord(igs, ",1.,2,2HMM,", ",1.E999,2,2HMM,"),
       "the global section holds a number beyond 1E100 in magnitude (1.E999)"},
      {"curves.igs", EditedRecord(igs, curveText, "102,2147483647"),
       "the entity of directory line " + entity(curve) +
           " (type 102) claims 2147483647 members of a list, where its parameters hold 4"},
      {"negative.igs", EditedRecord(igs, curveText, "102,-5"),
       "the entity of directory line " + entity(curve) + " (type 102) claims -5 members of a list, where its parameters hold 4"},
      // A byte that is no character inside a number, and a directory record
      // numbered out of its place (found by the fuzz target: OpenCASCADE's
      // reading stalled on the one and crashed on the other).
      {"byte.igs", EditedRecord(igs, lineText, lineText.substr(0, lineText.rfind(',')) + ",0.\x8c"),
       "the entity of directory line " + entity(line) + " (type 110) holds a parameter with the byte 0x8C, which is no character"},
      // The record delimiter written as a string of 631 characters (found by
      // the fuzz target: OpenCASCADE's parser took another character for it
      // and crashed reading a loop).
      {"delimiters.igs", EditedRecord(igs, ",,31HOpen", ",631HOpen"),
       "the global section's delimiters are not written as empty fields or as 1H and a character"},
      // Each parameter record names its entity in columns 65 to 72, and
      // OpenCASCADE's parser reads them by that name, not by the parameter
      // pointer of the entity's directory entry. With the pointer moved to the
      // record before, the counts were checked on that record, and the curve's
      // own claim of 2,147,483,647 curves took 16 GB (found by the fuzz
      // target); with a record naming another entity, its parameters went
      // to that one.
      {"pointer.igs",
       FieldSet(EditedRecord(igs, curveText, "102,2147483647"), "D" + Sequence(curveDirectory), 1, curveRecord - 1),
       "the entities of directory lines " + entity(curve - 81) + " and " + entity(curve) +
           " name the same parameter line " + std::to_string(curveRecord - 1)},
      {"owner.igs", FieldSet(igs, "P" + Sequence(curveRecord), 8, std::stoi(entity(line))),
       "the parameter line " + std::to_string(curveRecord) + " names directory line " + entity(line) +
           ", where the directory gives it to directory line " + entity(curve) + " (type 102)"},
      {"numbered.igs", Renumbered(igs, std::stoi(entity(curve))),
       "a record numbered out of its place (D" + std::to_string(std::stoi(entity(curve)) + 90) + ")"},
  };
  // Lists of lists, written over the box's first line (and, for the
  // attribute table, its second, whose definition is the first): each inner
  // count against the parameters after it, the outer one against its
  // members with their lists.
  const std::size_t second = igs.find("\n110,", line) + 1;
  const std::string secondText = igs.substr(second, igs.find(';', second) - second);
  const int at = std::stoi(entity(line));
  const auto claims = [](int n, const std::string& type, const std::string& count, const std::string& left) {
    return "the entity of directory line " + std::to_string(n) + " (type " + type + ") claims " + count +
           " members of a list, where its parameters hold " + left;
  };
  const struct {
    const char* name;
    const char* text;  // over the first line
    int type;
    int form;
    const char* table;  // over the second line, an attribute table of the first, or none
    int tableForm;
    std::string reason;
    // 1: the table names its definition by the definition's second directory
    // line (an even pointer, which OpenCASCADE takes for the entry).
    int secondLine = 0;
  } nested[] = {
      {"items.igs", "302,1,1,1,2147483647,5", 302, 5001, nullptr, 0, claims(at, "302", "2147483647", "1")},
      {"classes.igs", "302,2,1,1,3,5,6,7,1,1", 302, 5001, nullptr, 0, claims(at, "302", "2", "8")},
      {"negative-items.igs", "302,1,1,1,-1", 302, 5001, nullptr, 0, claims(at, "302", "-1", "0")},
      {"characters.igs", "310,1,4HFONT,0,8,2147483647,65,10,0,1", 310, 0, nullptr, 0, claims(at, "310", "2147483647", "4")},
      {"motions.igs", "310,1,4HFONT,0,8,1,65,10,0,2147483647,1,2,3", 310, 0, nullptr, 0,
       claims(at, "310", "2147483647", "3")},
      {"entities.igs", "320,1,3HNET,2147483647,5", 320, 0, nullptr, 0, claims(at, "320", "2147483647", "1")},
      {"points.igs", "320,1,3HNET,1,5,0,3HDES,0,2147483647", 320, 0, nullptr, 0, claims(at, "320", "2147483647", "0")},
      {"point-word.igs", "320,1,3HNET,1,5,0,3HDES,0,*", 320, 0, nullptr, 0,
       "the entity of directory line " + std::to_string(at) + " (type 320) holds a count that is no integer (*)"},
      {"attributes.igs", "322,4HATTR,1,2147483647,1,1,1", 322, 0, nullptr, 0, claims(at, "322", "2147483647", "3")},
      {"values.igs", "322,4HATTR,1,1,1,1,2147483647,5", 322, 1, nullptr, 0, claims(at, "322", "2147483647", "1")},
      // Form 2 gives each value a text template: two parameters a value.
      {"templated.igs", "322,4HATTR,1,1,1,2,2,5,0", 322, 2, nullptr, 0, claims(at, "322", "2", "2")},
      // Form 0 holds no values: the counts are its tables'.
      {"table.igs", "322,4HATTR,1,1,1,1,2147483647", 322, 0, "422,1,2,3", 0,
       claims(std::stoi(entity(second)), "422", "2147483647", "3") + " (by its definition, directory line " +
           std::to_string(at) + ")"},
      {"rows.igs", "322,4HATTR,1,1,1,1,1", 322, 0, "422,2147483647,7", 1,
       claims(std::stoi(entity(second)), "422", "2147483647", "1")},
      {"table-even.igs", "322,4HATTR,1,1,1,1,2147483647", 322, 0, "422,1,2,3", 0,
       claims(std::stoi(entity(second)), "422", "2147483647", "3") + " (by its definition, directory line " +
           std::to_string(at) + ")",
       1},
  };
  const auto refused = [this](const std::string& name, const std::string& text, const std::string& reason) {
    myErrors->lines.clear();
    const std::string path = Write(name, text);
    const auto start = std::chrono::steady_clock::now();
    IGES_Reader reader;
    EXPECT_FALSE(reader.ReadFile(Base_UTF16String(path))) << name;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0) << name;
    ASSERT_EQ(myErrors->lines.size(), 1u) << name;
    EXPECT_EQ(myErrors->lines[0], "Failed to parse file " + path + " due to: not an IGES file that can be read: " + reason);
  };
  for (const auto& c : cases) refused(c.name, c.text, c.reason);
  for (const auto& c : nested) {
    std::string text = Retyped(igs, at, lineText, c.text, c.type, c.form);
    if (c.table) {
      text = Retyped(text, std::stoi(entity(second)), secondText, c.table, 422, c.tableForm, -at - c.secondLine);
    }
    refused(c.name, text, c.reason);
  }
  // A name holding what reads as a huge number is a string, not a number.
  const std::string named = Write("named.igs", EditedRecord(igs, "4Hroot,", "6H1.E999,"));
  EXPECT_EQ(PartsOf(Read<IGES_Reader>(named)).size(), 1u);
}

// A Transform that scales: OpenCASCADE's locations hold a uniform scale,
// and the placed points come back scaled. OpenCASCADE's VRML parser refuses a
// negative (mirroring) scale.
TEST_F(FerroxIgesVrmlRead, ScaledVrmlTransformsArePlacedAndMirrorsRefused) {
  const auto scene = [](const char* scale) {
    return std::string("#VRML V2.0 utf8\nTransform { scale ") + scale +
           " children [ Shape { geometry IndexedFaceSet {\n"
           "  coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
           "  coordIndex [ 0 1 2 -1 ] } } ] }\n";
  };
  const std::vector<ModelData_Part> parts = PartsOf(Read<VRML_Reader>(Write("scaled.wrl", scene("2 2 2"))));
  ASSERT_EQ(parts.size(), 1u);
  const std::vector<SetFacts> sets = SetsOf(parts[0]);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_NEAR(sets[0].high[0], 2000.0f, 1e-3f);
  EXPECT_NEAR(sets[0].high[1], 2000.0f, 1e-3f);

  VRML_Reader mirrored;
  EXPECT_FALSE(mirrored.ReadFile(Base_UTF16String(Write("mirrored.wrl", scene("-1 1 1")))));
  ASSERT_EQ(myErrors->lines.size(), 1u);
  EXPECT_EQ(myErrors->lines[0], "Failed to parse file " + Path("mirrored.wrl") + " due to: a number cannot be read");
}

}  // namespace ferrox_iges_vrml_read_test
