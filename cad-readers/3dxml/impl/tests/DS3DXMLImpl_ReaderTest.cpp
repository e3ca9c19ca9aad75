// The 3DXML reader through the kit's public DS3DXML_Reader, which loads
// libFerroxDS3DXML.so from the kit core's folder: archives written here
// become kit models, fed parts and GLB files that OpenCASCADE reads back.
#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <RWGltf_CafReader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FerroxNamedPipe.h"
#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_LengthUnit.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/DS3DXML_Reader.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelG/ModelG_StructureCounts.h"
#include "testsupport/DS3DXMLTest_CgrEntries.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

namespace ferrox_ds3dxml_reader_test {

using namespace ferrox;
using Documents = ferrox::testing::DS3DXMLTest_Documents;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;

// Keeps each message the logger hands to its listeners as one string, so a test can search the log
// by substring after a read.
class LogLines : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    // The level leads as a decimal number, so a search can pin the severity together with the
    // text, as in "4 Failed to parse file ...".
    lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
  }
  // Counts lines, not occurrences: a line that holds the part twice still adds one, because the
  // comparison gives a bool that adds 0 or 1.
  std::size_t Containing(const std::string& part) const {
    std::size_t count = 0;
    for (const auto& line : lines) count += line.find(part) != std::string::npos;
    return count;
  }
  // Open to the tests, so that one with several cases can clear it between them and count the
  // messages of each case alone.
  std::vector<std::string> lines;
};

// GoogleTest builds a new fixture object for each test, so myLog starts empty every time although
// the logger it listens to is global.
class DS3DXMLReader : public ::testing::Test {
protected:
  void SetUp() override { Base_Logger::GlobalInstance().AddListener(myLog); }
  // The logger outlives the fixture, so the listener stays registered only while its own test
  // runs.
  void TearDown() override { Base_Logger::GlobalInstance().RemoveListener(myLog); }
  std::shared_ptr<LogLines> myLog = std::make_shared<LogLines>();
};

std::string Write(const std::vector<Writer::Entry>& entries, const std::string& name) {
  return Writer::WriteTemporary(Writer::Make(entries), name);
}

// Uses EXPECT because ASSERT needs a function that returns void. After a failed read the caller
// still gets a model, so the caller must check what it takes from it. The reader is gone by the
// time the model is used.
ModelData_Model ReadModel(const std::string& path) {
  ModelData_Model model;
  DS3DXML_Reader reader;
  EXPECT_TRUE(reader.ReadFile(path));
  EXPECT_TRUE(reader.Transfer(model));
  return model;
}

// Looks at the first root alone. A model without roots fails the expectation and gives a default
// assembly instead of calling Next() on an exhausted iterator, so callers check IsNull().
ModelData_Assembly Root(const ModelData_Model& model) {
  ModelData_Model::ElementIterator roots(model);
  EXPECT_TRUE(roots.HasNext());
  return roots.HasNext() ? ModelData_Assembly(roots.Next()) : ModelData_Assembly();
}

// Keeps the order of the instances, so a comparison with a list checks the order as well as the
// names. The strings are UTF-8 bytes.
std::vector<std::string> Names(const std::vector<ModelData_Instance>& instances) {
  std::vector<std::string> names;
  for (const auto& instance : instances) names.push_back(instance.Name().ToUTF8().String());
  return names;
}

// The result is in the length unit of the model: Bolt.2 gives z = 200 when read in millimetres and
// 0.2 when read in metres.
gp_XYZ Translation(const ModelData_Instance& instance) { return instance.Transformation().Trsf().TranslationPart(); }

// Triangles of each fed shape of a part's polygonal representation.
std::vector<std::size_t> FedShapes(const ModelData_SceneGraphElement& element) {
  const ModelData_Part part(element);
  std::vector<std::size_t> shapes;
  // An element that is not a part gives an empty list, so a wrong element shows up as a failed
  // comparison with the expected counts.
  if (part.IsNull()) return shapes;
  const ModelData_PolyShapeList list = part.FinestPolyRepresentation().Get();
  for (std::size_t i = 0; i < list.Size(); ++i) shapes.push_back(list.Element(i).NumberOfFaces());
  return shapes;
}

