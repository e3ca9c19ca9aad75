// The STEP files CAD systems and part vendors wrote, in ../shared/realdata
// beside the repository (KW_REALDATA_DIR names another folder): each reads
// through STEP_Reader with the solids, area and volume OpenCASCADE's reader
// alone gives (its faces too), within 0.1 %, and without a break of the
// schema. Skipped when the folder is not there.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/STEP/STEP_TranslatorSetup.h"
#include "ScratchFolderTest.h"

namespace ferrox_step_real_files_test {

using namespace ferrox;

// Solids, faces, the area of every face and the volume of every solid (a
// vendor's file of shells has no solids and no volume).
struct Figures {
  int solids = 0;
  int faces = 0;
  double area = 0;
  double volume = 0;

  void Add(const TopoDS_Shape& shape, double scale) {
    for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
      ++solids;
      GProp_GProps inside;
      BRepGProp::VolumeProperties(solid.Current(), inside, 1e-7);
      volume += inside.Mass() * scale * scale * scale;
    }
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
      ++faces;
      GProp_GProps surface;
      BRepGProp::SurfaceProperties(face.Current(), surface, 1e-7);
      area += surface.Mass() * scale * scale;
    }
  }
};

// OpenCASCADE's reader alone: the free shapes of its document, placed.
Figures ReadAlone(const std::string& path) {
  Figures figures;
  STEPCAFControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return figures;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  if (reader.Transfer(document)) {
    TDF_LabelSequence free;
    XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(free);
    for (Standard_Integer i = 1; i <= free.Length(); ++i) figures.Add(XCAFDoc_ShapeTool::GetShape(free.Value(i)), 1);
  }
  document->Close();
  return figures;
}

// The kit's model: every part's B-rep once per path that places it, scaled
// as its instances are (area and volume do not change with the rest of a
// placement).
class Measure : public ModelData_ElementVisitor {
public:
  bool VisitEnter(const ModelData_Instance& instance) override {
    myScales.push_back(myScales.back() * instance.Transformation().Trsf().ScaleFactor());
    return true;
  }
  void VisitLeave(const ModelData_Instance&) override { myScales.pop_back(); }
  void operator()(const ModelData_Part& part) override {
    if (part.BRepRepresentation().IsNull()) return;
    for (const ModelData_Shape& root : part.BRepRepresentation().Roots()) figures.Add(root.Shape(), myScales.back());
  }
  Figures figures;

private:
  std::vector<double> myScales{1.0};
};

// The kit's warning lines logged while it listens.
class Warnings : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level == Base_Logger::Warning) lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> lines;
};

class FerroxStepRealFiles : public ferrox_kit_test::ScratchFolderTest {
protected:
  FerroxStepRealFiles() : ScratchFolderTest("ferroxStepRealFiles") {}
};

TEST_F(FerroxStepRealFiles, EveryRealFileReadsAsOpenCascadeAloneReadsIt) {
  STEP_TranslatorSetup::Init();
  const char* dir = std::getenv("KW_REALDATA_DIR");
  const boost::filesystem::path root(dir != nullptr ? dir : FERROX_REALDATA_DIR);
  std::vector<boost::filesystem::path> files;
  for (const char* folder : {"step", "inventor"}) {
    if (!boost::filesystem::is_directory(root / folder)) continue;
    for (const auto& entry : boost::filesystem::directory_iterator(root / folder)) {
      std::string extension = entry.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (extension == ".stp" || extension == ".step") files.push_back(entry.path());
    }
  }
  if (files.empty()) {
    GTEST_SKIP() << "the real STEP files are missing: " << (root / "step").string();
  }
  for (const auto& file : files) {
    const std::string path = file.string();
    const Figures alone = ReadAlone(path);
    EXPECT_GT(alone.faces, 0) << path;
    myErrors->lines.clear();
    STEP_Reader reader;
    auto warnings = std::make_shared<Warnings>();
    Base_Logger::GlobalInstance().AddListener(warnings);
    const bool read = reader.ReadFile(Base_UTF16String(path));
    Base_Logger::GlobalInstance().RemoveListener(warnings);
    // The writers' habits in names, presentation and units are mended or
    // read with a warning; nothing breaks the schema's kinds, references,
    // lists or counts.
    for (const std::string& line : warnings->lines) EXPECT_EQ(line.find("the schema"), std::string::npos) << line;
    if (!read) {
      ADD_FAILURE() << path << ": " << (myErrors->lines.empty() ? "" : myErrors->lines[0]);
      continue;
    }
    ModelData_Model model;
    if (!reader.Transfer(model)) {
      ADD_FAILURE() << path << " does not transfer";
      continue;
    }
    Measure measure;
    model.Accept(measure);
    EXPECT_EQ(measure.figures.solids, alone.solids) << path;
    EXPECT_EQ(measure.figures.faces, alone.faces) << path;
    EXPECT_NEAR(measure.figures.area, alone.area, 1e-3 * alone.area) << path;
    EXPECT_NEAR(measure.figures.volume, alone.volume, 1e-3 * std::fabs(alone.volume)) << path;
  }
}

// The colours of a model: per colour (its red, green and blue), how many
// parts, solids and faces show it.
class Colours : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part& part) override {
    Count(part.Appearance());
    if (part.BRepRepresentation().IsNull()) return;
    for (const ModelData_Shape& root : part.BRepRepresentation().Roots()) {
      for (const TopAbs_ShapeEnum type : {TopAbs_SOLID, TopAbs_FACE}) {
        for (TopExp_Explorer sub(root.Shape(), type); sub.More(); sub.Next()) {
          Count(part.BRepRepresentation().Appearance(sub.Current()));
        }
      }
    }
  }
  std::map<std::vector<float>, int> counts;

