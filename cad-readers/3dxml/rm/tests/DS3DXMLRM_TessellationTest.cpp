// Tessellated XML: the number lists against the atomic readers they stand
// for, and XML representation entries read into their tessellation trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "kit/Base/Base_Logger.h"
#include "rm/DS3DXMLRM_NumberLists.h"
#include "rm/DS3DXMLRM_Parser.h"
#include "rm/DS3DXMLRM_XmlAtomicParser.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"
#include "schema/DS3DXMLSchema_CGREntities.h"
#include "schema/DS3DXMLSchema_ReferenceRep.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

using namespace ferrox;
using namespace ferrox::internal;
using Documents = ferrox::testing::DS3DXMLTest_Documents;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;

namespace ds3dxml_tessellation_test {

namespace {

// Commas and full stops are dropped wherever a new item may begin, so ".5" goes on as "5" and
// reads as 5. In "-.5" the sign comes first, the loop stops there, and the value stays -0.5. Tabs
// and line breaks are not dropped here; skipping those is left to the atomic reader.
void SkipSeparators(boost::string_view& view) {
  while (!view.empty() && (view.front() == ' ' || view.front() == ',' || view.front() == '.')) view.remove_prefix(1);
}

// The lists as loops over the atomic readers, one number at a time.
std::vector<std::int32_t> OracleIndices(boost::string_view view) {
  // A number cut short by a full stop yields two entries. In "-4 5.6 7" the integer reader stops
  // behind the 5, the stop is skipped, and 6 becomes an entry of its own, giving -4, 5, 6, 7. A
  // failed read may still store 0 in value, so it is pushed only after a successful one.
  std::vector<std::int32_t> out;
  SkipSeparators(view);
  int value = 0;
  while (DS3DXMLRM_XmlAtomicParser::Parse(view, value)) {
    out.push_back(value);
    SkipSeparators(view);
  }
  return out;
}

// Separators are skipped only in front of a triple, never inside one, so "1,2,3" gives no point at
// all. From ".5 -.5 5." comes the single point 5, -0.5, 5: only the first stop stands where
// separators are dropped.
std::vector<double> OraclePoints(boost::string_view view) {
  std::vector<double> out;
  SkipSeparators(view);
  double x, y, z;
  // The three reads are chained so that nothing is inserted until all of them succeed. "1 2 3 4 5"
  // therefore yields one point, and the 4 and 5 are lost when the third read fails.
  while (DS3DXMLRM_XmlAtomicParser::Parse(view, x) && DS3DXMLRM_XmlAtomicParser::Parse(view, y) &&
         DS3DXMLRM_XmlAtomicParser::Parse(view, z)) {
    out.insert(out.end(), {x, y, z});
    SkipSeparators(view);
  }
  return out;
}

// Comparing bytes tells -0 from 0, which == would treat as equal. NaNs are accepted whatever their
// payload, since no particular bit pattern is required of them.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// Every text goes through both readers, including those written with only one of them in mind, so
// index lists also meet exponents and point lists meet overlong integers. To cover a new edge
// case, add a text; the expected values come from the oracles.
TEST(DS3DXMLRM_NumberLists, ListsReadEveryNumberAsTheAtomicReadersDo) {
  const char* texts[] = {
      "1 2 3",          "1,2,,3",     "  -4 5.6 7",    "+8 9",          "0x10 11",      "2147483648 1",
      "99999999999999999999 1",      "1\n2",          "1 2\n",         "7a 8",         "",
      "   ",            "1e3 2",      "-",             "- 1",           "1-2 3",        ".5 -.5 5.",
      "1.5e3 -2 .5,inf nan -0",      "1 2",           "1 2 3 4 5",     "0x1p3 1 2",    "1e400 0 0,1e-400 0 0",
      "0 0 0,1 0 0\n",  "0 0 0, x 1 2", "1\t2\t3,4 5 6", "00012 -0 3",  "1e+2 1E-2 1e",
      "123456789012345678901234567890.5 1 2", "123456789012345678 -123456789012345678 -0",
      "1234567890123456789 -1234567890123456789 4294967295 -2147483649"};
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  // Runs of digits about the length up to which numbers are read in place.
  for (std::size_t length : {4094, 4095, 4096, 4097, 9000}) {
    // As an index the run of sevens is far out of range, and as a coordinate it overflows to
    // infinity. The second point puts equally many digits behind a decimal point, so long
    // fractions cross the same lengths.
    all.push_back(std::string(length, '7') + " 1 2," + "1." + std::string(length, '5') + " 2 3");
  }
  for (const std::string& text : all) {
    // The trace is cut to 60 characters because some of the texts run to thousands of digits.
    SCOPED_TRACE("\"" + text.substr(0, 60) + "\"");
    std::vector<std::int32_t> indices;
    ReadIndexList(text, indices);
    EXPECT_EQ(indices, OracleIndices(text));

    std::deque<CATCGRSchema_Point> points;
    ReadPointList(text, points);
    const std::vector<double> expected = OraclePoints(text);
    // This has to be an ASSERT: the loop below indexes expected by the number of points read and
    // would run past its end if the list reader found more points than the oracle.
    ASSERT_EQ(points.size() * 3, expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(SameBits(points[i][k], expected[3 * i + k]));
    }
  }
}

// The expected results are written out here instead of being taken from the oracles, so an error
// shared by the oracles and the list readers would still show.
TEST(DS3DXMLRM_NumberLists, ListsEndAtTheFirstItemThatIsNoNumber) {
  std::deque<CATCGRSchema_Point> points;
  ReadPointList("0 0 0,1 0 0\n", points);  // a line break before the closing tag
  EXPECT_EQ(points.size(), 2u);
  points.clear();
  // The comma and space before the x are skipped as separators, then the x fails as a number. The
  // 1 and 2 behind it are never reached, as reading does not resume after a bad item.
  ReadPointList("0 0 0, x 1 2", points);
  EXPECT_EQ(points.size(), 1u);
  points.clear();
  ReadPointList("1 2 3,4 5", points);  // the incomplete triple is dropped
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0][2], 3.0);
}

