// The conversion's building blocks: the colour stack and colour rules, the
// face expansion and renumbering, and the default view's path tree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cgr/CATGMesh_PolyRepConverter.h"
#include "gmesh/DS3DXMLGMesh_PolyRepConverter.h"
#include "kit/Base/Base_LeftOut.h"
#include "modelg/DS3DXMLModelG_ColorStack.h"
#include "modelg/DS3DXMLModelG_MaterialConverter.h"
#include "modelg/DS3DXMLModelG_PropertyPathProvider.h"
#include "schema/DS3DXMLSchema_CGREntities.h"
#include "schema/DS3DXMLSchema_DefaultView.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"

using namespace ferrox;
using namespace ferrox::internal;

namespace ds3dxml_conversion_test {

using Color = DS3DXMLSchema_RGBAColor;

// Compares exactly, with no tolerance. NaN equals nothing, itself included, so a NaN that got
// through to the stack's top would fail the comparison.
bool Same(const Color& a, const Color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A component counts as set when it is zero or more; a negative value or NaN lets the colour below
// show through. In the first case the upper push sets alpha alone, so red, green and blue stay
// 0.8, 0.1, 0.1 and alpha becomes 0.5.
TEST(DS3DXMLModelG_ColorStack, EachComponentComesFromTheInnermostColourThatSetsIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<std::optional<Color>> pushes;
    Color top;
    bool valid;
  } cases[] = {
      {"alpha only over a colour", {Color{0.8f, 0.1f, 0.1f, -1}, Color{-1, -1, -1, 0.5f}}, {0.8f, 0.1f, 0.1f, 0.5f}, true},
      {"a null push on an empty stack", {std::nullopt}, {-1, -1, -1, -1}, false},
      {"partly over white", {Color{1, 1, 1, 1}, Color{0.2f, -1, 0.4f, 1}}, {0.2f, 1, 0.4f, 1}, true},
      {"NaN sets nothing", {Color{0.5f, 0.5f, 0.5f, 1}, Color{nan, 0, nan, nan}}, {0.5f, 0, 0.5f, 1}, true},
      {"zeros are set", {Color{0, 0, 0, 0}}, {0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DS3DXMLModelG_ColorStack stack;
    // A missing colour is pushed as a null pointer, not skipped, so that pushes and pops stay
    // paired whatever an instance carries.
    for (const auto& push : c.pushes) stack.Push(push ? &*push : nullptr);
    // Even a null push on an empty stack gives a top, with all four components at -1; only a stack
    // without pushes has a null one.
    ASSERT_TRUE(stack.Top());
    EXPECT_TRUE(Same(*stack.Top(), c.top));
    EXPECT_EQ(DS3DXMLModelG_MaterialConverter::IsValidSource(*stack.Top()), c.valid);
    // One pop for each push, the null ones included, must bring the stack back to empty.
    for (std::size_t i = 0; i < c.pushes.size(); ++i) stack.Pop();
    EXPECT_FALSE(stack.Top());
  }
  // One unset component, here alpha, is enough to make a colour no valid source, though its other
  // three are set.
  EXPECT_FALSE(DS3DXMLModelG_MaterialConverter::IsValidSource(Color{1, 1, 1, -0.5f}));
}

TEST(DS3DXMLModelG_MaterialConverter, RenderingColoursAreScaledByTheirCoefficients) {
  // The coefficient 0.5 scales red, green and blue: 0.5, 0.25, 1 become 0.25, 0.125, 0.5. Alpha is
  // not scaled and comes out as 1.
  EXPECT_TRUE(DS3DXMLModelG_MaterialConverter::Convert(DS3DXMLSchema_RenderingFeature::ColorAttr{0.5, 0.25, 1}, 0.5) ==
              ModelData_Color(0.25f, 0.125f, 0.5f, 1));
  DS3DXMLSchema_RenderingFeature feature;
  feature.diffuseColor = {1, 0.5, 0};
  feature.diffuseCoef = 0.8;
  // Only the diffuse part of the feature is filled in, so the black ambient colour and the zero
  // shininess below check what the feature's defaults convert to.
  const auto material = DS3DXMLModelG_MaterialConverter::Convert(feature);
  EXPECT_TRUE(material.diffuse == ModelData_Color(0.8f, 0.4f, 0, 1));
  EXPECT_TRUE(material.ambient == ModelData_Color(0, 0, 0, 1));
  EXPECT_EQ(material.shininess, 0.0f);
}

TEST(DS3DXMLGMesh_PolyRepConverter, StripsAndFansExpandAsTriangles) {
  CATCGRSchema_Face face;
  face.triangles = {{9, 8, 7, 6}};  // passed on as it stands
  face.strips = {{0, 1, 2, 3, 4}, {5, 6}};
  face.fans = {{0, 1, 2, 3}, {7}};
  // The four plain indices count as they are. A strip or fan of n indices gives n - 2 triangles:
  // the strip of five gives 9 indices, the fan of four gives 6. The strip of two and the fan of
  // one must give none; a size minus two taken unsigned would wrap for the latter.
  EXPECT_EQ(CATGMesh_PolyRepConverter::CalculateIndicesNumber(face), 4u + 9u + 6u);
  // Plain triangles come first, then strips, then fans. Every second triangle of a strip has its
  // first two corners swapped, 2 1 3 instead of 1 2 3, because a strip's winding alternates and
  // the face would otherwise have triangles facing both ways. A fan keeps its first index in each
  // triangle.
  EXPECT_EQ(CATGMesh_PolyRepConverter::ConvertFaceIndices(face),
            (std::vector<std::int32_t>{9, 8, 7, 6, 0, 1, 2, 2, 1, 3, 2, 3, 4, 0, 1, 2, 0, 2, 3}));
}

struct Converted {
  DS3DXMLGMesh_PolyRepConverter::Result groups;
  bool leftOut = false;
};

// Runs one conversion with a repository of its own. That repository ends with the call while the
// tests read the groups afterwards, so a group's appearance has to stay usable without it.
Converted Convert(const CATCGRSchema_PolygonalRep& rep, const Color* inherited = nullptr,
                  const ModelData_Color* repColor = nullptr,
                  const ModelData_Transformation& placement = ModelData_Transformation()) {
  ModelData_AppearanceRepository repository;
  Converted converted;
  const DS3DXMLGMesh_PolyRepConverter converter(repColor, inherited, placement, repository);
  converted.groups = converter.Convert(rep, &converted.leftOut);
  return converted;
}

// A polygonal representation of `points` positions (i, 2i, 0) with one
// faces set of `faces` empty faces.
struct Rep {
  Rep(int points, int faces) : rep(new CATCGRSchema_PolygonalRep()) {
    rep->vertexBuffer = new CATCGRSchema_VertexBuffer();
    for (int i = 0; i < points; ++i) rep->vertexBuffer->positions.push_back({double(i), 2.0 * i, 0});
    CATCGRSchema_Ptr<CATCGRSchema_Faces> set(new CATCGRSchema_Faces());
    for (int i = 0; i < faces; ++i) set->primitives.push_back(new CATCGRSchema_Face());
    rep->primitiveSets.push_back(set);
  }
  // The casts are unchecked and rely on the constructor having put a faces set first. A test that
  // inserts other primitive sets in front must fill its faces before it does so. The reference is
  // mutable although the method is const, since the representation is held by pointer.
  CATCGRSchema_Face& Face(std::size_t i) const {
    return static_cast<CATCGRSchema_Face&>(
        *static_cast<CATCGRSchema_Faces&>(*rep->primitiveSets[0]).primitives.at(i));
  }
  CATCGRSchema_Ptr<CATCGRSchema_PolygonalRep> rep;
};

TEST(DS3DXMLGMesh_PolyRepConverter, EachFaceHoldsItsOwnVerticesPlacedInOrderOfFirstUse) {
  const Rep rep(10, 1);
  // Of the seven indices the last, 1, belongs to no full triple, so point 1 must not be placed
  // either: three points remain, not four.
  rep.Face(0).triangles = {{7, 3, 7, 9, 3, 9, 1}};  // a trailing index makes no triangle
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(100, 0, 0));
  const Converted converted = Convert(*rep.rep, nullptr, nullptr, ModelData_Transformation(shift));
  ASSERT_EQ(converted.groups.size(), 1u);
  ASSERT_EQ(converted.groups[0].faceSets.size(), 1u);
  const auto& set = converted.groups[0].faceSets[0];
  ASSERT_EQ(set->NumberOfPoints(), 3u);
  const auto& coords = set->Coord()->Get();
  // Point 7 lies at (7, 14, 0) and the shift adds 100 to x only, hence 107; point 9 keeps its y of
  // 18.
  EXPECT_DOUBLE_EQ(coords[0].X(), 107);  // p7, p3, p9, each placed once
  EXPECT_DOUBLE_EQ(coords[1].X(), 103);
  EXPECT_DOUBLE_EQ(coords[2].Y(), 18);
  // First use numbers 7 as 0, 3 as 1 and 9 as 2, which turns 7 3 7 9 3 9 into 0 1 0 2 1 2. The
  // first triangle names a point twice and is kept all the same.
  EXPECT_EQ(std::vector<std::int32_t>(set->CoordIndex()->Get().begin(), set->CoordIndex()->Get().end()),
            (std::vector<std::int32_t>{0, 1, 0, 2, 1, 2}));
  EXPECT_FALSE(converted.leftOut);
}

TEST(DS3DXMLGMesh_PolyRepConverter, TrianglesOutsideTheVertexBufferOrOnNonFinitePositionsAreLeftOut) {
  const Rep rep(4, 2);
  rep.rep->vertexBuffer->positions[3][1] = std::numeric_limits<double>::quiet_NaN();
  // Only the first of the four triangles survives: the second has a negative index, the third one
  // past the four positions, and the fourth uses point 3, whose y is NaN.
  rep.Face(0).triangles = {{0, 1, 2, -1, 1, 2, 0, 1, 1000000, 0, 2, 3}};
  rep.Face(1).triangles = {{0, 1, 1000000}};  // nothing left: the face is dropped
  // The total is not tied to one conversion, so the test compares it with the count taken before.
  // Face 0 loses three triangles but is kept and does not count as a left-out face.
  const Base_LeftOut::Counts before = Base_LeftOut::Total();
  const Converted converted = Convert(*rep.rep);
  EXPECT_EQ(Base_LeftOut::Total().Since(before).faces, 1u);  // the dropped face alone
  EXPECT_TRUE(converted.leftOut);
  ASSERT_EQ(converted.groups.size(), 1u);
  ASSERT_EQ(converted.groups[0].faceSets.size(), 1u);
  EXPECT_EQ(converted.groups[0].faceSets[0]->NumberOfTriangles(), 1u);

  const Rep noBuffer(0, 1);
  // The buffer is removed, not just empty, so the converter meets a null pointer and has to answer
  // with no groups.
  noBuffer.rep->vertexBuffer.reset();
  noBuffer.Face(0).triangles = {{0, 1, 2}};
  EXPECT_TRUE(Convert(*noBuffer.rep).groups.empty());

  // Every faces set counts, an empty one before it too; an edge set and an
  // extended set holding something else than faces are passed over.
  const Rep later(3, 1);
  later.Face(0).triangles = {{0, 1, 2}};
  CATCGRSchema_Ptr<CATCGRSchema_Faces> first(new CATCGRSchema_Faces());
  CATCGRSchema_Ptr<CATCGRSchema_ExtendedPrimitiveSet> mixed(new CATCGRSchema_ExtendedPrimitiveSet());
  mixed->primitives.push_back(new CATCGRSchema_Edges());
  // The order becomes edges, empty faces set, extended set, and last the set with the triangle.
  // Face(0) was filled above because after this insertion the first set holds edges.
  later.rep->primitiveSets.insert(later.rep->primitiveSets.begin(), {new CATCGRSchema_Edges(), first, mixed});
  const Converted fromLater = Convert(*later.rep);
  ASSERT_EQ(fromLater.groups.size(), 1u);
  EXPECT_EQ(fromLater.groups[0].faceSets.size(), 1u);
}

// An inherited colour that sets every component leaves the faces with the empty appearance,
// whatever the face or representation says. An incomplete one only overrides what it sets in a
// face's own colour: alpha 0.5 over red gives (1, 0, 0, 0.5). The representation's colour, used
// for a face without one, is not touched by it, so grey keeps its alpha of 1.
TEST(DS3DXMLGMesh_PolyRepConverter, FaceAppearancesFollowTheInheritedColour) {
  const ModelData_Color grey(0.5f, 0.5f, 0.5f, 1);
  const Color alphaOnly{-1, -1, -1, 0.5f}, complete{0.2f, 0.2f, 0.2f, 1};
  const struct {
    const char* what;
    const Color* inherited;
    const ModelData_Color* repColor;
    std::optional<Color> faceColor;
    std::optional<ModelData_Color> expected;  // none: the empty appearance
  } cases[] = {
      {"the inherited alpha over the face colour", &alphaOnly, nullptr, Color{1, 0, 0, 1}, ModelData_Color(1, 0, 0, 0.5f)},
      {"a complete inherited colour empties every face", &complete, &grey, Color{1, 0, 0, 1}, std::nullopt},
      {"no face colour: the representation's, alpha kept", &alphaOnly, &grey, std::nullopt, grey},
      {"no colour at all", nullptr, nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rep rep(3, 2);
    for (std::size_t i = 0; i < 2; ++i) {
      CATCGRSchema_Face& face = rep.Face(i);
      face.triangles = {{0, 1, 2}};
      // Leaves the face without surface attributes at all, which is a different input from a
      // colour with unset components.
      if (!c.faceColor) continue;
      face.surfaceAttributes = new CATCGRSchema_SurfaceAttributes();
      face.surfaceAttributes->color = new CATCGRSchema_RGBAColor();
      face.surfaceAttributes->color->red = c.faceColor->red;
      face.surfaceAttributes->color->green = c.faceColor->green;
      face.surfaceAttributes->color->blue = c.faceColor->blue;
      face.surfaceAttributes->color->alpha = c.faceColor->alpha;
    }
    const Converted converted = Convert(*rep.rep, c.inherited, c.repColor);
    ASSERT_EQ(converted.groups.size(), 1u);  // two equal appearances, one list in face order
    EXPECT_EQ(converted.groups[0].faceSets.size(), 2u);
    const ModelData_Appearance& appearance = converted.groups[0].appearance;
    if (c.expected) {
      EXPECT_TRUE(appearance.Color() == *c.expected);
    } else {
      EXPECT_TRUE(appearance.IsNull());
    }
  }
}

TEST(DS3DXMLModelG_PropertyPathProvider, PathsAnswerForTheirExactInstancePathOnly) {
  // The three instances are alike in content; the tree tells them apart by address alone.
  DS3DXMLSchema_Instance3D a, b, c;
  auto view = boost::intrusive_ptr<DS3DXMLSchema_DefaultView>(new DS3DXMLSchema_DefaultView());
  // The property is returned after it has joined the view, so the lines below still change what
  // the view holds. All such changes must come before BuildProvider reads them.
  auto property = [&](std::vector<const DS3DXMLSchema_Instance3D*> path) {
    auto p = boost::intrusive_ptr<DS3DXMLSchema_DefaultViewProperty>(new DS3DXMLSchema_DefaultViewProperty());
    p->occurrencePath = std::move(path);
    view->children.push_back(p);
    return p;
  };
  property({&a, &b})->visible = false;
  // A second property for the same path adds its colour to the element that exists already. Its
  // own visible flag is left at the default, and that must not undo the hiding above.
  property({&a, &b})->color = Color{1, 0, 0, 1};
  property({&c});  // changes nothing, creates nothing
  property({})->visible = false;  // an empty path is ignored
  auto file = boost::intrusive_ptr<DS3DXMLSchema_Model3DXML>(new DS3DXMLSchema_Model3DXML());
  file->children.push_back(view);
  DS3DXMLBase_Model model;
  model.SetRoot(file.get());

  DS3DXMLModelG_PropertyPathProvider paths = DS3DXMLModelG_PropertyPathProvider::BuildProvider(model);
  // The two elements are A and A, B: the step A exists only to lead to B and carries no setting of
  // its own. C is not counted, as its property sets nothing.
  EXPECT_EQ(paths.NumOfPathElements(), 2u);
  EXPECT_EQ(paths.NumOfInvisibleElements(), 1u);
  EXPECT_EQ(paths.NumOfColoringElements(), 1u);
  EXPECT_EQ(paths.NumOfRelativeMatrices(), 0u);

  EXPECT_TRUE(paths.CurrentVisibility());
  paths.PushPathStep(a);
  EXPECT_TRUE(paths.CurrentVisibility());  // A alone stays visible
  EXPECT_FALSE(paths.CurrentColor());
  paths.PushPathStep(b);
  EXPECT_FALSE(paths.CurrentVisibility());
  ASSERT_TRUE(paths.CurrentColor());
  paths.PushPathStep(a);  // longer paths through A, B are not A, B
  EXPECT_TRUE(paths.CurrentVisibility());
  paths.PopPathStep();
  paths.PopPathStep();
  paths.PushPathStep(c);  // off the tree below A
  EXPECT_TRUE(paths.CurrentVisibility());
  paths.PopPathStep();
  paths.PopPathStep();
  // With every step popped there is no current element, and the answers are the defaults: visible,
  // no colour, no matrix.
  EXPECT_TRUE(paths.CurrentVisibility());
  EXPECT_FALSE(paths.CurrentRelativeMatrix());
}

// Tearing down a tree 200000 levels deep by nested destructors would take stack for each level and
// could overflow it. The release is tested when paths goes out of scope at the end, not by an
// expectation.
TEST(DS3DXMLModelG_PropertyPathProvider, AVeryLongPathIsBuiltAndReleasedWithoutRecursion) {
  // Sized once and not grown afterwards, as the path holds the addresses of its elements.
  std::vector<DS3DXMLSchema_Instance3D> instances(200000);
  auto view = boost::intrusive_ptr<DS3DXMLSchema_DefaultView>(new DS3DXMLSchema_DefaultView());
  auto p = boost::intrusive_ptr<DS3DXMLSchema_DefaultViewProperty>(new DS3DXMLSchema_DefaultViewProperty());
  for (const auto& instance : instances) p->occurrencePath.push_back(&instance);
  p->visible = false;
  view->children.push_back(p);
  auto file = boost::intrusive_ptr<DS3DXMLSchema_Model3DXML>(new DS3DXMLSchema_Model3DXML());
  file->children.push_back(view);
  DS3DXMLBase_Model model;
  model.SetRoot(file.get());
  const DS3DXMLModelG_PropertyPathProvider paths = DS3DXMLModelG_PropertyPathProvider::BuildProvider(model);
  EXPECT_EQ(paths.NumOfPathElements(), instances.size());
}

}  // namespace ds3dxml_conversion_test