// Keyed by the name of the reference, so several instances of one part make one entry and size()
// counts distinct names. Reading a missing name with operator[] adds a default element instead of
// failing.
std::map<std::string, ModelData_SceneGraphElement> PartsOf(const ModelData_Assembly& assembly) {
  std::map<std::string, ModelData_SceneGraphElement> parts;
  for (const auto& instance : assembly.Instances()) parts[instance.Reference().Name().ToUTF8().String()] = instance.Reference();
  return parts;
}

TEST_F(DS3DXMLReader, BenchBecomesAssembliesInstancesAndFedParts) {
  const std::string path = Write(Documents::Bench(), "bench.3dxml");
  ModelData_Model model = ReadModel(path);
  const ModelData_Assembly bench = Root(model);
  ASSERT_FALSE(bench.IsNull());
  EXPECT_EQ(bench.Name().ToUTF8().String(), "Bench");
  const auto instances = bench.Instances();
  // Has to be an ASSERT, because the checks below index up to instances[3]. The literal is split
  // after \x89 since the c that follows is a hex digit and would be taken into the escape. Bolt.3
  // is hidden and so is not among the names.
  ASSERT_EQ(Names(instances), (std::vector<std::string>{"Wheel.1", "Wheel.2", "\xC3\x89" "crou.1", "Bolt.2"}));
  // Compares the same name in UTF-16, so the check does not rest on the conversion to UTF-8 alone.
  EXPECT_TRUE(instances[2].Name() == Base_UTF16String(u"\u00C9crou.1"));

  // The default view's position replaces Wheel.1's own; Wheel.2's rotation
  // is read from decimal commas.
  EXPECT_TRUE(Translation(instances[0]).IsEqual(gp_XYZ(-600, 0, 0), 1e-9));
  EXPECT_TRUE(Translation(instances[1]).IsEqual(gp_XYZ(500, 0, 0), 1e-9));
  // -1 in the first two diagonal entries is a half turn about Z: a proper rotation then has +1 in
  // the third. The indices of the matrix start at 1.
  EXPECT_NEAR(instances[1].Transformation().Trsf().HVectorialPart().Value(1, 1), -1.0, 1e-12);
  EXPECT_NEAR(instances[1].Transformation().Trsf().HVectorialPart().Value(2, 2), -1.0, 1e-12);
  EXPECT_TRUE(Translation(instances[2]).IsEqual(gp_XYZ(0, 0, 100), 1e-9));
  EXPECT_TRUE(Translation(instances[3]).IsEqual(gp_XYZ(0, 0, 200), 1e-9));

  // Colours: only Bolt.2's is complete, so only it reaches an instance.
  EXPECT_TRUE(instances[0].Appearance().IsNull());
  EXPECT_TRUE(instances[2].Appearance().IsNull());
  ASSERT_FALSE(instances[3].Appearance().IsNull());
  EXPECT_TRUE(instances[3].Appearance().Color() == ModelData_Color(1, 0, 0, 1));

  // One Wheel assembly behind both wheels, one Bolt behind both bolts.
  EXPECT_TRUE(instances[0].Reference() == instances[1].Reference());
  // This equality is about the shared element, not about equal content: two transfers of one file
  // give wheels with the same triangles that still compare unequal.
  EXPECT_TRUE(instances[2].Reference() == instances[3].Reference());
  const ModelData_Assembly wheel(instances[0].Reference());
  const ModelData_Assembly bolt(instances[2].Reference());
  ASSERT_FALSE(wheel.IsNull());
  ASSERT_FALSE(bolt.IsNull());
  // Not const, because operator[] of a map may insert and cannot be called on a const one.
  auto wheelParts = PartsOf(wheel);
  auto boltParts = PartsOf(bolt);
  ASSERT_EQ(wheelParts.size(), 2u);
  ASSERT_EQ(boltParts.size(), 1u);  // no part for the TECHREP representation

  // One number for each shape. A wheel adds up to 64 + 192 + 96 = 352 triangles, which is the 64 +
  // 288 used for the GLB total.
  EXPECT_EQ(FedShapes(wheelParts["Hub"]), (std::vector<std::size_t>{64}));
  EXPECT_EQ(FedShapes(wheelParts["Tyre"]), (std::vector<std::size_t>{192, 96}));
  EXPECT_EQ(FedShapes(boltParts["BoltRep"]), (std::vector<std::size_t>{12}));

  // Hub keeps its opaque grey; Tyre's face colours take Wheel.1's alpha;
  // BoltRep has no colour of its own.
  const ModelData_PolyShapeList hub = ModelData_Part(wheelParts["Hub"]).FinestPolyRepresentation().Get();
  EXPECT_TRUE(hub.Element(0).Appearance().Color() == ModelData_Color(0.5f, 0.5f, 0.5f, 1));
  const ModelData_PolyShapeList tyre = ModelData_Part(wheelParts["Tyre"]).FinestPolyRepresentation().Get();
  // Both wheels refer to the same assembly, so this alpha belongs to the one shared Tyre part and
  // not to a copy for Wheel.1.
  EXPECT_TRUE(tyre.Element(0).Appearance().Color() == ModelData_Color(0.1f, 0.1f, 0.1f, 0.5f));
  EXPECT_TRUE(tyre.Element(1).Appearance().Color() == ModelData_Color(0.2f, 0.2f, 0.2f, 0.5f));
  EXPECT_TRUE(ModelData_Part(boltParts["BoltRep"]).FinestPolyRepresentation().Get().Element(0).Appearance().IsNull());

  // Exactly one: the notice must appear, and must not be repeated for the same entry.
  EXPECT_EQ(myLog->Containing("'Thumbnail.jpg' is not read."), 1u);
  EXPECT_EQ(myLog->Containing("element 'Annotation3D' in 'Bench.3dxml' is not read."), 1u);
  EXPECT_EQ(myLog->Containing("'Frame.3DRep' is not read"), 0u);  // a stand-in container, skipped silently
  EXPECT_EQ(myLog->Containing("binary CGR"), 0u);
  EXPECT_EQ(myLog->Containing("is not installed beside"), 0u);
}

