// Product files written by the test writer, read through the kit's public
// CAT_Reader: the tree of assemblies, instances and shared parts, instance
// names, colours and placements, hidden instances, references found beside
// the product where it was saved elsewhere, a nested product file, and the
// missing references the reader reports; the tree written as GLB and read
// back by OpenCASCADE.
#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <RWGltf_CafReader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <gp_Pnt.hxx>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_PropertyTable.h"
#include "testsupport/CATTest_ProductWriter.h"

namespace ferrox_cat_product_test {

using namespace ferrox;
using ferrox::internal::test::CATTest_ProductWriter;
using Component = CATTest_ProductWriter::Component;

std::vector<unsigned char> ProductFile(const std::string& savedAs, const std::vector<Component>& components) {
  return CATTest_ProductWriter::Product(savedAs, components);
}
CATTest_ProductWriter::Positions Translation(double x, double y, double z) {
  return CATTest_ProductWriter::Translation(x, y, z);
}

class Folder {
 public:
  Folder() {
    static int theCount = 0;
    myRoot = std::filesystem::temp_directory_path() /
             ("cat-product-reader-" + std::to_string(::getpid()) + "-" + std::to_string(++theCount));
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(myRoot, ignored);
  }
  std::string Path() const { return myRoot.string(); }
  std::string Write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
    const auto path = myRoot / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

 private:
  std::filesystem::path myRoot;
};

// The fixture: Top with two brackets (one blue), a pin found by its name
// beside the product, a sub-product found through the saved layout holding
// two pins found upwards through "..", a hidden bracket and a missing part.
struct TopFixture {
  TopFixture() : top(CATTest_ProductWriter::WriteTop(folder.Path())) {}
  Folder folder;
  std::string top;
};

std::string Name(const ModelData_BaseObject& object) { return object.Name().ToUTF8().String(); }

std::string Describe(const ModelData_SceneGraphElement& element, std::vector<ModelData_SceneGraphElement>& seen) {
  if (element.IsNull()) return "-";
  for (const auto& known : seen)
    if (known == element) return Name(element) + "*";
  seen.push_back(element);
  if (element.TypeId() == ModelData_TI_Instance)
    return Name(element) + ">" + Describe(ModelData_Instance(element).Reference(), seen);
  if (element.TypeId() == ModelData_TI_Part) return "P:" + Name(element);
  std::string text = Name(element) + "{";
  const auto instances = ModelData_Assembly(element).Instances();
  for (std::size_t i = 0; i < instances.size(); ++i) text += (i ? "," : "") + Describe(instances[i], seen);
  return text + "}";
}

ModelData_Assembly Root(const ModelData_Model& model) {
  ModelData_Model::ElementIterator roots(model);
  EXPECT_TRUE(roots.HasNext());
  return roots.HasNext() ? ModelData_Assembly(roots.Next()) : ModelData_Assembly();
}

// Each leaf occurrence by its instance path, with where it puts (0, 0, 0)
// and (1, 0, 0) in the world.
void Leaves(const ModelData_SceneGraphElement& element, const gp_Trsf& above, const std::string& path,
            std::map<std::string, std::pair<gp_Pnt, gp_Pnt>>& out) {
  if (element.TypeId() == ModelData_TI_Part) {
    out[path] = {gp_Pnt(0, 0, 0).Transformed(above), gp_Pnt(1, 0, 0).Transformed(above)};
    return;
  }
  for (const auto& instance : ModelData_Assembly(element).Instances()) {
    const gp_Trsf here = above.Multiplied(instance.Transformation().Trsf());
    if (!instance.Reference().IsNull())
      Leaves(instance.Reference(), here, path + "/" + Name(instance), out);
  }
}

// The colour of each shape of the part's polygonal representation ("r,g,b"
// to one decimal, "-" for none), in the representation's order.
std::vector<std::string> MeshColours(const ModelData_Part& part) {
  std::vector<std::string> colours;
  const ModelData_PolyShapeList list = part.FinestPolyRepresentation().Get();
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const ModelData_Appearance appearance = list.Element(i).Appearance();
    if (appearance.IsNull() || !appearance.HasColor()) {
      colours.push_back("-");
      continue;
    }
    const ModelData_Color c = appearance.Color();
    char text[48];
    std::snprintf(text, sizeof text, "%.1f,%.1f,%.1f", c.R(), c.G(), c.B());
    colours.push_back(text);
  }
  return colours;
}

