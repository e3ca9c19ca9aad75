// The kit model: handles and checked casts, the product structure walk,
// appearances and the lazy feeding of representations.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/Algo/Algo_Transform.h"
#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Exception.h"
#include "kit/ModelData/ModelData_Point.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox_model_test {

using namespace ferrox;

// Checks the type ids and the casts between handles: a cast that does not fit gives a null handle
// and does not throw.
TEST(FerroxModel, TypeIdsAndCheckedCasts) {
  const ModelData_Part part = ModelData_Part::Create("Part");
  ModelData_Assembly assembly = ModelData_Assembly::Create("Top");
  const ModelData_Instance instance = assembly.AddInstance(part, ModelData_Transformation(), "A");
  EXPECT_EQ(part.TypeId(), ModelData_TI_Part);
  EXPECT_EQ(assembly.TypeId(), ModelData_TI_Assembly);
  EXPECT_EQ(instance.TypeId(), ModelData_TI_Instance);
  EXPECT_EQ(ModelData_Part().TypeId(), ModelData_TI_Null);

  // The reference comes back as a handle of the base type, from which the part has to be recovered
  // by a cast.
  const ModelData_SceneGraphElement element = instance.Reference();
  EXPECT_EQ(element.TypeId(), ModelData_TI_Part);  // the most derived class's
  EXPECT_TRUE(ModelData_Part(element) == part);
  EXPECT_TRUE(ModelData_Assembly(element).IsNull());
  EXPECT_TRUE(ModelData_Instance(element).IsNull());
  EXPECT_FALSE(ModelData_SceneGraphElement(instance).IsNull());
  // A representation belongs to a part but is no element of the product structure, so this cast
  // gives null too.
  EXPECT_TRUE(ModelData_SceneGraphElement(ModelData_BRepRepresentation::Create()).IsNull());
  EXPECT_EQ(part.Name().ToUTF8().String(), "Part");
  EXPECT_EQ(instance.Name().ToUTF8().String(), "A");
}

// Records what a walk passes through. Both enter methods return true, so the walk goes on below
// each element. Only instances are tracked on leaving, as the depth counts nested instances and
// not assemblies.
class Counter : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part& part) override { parts.push_back(part.Name().ToUTF8().String()); }
  bool VisitEnter(const ModelData_Assembly&) override {
    ++assemblies;
    return true;
  }
  bool VisitEnter(const ModelData_Instance&) override {
    ++instances;
    // Raises the open count first and then keeps the maximum, so an instance counts itself.
    // Entering S1 and P below it gives 1, then 2, and the leaves bring the count back to 0.
    depth = std::max(depth, ++open);
    return true;
  }
  void VisitLeave(const ModelData_Instance&) override { --open; }
  std::vector<std::string> parts;
  int assemblies = 0;
  int instances = 0;
  int open = 0;
  int depth = 0;
};

// The walk follows paths, not objects. Sub holds one instance and is reached through S1 and S2, so
// its contents are counted twice although they exist once.
TEST(FerroxModel, WalkVisitsASharedPartOncePerInstancePath) {
  // Top -> two instances of Sub -> Part (shared).
  ModelData_Part part = ModelData_Part::Create("Part");
  ModelData_Assembly sub = ModelData_Assembly::Create("Sub");
  sub.AddInstance(part, ModelData_Transformation(), "P");
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  top.AddInstance(sub, ModelData_Transformation(), "S1");
  top.AddInstance(sub, ModelData_Transformation(), "S2");
  ModelData_Model model("nested");
  model.AddRoot(top);
  Counter counter;
  model.Accept(counter);
  EXPECT_EQ(counter.parts, (std::vector<std::string>{"Part", "Part"}));
  EXPECT_EQ(counter.assemblies, 3);  // Top, and Sub once per path
  // S1 and S2, plus P once below each of them.
  EXPECT_EQ(counter.instances, 4);
  EXPECT_EQ(counter.depth, 2);
}

