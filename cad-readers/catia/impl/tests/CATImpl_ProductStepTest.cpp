// The test writer's Top product converted by the kit's example program into
// STEP and read back by OpenCASCADE's XCAF reader: the component tree with
// its names and shared products, the world placement, volume and effective
// face colours of every leaf occurrence, and the missing part listed.
// Bracket.2's blue reaches its faces from its component; its product keeps
// no face colours of its own.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFPrs.hxx>
#include <XCAFPrs_DocumentExplorer.hxx>
#include <XCAFPrs_IndexedDataMapOfShapeStyle.hxx>
#include <gp_Pnt.hxx>

#include <boost/filesystem.hpp>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "CadConvertRun.h"
#include "testsupport/CATTest_ProductWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox_cat_product_step_test {

using ferrox::internal::test::CATTest_ProductWriter;
using ferrox::internal::test::CATTest_TempFolder;

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  return label.FindAttribute(TDataStd_Name::GetID(), name) ? TCollection_AsciiString(name->Get()).ToCString()
                                                            : std::string();
}

std::string ColourName(const Quantity_Color& colour) {
  const auto near = [](double a, double b) { return std::abs(a - b) < 2e-3; };
  if (near(colour.Red(), 1) && near(colour.Green(), 0) && near(colour.Blue(), 0)) return "red";
  if (near(colour.Red(), 0.6) && near(colour.Green(), 0.6) && near(colour.Blue(), 0.6)) return "grey";
  if (near(colour.Red(), 0) && near(colour.Green(), 0) && near(colour.Blue(), 1)) return "blue";
  if (near(colour.Red(), 0) && near(colour.Green(), 0.8) && near(colour.Blue(), 0)) return "green";
  return "other";
}

// A leaf occurrence holding a solid, by its path of component names.
struct Leaf {
  gp_Trsf world;
  double volume = 0;
  std::map<std::string, int> faceColours;  // effective colour of each face
};

struct StepTree {
  std::vector<std::string> topComponents;
  // Component path -> name of the product it refers to, and that product's
  // label entry (equal entries: one shared product).
  std::map<std::string, std::pair<std::string, std::string>> products;
  std::map<std::string, Leaf> leaves;
  Bnd_Box box;
};

StepTree ReadTree(const std::string& step) {
  StepTree tree;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(true);
  reader.SetColorMode(true);
  EXPECT_EQ(reader.ReadFile(step.c_str()), IFSelect_RetDone);
  EXPECT_TRUE(reader.Transfer(document));
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence free;
  shapes->GetFreeShapes(free);
  EXPECT_EQ(free.Length(), 1);
  if (free.Length() >= 1) {
    EXPECT_EQ(NameOf(free.Value(1)), "Top");
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(free.Value(1), components, false);
    for (int i = 1; i <= components.Length(); ++i) tree.topComponents.push_back(NameOf(components.Value(i)));
  }
  for (XCAFPrs_DocumentExplorer explorer(document, XCAFPrs_DocumentExplorerFlags_None); explorer.More();
       explorer.Next()) {
    const XCAFPrs_DocumentNode& node = explorer.Current();
    const int depth = explorer.CurrentDepth();
    if (depth == 0) continue;
    std::string path;
    for (int level = 1; level <= depth; ++level) path += "/" + NameOf(explorer.Current(level).Label);
    TCollection_AsciiString entry;
    TDF_Tool::Entry(node.RefLabel, entry);
    tree.products[path] = {NameOf(node.RefLabel), entry.ToCString()};
    if (node.IsAssembly) continue;
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(node.RefLabel);
    TopExp_Explorer solids(shape, TopAbs_SOLID);
    if (!solids.More()) continue;
    Leaf& leaf = tree.leaves[path];
    leaf.world = node.Location.Transformation();
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    leaf.volume = props.Mass();
    BRepBndLib::AddOptimal(shape.Moved(node.Location), tree.box, false, false);
    // A face's own style, else its solid's or the part's, else the
    // occurrence's as the explorer inherits it.
    XCAFPrs_IndexedDataMapOfShapeStyle styles;
    XCAFPrs::CollectStyleSettings(node.RefLabel, TopLoc_Location(), styles);
    const auto surfaceColour = [&styles](const TopoDS_Shape& part, Quantity_Color& colour) {
      const XCAFPrs_Style* style = styles.Seek(part);
      if (style == nullptr || !style->IsSetColorSurf()) return false;
      colour = style->GetColorSurf();
      return true;
    };
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      Quantity_Color colour;
      if (surfaceColour(faces.Current(), colour) || surfaceColour(solids.Current(), colour) ||
          surfaceColour(shape, colour)) {
        leaf.faceColours[ColourName(colour)]++;
      } else if (node.Style.IsSetColorSurf()) {
        leaf.faceColours[ColourName(node.Style.GetColorSurf())]++;
      } else {
        leaf.faceColours["none"]++;
      }
    }
  }
  document->Close();
  return tree;
}

