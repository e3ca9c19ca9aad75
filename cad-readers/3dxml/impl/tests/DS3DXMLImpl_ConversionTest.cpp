// DS3DXMLImpl_Reader in process: what the product structure, the default
// view and the representations become in the kit model, on archives that
// show one rule each, and the guards that keep hostile structures finite.
#include <gtest/gtest.h>

#include <gp_Trsf.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/DS3DXMLBase_Exception.h"
#include "impl/DS3DXMLImpl_Reader.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_StgTreeWriter.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

using namespace ferrox;
using namespace ferrox::internal;
using Documents = ferrox::testing::DS3DXMLTest_Documents;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;

namespace ds3dxml_impl_conversion_test {

// Keeps the text of warnings and ignores other levels, so a test can check both that a warning
// came and how often.
class Warnings : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level == Base_Logger::Warning) lines.push_back(text.ToUTF8().String());
  }
  // Compares whole lines, so the expected text must match to the last character.
  std::size_t Count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
  std::vector<std::string> lines;
};

// The logger is shared by the whole process. The listener is therefore removed after each test;
// otherwise it would go on collecting the warnings of later ones.
class DS3DXMLImplConversion : public ::testing::Test {
protected:
  void SetUp() override { Base_Logger::GlobalInstance().AddListener(myWarnings); }
  void TearDown() override { Base_Logger::GlobalInstance().RemoveListener(myWarnings); }
  std::shared_ptr<Warnings> myWarnings = std::make_shared<Warnings>();
};