// What a GLB file holds once every face is placed. The box starts void, and Bnd_Box::Get throws on
// a void box, so a file without triangulated faces fails the test there.
struct ReadBack {
  std::size_t triangles = 0;
  Bnd_Box box;
};

// Loads the file through an XCAF document and measures it in the archive's own terms, millimetres
// with Z up, so the results compare directly with the bench's coordinates.
ReadBack ReadGlb(const std::string& path) {
  ReadBack read;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWGltf_CafReader reader;
  // The unit is given in metres, so 0.001 asks for millimetres. glTF stores metres: an x of -0.7
  // in the file comes back as -700.
  reader.SetSystemLengthUnit(0.001);
  // glTF has Y up. Without this the height of the bench would come back along Y, and the y and z
  // limits would not match.
  reader.SetSystemCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  reader.SetDocument(document);
  EXPECT_TRUE(reader.Perform(path.c_str(), Message_ProgressRange()));
  // The explorer visits a face once for each place it is used, so a mesh shared by two instances
  // counts twice, as the expected total needs.
  for (TopExp_Explorer faces(reader.SingleShape(), TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    // The nodes are in the face's own coordinates, and the call fills location with the placement
    // that belongs to them.
    const Handle(Poly_Triangulation) triangulation =
        BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    if (triangulation.IsNull()) continue;
    read.triangles += static_cast<std::size_t>(triangulation->NbTriangles());
    // Nodes are numbered from 1 to NbNodes() inclusive.
    for (int n = 1; n <= triangulation->NbNodes(); ++n) {
      // Without the location both wheels would fall on the same spot and the box would miss their
      // offsets.
      read.box.Add(triangulation->Node(n).Transformed(location.Transformation()));
    }
  }
  document->Close();
  return read;
}

TEST_F(DS3DXMLReader, BenchWrittenAsGlbReadsBackWithEveryVisibleTriangleInPlace) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> archive;
  } cases[] = {
      {"deflated", Writer::Make(Documents::Bench())},
      {"stored", Writer::Make(Documents::Bench(true))},
      {"ZIP64 extra fields", Writer::Make(Documents::Bench(false, true))},
      {"ZIP64 end records", Writer::MakeWithZip64End(Documents::Bench(true))},
      // The bolt as a binary CGR container: the same world triangles. Its
      // faces take the colours of their extended set's attribute sets (the
      // container's opaque white), where the XML bolt's faces have none.
      {"bolt as binary CGR", Writer::Make(ferrox::testing::DS3DXMLTest_CgrEntries::BenchCgr())},
  };
  // Each round packs the bench differently but must end in the same triangles and the same box, so
  // neither the compression nor the ZIP64 records may change what is read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Writer::WriteTemporary(c.archive, "bench.3dxml");
    ModelData_Model model = ReadModel(path);
    const std::string glb = Writer::TemporaryFolder() + "/bench.glb";
    GLTF_Writer writer;
    // ASSERT ends the test here, because bench.glb has the same name in each round and a failed
    // write could leave an earlier round's file to be measured.
    ASSERT_TRUE(writer.Transfer(model));
    ASSERT_TRUE(writer.WriteFile(glb));
    const ReadBack read = ReadGlb(glb);
    // 2 x (64 + 288) for the wheels, 2 x 12 for the visible bolts.
    EXPECT_EQ(read.triangles, 728u);
    double x0, y0, z0, x1, y1, z1;
    read.box.Get(x0, y0, z0, x1, y1, z1);
    // Wheel.1 sits at x = -600 and reaches 100 further, to -700; Wheel.2 sits at 500 and reaches
    // 600. The GLB holds single precision metres, whose steps near 0.7 are about 0.00006 mm, well
    // inside the tolerance.
    EXPECT_NEAR(x0, -700, 1e-3);
    EXPECT_NEAR(x1, 600, 1e-3);
    EXPECT_NEAR(y0, -100, 1e-3);
    EXPECT_NEAR(y1, 100, 1e-3);
    EXPECT_NEAR(z0, 0, 1e-3);
    EXPECT_NEAR(z1, 210, 1e-3);  // Bolt.3 at 300 is hidden
  }
}