TEST(FerroxModel, WalkStopsAtItsDepthLimit) {
  // An instance cycle, as a hostile file could describe.
  ModelData_Assembly loop = ModelData_Assembly::Create("Loop");
  // The instance is made without a reference and then pointed at the assembly that holds it, which
  // closes the cycle.
  ModelData_Instance instance = loop.AddInstance(ModelData_SceneGraphElement(), ModelData_Transformation(), "self");
  instance.SetReference(loop);
  ModelData_Model model;
  model.AddRoot(loop);
  Counter counter;
  try {
    model.Accept(counter);
    // Reached only if the walk returns normally, which a cycle must not allow.
    ADD_FAILURE() << "the walk of a cycle ended";
  } catch (const Base_Exception& error) {
    EXPECT_STREQ(error.what(), "product structure deeper than 1024 levels");
  }
  instance.SetReference(ModelData_SceneGraphElement());  // breaks the cycle, so the objects are freed
}

// Equal values must lead to one stored appearance, whichever form they are inserted in: a colour,
// a colour object or a finished appearance. Comparing Object() checks for the very same object,
// which is stricter than ==.
TEST(FerroxModel, AppearanceRepositoryKeepsOnePerValue) {
  ModelData_AppearanceRepository repository;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ModelData_Appearance red = repository.Insert(ModelData_Color(1, 0, 0));
  EXPECT_TRUE(repository.Insert(ModelData_Appearance(ModelData_Color(1, 0, 0))) == red);
  EXPECT_EQ(repository.Insert(ModelData_Color(1, 0, 0)).Object(), red.Object());  // the very appearance
  EXPECT_EQ(repository.Insert(ModelData_Appearance(ModelData_ColorObject(ModelData_Color(1, 0, 0)))).Object(),
            red.Object());
  // -0 is 0; every NaN is one NaN, and equals itself.
  EXPECT_EQ(repository.Insert(ModelData_Color(1, -0.0f, 0)).Object(), red.Object());
  // A NaN compares unequal to itself in floating point, so a plain comparison would miss the
  // stored entry and add another at each insertion. The negated NaN below differs in its sign and
  // must still find this entry.
  const ModelData_Appearance nanColor = repository.Insert(ModelData_Color(nan, 0, 0));
  EXPECT_TRUE(nanColor == nanColor);
  EXPECT_EQ(repository.Insert(ModelData_Color(-nan, 0, 0)).Object(), nanColor.Object());
  const ModelData_Material material(ModelData_Color(0.1f, 0.1f, 0.1f), ModelData_Color(0.5f, 0.5f, 0.5f),
                                    ModelData_Color(1, 1, 1), ModelData_Color(0, 0, 0), 0.3f);
  const ModelData_Appearance grey = repository.Insert(material);
  EXPECT_EQ(repository.Insert(ModelData_Appearance(material)).Object(), grey.Object());
  EXPECT_FALSE(grey == red);
  // The colour of a material's appearance is the second of the colours given, here 0.5 in each
  // component.
  EXPECT_EQ(grey.Color(), ModelData_Color(0.5f, 0.5f, 0.5f));
  // A null appearance comes back as null and takes no place in the store.
  EXPECT_TRUE(repository.Insert(ModelData_Appearance()).IsNull());
  // The red, the NaN colour and the grey material; the other insertions found one of these.
  EXPECT_EQ(repository.Size(), 3u);
  ModelData_AppearanceRepository copy = repository;  // copies share the store
  copy.Insert(ModelData_Color(0, 0, 1));
  EXPECT_EQ(repository.Size(), 4u);

  ModelData_Color color(1, 1, 1);
  // Components count from zero, so 2 is the third one. Index 7 is out of range and leaves the
  // colour unchanged, without an exception.
  color.SetValue(2, 0.25f);
  color.SetValue(7, 0.5f);  // no such component
  EXPECT_EQ(color, ModelData_Color(1, 1, 0.25f));
}