// A triangle as a representation entry.
std::string Triangle() {
  Documents::Face face;
  face.Triangles = "0 1 2";
  return Documents::Representation(Documents::Bag(Documents::PolygonalRep({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {face})));
}

// The matrix holds nine numbers for the linear part, column by column, then three for the
// translation. The default is the identity. The child is the reference that is placed, the parent
// the one that holds it.
std::string Instance(int id, const std::string& name, int parent, int child,
                     const std::string& matrix = "1 0 0 0 1 0 0 0 1 0 0 0") {
  return "<Instance3D id=\"" + std::to_string(id) + "\" name=\"" + name + "\"><IsAggregatedBy>" +
         std::to_string(parent) + "</IsAggregatedBy><IsInstanceOf>" + std::to_string(child) +
         "</IsInstanceOf><RelativeMatrix>" + matrix + "</RelativeMatrix></Instance3D>";
}

std::string Reference(int id, const std::string& name) {
  return "<Reference3D id=\"" + std::to_string(id) + "\" name=\"" + name + "\"/>";
}

// Writes a pair: the ReferenceRep that names the file, and the InstanceRep that puts it under the
// parent. The instance is named after the representation with ".1" added, which is the name the
// tests find in the assembly.
std::string Rep(int id, const std::string& name, const std::string& file, int parent, int instanceId,
                const std::string& format = "TESSELLATED") {
  return "<ReferenceRep id=\"" + std::to_string(id) + "\" name=\"" + name + "\" format=\"" + format +
         "\" associatedFile=\"urn:3DXML:" + file + "\"/><InstanceRep id=\"" + std::to_string(instanceId) +
         "\" name=\"" + name + ".1\"><IsAggregatedBy>" + std::to_string(parent) + "</IsAggregatedBy><IsInstanceOf>" +
         std::to_string(id) + "</IsInstanceOf></InstanceRep>";
}

// The reader is kept beside the model because parts are fed after ReadStructure has returned.
// Members are destroyed in reverse order, so the model goes before the reader.
struct Read {
  std::unique_ptr<DS3DXMLImpl_Reader> reader;
  ModelData_Model model;
  bool transferred = false;
};

// Wraps the structure in a complete archive and runs both phases. The root is fixed to id 1, so
// the structure needs a Reference3D with that id. An exception from Transfer leaves this function,
// so a test that expects one has to call the reader itself.
Read ReadStructure(const std::string& structure, std::vector<Writer::Entry> entries = {},
                   const std::string& view = "", double lengthUnitFactor = 1.0) {
  entries.insert(entries.begin(), {{"Manifest.xml", Documents::Manifest()},
                                   {"Bench.3dxml", Documents::Model("<ProductStructure root=\"1\">" + structure +
                                                                    "</ProductStructure>" + view)}});
  Read read;
  boost::intrusive_ptr<Base_ReaderParametersImpl> parameters(new Base_ReaderParametersImpl());
  parameters->lengthUnitFactor = lengthUnitFactor;
  read.reader = std::make_unique<DS3DXMLImpl_Reader>(parameters);
  // EXPECT and not ASSERT, since ASSERT needs a function that returns void. After a failed read
  // Transfer returns false, which the transferred flag passes on.
  EXPECT_TRUE(read.reader->ReadFile(Writer::WriteTemporary(Writer::Make(entries), "conversion.3dxml")));
  read.transferred = read.reader->Transfer(read.model);
  return read;
}

// Takes the first root only; a model without roots gives a default assembly.
ModelData_Assembly Root(const ModelData_Model& model) {
  ModelData_Model::ElementIterator roots(model);
  return roots.HasNext() ? ModelData_Assembly(roots.Next()) : ModelData_Assembly();
}

// Keeps the order of Instances, so comparing with a vector checks the order as well as the names.
std::vector<std::string> InstanceNames(const ModelData_Assembly& assembly) {
  std::vector<std::string> names;
  for (const auto& instance : assembly.Instances()) names.push_back(instance.Name().ToUTF8().String());
  return names;
}

// Every element reached from the roots, by name; a cyclic model would
// never end this walk.
std::map<std::string, int> Reached(const ModelData_Model& model) {
  std::map<std::string, int> reached;
  std::vector<ModelData_SceneGraphElement> open;
  for (ModelData_Model::ElementIterator roots(model); roots.HasNext();) open.push_back(roots.Next());
  while (!open.empty()) {
    const ModelData_SceneGraphElement element = open.back();
    open.pop_back();
    // Counts visits and not distinct elements: a reference met over two paths is counted twice. A
    // count of 1 therefore also says that there was a single way to it.
    ++reached[element.Name().ToUTF8().String()];
    const ModelData_Assembly assembly(element);
    if (!assembly.IsNull()) {
      for (const auto& instance : assembly.Instances()) {
        ++reached[instance.Name().ToUTF8().String()];
        if (!instance.Reference().IsNull()) open.push_back(instance.Reference());
      }
    }
    if (reached.size() > 10000) break;
  }
  return reached;
}

// Asking for the shapes is what makes the part convert its geometry, so warnings about bad faces
// can be expected only after this call. An element that is no part counts as 0.
std::size_t FedTriangles(const ModelData_SceneGraphElement& element) {
  const ModelData_Part part(element);
  if (part.IsNull()) return 0;
  const ModelData_PolyShapeList list = part.FinestPolyRepresentation().Get();
  std::size_t triangles = 0;
  for (std::size_t i = 0; i < list.Size(); ++i) triangles += list.Element(i).NumberOfFaces();
  return triangles;
}

TEST_F(DS3DXMLImplConversion, ReaderAnswersItsPhaseScaleAndRepresentations) {
  boost::intrusive_ptr<Base_ReaderParametersImpl> parameters(new Base_ReaderParametersImpl());
  DS3DXMLImpl_Reader reader(parameters);
  EXPECT_EQ(reader.GetReadPhaseScale(), 60.0);
  // The reader holds the same parameters object, not a copy, so a change after construction shows
  // in the next answer.
  parameters->delayedConversion = true;
  EXPECT_EQ(reader.GetReadPhaseScale(), 90.0);
  EXPECT_EQ(reader.GetRepresentations(), 112u);
  ModelData_Model model;
  // Nothing has been read yet, so Transfer must refuse and leave the model empty.
  EXPECT_FALSE(reader.Transfer(model));
  EXPECT_TRUE(model.IsEmpty());
}

// Three instances place one leaf, and the leaf holds two instances of one representation. Both
// levels must lead to shared elements instead of copies.
TEST_F(DS3DXMLImplConversion, SharedReferencesAndRepresentationsAreConvertedOnce) {
  const Read read = ReadStructure(Reference(1, "Top") + Reference(2, "Leaf") + Instance(10, "Leaf.1", 1, 2) +
                                      Instance(11, "Leaf.2", 1, 2) + Instance(12, "Leaf.3", 1, 2) +
                                      Rep(20, "Mesh", "Mesh.3DRep", 2, 30) +
                                      "<InstanceRep id=\"31\" name=\"Mesh.2\"><IsAggregatedBy>2</IsAggregatedBy>"
                                      "<IsInstanceOf>20</IsInstanceOf></InstanceRep>",
                                  {{"Mesh.3DRep", Triangle()}});
  const auto instances = Root(read.model).Instances();
  ASSERT_EQ(instances.size(), 3u);
  // Equality of the references shows that the first and the last instance lead to the same
  // converted element.
  EXPECT_TRUE(instances[0].Reference() == instances[2].Reference());
  const auto meshes = ModelData_Assembly(instances[0].Reference()).Instances();
  ASSERT_EQ(meshes.size(), 2u);  // two representation instances of one part
  EXPECT_TRUE(meshes[0].Reference() == meshes[1].Reference());
  EXPECT_EQ(FedTriangles(meshes[0].Reference()), 1u);
}

TEST_F(DS3DXMLImplConversion, RepresentationsWithoutUsefulGeometryYieldNothing) {
  const std::string edges = Documents::Representation(Documents::Bag(
      "<Rep xsi:type=\"PolygonalRepType\"><Edges><Polyline vertices=\"0 0 0,1 0 0\"/></Edges>"
      "<VertexBuffer><Positions>0 0 0,1 0 0</Positions></VertexBuffer></Rep>"));
  // The faces here stand only inside a level of detail. The instance still appears in the result,
  // but its part feeds no triangles.
  const std::string lodOnly = Documents::Representation(Documents::Bag(
      "<Rep xsi:type=\"PolygonalRepType\"><PolygonalLOD><Faces><Face triangles=\"0 1 2\"/></Faces></PolygonalLOD>"
      "<VertexBuffer><Positions>0 0 0,1 0 0,0 1 0</Positions></VertexBuffer></Rep>"));
  // A polygonal representation with no bag above it.
  Documents::Face face;
  face.Triangles = "0 1 2";
  const std::string bare =
      Documents::Representation(Documents::PolygonalRep({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {face}));
  // Of six representations three remain. TECHREP is dropped while techrep in small letters is
  // kept, so the format is compared by case; Edges has no faces and None.3DRep is not in the
  // archive.
  const Read read = ReadStructure(Reference(1, "Top") + Rep(20, "Tech", "Mesh.3DRep", 1, 30, "TECHREP") +
                                      Rep(21, "tech", "Mesh.3DRep", 1, 31, "techrep") +
                                      Rep(22, "Edges", "Edges.3DRep", 1, 32) + Rep(23, "Lod", "Lod.3DRep", 1, 33) +
                                      Rep(24, "Bare", "Bare.3DRep", 1, 34) + Rep(25, "Missing", "None.3DRep", 1, 35),
                                  {{"Mesh.3DRep", Triangle()}, {"Edges.3DRep", edges}, {"Lod.3DRep", lodOnly},
                                   {"Bare.3DRep", bare}});
  const auto instances = Root(read.model).Instances();
  EXPECT_EQ(InstanceNames(Root(read.model)), (std::vector<std::string>{"tech.1", "Lod.1", "Bare.1"}));
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(FedTriangles(instances[0].Reference()), 1u);
  EXPECT_EQ(FedTriangles(instances[1].Reference()), 0u);  // levels of detail are never converted
  EXPECT_EQ(FedTriangles(instances[2].Reference()), 1u);  // faces outside every bag are kept
}

// Each row gives a matrix, the warning it must cause, if any, and the expected x of the
// translation. A refused matrix is dropped as a whole: its x of 10 must come out as 0. The uniform
// scale by 2 is accepted. In the last row the first two columns are parallel, so the matrix is
// singular.
TEST_F(DS3DXMLImplConversion, RelativeMatricesThatAreNoPlacementsLeaveTheIdentity) {
  const struct {
    const char* matrix;
    const char* warning;  // after "3DXML: instance 'Leaf.1' has "
    double x;
  } cases[] = {
      {"1 0 0 0 1 0 0 0 1 10 20 30", nullptr, 10},
      {"2 0 0 0 2 0 0 0 2 5 0 0", nullptr, 5},
      {"1 0 0 0 1 0 0 0 1 10 20", "11 numbers in its relative matrix; 12 are needed.", 0},
      {"1 0 0 0 1 0 0 0 1 10 20 30 40", "13 numbers in its relative matrix; 12 are needed.", 0},
      {"0 0 0 0 0 0 0 0 0 0 0 0", "a relative matrix that is not a placement; it is left at identity.", 0},
      {"1 0 0 0 1 0 0 0 inf 10 0 0", "a relative matrix that is not a placement; it is left at identity.", 0},
      {"1 0 0 2 0 0 0 0 1 10 0 0", "a relative matrix that is not a placement; it is left at identity.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.matrix);
    // The listener lives through the whole loop; without clearing, the warnings of one row would
    // be counted in the next.
    myWarnings->lines.clear();
    const Read read = ReadStructure(Reference(1, "Top") + Reference(2, "Leaf") + Instance(10, "Leaf.1", 1, 2, c.matrix));
    ASSERT_TRUE(read.transferred);
    const auto instances = Root(read.model).Instances();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_DOUBLE_EQ(instances[0].Transformation().Trsf().TranslationPart().X(), c.x);
    if (c.warning) {
      EXPECT_EQ(myWarnings->Count(std::string("3DXML: instance 'Leaf.1' has ") + c.warning), 1u);
    } else {
      // A good matrix must cause no warning of whatever text, not just none of those listed.
      EXPECT_TRUE(myWarnings->lines.empty());
    }
  }
}

// The archive's millimetres divided by the parameters' millimetres per
// unit, in the placement and the tessellation alike; a factor that is not
// finite or not positive leaves them in millimetres.
TEST_F(DS3DXMLImplConversion, LengthUnitFactorScalesPlacementsAndPositions) {
  // The rows cover millimetres, metres and inches, then zero, a negative factor, NaN and both
  // infinities, which must all act like 1.
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double factor;
    double scale;
  } cases[] = {
      {1, 1}, {1000, 0.001}, {25.4, 1 / 25.4}, {0, 1}, {-10, 1}, {std::nan(""), 1}, {infinity, 1}, {-infinity, 1},
  };
  Documents::Face face;
  face.Triangles = "0 1 2";
  // The sides of 40 and 20 differ, so the sorted coordinates tell them apart without relying on
  // the order of the vertices.
  const std::string mesh =
      Documents::Representation(Documents::Bag(Documents::PolygonalRep({{0, 0, 0}, {40, 0, 0}, {0, 20, 0}}, {face})));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    const Read read = ReadStructure(Reference(1, "Top") + Reference(2, "Leaf") +
                                        Instance(10, "Leaf.1", 1, 2, "0 1 0 -1 0 0 0 0 1 100 200 300") +
                                        Rep(20, "Mesh", "Mesh.3DRep", 2, 30),
                                    {{"Mesh.3DRep", mesh}}, "", c.factor);
    const auto instances = Root(read.model).Instances();
    ASSERT_EQ(instances.size(), 1u);
    const gp_Trsf placement = instances[0].Transformation().Trsf();
    // The translation 100 200 300 must shrink with the unit: a factor of 1000 gives 0.1 0.2 0.3.
    EXPECT_TRUE(placement.TranslationPart().IsEqual(gp_XYZ(100, 200, 300) * c.scale, 1e-12));
    // The second number of the matrix is row 2, column 1, so a 1 here shows both the column order
    // and that the unit scale did not reach the rotation.
    EXPECT_NEAR(placement.HVectorialPart().Value(2, 1), 1.0, 1e-12);  // the rotation is kept
    const auto meshes = ModelData_Assembly(instances[0].Reference()).Instances();
    ASSERT_EQ(meshes.size(), 1u);
    const ModelData_PolyShapeList shapes = ModelData_Part(meshes[0].Reference()).FinestPolyRepresentation().Get();
    ASSERT_EQ(shapes.Size(), 1u);
    std::vector<double> positions(shapes.Element(0).Positions().begin(), shapes.Element(0).Positions().end());
    std::sort(positions.begin(), positions.end());
    ASSERT_EQ(positions.size(), 9u);
    // The nine coordinates are seven zeros, 20 and 40, each times the scale. They are the part's
    // own, without the instance's rotation, which would have turned the 20 into -20. The tolerance
    // is relative, since the positions are single precision.
    EXPECT_NEAR(positions[8], 40 * c.scale, 1e-5 * 40 * c.scale);
    EXPECT_NEAR(positions[7], 20 * c.scale, 1e-5 * 20 * c.scale);
    EXPECT_EQ(positions[6], 0.0);
  }
}

// Mid is placed twice: path 10 is hidden, and path 11, 12 moves Leaf.1 to x 7. Had Mid been
// expanded on the hidden path, the leaf would have been looked up as 10, 12 and would have stayed
// at 0.
TEST_F(DS3DXMLImplConversion, HiddenPathsDropTheirInstanceAndKeepTheirSiblings) {
  const std::string view = R"(<DefaultView>
      <DefaultViewProperty><OccurenceId><id>10</id></OccurenceId>
        <GraphicProperties><GeneralAttributes visible="false"/></GraphicProperties></DefaultViewProperty>
      <DefaultViewProperty><OccurenceId><id>11</id><id>12</id></OccurenceId>
        <RelativePosition>1 0 0 0 1 0 0 0 1 7 0 0</RelativePosition></DefaultViewProperty>
    </DefaultView>)";
  const Read read = ReadStructure(Reference(1, "Top") + Reference(2, "Mid") + Reference(3, "Leaf") +
                                      Instance(10, "Mid.1", 1, 2) + Instance(11, "Mid.2", 1, 2) +
                                      Instance(12, "Leaf.1", 2, 3),
                                  {}, view);
  // Hiding Mid.1 removes that instance alone; Mid.2 must remain although it places the same
  // reference.
  EXPECT_EQ(InstanceNames(Root(read.model)), (std::vector<std::string>{"Mid.2"}));
  // The shared Mid is expanded on its first visible path, which the view
  // places by its exact path.
  const auto leaves = ModelData_Assembly(Root(read.model).Instances()[0].Reference()).Instances();
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_DOUBLE_EQ(leaves[0].Transformation().Trsf().TranslationPart().X(), 7);
}