// The triangles and world bounding box of every part the model places,
// each under the product of the placements above it.
struct WorldContent {
  std::size_t triangles = 0;
  Bnd_Box box;
};

// Walks down from the element and adds a shared reference once per instance, so two wheels count
// twice although the model holds one. An element that is neither an assembly nor a part adds
// nothing.
void AddPlaced(const ModelData_SceneGraphElement& element, const gp_Trsf& placement, WorldContent& content) {
  const ModelData_Assembly assembly(element);
  if (!assembly.IsNull()) {
    for (const auto& instance : assembly.Instances()) {
      // The right-hand transformation acts first, so the instance's own placement comes before
      // those above it. Under a parent at x = 500 with a half turn about Z, a child moved by 10
      // lands at 490; the other order would give 510.
      AddPlaced(instance.Reference(), placement * instance.Transformation().Trsf(), content);
    }
    return;
  }
  const ModelData_Part part(element);
  if (part.IsNull()) return;
  const ModelData_PolyShapeList shapes = part.FinestPolyRepresentation().Get();
  for (std::size_t i = 0; i < shapes.Size(); ++i) {
    content.triangles += shapes.Element(i).NumberOfFaces();
    const auto& positions = shapes.Element(i).Positions();
    // Positions are a flat list of x, y, z. Testing v + 2 rather than size() - 2 keeps an empty
    // list from wrapping round: six values give v = 0 and 3, no values give no step.
    for (std::size_t v = 0; v + 2 < positions.size(); v += 3) {
      content.box.Add(gp_Pnt(positions[v], positions[v + 1], positions[v + 2]).Transformed(placement));
    }
  }
}