TEST(CATProductReader, TopTransfersIntoTheTreeWithNamesColoursPlacementsAndMissingReferences) {
  const TopFixture fixture;
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(fixture.top));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  std::vector<ModelData_SceneGraphElement> seen;
  const ModelData_Assembly root = Root(model);
  // Bracket.2's branch is coloured: its part is a second kit part.
  EXPECT_EQ(Describe(root, seen),
            "Top{Bracket.1>P:Bracket,Bracket.2>P:Bracket,Pin.1>P:Pin,Sub.1>Sub{Pin.2>Pin*,Pin.3>Pin*},Sub.2>Sub*,"
            "Missing.1>P:,Comp.1>Comp{Pin.4>Pin*}}");
  const auto instances = root.Instances();
  ASSERT_EQ(instances.size(), 7u);
  EXPECT_TRUE(instances[0].Appearance().IsNull());
  ASSERT_FALSE(instances[1].Appearance().IsNull());
  EXPECT_EQ(instances[1].Appearance().Color().B(), 1.0f);
  EXPECT_EQ(instances[1].Appearance().Color().R(), 0.0f);
  // The plain branch's part keeps the tessellation's own colours; under the
  // blue instance the part's meshes are uncoloured, so that blue shows.
  EXPECT_EQ(MeshColours(ModelData_Part(instances[0].Reference())), (std::vector<std::string>{"0.6,0.6,0.6", "1.0,0.0,0.0"}));
  EXPECT_EQ(MeshColours(ModelData_Part(instances[1].Reference())), (std::vector<std::string>{"-"}));
  // Top's stored part number is its table's one row; Sub stores none.
  ASSERT_EQ(root.Properties().size(), 1u);
  const auto rows = root.Properties().front().Properties();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name.ToUTF8().String(), "Name");
  const auto* partNumber = std::get_if<Base_UTF16String>(&rows[0].value);
  ASSERT_NE(partNumber, nullptr);
  EXPECT_EQ(partNumber->ToUTF8().String(), "TOP-1");
  EXPECT_TRUE(instances[3].Reference().Properties().empty());

  std::map<std::string, std::pair<gp_Pnt, gp_Pnt>> leaves;
  Leaves(root, gp_Trsf(), "", leaves);
  const std::map<std::string, std::pair<gp_Pnt, gp_Pnt>> expected = {
      {"/Bracket.1", {{100, 0, 0}, {101, 0, 0}}},    {"/Bracket.2", {{0, 50, 0}, {0, 51, 0}}},
      {"/Pin.1", {{0, 0, 40}, {1, 0, 40}}},          {"/Sub.1/Pin.2", {{200, 0, 10}, {201, 0, 10}}},
      {"/Sub.1/Pin.3", {{200, 20, 0}, {201, 20, 0}}}, {"/Sub.2/Pin.2", {{300, 0, 10}, {301, 0, 10}}},
      {"/Sub.2/Pin.3", {{300, 20, 0}, {301, 20, 0}}}, {"/Missing.1", {{0, 0, 0}, {1, 0, 0}}},
      {"/Comp.1/Pin.4", {{0, 0, 5}, {1, 0, 5}}}};
  ASSERT_EQ(leaves.size(), expected.size());
  for (const auto& [path, points] : expected) {
    SCOPED_TRACE(path);
    ASSERT_EQ(leaves.count(path), 1u);
    EXPECT_LT(leaves[path].first.Distance(points.first), 1e-9);
    EXPECT_LT(leaves[path].second.Distance(points.second), 1e-9);
  }

  const auto& missing = reader.MissingReferences();
  ASSERT_EQ(missing.size(), 1u);
  const auto entry = missing.find(instances[5]);
  ASSERT_NE(entry, missing.end());
  EXPECT_EQ(entry->second, (std::vector<Base_UTF16String>{"C:\\work\\proj\\parts\\Gone.CATPart"}));

  // The parts keep their tessellation: the GLB holds every occurrence's
  // triangles (the missing part none).
  const std::string glb = fixture.top + ".glb";
  GLTF_Writer writer;
  ASSERT_TRUE(writer.Transfer(model));
  ASSERT_TRUE(writer.WriteFile(glb));
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWGltf_CafReader gltf;
  gltf.SetSystemLengthUnit(0.001);
  gltf.SetSystemCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  gltf.SetDocument(document);
  ASSERT_TRUE(gltf.Perform(glb.c_str(), Message_ProgressRange()));
  std::size_t triangles = 0;
  for (TopExp_Explorer faces(gltf.SingleShape(), TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    if (!mesh.IsNull()) triangles += static_cast<std::size_t>(mesh->NbTriangles());
  }
  document->Close();
  EXPECT_EQ(triangles, 2u * 12u + 6u * CATTest_ProductWriter::PinTriangles);
}