TEST(CATProductStep, TopRoundTripsThroughSTEPWithItsTreeNamesPlacementsVolumesAndColours) {
  const CATTest_TempFolder folder("catimpl-product-step");
  const boost::filesystem::path root(folder.Path());
  boost::filesystem::create_directories(root / "out");
  const std::string top = CATTest_ProductWriter::WriteTop(root.string());
  const std::string step = (root / "out" / "top.step").string();
  const ferrox_cad_convert_test::ChildRun run = ferrox_cad_convert_test::RunConvert({top, step}, root);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("C:\\work\\proj\\parts\\Gone.CATPart"), std::string::npos) << run.out;

  const StepTree tree = ReadTree(step);
  // Hidden.1 is left out. Missing.1's empty part is in the kit model, but
  // the kit's STEP writer writes no product without B-rep shapes, so its
  // component is not in the file.
  EXPECT_EQ(tree.topComponents,
            (std::vector<std::string>{"Bracket.1", "Bracket.2", "Pin.1", "Sub.1", "Sub.2", "Comp.1"}));
  const auto product = [&tree](const std::string& path) {
    const auto found = tree.products.find(path);
    return found != tree.products.end() ? found->second : std::pair<std::string, std::string>{"?", path};
  };
  // One product Sub, one product Pin; two products named Bracket, the
  // coloured branch's one without face colours.
  EXPECT_EQ(product("/Sub.1").first, "Sub");
  EXPECT_EQ(product("/Sub.1").second, product("/Sub.2").second);
  EXPECT_EQ(product("/Pin.1").first, "Pin");
  for (const char* pin : {"/Sub.1/Pin.2", "/Sub.1/Pin.3", "/Sub.2/Pin.2", "/Comp.1/Pin.4"}) {
    EXPECT_EQ(product(pin).second, product("/Pin.1").second) << pin;
  }
  EXPECT_EQ(product("/Bracket.1").first, "Bracket");
  EXPECT_EQ(product("/Bracket.2").first, "Bracket");
  EXPECT_NE(product("/Bracket.1").second, product("/Bracket.2").second);

  // Where each leaf puts (0, 0, 0) and (1, 0, 0), (0, 1, 0), (0, 0, 1).
  struct Expected {
    gp_Pnt origin;
    gp_Pnt x, y, z;
    bool box;
    std::map<std::string, int> colours;
  };
  const std::map<std::string, int> bracketColours = {{"grey", 5}, {"red", 1}};
  const std::map<std::string, int> blue = {{"blue", 6}};
  const std::map<std::string, int> green = {{"green", 3}};
  const std::map<std::string, Expected> expected = {
      {"/Bracket.1", {{100, 0, 0}, {101, 0, 0}, {100, 1, 0}, {100, 0, 1}, true, bracketColours}},
      {"/Bracket.2", {{0, 50, 0}, {0, 51, 0}, {-1, 50, 0}, {0, 50, 1}, true, blue}},
      {"/Pin.1", {{0, 0, 40}, {1, 0, 40}, {0, 1, 40}, {0, 0, 41}, false, green}},
      {"/Sub.1/Pin.2", {{200, 0, 10}, {201, 0, 10}, {200, 1, 10}, {200, 0, 11}, false, green}},
      {"/Sub.1/Pin.3", {{200, 20, 0}, {201, 20, 0}, {200, 20, 1}, {200, 19, 0}, false, green}},
      {"/Sub.2/Pin.2", {{300, 0, 10}, {301, 0, 10}, {300, 1, 10}, {300, 0, 11}, false, green}},
      {"/Sub.2/Pin.3", {{300, 20, 0}, {301, 20, 0}, {300, 20, 1}, {300, 19, 0}, false, green}},
      {"/Comp.1/Pin.4", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 6}, false, green}},
  };
  ASSERT_EQ(tree.leaves.size(), expected.size());
  const double cylinder = 750.0 * std::numbers::pi;
  double total = 0;
  for (const auto& [path, want] : expected) {
    SCOPED_TRACE(path);
    const auto found = tree.leaves.find(path);
    ASSERT_NE(found, tree.leaves.end());
    const Leaf& leaf = found->second;
    EXPECT_LT(gp_Pnt(0, 0, 0).Transformed(leaf.world).Distance(want.origin), 1e-9);
    EXPECT_LT(gp_Pnt(1, 0, 0).Transformed(leaf.world).Distance(want.x), 1e-9);
    EXPECT_LT(gp_Pnt(0, 1, 0).Transformed(leaf.world).Distance(want.y), 1e-9);
    EXPECT_LT(gp_Pnt(0, 0, 1).Transformed(leaf.world).Distance(want.z), 1e-9);
    const double volume = want.box ? 8000.0 : cylinder;
    EXPECT_NEAR(leaf.volume, volume, volume * 1e-6);
    total += leaf.volume;
    EXPECT_EQ(leaf.faceColours, want.colours);
  }
  EXPECT_NEAR(total, 2 * 8000.0 + 6 * cylinder, (2 * 8000.0 + 6 * cylinder) * 1e-6);
  // The brackets, the pins standing and the pins Pin.3 laid along -y.
  double xmin, ymin, zmin, xmax, ymax, zmax;
  tree.box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
  const std::vector<double> bounds = {xmin, ymin, zmin, xmax, ymax, zmax};
  const std::vector<double> fixture = {-20, -10, -5, 305, 90, 70};
  for (std::size_t i = 0; i < bounds.size(); ++i) EXPECT_NEAR(bounds[i], fixture[i], 1e-6) << i;
  boost::filesystem::remove_all(root);
}

}  // namespace ferrox_cat_product_step_test