// Provider that counts its feeds and can be told to let the first few fail. A failing feed adds a
// small box before it throws, so a test can see what remains of a partial fill.
class CountingProvider : public ModelData_BRepRepresentation::Provider {
public:
  void Feed(ModelData_BRepRepresentation& representation) override {
    // Counted before the possible throw, so failed feeds are included.
    ++feeds;
    if (failures > 0) {
      --failures;
      representation.Add(BRepPrimAPI_MakeBox(1, 1, 1).Shape());  // filled so far
      throw std::runtime_error("feed failed");
    }
    representation.Add(BRepPrimAPI_MakeBox(2, 3, 4).Shape());
    // The content reached from inside the feed does not feed again.
    EXPECT_FALSE(representation.Roots().empty());
  }
  int feeds = 0;
  int failures = 0;
};

TEST(FerroxModel, ProviderIsFedOnceOnFirstNeed) {
  ModelData_Part part = ModelData_Part::Create("Box");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  boost::intrusive_ptr<CountingProvider> provider(new CountingProvider());
  // Adding the provider does not call it; the count is still 0 after the null checks and the
  // iteration below.
  brep.AddProvider(provider);
  part.AddRepresentation(brep);
  EXPECT_FALSE(brep.IsNull());
  for (ModelData_Part::RepresentationIterator it(part); it.HasNext();) {
    EXPECT_EQ(it.Next().TypeId(), ModelData_TI_BRepRepresentation);
  }
  EXPECT_FALSE(part.BRepRepresentation().IsNull());
  EXPECT_EQ(provider->feeds, 0);  // neither IsNull nor the iterator feeds
  EXPECT_EQ(brep.Roots().size(), 1u);
  // Reached through the part this time. It is the same representation, already filled, so the
  // count stays at 1.
  EXPECT_EQ(part.BRepRepresentation().Roots().size(), 1u);
  EXPECT_EQ(provider->feeds, 1);
}

// A failed feed must not mark the representation as filled, otherwise the second access would
// return the partial content and hide the error.
TEST(FerroxModel, ThrowingFeedPropagatesAndTheNextAccessRetries) {
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  boost::intrusive_ptr<CountingProvider> provider(new CountingProvider());
  provider->failures = 1;
  brep.AddProvider(provider);
  EXPECT_THROW(brep.Roots(), std::runtime_error);
  EXPECT_EQ(provider->feeds, 1);
  // The content stays as far as it was filled; the next access feeds again.
  const std::vector<ModelData_Shape> roots = brep.Roots();
  EXPECT_EQ(provider->feeds, 2);
  // The box left by the failed feed and the one from the successful feed. The retry adds to the
  // old content and does not clear it.
  EXPECT_EQ(roots.size(), 2u);
}

TEST(FerroxModel, SubShapeNamesAndAppearances) {
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
  brep.Add(box);
  brep.SetName(box, "Body");
  // The explorer stands on the first face from the start. Its More() is not asked because a box
  // has six faces and only two are taken.
  TopExp_Explorer faces(box, TopAbs_FACE);
  const TopoDS_Shape firstFace = faces.Current();
  faces.Next();
  const TopoDS_Shape secondFace = faces.Current();
  const ModelData_Appearance blue(ModelData_Color(0, 0, 1));
  brep.SetAppearance(firstFace, blue);
  EXPECT_TRUE(brep.Appearance(firstFace) == blue);
  // An appearance belongs to the one face it was set on and does not spread to others of the same
  // box.
  EXPECT_TRUE(brep.Appearance(secondFace).IsNull());
  EXPECT_EQ(brep.Name(box).ToUTF8().String(), "Body");
  // Setting a null appearance removes the entry.
  brep.SetAppearance(firstFace, ModelData_Appearance());
  EXPECT_TRUE(brep.Appearance(firstFace).IsNull());
}