private:
  void Count(const ModelData_Appearance& appearance) {
    if (!appearance.HasColor()) return;
    const ModelData_Color colour = appearance.Color();
    ++counts[{colour.R(), colour.G(), colour.B()}];
  }
};

// A real part whose styles break the schema where the colours' transfer
// would follow a null handle: a styled item of its own added to the part's
// presentation, and one of the part's own fill styles broken. Each reads
// with the figures and colours of the file as written, but for the broken
// style's, with one warning naming the styled item left out.
TEST_F(FerroxStepRealFiles, BrokenStylesOnARealPartAreLeftOutAndTheRestIsRead) {
  STEP_TranslatorSetup::Init();
  const char* dir = std::getenv("KW_REALDATA_DIR");
  const boost::filesystem::path file =
      boost::filesystem::path(dir != nullptr ? dir : FERROX_REALDATA_DIR) / "step" / "ELEC_Battery_NP18-12B.step";
  if (!boost::filesystem::exists(file)) {
    GTEST_SKIP() << "the real STEP file is missing: " << file.string();
  }
  std::stringstream read;
  read << std::ifstream(file.string(), std::ios::binary).rdbuf();
  const std::string written = read.str();
  const auto edited = [&](const std::string& statement, const std::string& replacement, const std::string& added) {
    std::string text = written;
    const std::size_t at = text.find(statement);
    EXPECT_NE(at, std::string::npos) << statement;
    if (at != std::string::npos) text.replace(at, statement.size(), replacement);
    return text.insert(text.rfind("ENDSEC;"), added);
  };
  // Reads the text through the kit: its figures, colours and warnings.
  const auto readText = [&](const std::string& name, const std::string& text, Figures& figures, Colours& colours) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    auto warnings = std::make_shared<Warnings>();
    Base_Logger::GlobalInstance().AddListener(warnings);
    STEP_Reader reader;
    const bool done = reader.ReadFile(Base_UTF16String(path));
    Base_Logger::GlobalInstance().RemoveListener(warnings);
    EXPECT_TRUE(done) << name << ": " << (myErrors->lines.empty() ? "" : myErrors->lines[0]);
    ModelData_Model model;
    EXPECT_TRUE(done && reader.Transfer(model)) << name;
    Measure measure;
    model.Accept(measure);
    model.Accept(colours);
    figures = measure.figures;
    std::vector<std::string> lines;
    for (const std::string& line : warnings->lines) {
      if (line.find("the schema") != std::string::npos) lines.push_back(line.substr(line.find(": #") + 2));
    }
    return lines;
  };
  Figures asWritten;
  Colours writtenColours;
  EXPECT_TRUE(readText("as-written.step", written, asWritten, writtenColours).empty());
  // The colour of the part's fill style #3999 (COLOUR_RGB #4011, linear).
  std::vector<float> broken;
  for (const auto& [colour, count] : writtenColours.counts) {
    if (std::fabs(colour[0] - 0.10702f) < 1e-4f && std::fabs(colour[1] - 0.12214f) < 1e-4f &&
        std::fabs(colour[2] - 0.14703f) < 1e-4f) {
      broken = colour;
    }
  }
  ASSERT_FALSE(broken.empty());
  const struct {
    const char* name;
    std::string text;
    const char* warning;
    bool keepsBroken;  // whether the broken style's colour stays
  } cases[] = {
      {"styled-item-added",
       edited("#10=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#2011,",
              "#10=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#9001,#2011,",
              "#9001=STYLED_ITEM('',(#9002),#23);\n#9002=PRESENTATION_STYLE_ASSIGNMENT((#9003));\n"
              "#9003=SURFACE_STYLE_USAGE(.BOTH.,#9004);\n#9004=SURFACE_SIDE_STYLE('',(#9005));\n"
              "#9005=SURFACE_STYLE_FILL_AREA(#9006);\n#9006=FILL_AREA_STYLE('',(9007));\n"),
       "#9006: FILL_AREA_STYLE holds an integer in its fill styles, the schema asks for a list of references; the "
       "styled item #9001 that uses it is left out, and the rest is read",
       true},
      {"own-fill-style-broken", edited("#3999=FILL_AREA_STYLE($,(#4005));", "#3999=FILL_AREA_STYLE($,(4005));", ""),
       "#3999: FILL_AREA_STYLE holds an integer in its fill styles, the schema asks for a list of references; the "
       "styled item #2011 that uses it is left out, and the rest is read",
       false},
      {"own-colour-is-a-style", edited("#4005=FILL_AREA_STYLE_COLOUR($,#4011);", "#4005=FILL_AREA_STYLE_COLOUR($,#3999);", ""),
       "#4005: FILL_AREA_STYLE_COLOUR refers in its fill colour to #3999, a FILL_AREA_STYLE, the schema asks for a "
       "COLOUR; the styled item #2011 that uses it is left out, and the rest is read",
       false},
  };
  for (const auto& c : cases) {
    Figures figures;
    Colours colours;
    const std::vector<std::string> warnings = readText(std::string(c.name) + ".step", c.text, figures, colours);
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_EQ(warnings[0], c.warning) << c.name;
    EXPECT_EQ(figures.solids, asWritten.solids) << c.name;
    EXPECT_EQ(figures.faces, asWritten.faces) << c.name;
    EXPECT_DOUBLE_EQ(figures.area, asWritten.area) << c.name;
    EXPECT_DOUBLE_EQ(figures.volume, asWritten.volume) << c.name;
    std::map<std::vector<float>, int> expected = writtenColours.counts;
    if (!c.keepsBroken) expected.erase(broken);
    EXPECT_EQ(colours.counts, expected) << c.name;
  }
}

}  // namespace ferrox_step_real_files_test