// The parameters are set before the reader is built from them. The box that comes back is in the
// unit asked for, and the model must report that same unit.
WorldContent ReadInUnit(const std::string& path, Base_LengthUnit unit) {
  DS3DXML_ReaderParameters parameters;
  parameters.SetLengthUnit(unit);
  DS3DXML_Reader reader(parameters);
  ModelData_Model model;
  EXPECT_TRUE(reader.ReadFile(path));
  EXPECT_TRUE(reader.Transfer(model));
  EXPECT_EQ(model.LengthUnit(), unit);
  WorldContent content;
  // Has no step expression because Next() already moves the iterator on. Every root is added, each
  // starting from the identity.
  for (ModelData_Model::ElementIterator roots(model); roots.HasNext();) AddPlaced(roots.Next(), gp_Trsf(), content);
  return content;
}

// Asked for metres, the archive's millimetres are scaled: instance
// placements (the first wheel's from the default view) and the XML and the
// binary CGR tessellation alike, so the world box is a thousandth of the
// one in millimetres and no triangle is lost.
TEST_F(DS3DXMLReader, BenchComesInTheLengthUnitAskedFor) {
  const struct {
    const char* what;
    std::vector<Writer::Entry> entries;
  } cases[] = {
      {"XML representations", Documents::Bench()},
      {"bolt as binary CGR", ferrox::testing::DS3DXMLTest_CgrEntries::BenchCgr()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.entries, "bench.3dxml");
    const WorldContent millimetres = ReadInUnit(path, Base_LU_Millimeters);
    const WorldContent metres = ReadInUnit(path, Base_LU_Meters);
    EXPECT_EQ(millimetres.triangles, 728u);
    EXPECT_EQ(metres.triangles, millimetres.triangles);
    double mm[6], m[6];
    millimetres.box.Get(mm[0], mm[1], mm[2], mm[3], mm[4], mm[5]);
    metres.box.Get(m[0], m[1], m[2], m[3], m[4], m[5]);
    // Same order as Bnd_Box::Get fills its arguments: the three minima, then the three maxima.
    const double expected[6] = {-700, -100, 0, 600, 100, 210};
    for (int k = 0; k < 6; ++k) {
      EXPECT_NEAR(mm[k], expected[k], 1e-3) << k;
      // Scaled back to millimetres before comparing. The tolerance is a millionth of 1300, the
      // box's length in x from -700 to 600, so 0.0013 mm.
      EXPECT_NEAR(m[k] * 1000, mm[k], 1e-6 * 1300) << k;
    }
  }
  // The world box shows only the combined result, so the instances are also checked one by one,
  // with a far tighter tolerance.
  DS3DXML_ReaderParameters parameters;
  parameters.SetLengthUnit(Base_LU_Meters);
  DS3DXML_Reader reader(parameters);
  ModelData_Model model;
  ASSERT_TRUE(reader.ReadFile(Write(Documents::Bench(), "bench.3dxml")));
  ASSERT_TRUE(reader.Transfer(model));
  const auto instances = Root(model).Instances();
  ASSERT_EQ(instances.size(), 4u);
  EXPECT_TRUE(Translation(instances[0]).IsEqual(gp_XYZ(-0.6, 0, 0), 1e-12));
  EXPECT_TRUE(Translation(instances[1]).IsEqual(gp_XYZ(0.5, 0, 0), 1e-12));
  // Only the translation takes the factor of a thousandth; the rotation must stay at -1.
  EXPECT_NEAR(instances[1].Transformation().Trsf().HVectorialPart().Value(1, 1), -1.0, 1e-12);
  EXPECT_TRUE(Translation(instances[3]).IsEqual(gp_XYZ(0, 0, 0.2), 1e-12));
}