TEST_F(DS3DXMLImplConversion, NamesThatAreNoUtf8AreConvertedWithReplacementCharacters) {
  // The byte FF cannot occur in UTF-8, and C3 opens a two-byte sequence that the closing quote
  // cuts short. Each gives one replacement character, and the quote still ends the attribute.
  const Read read = ReadStructure(Reference(1, "Top") + Reference(2, "Leaf") + Instance(10, "Bad\xFF\xC3", 1, 2));
  ASSERT_TRUE(read.transferred);
  const auto instances = Root(read.model).Instances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_TRUE(instances[0].Name() == Base_UTF16String(u"Bad\uFFFD\uFFFD"));
}

// Instance 10 places B in A. Instance 11 would close the ring by placing A in B, while 12 and 13
// place A and B directly in themselves. Only the first can stay, and each of the others is
// reported by name.
TEST_F(DS3DXMLImplConversion, InstancesThatWouldPlaceAReferenceInsideItselfAreLeftOut) {
  const Read read = ReadStructure(Reference(1, "A") + Reference(2, "B") + Instance(10, "B.1", 1, 2) +
                                  Instance(11, "A.1", 2, 1) + Instance(12, "A.2", 1, 1) + Instance(13, "B.2", 2, 2));
  ASSERT_TRUE(read.transferred);
  EXPECT_EQ(myWarnings->Count("3DXML: instance 'A.1' would place 'A' inside itself; it is left out."), 1u);
  EXPECT_EQ(myWarnings->Count("3DXML: instance 'A.2' would place 'A' inside itself; it is left out."), 1u);
  EXPECT_EQ(myWarnings->Count("3DXML: instance 'B.2' would place 'B' inside itself; it is left out."), 1u);
  // Checks the whole map, so a leftover instance or a second way to A or B would show as an extra
  // entry or a higher count.
  const auto reached = Reached(read.model);
  EXPECT_EQ(reached, (std::map<std::string, int>{{"A", 1}, {"B", 1}, {"B.1", 1}}));
}