TEST(DS3DXMLRM_NumberLists, IndexGroupsAreCutAtTheSeparator) {
  // Neighbouring separators make no group, so "1,,2" has two groups, and neither do separators at
  // the ends, as ",1," shows. A piece holding just a space does count: "1, ,2" has an empty group
  // in the middle. Empty text gives no groups rather than one empty group.
  const struct {
    const char* text;
    std::vector<std::vector<std::int32_t>> groups;
  } cases[] = {
      {"0 1 2 3 4 5", {{0, 1, 2, 3, 4, 5}}},
      {"0 1 2,3 4 5", {{0, 1, 2}, {3, 4, 5}}},
      {"1,,2", {{1}, {2}}},
      {"1, ,2", {{1}, {}, {2}}},
      {",1,", {{1}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::vector<std::int32_t>> groups;
    ReadIndexGroups(c.text, ',', groups);
    EXPECT_EQ(groups, c.groups);
  }
}

namespace {

// Keeps the text of each warning in the order logged, so that a test can count how often an exact
// message appeared. Messages of other levels are dropped.
class Warnings : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level == Base_Logger::Warning) Lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> Lines;
};

// The tessellation of the one representation of a small archive.
struct Parsed {
  // Writes the archive to a temporary file, parses it and picks out the tessellation. The members'
  // default initialisers have run before this body starts, so Log already exists although it is
  // declared last.
  explicit Parsed(const std::string& representation) {
    // The listener is registered just around the parse. Removing it afterwards keeps warnings from
    // later tests out of Lines.
    Base_Logger::GlobalInstance().AddListener(Log);
    // The smallest structure that reaches a representation: instance 3 ties reference 1 to
    // representation 2, whose associatedFile names the archive entry Rep.3DRep added below.
    const std::string structure = R"(
      <ProductStructure root="1">
        <Reference3D id="1" name="Top"/>
        <ReferenceRep id="2" name="Rep" format="TESSELLATED" associatedFile="urn:3DXML:Rep.3DRep"/>
        <InstanceRep id="3" name="Rep.1"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>2</IsInstanceOf></InstanceRep>
      </ProductStructure>)";
    const std::string path = Writer::WriteTemporary(
        Writer::Make({{"Manifest.xml", Documents::Manifest()},
                      {"Bench.3dxml", Documents::Model(structure)},
                      {"Rep.3DRep", Documents::Representation(representation)}}),
        "tessellation.3dxml");
    DS3DXMLRM_Parser parser;
    Model = parser.Parse(path);
    Base_Logger::GlobalInstance().RemoveListener(Log);
    // After a failed parse Tessellation stays null as well, so tests must assert both pointers
    // before using the tree.
    if (!Model) return;
    const auto* file = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(Model->Root());
    // The product structure is expected as the second child of the root. If the layout produced by
    // Documents::Model changes, this index has to change with it.
    const auto* structureEntity = dynamic_cast<const DS3DXMLSchema_ProductStructure*>(file->children.at(1).get());
    for (const auto& child : structureEntity->children) {
      if (const auto* rep = dynamic_cast<const DS3DXMLSchema_ReferenceRep*>(child.get())) {
        Tessellation = dynamic_cast<const CATCGRSchema_Representation*>(rep->representation);
      }
    }
  }
  std::shared_ptr<DS3DXMLBase_Model> Model;
  // Points into the tree held by Model and owns nothing, so it may be used only while Model is
  // alive.
  const CATCGRSchema_Representation* Tessellation = nullptr;
  std::shared_ptr<Warnings> Log = std::make_shared<Warnings>();
};

}  // namespace