TEST(FerroxModel, TriangleSetsCheckTheirIndices) {
  using Set = ModelData_IndexedTriangleSet;
  // Three points of three floats each, so the valid indices are 0 to 2.
  const Set::Floats points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const Set set(points, {}, {0, 1, 2});
  EXPECT_EQ(set.NumberOfFaces(), 1u);
  EXPECT_EQ(set.NumberOfVertices(), 3u);
  // Index 3 is one past the last point. The next lines refuse two indices, which make no whole
  // triangle, and two floats, which make no whole point.
  EXPECT_THROW(Set(points, {}, {0, 1, 3}), BaseError_UnexpectedFormat);
  EXPECT_THROW(Set(points, {}, {0, 1}), BaseError_UnexpectedFormat);
  EXPECT_THROW(Set({0, 0}, {}, {}), BaseError_UnexpectedFormat);
  // The second array may be empty, but when given it has to match the points: three floats against
  // nine are refused.
  EXPECT_THROW(Set(points, {0, 0, 1}, {0, 1, 2}), BaseError_UnexpectedFormat);

  ModelData_Part part = ModelData_Part::Create();
  ModelData_PolyRepresentation coarse = ModelData_PolyRepresentation::Create(ModelData_RM_CoarsePoly);
  coarse.Add(set);
  ModelData_PolyRepresentation fine = ModelData_PolyRepresentation::Create(ModelData_RM_FinePoly);
  part.AddRepresentation(coarse);
  part.AddRepresentation(fine);
  EXPECT_TRUE(part.FinestPolyRepresentation() == fine);
  // The modes combine as bits, and the finest among those asked for is returned. With fine left
  // out of the mask the coarse one wins, and a mask that matches nothing gives null.
  EXPECT_TRUE(part.FinestPolyRepresentation(ModelData_RM_CoarsePoly | ModelData_RM_MediumPoly) == coarse);
  EXPECT_TRUE(part.FinestPolyRepresentation(ModelData_RM_MediumPoly).IsNull());
  EXPECT_EQ(part.PolyRepresentation(ModelData_RM_CoarsePoly).Get().Size(), 1u);
}

TEST(FerroxModel, TransformationsComposeOuterFirst) {
  gp_Trsf translation;
  translation.SetTranslation(gp_Vec(10, 0, 0));
  gp_Trsf rotation;
  rotation.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 2);
  ModelData_Transformation outer(translation);
  // Multiplies on the right, so the argument acts on a point first. The point (1, 0, 0) is turned
  // to (0, 1, 0) and then moved to (10, 1, 0); the other order would give (0, 11, 0).
  outer.Multiply(ModelData_Transformation(rotation));
  const gp_Pnt moved = gp_Pnt(1, 0, 0).Transformed(outer.Trsf());  // rotated, then moved
  // Compared with a tolerance, since a quarter turn by M_PI / 2 is not exact in floating point.
  EXPECT_NEAR(moved.X(), 10, 1e-12);
  EXPECT_NEAR(moved.Y(), 1, 1e-12);
  EXPECT_TRUE(outer.IsRigid());
  // Works on a copy because Invert() changes the object in place, and outer is needed again below.
  ModelData_Transformation back = outer;
  back.Invert();
  const gp_Pnt again = moved.Transformed(back.Trsf());
  EXPECT_NEAR(again.X(), 1, 1e-12);
  gp_Trsf mirror;
  mirror.SetMirror(gp_Pnt(0, 0, 0));
  // Mirroring keeps lengths but reverses orientation, so it does not count as rigid. The scaling
  // by 2 below fails because it changes lengths.
  EXPECT_FALSE(ModelData_Transformation(mirror).IsRigid());
  gp_Trsf scale;
  scale.SetScale(gp_Pnt(0, 0, 0), 2);
  EXPECT_FALSE(ModelData_Transformation(scale).IsRigid());

  EXPECT_TRUE(Algo_Transform::IsIdentity(ModelData_Transformation()));
  // The product of a transformation and its inverse can be off by rounding, and still has to pass
  // as the identity.
  EXPECT_TRUE(Algo_Transform::IsIdentity(outer.Multiplied(back)));
  EXPECT_FALSE(Algo_Transform::IsIdentity(outer));
  EXPECT_FALSE(Algo_Transform::IsIdentity(ModelData_Transformation(scale)));
  ModelData_Point point(1, 0, 0);
  // Changes the point in place and must agree with the result of the geometry library above.
  point.Transform(outer);
  EXPECT_NEAR(point.X(), 10, 1e-12);
  EXPECT_NEAR(point.Y(), 1, 1e-12);
}

}  // namespace ferrox_model_test