// Builds one chain: instance i places reference i + 1 in reference i, which makes 1999 instances
// for 2000 references. Instance ids start at 10001 to stay clear of the reference ids.
TEST_F(DS3DXMLImplConversion, AProductStructureDeeperThan1024InstancesFailsTheTransfer) {
  std::string structure;
  for (int i = 1; i <= 2000; ++i) structure += Reference(i, "R" + std::to_string(i));
  for (int i = 1; i < 2000; ++i) structure += Instance(10000 + i, "I" + std::to_string(i), i, i + 1);
  Read read;
  // The reader is driven by hand because the exception comes from Transfer, which ReadStructure
  // would call outside the try block. Reading itself must succeed, so the depth limit belongs to
  // the conversion.
  read.reader = std::make_unique<DS3DXMLImpl_Reader>(new Base_ReaderParametersImpl());
  ASSERT_TRUE(read.reader->ReadFile(Writer::WriteTemporary(
      Writer::Make({{"Manifest.xml", Documents::Manifest()},
                    {"Bench.3dxml", Documents::Model("<ProductStructure root=\"1\">" + structure + "</ProductStructure>")}}),
      "chain.3dxml")));
  try {
    read.reader->Transfer(read.model);
    // Reached only when Transfer returns, which would mean that the whole chain was converted.
    FAIL() << "no exception";
  } catch (const DS3DXMLBase_Exception& error) {
    EXPECT_EQ(error.What().ToUTF8().String(), "3DXML product structure nested deeper than 1024 levels.");
  }
}

