// The readers' meshes: face sets filled with AddCoordinates, merged, and
// made into the model's poly shapes.
#include <gtest/gtest.h>

#include <NCollection_StdAllocator.hxx>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_PolyShapeFactory.h"
#include "kit/X3D/X3DExp_IndexedFaceSetMerger.h"
#include "kit/X3D/X3DGeometry3D_IndexedFaceSet.h"

namespace ferrox_reader_mesh_test {

using namespace ferrox;
using FaceSet = boost::intrusive_ptr<X3DGeometry3D_IndexedFaceSet>;

// Checks how triangle meshes are built and handed on: AddCoordinates filters raw index lists into
// a face set, X3DExp_IndexedFaceSetMerger joins sets into one, and ModelData_PolyShapeFactory
// turns a set into an indexed triangle shape. The fixture registers a Warnings listener with the
// global logger for the length of each test, so that tests can count the warnings dropped
// triangles cause. Points, MakeSet and Indices build small sets and read their index lists back.
// The shift given to Points shows in X, which tells the points of one set from those of another
// after appending or merging.
class Warnings : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    // Matches this one level, so errors do not enter the counts.
    if (level == Base_Logger::Warning) lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> lines;
};

class FerroxReaderMesh : public testing::Test {
protected:
  void SetUp() override { Base_Logger::GlobalInstance().AddListener(myWarnings); }
  // The logger outlives the test, so a listener left in it would go on receiving lines from later
  // tests.
  void TearDown() override { Base_Logger::GlobalInstance().RemoveListener(myWarnings); }
  std::shared_ptr<Warnings> myWarnings = std::make_shared<Warnings>();
};

std::vector<ModelData_Point> Points(int count, double shift = 0) {
  std::vector<ModelData_Point> points;
  // Point i is (i + shift, 2i, -i): point 2 is (2, 4, -2), and with a shift of 10 it is (12, 4,
  // -2).
  for (int i = 0; i < count; ++i) points.emplace_back(i + shift, 2.0 * i, -i);
  return points;
}

FaceSet MakeSet(const std::vector<ModelData_Point>& points, const std::vector<std::int32_t>& indices) {
  FaceSet set(new X3DGeometry3D_IndexedFaceSet());
  // An empty vector may give a null data(), but then its count is 0; the refusal tested below is
  // for null with a count of 3.
  set->AddCoordinates(points.data(), points.size(), indices.data(), indices.size());
  return set;
}

std::vector<std::int32_t> Indices(const FaceSet& set) {
  // A set that has kept no triangle may have no index node, which reads as an empty list here.
  if (!set->CoordIndex()) return {};
  return {set->CoordIndex()->Get().begin(), set->CoordIndex()->Get().end()};
}