// The inner block ends the reader's life before any part is asked for its shapes, so the models
// must keep whatever the feeding needs.
TEST_F(DS3DXMLReader, PartsAreFedAfterTheReaderIsGoneAndEveryFeedIsFresh) {
  const std::string path = Write(Documents::Bench(), "bench.3dxml");
  ModelData_Model first, second;
  {
    // Delayed: nothing is fed before the parts are asked for.
    DS3DXML_ReaderParameters parameters;
    parameters.SetDelayedConversion(true);
    DS3DXML_Reader reader(parameters);
    ASSERT_TRUE(reader.ReadFile(path));
    ASSERT_TRUE(reader.Transfer(first));
    // A second transfer from the same read has to give a complete model of its own.
    ASSERT_TRUE(reader.Transfer(second));
  }
  const auto wheel1 = ModelData_Assembly(Root(first).Instances()[0].Reference());
  const auto wheel2 = ModelData_Assembly(Root(second).Instances()[0].Reference());
  EXPECT_FALSE(wheel1 == wheel2);  // shared within a model, not across
  EXPECT_EQ(FedShapes(PartsOf(wheel1)["Tyre"]), (std::vector<std::size_t>{192, 96}));
  // Feeding the first model's Tyre must not use up anything that the second one needs.
  EXPECT_EQ(FedShapes(PartsOf(wheel2)["Tyre"]), (std::vector<std::size_t>{192, 96}));
}

TEST_F(DS3DXMLReader, ReadFileAnswersForMissingAndForeignFiles) {
  const std::string bench = Write(Documents::Bench(), "bench.3dxml");
  // The name ends in .3dxml but the bytes are the PNG signature, so it is the content that makes
  // the reader throw.
  const std::string png = Writer::WriteTemporary({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "image.3dxml");
  // Begins with the letters PK but is no archive. Unlike the PNG it does not throw: ReadFile
  // returns false and logs one message.
  const std::string garbage = Writer::WriteTemporary({'P', 'K', 1, 2, 3, 4, 5, 6, 7, 8}, "garbage.3dxml");
  {
    DS3DXML_Reader reader;
    ModelData_Model model;
    EXPECT_FALSE(reader.Transfer(model));  // nothing read yet
    ASSERT_TRUE(reader.ReadFile(bench));
    // A foreign file throws and keeps the model read before.
    EXPECT_THROW(reader.ReadFile(png), BaseError_UnexpectedFormat);
    EXPECT_TRUE(reader.Transfer(model));
    EXPECT_FALSE(model.IsEmpty());
  }
  {
    DS3DXML_Reader reader;
    ASSERT_TRUE(reader.ReadFile(bench));
    // A missing file gives no model, and drops the one read before.
    EXPECT_FALSE(reader.ReadFile(Writer::TemporaryFolder() + "/missing.3dxml"));
    // A new model, so IsEmpty() shows that the refused transfer put nothing into it.
    ModelData_Model model;
    EXPECT_FALSE(reader.Transfer(model));
    EXPECT_TRUE(model.IsEmpty());
  }
  DS3DXML_Reader reader;
  EXPECT_FALSE(reader.ReadFile(garbage));
  EXPECT_EQ(myLog->Containing("as a ZIP archive."), 1u);
}

// Every read that gives no model says which file and why, and a named pipe
// with no writer is refused at once instead of waiting in an open.
TEST_F(DS3DXMLReader, RefusalsNameTheFileAndTheReason) {
  // Opening a pipe for reading normally blocks until a writer opens the other end, and none does
  // here. The object is declared outside the loop so that the pipe is there for its case.
  const FerroxNamedPipe pipe(Writer::TemporaryFolder() + "/pipe.3dxml");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {Writer::TemporaryFolder() + "/missing.3dxml", "No such file or directory"},
      {pipe.Path(), "not a regular file (a named pipe)"},
      {Write({{"Manifest.xml", Documents::Manifest("Gone.3dxml")}, {"Bench.3dxml", Documents::Model("")}},
             "no-root.3dxml"),
       "the root file 'Gone.3dxml' named by the manifest was not read"},
      {Write({{"Manifest.xml", Documents::Manifest()}, {"Bench.3dxml", Documents::Model("")}}, "no-structure.3dxml"),
       "the root file 'Bench.3dxml' holds no product structure with a root reference"},
  };
  for (const auto& c : cases) {
    // Leaves only this case's messages, so the count of one below cannot be met by an earlier
    // refusal.
    myLog->lines.clear();
    // Starts as true, so the check for a refusal passes only if ReadFile really returned false.
    bool read = true;
    EXPECT_TRUE(pipe.EndsWithin(
        [&] {
          DS3DXML_Reader reader;
          read = reader.ReadFile(c.path);
        },
        5))
        << c.path;
    EXPECT_FALSE(read) << c.path;
    // Pins level, path and reason in one string. The reason is matched as a beginning: text that
    // follows it in the message is not compared.
    EXPECT_EQ(myLog->Containing("4 Failed to parse file " + c.path + " due to: " + c.reason), 1u)
        << c.path << "\n" << ::testing::PrintToString(myLog->lines);
  }
}