// Exporters write one faces set (and one edge set) per colour into a
// polygonal representation: each set's faces are converted with their own
// colours.
TEST_F(DS3DXMLImplConversion, EveryFacesSetOfARepresentationKeepsItsColour) {
  // Makes a faces set of its own for a single face, with the colour on the face's surface
  // attributes. The colour argument holds red, green and blue; alpha is always 1.
  const auto faces = [](const char* triangles, const char* colour) {
    return std::string("<Faces><Face triangles=\"") + triangles +
           "\"><SurfaceAttributes><Color xsi:type=\"RGBAColorType\" " + colour +
           " alpha=\"1\"/></SurfaceAttributes></Face></Faces>";
  };
  const std::string edges = "<Edges><Polyline vertices=\"0 0 0,1 0 0\"/></Edges>";
  // An edge set follows each faces set, so the conversion has to pass over one to reach the blue
  // face. The vertex buffer stands first here, while other tests put it after the faces.
  const std::string rep = Documents::Representation(Documents::Bag(
      "<Rep xsi:type=\"PolygonalRepType\"><VertexBuffer><Positions>0 0 0,1 0 0,0 1 0,1 1 0</Positions>"
      "</VertexBuffer>" +
      faces("0 1 2", "red=\"1\" green=\"0\" blue=\"0\"") + edges +
      faces("1 3 2", "red=\"0\" green=\"0\" blue=\"1\"") + edges + "</Rep>"));
  const Read read = ReadStructure(Reference(1, "Top") + Rep(20, "Blocks", "Blocks.3DRep", 1, 30),
                                  {{"Blocks.3DRep", rep}});
  const auto instances = Root(read.model).Instances();
  ASSERT_EQ(instances.size(), 1u);
  const ModelData_PolyShapeList shapes = ModelData_Part(instances[0].Reference()).FinestPolyRepresentation().Get();
  // Two colours make two groups and so two shapes. With a single shape one of the colours would
  // have been lost.
  ASSERT_EQ(shapes.Size(), 2u);
  EXPECT_EQ(shapes.Element(0).NumberOfFaces() + shapes.Element(1).NumberOfFaces(), 2u);
  const ModelData_Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
  const ModelData_Color first = shapes.Element(0).Appearance().Color();
  const ModelData_Color second = shapes.Element(1).Appearance().Color();
  // Either order of the two colours is accepted, since the test is about keeping both.
  EXPECT_TRUE((first == red && second == blue) || (first == blue && second == red));
}