TEST_F(FerroxReaderMesh, AddCoordinatesReadsWholeTrianglesOverTheGivenPoints) {
  struct Case {
    const char* what;
    int points;
    std::vector<std::int32_t> indices;
    std::vector<std::int32_t> kept;  // the index list afterwards
    std::size_t storedPoints;
    std::size_t warnings;
  };
  // Leftover indices at the end go silently, while a triangle with a bad index goes whole and with
  // a warning. With 4 points the valid indices are 0 to 3, so {0, 1, 4} is dropped and {3, 2, 1}
  // after it is still kept.
  const Case cases[] = {
      {"seven indices: two triangles, the seventh ignored", 4, {0, 1, 2, 2, 1, 3, 0}, {0, 1, 2, 2, 1, 3}, 4, 0},
      {"two trailing indices ignored", 3, {0, 1, 2, 1, 2}, {0, 1, 2}, 3, 0},
      {"an index beyond the points drops its triangle", 4, {0, 1, 2, 0, 1, 4, 3, 2, 1}, {0, 1, 2, 3, 2, 1}, 4, 1},
      {"a negative index drops its triangle", 3, {0, -1, 2, 0, 1, 2}, {0, 1, 2}, 3, 1},
      {"one warning for several dropped", 3, {0, 1, 9, 9, 1, 2, 0, 1, 2}, {0, 1, 2}, 3, 1},
      {"nothing kept adds nothing, the points neither", 3, {0, 1, 7}, {}, 0, 1},
      {"no indices", 3, {}, {}, 0, 0},
      {"indices without points", 0, {0, 0, 0}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One listener serves all the cases, so without this the counts would add up from case to
    // case.
    myWarnings->lines.clear();
    const FaceSet set = MakeSet(Points(c.points), c.indices);
    EXPECT_EQ(Indices(set), c.kept);
    EXPECT_EQ(set->NumberOfPoints(), c.storedPoints);
    EXPECT_EQ(set->NumberOfTriangles(), c.kept.size() / 3);
    // Where no point is stored there is no coordinate node either, so callers must expect null
    // from Coord.
    EXPECT_EQ(set->Coord() == nullptr, c.storedPoints == 0);
    EXPECT_EQ(myWarnings->lines.size(), c.warnings);
  }
  // A count without its array is refused.
  FaceSet set(new X3DGeometry3D_IndexedFaceSet());
  const std::int32_t triangle[] = {0, 1, 2};
  EXPECT_THROW(set->AddCoordinates(nullptr, 3, triangle, 3), Base_Exception);
}

TEST_F(FerroxReaderMesh, DefaultsAndAppendingLeavesSharedNodesAlone) {
  const FaceSet set = MakeSet(Points(3), {0, 1, 2});
  EXPECT_TRUE(set->Ccw());
  EXPECT_TRUE(set->Solid());
  EXPECT_TRUE(set->Convex());
  EXPECT_TRUE(set->Name().IsEmpty());
  EXPECT_TRUE(set->DefName().IsEmpty());
  EXPECT_DOUBLE_EQ(set->Coord()->Value(2).Y(), 4.0);

  // A second face set shares the first one's nodes; adding to the first
  // gives it new nodes and leaves the shared ones as they were.
  FaceSet shared(new X3DGeometry3D_IndexedFaceSet());
  // Hands over the node itself, not a copy, so a change made in place would show in both sets.
  shared->SetCoord(set->Coord());
  shared->SetCoordIndex(set->CoordIndex());
  const std::vector<ModelData_Point> more = Points(3, 10);
  const std::int32_t triangle[] = {2, 1, 0};
  set->AddCoordinates(more.data(), more.size(), triangle, 3);
  // The new indices are moved up by the 3 points already there: {2, 1, 0} becomes {5, 4, 3}.
  EXPECT_EQ(Indices(set), (std::vector<std::int32_t>{0, 1, 2, 5, 4, 3}));
  EXPECT_EQ(set->NumberOfPoints(), 6u);
  EXPECT_DOUBLE_EQ(set->Coord()->Value(3).X(), 10.0);
  EXPECT_EQ(Indices(shared), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(shared->NumberOfPoints(), 3u);
}

TEST_F(FerroxReaderMesh, MergeConcatenatesAndOffsetsTheIndices) {
  const FaceSet first = MakeSet(Points(3), {0, 1, 2});
  const FaceSet second = MakeSet(Points(4, 100), {0, 1, 2, 3, 2, 1});
  const FaceSet empty(new X3DGeometry3D_IndexedFaceSet());
  FaceSet clockwise = MakeSet(Points(3, 200), {0, 1, 2});
  clockwise->SetCcw(false);
  clockwise->SetSolid(false);

  // A vector, with a null entry and an empty set that add nothing.
  const FaceSet merged = X3DExp_IndexedFaceSetMerger::Merge(std::vector<FaceSet>{first, FaceSet(), empty, second}, true);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->NumberOfPoints(), 7u);  // no welding
  // The second set's indices move up by the first set's 3 points, {0, 1, 2, 3, 2, 1} becoming {3,
  // 4, 5, 6, 5, 4}; the null and empty entries move nothing.
  EXPECT_EQ(Indices(merged), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 5, 4}));
  EXPECT_DOUBLE_EQ(merged->Coord()->Value(3).X(), 100.0);
  EXPECT_TRUE(merged->Solid());
  // The sources are unchanged.
  EXPECT_EQ(Indices(second), (std::vector<std::int32_t>{0, 1, 2, 3, 2, 1}));

  // A list on OpenCASCADE's allocator; a clockwise set comes out
  // counter-clockwise, and the result is solid only if every set was.
  std::list<FaceSet, NCollection_StdAllocator<FaceSet>> list;
  list.push_back(second);
  list.push_back(clockwise);
  const FaceSet withClockwise = X3DExp_IndexedFaceSetMerger::Merge(list, true);
  ASSERT_TRUE(withClockwise);
  // The clockwise triangle {0, 1, 2} moves up by 4 to {4, 5, 6}, then its last two corners change
  // places to turn it round: {4, 6, 5}.
  EXPECT_EQ(Indices(withClockwise), (std::vector<std::int32_t>{0, 1, 2, 3, 2, 1, 4, 6, 5}));
  EXPECT_TRUE(withClockwise->Ccw());
  EXPECT_FALSE(withClockwise->Solid());

  // A set whose coordinate node was replaced by a shorter one: its
  // triangles beyond the points are dropped with a warning.
  FaceSet shortened(new X3DGeometry3D_IndexedFaceSet());
  shortened->SetCoordIndex(second->CoordIndex());
  shortened->SetCoord(first->Coord());  // three points for indices up to 3
  myWarnings->lines.clear();
  const FaceSet checked = X3DExp_IndexedFaceSetMerger::Merge(std::vector<FaceSet>{first, shortened}, true);
  // Of the shortened set's triangles, {0, 1, 2} fits its three points and becomes {3, 4, 5}, while
  // {3, 2, 1} needs a fourth point and is dropped.
  EXPECT_EQ(Indices(checked), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(myWarnings->lines.size(), 1u);

  // With nothing to merge the result is a null pointer, not an empty set, so callers must test it
  // before use.
  EXPECT_FALSE(X3DExp_IndexedFaceSetMerger::Merge(std::vector<FaceSet>{}, true));
  EXPECT_FALSE(X3DExp_IndexedFaceSetMerger::Merge(std::vector<FaceSet>{empty, FaceSet()}, true));
}

