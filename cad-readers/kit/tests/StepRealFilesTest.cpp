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
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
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
  Base_Helper::InitStatic();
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

}  // namespace ferrox_step_real_files_test