TEST_F(DS3DXMLImplConversion, BadFaceIndicesAreLeftOutWithOneWarningPerPart) {
  Documents::Face face;
  // Four triangles: 0 1 2 and 0 2 3 are good, the second has a negative index and the third one
  // far past the four vertices.
  face.Triangles = "0 1 2 -1 1 2 0 1 1000000 0 2 3";
  const std::string rep = Documents::Representation(
      Documents::Bag(Documents::PolygonalRep({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {face, face})));
  // The last position has NaN as its x. The triangle 0 2 3 uses it and is dropped, while 0 1 2
  // stays.
  const std::string nan = Documents::Representation(
      "<Root xsi:type=\"BagRepType\"><Rep xsi:type=\"PolygonalRepType\"><Faces><Face triangles=\"0 1 2,0 2 3\"/></Faces>"
      "<VertexBuffer><Positions>0 0 0,1 0 0,0 1 0,nan 1 0</Positions></VertexBuffer></Rep></Root>");
  const Read read = ReadStructure(Reference(1, "Top") + Rep(20, "Bad", "Bad.3DRep", 1, 30) +
                                      Rep(21, "Nan", "Nan.3DRep", 1, 31),
                                  {{"Bad.3DRep", rep}, {"Nan.3DRep", nan}});
  const auto instances = Root(read.model).Instances();
  ASSERT_EQ(instances.size(), 2u);
  // These two calls feed the parts, so they must come before the warnings are counted below.
  EXPECT_EQ(FedTriangles(instances[0].Reference()), 4u);  // two good triangles in each of two faces
  EXPECT_EQ(FedTriangles(instances[1].Reference()), 1u);
  const std::string tail =
      "' has faces with vertex indices outside its vertex buffer or positions that are not finite; those triangles "
      "are left out.";
  // Both faces of Bad lose two triangles, yet the part is reported once.
  EXPECT_EQ(myWarnings->Count("3DXML: part 'Bad" + tail), 1u);
  EXPECT_EQ(myWarnings->Count("3DXML: part 'Nan" + tail), 1u);
}

}  // namespace ds3dxml_impl_conversion_test