// One document carries many cases at once, so an edit to it can shift the indices and counts
// checked further down. Unknown elements sit among known ones at several depths to show that they
// leave no entry behind in the lists.
TEST(DS3DXMLRM_Tessellation, RepresentationEntriesBecomeTheTreesTheirReferencesLinkTo) {
  const Parsed parsed(R"(
    <Skipped xsi:type="OtherType"/>
    <Root xsi:type="BagRepType">
      <Rep xsi:type="PolygonalRepType">
        <Edges>
          <LineAttributes lineType="SOLID" thickness="  2.5"><Color xsi:type="RGBAColorType" red="0"/></LineAttributes>
          <LineAttributes thickness="4"/>
          <Polyline vertices="0 0 0,1 0 0 1 1"/><Other/><Line xsi:type="Polyline" vertices=".5 0 0"/>
        </Edges>
        <Faces>
          <Face id="7" triangles="0 1 2" strips="0 1 2 3,1 2" fans="0 1 2">
            <SurfaceAttributes><Color xsi:type="RGBAColorType" red="0.5"/>
              <MaterialApplication><MaterialId id="urn:3DXML:Rep.3DRep#5"/></MaterialApplication></SurfaceAttributes>
          </Face>
          <Face triangles="2 1 0"><SurfaceAttributes><RGBAColorType red="0.5"/>
            <MaterialApplication><MaterialId id="9"/></MaterialApplication></SurfaceAttributes></Face>
          <Other/>
        </Faces>
        <Faces><Face triangles="9 9 9"/></Faces>
        <PolygonalLOD accuracy="0.5"><Faces><Face triangles="0 1 2"/><Face/></Faces><Faces><Face/></Faces></PolygonalLOD>
        <SurfaceAttributes><Color xsi:type="RGBAColorType" red="0.25" green="0.5" blue="0.75" alpha="1"/></SurfaceAttributes>
        <VertexBuffer><Positions>0 0 0,1 0 0,0 1 0,1 1 0
</Positions><Normals>0 0 1</Normals></VertexBuffer>
      </Rep>
      <BagRepType><PolygonalRepType/></BagRepType>
      <Annotation/>
      <Annotation/>
    </Root>
    <Root xsi:type="BagRepType"/>
    <CATMatReference id="5" name="Steel"/>)");
  ASSERT_TRUE(parsed.Model);
  ASSERT_TRUE(parsed.Tessellation);
  // The first known child, a bag by its type.
  const auto* root = dynamic_cast<const CATCGRSchema_BagRep*>(parsed.Tessellation->child.get());
  ASSERT_TRUE(root);
  // The entries are Rep and BagRepType; the two Annotation elements add no children, not even null
  // ones.
  ASSERT_EQ(root->children.size(), 2u);
  const auto* inner = dynamic_cast<const CATCGRSchema_BagRep*>(root->children[1].get());  // by its element name
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->children.size(), 1u);
  // An element without content still becomes a representation, but its vertex buffer stays null
  // instead of being an empty one.
  const auto* empty = dynamic_cast<const CATCGRSchema_PolygonalRep*>(inner->children[0].get());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->vertexBuffer);

  const auto* rep = dynamic_cast<const CATCGRSchema_PolygonalRep*>(root->children[0].get());
  ASSERT_TRUE(rep);
  ASSERT_TRUE(rep->vertexBuffer);
  EXPECT_EQ(rep->vertexBuffer->positions.size(), 4u);  // the line break before the closing tag ends the list
  EXPECT_EQ(rep->vertexBuffer->normals.size(), 1u);
  // Every face set, then every edge set, whatever the document order.
  ASSERT_EQ(rep->primitiveSets.size(), 3u);
  // The Edges element is written before both Faces elements, yet it comes last here, at index 2.
  const auto* faces = dynamic_cast<const CATCGRSchema_Faces*>(rep->primitiveSets[0].get());
  ASSERT_TRUE(faces);
  const auto* laterFaces = dynamic_cast<const CATCGRSchema_Faces*>(rep->primitiveSets[1].get());
  ASSERT_TRUE(laterFaces);
  ASSERT_EQ(laterFaces->primitives.size(), 1u);
  EXPECT_EQ(static_cast<const CATCGRSchema_Face&>(*laterFaces->primitives[0]).triangles,
            (std::vector<CATCGRSchema_IndexList>{{9, 9, 9}}));
  const auto* edges = dynamic_cast<const CATCGRSchema_Edges*>(rep->primitiveSets[2].get());
  ASSERT_TRUE(edges);
  // The first line attributes; polylines by name or type, in document
  // order, a trailing part of a triple dropped and a leading full stop lost.
  ASSERT_TRUE(edges->lineAttributes);
  EXPECT_EQ(edges->lineAttributes->lineType, "SOLID");
  // The attribute is written as "  2.5", so leading spaces must not spoil the number. The second
  // LineAttributes, with thickness 4, has no effect.
  EXPECT_EQ(edges->lineAttributes->thickness, 2.5);
  ASSERT_TRUE(edges->lineAttributes->color);
  // Red is given as 0 because an absent component reads as 1.0; the check would not notice an
  // unread attribute if red were 1.
  EXPECT_EQ(edges->lineAttributes->color->red, 0.0f);
  ASSERT_EQ(edges->polylines.size(), 2u);
  // "0 0 0,1 0 0 1 1" holds two whole triples, and the last two numbers form no third vertex.
  EXPECT_EQ(edges->polylines[0]->vertices.size(), 2u);
  ASSERT_EQ(edges->polylines[1]->vertices.size(), 1u);
  EXPECT_EQ(edges->polylines[1]->vertices[0][0], 5.0);
  // The Other element inside this Faces is passed over, and the face of the second Faces element
  // is not merged in.
  ASSERT_EQ(faces->primitives.size(), 2u);  // its faces only
  const auto* first = dynamic_cast<const CATCGRSchema_Face*>(faces->primitives[0].get());
  const auto* second = dynamic_cast<const CATCGRSchema_Face*>(faces->primitives[1].get());
  ASSERT_TRUE(first && second);
  using Groups = std::vector<CATCGRSchema_IndexList>;
  EXPECT_EQ(first->triangles, (Groups{{0, 1, 2}}));
  EXPECT_EQ(first->strips, (Groups{{0, 1, 2, 3}, {1, 2}}));
  EXPECT_EQ(first->fans, (Groups{{0, 1, 2}}));
  ASSERT_TRUE(first->surfaceAttributes && first->surfaceAttributes->color);
  EXPECT_EQ(first->surfaceAttributes->color->red, 0.5f);
  // Green is missing from the element, which gives it full strength rather than zero.
  EXPECT_EQ(first->surfaceAttributes->color->green, 1.0f);
  // A colour named by its element alone keeps 1.0.
  ASSERT_TRUE(second->surfaceAttributes && second->surfaceAttributes->color);
  // The red="0.5" written on the RGBAColorType element is not taken over; the other face reads the
  // same attribute because its Color element states the type through xsi:type.
  EXPECT_EQ(second->surfaceAttributes->color->red, 1.0f);
  // A material written after the link still resolves, and stays alive
  // with the model once the parser is gone; a link that finds nothing
  // leaves the material null.
  ASSERT_TRUE(first->surfaceAttributes->material);
  // The link names this very entry, Rep.3DRep, with id 5, which is the CATMatReference at the end
  // of the document. The other face links to id 9, which nothing carries.
  EXPECT_EQ(first->surfaceAttributes->material->name, "Steel");
  EXPECT_EQ(second->surfaceAttributes->material, nullptr);
  // Surface attributes written directly under the representation arrive as its attachment, apart
  // from those of the single faces.
  const auto* attributes = dynamic_cast<const CATCGRSchema_SurfaceAttributes*>(rep->attachment.get());
  ASSERT_TRUE(attributes && attributes->color);
  EXPECT_EQ(attributes->color->blue, 0.75f);
  ASSERT_EQ(rep->levelsOfDetail.size(), 1u);
  EXPECT_EQ(rep->levelsOfDetail[0]->levelValue, 0.5);
  ASSERT_EQ(rep->levelsOfDetail[0]->faceSets.size(), 2u);  // both face sets of a level
  // The Face without any attributes counts as well, so the first set of this level has two.
  EXPECT_EQ(rep->levelsOfDetail[0]->faceSets[0]->primitives.size(), 2u);

  const auto warned = [&](const std::string& text) {
    return std::count(parsed.Log->Lines.begin(), parsed.Log->Lines.end(), text);
  };
  // Two Annotation elements lead to one line, so a repeated message is logged once for the same
  // element name and entry. The name alone is given here, while an element with an xsi:type has
  // its type reported too.
  EXPECT_EQ(warned("3DXML: element 'Annotation' in 'Rep.3DRep' is not read."), 1);
  EXPECT_EQ(warned("3DXML: element 'Skipped' of type 'OtherType' in 'Rep.3DRep' is not read."), 1);
}