TEST(CATProductReader, HiddenInstancesAreConvertedWhenAskedFor) {
  const TopFixture fixture;
  CAT_ReaderParameters parameters;
  parameters.SetImportHiddenObjects(true);
  CAT_Reader reader(parameters);
  ASSERT_TRUE(reader.ReadFile(fixture.top));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const auto instances = Root(model).Instances();
  ASSERT_EQ(instances.size(), 8u);
  EXPECT_EQ(Name(instances[5]), "Hidden.1");
  // The same file under an uncoloured branch: Bracket.1's part.
  EXPECT_TRUE(instances[5].Reference() == instances[0].Reference());
}

TEST(CATProductReader, TransferTwiceGivesTwoEqualTrees) {
  const TopFixture fixture;
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(fixture.top));
  ModelData_Model first, second;
  ASSERT_TRUE(reader.Transfer(first));
  ASSERT_TRUE(reader.Transfer(second));
  std::vector<ModelData_SceneGraphElement> a, b;
  EXPECT_EQ(Describe(Root(first), a), Describe(Root(second), b));
  EXPECT_FALSE(Root(first) == Root(second));
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Two runs of the same product file through the reader and the GLTF writer,
// each with its own reader, model and writer, write the same bytes, in GLB
// and in JSON with its binary buffer beside it.
TEST(CATProductReader, TwoRunsWriteByteIdenticalGltfFiles) {
  const TopFixture fixture;
  for (const char* extension : {".glb", ".gltf"}) {
    SCOPED_TRACE(extension);
    std::vector<std::map<std::string, std::string>> runs;
    for (int run = 0; run < 2; ++run) {
      const std::filesystem::path folder =
          std::filesystem::path(fixture.folder.Path()) / ("run" + std::to_string(run) + extension);
      std::filesystem::create_directories(folder);
      CAT_Reader reader;
      ASSERT_TRUE(reader.ReadFile(fixture.top));
      ModelData_Model model;
      ASSERT_TRUE(reader.Transfer(model));
      GLTF_Writer writer;
      ASSERT_TRUE(writer.Transfer(model));
      ASSERT_TRUE(writer.WriteFile((folder / (std::string("Top") + extension)).string()));
      runs.push_back(FilesIn(folder));
    }
    ASSERT_EQ(runs[0].size(), std::string(extension) == ".glb" ? 1u : 2u);
    EXPECT_GT(runs[0].begin()->second.size(), 1000u);
    EXPECT_TRUE(runs[0] == runs[1]);
  }
}