namespace ds3dxml_impl_conversion_test {

// Whether the point is the placement (row by row) of one of the points.
bool IsPlacedPoint(const float* p, const std::array<float, 16>& m, const std::vector<std::array<float, 3>>& points) {
  for (const auto& q : points) {
    bool same = true;
    for (int r = 0; r < 3 && same; ++r) {
      const double v = m[4 * r] * q[0] + m[4 * r + 1] * q[1] + m[4 * r + 2] * q[2] + m[4 * r + 3];
      // The tolerance grows with the value: 0.0001 near zero, about 0.0101 at 100. The first
      // coordinate that differs ends the inner loop.
      same = std::abs(v - p[r]) <= 1e-4 * (1 + std::abs(v));
    }
    if (same) return true;
  }
  return false;
}

// A representation entry that is a CGR container: its skeleton's bags place
// their content (here a box met twice under two placements, its faces
// coloured by their attribute sets), and a cylinder becomes a closed mesh.
// Only plain bags flush their faces; subclasses of bags are walked through.
TEST_F(DS3DXMLImplConversion, BinaryCgrEntriesConvertLikeXmlOnes) {
  test::CATTest_StgTreeWriter container;
  // The container version and the argument of the payload are both 3, and the bytes must then
  // begin with V5_CFV3. Checking that first keeps a writer problem from looking like a conversion
  // failure.
  container.version = 3;
  container.AddStream(0, "Skeleton", test::CATTest_CgrScene::Payload(3));
  const std::vector<unsigned char> bytes = container.Write();
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "V5_CFV3");
  const Read read = ReadStructure(Reference(1, "Top") + Rep(2, "Scene", "Scene.3DRep", 1, 3),
                                  {{"Scene.3DRep", std::string(bytes.begin(), bytes.end())}});
  ASSERT_TRUE(read.transferred);
  const ModelData_Assembly root = Root(read.model);
  ASSERT_FALSE(root.IsNull());
  ASSERT_EQ(root.Instances().size(), 1u);
  const ModelData_PolyShapeList shapes =
      ModelData_Part(root.Instances()[0].Reference()).FinestPolyRepresentation().Get();
  ASSERT_EQ(shapes.Size(), 7u);  // three colours in each placed bag, then the cylinder
  const auto box = test::CATTest_CgrScene::BoxPositions();
  const std::vector<ModelData_Color> colours = {ModelData_Color(1, 0, 0, 1), ModelData_Color(0, 1, 0, 1),
                                                ModelData_Color(1, 1, 1, 1)};
  // Shapes 0 to 2 belong to the first placement and 3 to 5 to the second, with the colours in the
  // same order in both. Shape 4, for example, is the green one under the second placement.
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const ModelData_IndexedTriangleSet& shape = shapes.Element(i);
    // Three colours with four triangles each make twelve, two for each of the six sides of the
    // box.
    EXPECT_EQ(shape.NumberOfFaces(), 4u);
    EXPECT_TRUE(shape.Appearance().Color() == colours[i % 3]);
    const auto& placement = i < 3 ? test::CATTest_CgrScene::FirstPlacement : test::CATTest_CgrScene::SecondPlacement;
    for (std::size_t k = 0; k < shape.NumberOfVertices(); ++k) {
      // The positions are a flat array of three floats per vertex, so vertex k starts at 3 * k.
      EXPECT_TRUE(IsPlacedPoint(&shape.Positions()[3 * k], placement, box)) << k;
    }
  }
  // The cylinder is only asked to give some triangles; their number is left open.
  EXPECT_GT(shapes.Element(6).NumberOfFaces(), 0u);

  // A container without a skeleton stream adds nothing and is not warned
  // about; only the link to it counts among the links that found nothing.
  test::CATTest_StgTreeWriter empty;
  // The same version as above but another stream name, so the only thing that differs in kind is
  // that no skeleton can be found.
  empty.version = 3;
  empty.AddStream(0, "Other", std::string_view("x"));
  const std::vector<unsigned char> other = empty.Write();
  const Read none = ReadStructure(Reference(1, "Top") + Rep(2, "Scene", "Scene.3DRep", 1, 3),
                                  {{"Scene.3DRep", std::string(other.begin(), other.end())}});
  ASSERT_TRUE(none.transferred);
  // The reference stays in the model while its representation instance is gone, and the transfer
  // still counts as done.
  EXPECT_TRUE(Root(none.model).Instances().empty());
  EXPECT_EQ(myWarnings->Count("3DXML: 1 links found nothing (the first: entry 'Scene.3DRep', id 0)."), 1u);
  // The listener has not been cleared, so this covers both reads: a line that names the entry must
  // be the one about links.
  for (const std::string& line : myWarnings->lines) {
    EXPECT_TRUE(line.find("Scene.3DRep") == std::string::npos || line.find("links found nothing") != std::string::npos)
        << line;
  }
}

}  // namespace ds3dxml_impl_conversion_test