namespace {

// Records the pairs it is called with, and refuses to enter edge sets when
// asked to.
class Recorder : public CATBase_CGRVoidEntityVisitor<true> {
public:
  explicit Recorder(bool enterEdges) : myEnterEdges(enterEdges) {}
  bool VisitEnter(const CATCGRSchema_Edges&) override {
    Calls.push_back("Edges");
    return myEnterEdges;
  }
  // Recorded with a slash so that the expected list shows where the set is closed relative to its
  // contents.
  void VisitLeave(const CATCGRSchema_Edges&) override { Calls.push_back("/Edges"); }
  bool VisitEnter(const CATCGRSchema_LineAttributes&) override {
    Calls.push_back("LineAttributes");
    return true;
  }
  bool VisitEnter(const CATCGRSchema_RGBAColor&) override {
    Calls.push_back("RGBAColor");
    return true;
  }
  bool VisitEnter(const CATCGRSchema_Polyline&) override {
    Calls.push_back("Polyline");
    return true;
  }
  std::vector<std::string> Calls;

private:
  bool myEnterEdges;
};

}  // namespace

TEST(DS3DXMLRM_Tessellation, EdgeSetsVisitTheirLineAttributesThenTheirPolylines) {
  CATCGRSchema_Edges edges;
  // The null between the polylines must be skipped without a call: three entries, but "Polyline"
  // is expected just twice.
  edges.polylines = {new CATCGRSchema_Polyline(), nullptr, new CATCGRSchema_Polyline()};
  edges.lineAttributes = new CATCGRSchema_LineAttributes();
  edges.lineAttributes->color = new CATCGRSchema_RGBAColor();
  Recorder entering(true);
  edges.Accept(entering);
  EXPECT_EQ(entering.Calls,
            (std::vector<std::string>{"Edges", "LineAttributes", "RGBAColor", "Polyline", "Polyline", "/Edges"}));
  // Refusing entry keeps the visitor away from the contents, yet VisitLeave is still called.
  // Visitors that undo something on leaving can rely on that pairing for edge sets.
  Recorder refusing(false);
  edges.Accept(refusing);
  EXPECT_EQ(refusing.Calls, (std::vector<std::string>{"Edges", "/Edges"}));
}

}  // namespace ds3dxml_tessellation_test