class LogLines : public Base_Logger::Listener {
 public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
  }
  std::size_t Containing(const std::string& part) const {
    std::size_t count = 0;
    for (const auto& line : lines) count += line.find(part) != std::string::npos;
    return count;
  }
  std::vector<std::string> lines;
};

TEST(CATProductReader, ProductFilesReferringBackToTheirBranchGetNoChild) {
  // Top refers to A, which refers to Top again, found beside it by name.
  Folder folder;
  const std::string top = folder.Write(
      "Top.CATProduct", ProductFile("C:\\p\\Top.CATProduct",
                                    {{"A.1", "CATProduct", "C:\\p\\A.CATProduct", Translation(1, 0, 0)}}));
  folder.Write("A.CATProduct", ProductFile("C:\\p\\A.CATProduct",
                                           {{"Back.1", "CATProduct", "C:\\p\\Top.CATProduct", Translation(0, 1, 0)}}));
  const auto log = std::make_shared<LogLines>();
  Base_Logger::GlobalInstance().AddListener(log);
  CAT_Reader reader;
  ASSERT_TRUE(reader.ReadFile(top));
  ModelData_Model model;
  EXPECT_TRUE(reader.Transfer(model));
  Base_Logger::GlobalInstance().RemoveListener(log);
  std::vector<ModelData_SceneGraphElement> seen;
  EXPECT_EQ(Describe(Root(model), seen), "Top{A.1>A{Back.1>-}}");
  EXPECT_EQ(log->Containing("Skipped the reference of instance 'Back.1' to '"), 1u);
  EXPECT_TRUE(reader.MissingReferences().empty());
}

// A referenced part file that does not read. A damaged CATIA V5 file (its
// container signature, then nothing a parse can read) ends the transfer and
// is named in the log; a file under the part's name that is no CATIA V5
// file at all (another program's, an empty placeholder) counts as a
// missing part: the transfer goes on, the reference is recorded missing and
// the file named in a warning.
TEST(CATProductReader, AReferencedFileThatFailsToParseEndsTheTransferAndOneThatIsNotCATIAIsMissing) {
  const std::string text = "not a part";
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
    bool transferred;
  } cases[] = {
      {"damaged", [&] {
         std::vector<unsigned char> bytes = {'V', '5', '_', 'C', 'F', 'V', '2', 0};
         bytes.insert(bytes.end(), text.begin(), text.end());
         return bytes;
       }(), false},
      {"another program's", std::vector<unsigned char>(text.begin(), text.end()), true},
      {"empty", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string top = folder.Write(
        "Top.CATProduct",
        ProductFile("C:\\p\\Top.CATProduct", {{"Bad.1", "CATPart", "C:\\p\\Bad.CATPart", Translation(1, 0, 0)}}));
    const std::string bad = folder.Write("Bad.CATPart", c.bytes);
    const auto log = std::make_shared<LogLines>();
    Base_Logger::GlobalInstance().AddListener(log);
    CAT_Reader reader;
    ASSERT_TRUE(reader.ReadFile(top));
    ModelData_Model model;
    if (c.transferred) {
      EXPECT_TRUE(reader.Transfer(model));
    } else {
      EXPECT_ANY_THROW(reader.Transfer(model));
    }
    Base_Logger::GlobalInstance().RemoveListener(log);
    EXPECT_EQ(log->Containing("4 Failed to parse referenced file " + bad + " due to: "), c.transferred ? 0u : 1u);
    EXPECT_EQ(log->Containing("Referenced file " + bad + " is not a CATIA V5 file; the reference counts as missing"),
              c.transferred ? 1u : 0u);
    if (c.transferred) {
      const auto& missing = reader.MissingReferences();
      ASSERT_EQ(missing.size(), 1u);
      EXPECT_EQ(missing.begin()->second, (std::vector<Base_UTF16String>{"C:\\p\\Bad.CATPart"}));
    }
  }
}

}  // namespace ferrox_cat_product_test