// A product structure whose reference of each level holds two instances of
// the next level's: 18 levels read as the graph they are, 40 levels are
// refused with the count; each within a second.
TEST_F(DS3DXMLReader, ReferencesUsedTwiceAtEachLevel) {
  for (const int levels : {18, 40}) {
    std::string structure = "<ProductStructure root=\"1\">\n";
    // One reference more than there are levels, because the last level needs something to place:
    // 18 levels give ids 1 to 19.
    for (int level = 1; level <= levels + 1; ++level) {
      structure += "<Reference3D id=\"" + std::to_string(level) + "\" name=\"level " + std::to_string(level) + "\"/>\n";
    }
    // Instance ids go on after the references, so no id is used twice: with 18 levels the 36
    // instances take 20 to 55.
    int id = levels + 2;
    for (int level = 1; level <= levels; ++level) {
      // The offset becomes the x translation after the nine rotation values, so the two instances
      // of a level stand 2 apart.
      for (const char* offset : {"0", "2"}) {
        structure += "<Instance3D id=\"" + std::to_string(id++) + "\" name=\"i\"><IsAggregatedBy>" +
                     std::to_string(level) + "</IsAggregatedBy><IsInstanceOf>" + std::to_string(level + 1) +
                     "</IsInstanceOf><RelativeMatrix>1 0 0 0 1 0 0 0 1 " + offset + " 0 0</RelativeMatrix></Instance3D>\n";
      }
    }
    structure += "</ProductStructure>";
    const std::string path = Write({{"Manifest.xml", Documents::Manifest("Doubling.3dxml")},
                                    {"Doubling.3dxml", Documents::Model(structure)}},
                                   "doubling-" + std::to_string(levels) + ".3dxml");
    myLog->lines.clear();
    // The time covers both the read and the transfer. Visiting every occurrence of 40 doubling
    // levels would take far longer than the second allowed.
    const auto start = std::chrono::steady_clock::now();
    DS3DXML_Reader reader;
    ModelData_Model model;
    const bool read = reader.ReadFile(path) && reader.Transfer(model);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << levels;
    if (levels == 18) {
      ASSERT_TRUE(read);
      // Level k places 2^k instances, and 2 + 4 + ... + 2^18 = 2^19 - 2 = 524286, although the
      // file holds only 36.
      EXPECT_EQ(ModelG_StructureCounts::Of(model).instances, (std::uint64_t(1) << 19) - 2);
    } else {
      EXPECT_FALSE(read);
      // With 40 levels there are 2^41 - 2 placed instances and 2^41 - 1 placed references, the
      // root included; together 2^42 - 3 = 4398046511101.
      EXPECT_EQ(myLog->Containing("holds 4398046511101 occurrences"), 1u) << ::testing::PrintToString(myLog->lines);
    }
  }
}

}  // namespace ferrox_ds3dxml_reader_test