TEST_F(FerroxReaderMesh, PolyShapesFromFaceSets) {
  FaceSet set = MakeSet({ModelData_Point(0, 0, 0), ModelData_Point(1.5, 0, 0), ModelData_Point(0, 2.25, -1)},
                        {0, 1, 2});
  set->SetName("Body");
  ModelData_IndexedTriangleSet shape = ModelData_PolyShapeFactory::Create(set);
  EXPECT_EQ(shape.NumberOfFaces(), 1u);
  EXPECT_EQ(shape.NumberOfVertices(), 3u);
  // Positions is a flat list of x, y, z per vertex: entry 3 is the x of vertex 1, entry 8 the z of
  // vertex 2 (2 * 3 + 2). Both values are exact in float, so plain equality holds.
  EXPECT_EQ(shape.Positions()[3], 1.5f);
  EXPECT_EQ(shape.Positions()[8], -1.0f);
  EXPECT_EQ(shape.TriangleIndices(), (ModelData_IndexedTriangleSet::Indices{0, 1, 2}));
  EXPECT_FALSE(shape.HasNormals());
  EXPECT_EQ(shape.Name().ToUTF8().String(), "Body");

  // What a reader does with it: an appearance, a name, added to the
  // representation.
  shape.SetName("Renamed");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  poly.Add(shape);
  ASSERT_EQ(poly.Get().Size(), 1u);
  EXPECT_EQ(poly.Get().Element(0).Name().ToUTF8().String(), "Renamed");

  set->SetCcw(false);
  // The winding is applied when the shape is made: for a clockwise set {0, 1, 2} comes out as {0,
  // 2, 1}.
  EXPECT_EQ(ModelData_PolyShapeFactory::Create(set).TriangleIndices(), (ModelData_IndexedTriangleSet::Indices{0, 2, 1}));
  // Unlike Merge, the factory answers a null or unfilled set with a shape of zero faces.
  EXPECT_EQ(ModelData_PolyShapeFactory::Create(FaceSet()).NumberOfFaces(), 0u);
  EXPECT_EQ(ModelData_PolyShapeFactory::Create(FaceSet(new X3DGeometry3D_IndexedFaceSet())).NumberOfFaces(), 0u);
}

}  // namespace ferrox_reader_mesh_test
