// Shapes built through the generator from a small test schema (a box of
// planes and lines, a cylinder of circles with its seam and caps, a
// B-spline surface face), checked by BRepCheck_Analyzer and against their
// analytic volumes and areas; bad geometry ending in messages; the repair of
// a shape with a gap, and appearances reaching repaired and split faces.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeCircle.hxx>
#include <Geom_Circle.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <gp_Pln.hxx>
#include <ShapeAnalysis.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_HShape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kit/Algo/Algo_Face.h"
#include "kit/Algo/Algo_MakeBSplineHelper.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Algo/Algo_Surface.h"
#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/Base_ConstantMessageContextProviderV2.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorHelper.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_BSplineSurface.h"
#include "kit/ModelData/ModelData_Circle.h"
#include "kit/ModelData/ModelData_CylindricalSurface.h"
#include "kit/ModelData/ModelData_Line.h"
#include "kit/ModelData/ModelData_Line2d.h"
#include "kit/ModelData/ModelData_Plane.h"
#include "kit/ModelData/ModelData_TrimmedCurve2d.h"
#include "kit/ModelG/ModelG_SubshapeModifier.h"

namespace ferrox_generator_shape_test {

using namespace ferrox;
using namespace ferrox::internal;

// The test schema: each entity knows how to build itself, pasting the
// entities it links through the generator of its context.
struct Entity : Base_HandledObject {
  // Returns a null handle when the entity can't be built. SchemaApplier is the caller; linked
  // entities are reached through PasteAs instead of calling their Build directly, so that the
  // generator can hand back what it has already built for them.
  virtual Handle(Standard_Transient) Build(Base_GDriverContext& context) = 0;
};
using EntityPtr = boost::intrusive_ptr<Entity>;

// Pastes a linked entity and casts what comes back. A null entity, a failed paste and a result of
// another type all give a null handle, so callers need a single IsNull test.
template <class Result>
Handle(Result) PasteAs(const EntityPtr& entity, Base_GDriverContext& context,
                       boost::intrusive_ptr<Base_Binder>* binderOut = nullptr) {
  Handle(Standard_Transient) result;
  boost::intrusive_ptr<Base_Binder> binder;
  // The nested paste gets a context of its own; the generator still comes from the caller's
  // context, so both work on the same remembered results.
  Base_GDriverContext inner;
  if (!entity || !context.Generator().Impl()->Paste(entity, result, binder, inner, true)) return nullptr;
  // Reached after a successful paste, so on failure the caller's binder stays as it was.
  if (binderOut != nullptr) *binderOut = binder;
  return Handle(Result)::DownCast(result);
}

// Adds a failure message tied to the given entity and raises the message counter with it. Builders
// call this for a link that failed and then return null, so one bad surface leaves its own message
// followed by one from the face using it.
void Report(const EntityPtr& entity, Base_GDriverContext& context, const char* key) {
  Base_GeneratorImplV2& impl = *context.Generator().Impl();
  impl.MessageCounter().fetch_add(1);
  impl.AddMessage(entity, Message_Fail, context.Generator().tr(key).Get());
}

// Turns a null handle into a null shape, which lets it wrap PasteAs directly without a check in
// between.
TopoDS_Shape ShapeOf(const Handle(TopoDS_HShape)& shape) { return shape.IsNull() ? TopoDS_Shape() : shape->Shape(); }

struct PointEntity : Entity {
  explicit PointEntity(const gp_Pnt& point) : Point(point) {}
  Handle(Standard_Transient) Build(Base_GDriverContext&) override {
    TopoDS_Vertex vertex;
    BRep_Builder().MakeVertex(vertex, Point, 1e-7);
    return new TopoDS_HShape(vertex);
  }
  gp_Pnt Point;
};

struct LineEntity : Entity {
  // The direction may have any length: StraightEdge passes the whole vector from one end to the
  // other.
  LineEntity(const gp_Pnt& origin, const gp_Vec& direction) : Origin(origin), Direction(direction) {}
  Handle(Standard_Transient) Build(Base_GDriverContext&) override {
    return new BaseGGeom_MDCurve(ModelData_Line(ModelData_Point(Origin),
                                                ModelData_Direction(Direction.X(), Direction.Y(), Direction.Z())));
  }
  gp_Pnt Origin;
  gp_Vec Direction;
};

struct CircleEntity : Entity {
  // The circle lies in a plane of constant Z with its X axis along global X, so parameter 0 is the
  // point (centre.X + radius, centre.Y, centre.Z). A vertex closing a full circle has to sit
  // there.
  CircleEntity(const gp_Pnt& centre, double radius) : Centre(centre), Radius(radius) {}
  Handle(Standard_Transient) Build(Base_GDriverContext&) override {
    const ModelData_Axis2Placement placement(ModelData_Point(Centre), ModelData_Direction(0, 0, 1),
                                             ModelData_Direction(1, 0, 0));
    return new BaseGGeom_MDCurve(ModelData_Circle(placement, Radius));
  }
  gp_Pnt Centre;
  double Radius;
};

struct PlaneEntity : Entity {
  // The two directions are passed on without a check that they differ, which is how the test for
  // parallel axes gets a bad placement as far as Build.
  PlaneEntity(const gp_Pnt& origin, const gp_Dir& normal, const gp_Dir& x) : Origin(origin), Normal(normal), X(x) {}
  Handle(Standard_Transient) Build(Base_GDriverContext&) override {
    return new BaseGGeom_MDSurface(ModelData_Plane(ModelData_Axis3Placement(
        ModelData_Point(Origin), ModelData_Direction(Normal), ModelData_Direction(X))));
  }
  gp_Pnt Origin;
  gp_Dir Normal, X;
};

struct CylinderEntity : Entity {
  // The radius isn't checked here, so NaN and zero go through to Build and have to end as
  // generator messages.
  explicit CylinderEntity(double radius) : Radius(radius) {}
  Handle(Standard_Transient) Build(Base_GDriverContext&) override {
    return new BaseGGeom_MDSurface(ModelData_CylindricalSurface(ModelData_Axis3Placement(), Radius));
  }
  double Radius;
};

struct BSplineSurfaceEntity : Entity {
  Handle(Standard_Transient) Build(Base_GDriverContext& context) override {
    Base_UTF16String error;
    // The degrees are fixed at 2 in U and 1 in V. A clamped 3 x 2 net therefore needs U
    // multiplicities that sum to 3 + 2 + 1 = 6 and V multiplicities that sum to 2 + 1 + 1 = 4.
    const Handle(Geom_BSplineSurface) surface = Algo_MakeBSplineHelper::MakeBSplineSurface(
        2, 1, Poles, Weights, UKnots, VKnots, UMults, VMults, -1, &error);
    // A refused surface comes back as a null handle with the reason in error. The reason goes into
    // a message of its own, because the face using this surface will only add that the surface
    // failed.
    if (surface.IsNull()) {
      Base_GeneratorImplV2& impl = *context.Generator().Impl();
      impl.MessageCounter().fetch_add(1);
      // Wrapping this in a new EntityPtr is sound because the reference count lives in the object;
      // it requires that the entity is already held by an intrusive pointer, as those made by New
      // are.
      impl.AddMessage(EntityPtr(this), Message_Fail,
                      (Base_UTF16String("B-spline surface refused: ") + error).ToExtendedString());
      return nullptr;
    }
    return new BaseGGeom_MDSurface(ModelData_BSplineSurface(surface));
  }
  Base_Array2D<gp_Pnt> Poles;
  Base_Array2D<double> Weights;
  std::vector<double> UKnots, VKnots;
  std::vector<int> UMults, VMults;
};

// A p-curve: a line segment of the parameter plane.
struct PCurveEntity : Entity {
  // The direction is a unit vector, so first and last are distances along the line from the
  // origin: origin (2 pi, 0), direction (0, 1) and range 0 to 30 run from (2 pi, 0) to (2 pi, 30).
  PCurveEntity(const gp_Pnt2d& origin, const gp_Dir2d& direction, double first, double last)
      : Origin(origin), Direction(direction), First(first), Last(last) {}
  Handle(Standard_Transient) Build(Base_GDriverContext&) override {
    const ModelData_Line2d line{ModelData_Point2d(Origin), ModelData_Direction2d(Direction)};
    return new BaseGGeom_MDPCurve(ModelData_TrimmedCurve2d(line, First, Last));
  }
  gp_Pnt2d Origin;
  gp_Dir2d Direction;
  double First, Last;
};

struct EdgeEntity : Entity {
  // Start and End are pasted, not built anew, so edges that link the same PointEntity end in the
  // same vertex. Faces can be sewn into a valid shell only if their edges share vertices in this
  // way.
  Handle(Standard_Transient) Build(Base_GDriverContext& context) override {
    const Handle(BaseGGeom_MDCurve) curve = PasteAs<BaseGGeom_MDCurve>(Curve, context);
    const TopoDS_Shape start = ShapeOf(PasteAs<TopoDS_HShape>(Start, context));
    const TopoDS_Shape end = ShapeOf(PasteAs<TopoDS_HShape>(End, context));
    // One message, tied to the curve, covers a failure of the curve or of either end.
    if (curve.IsNull() || start.IsNull() || end.IsNull()) {
      Report(Curve, context, "Failed to convert curve");
      return nullptr;
    }
    // The vertices have to lie on the curve at First and Last, or MakeEdge isn't done and the edge
    // comes back null. A closed curve passes the same vertex for both ends.
    BRepBuilderAPI_MakeEdge edge(curve->Curve().Curve(), TopoDS::Vertex(start), TopoDS::Vertex(end), First, Last);
    return edge.IsDone() ? new TopoDS_HShape(edge.Edge()) : nullptr;
  }
  EntityPtr Curve, Start, End;
  double First = 0, Last = 0;
};

// A face on a surface bounded by one wire of edge uses (an edge, its
// orientation in the wire and, on a curved surface, its p-curve), or by the
// surface's own bounds when it has no edge uses.
struct FaceEntity : Entity {
  // PCurve stays null on a plane, where a p-curve can be computed from the 3D curve when needed.
  struct EdgeUse {
    EntityPtr Edge;
    TopAbs_Orientation Orientation;
    EntityPtr PCurve;
  };
  Handle(Standard_Transient) Build(Base_GDriverContext& context) override {
    boost::intrusive_ptr<Base_Binder> binder;
    // The binder of the surface is kept because a copy made for a later face is recorded there,
    // not in the binder of the face.
    const Handle(BaseGGeom_MDSurface) surface = PasteAs<BaseGGeom_MDSurface>(Surface, context, &binder);
    if (surface.IsNull()) {
      Report(Surface, context, "Failed to convert surface");
      return nullptr;
    }
    // The first face on a surface takes it, later ones a copy.
    const Handle(Geom_Surface) original = surface->Surface().Surface();
    // fetch_add returns the count before the increment: the first face reads 0 and takes the
    // original, the second reads 1 and takes a copy. Being atomic, it lets just one face win the
    // original. The count sits on the pasted surface object, so it covers the faces that link the
    // same surface entity.
    const bool first = surface->UseCount().fetch_add(1) < 1;
    const Handle(Geom_Surface) geometry = first ? original : Handle(Geom_Surface)::DownCast(original->Copy());
    if (Uses.empty()) {
      BRepBuilderAPI_MakeFace face(geometry, 1e-7);
      if (!face.IsDone()) return nullptr;
      // Links the copy to its original and to the face that uses it, so that the copy can be
      // traced back to the surface entity.
      if (!first) Algo_Face::CopySurface(face.Face(), binder, original, geometry, EntityPtr(this));
      return new TopoDS_HShape(face.Face());
    }
    TopoDS_Wire wire;
    BRep_Builder builder;
    builder.MakeWire(wire);
    // The uses are added in list order and the builder doesn't check that they connect, so the
    // list itself has to run round the boundary.
    for (const EdgeUse& use : Uses) {
      const TopoDS_Shape edge = ShapeOf(PasteAs<TopoDS_HShape>(use.Edge, context));
      if (edge.IsNull()) {
        Report(use.Edge, context, "Failed to convert edge");
        return nullptr;
      }
      // Oriented changes only this handle; the underlying edge stays shared. One edge can thus be
      // forward in one face and reversed in its neighbour, as a closed shell requires.
      const TopoDS_Edge oriented = TopoDS::Edge(edge.Oriented(use.Orientation));
      if (use.PCurve) {
        const Handle(BaseGGeom_MDPCurve) pcurve = PasteAs<BaseGGeom_MDPCurve>(use.PCurve, context);
        if (pcurve.IsNull()) {
          Report(use.PCurve, context, "Failed to convert pcurve");
          return nullptr;
        }
        // The p-curve goes through the surface's transformer before it is attached, so it is
        // expressed in the parameters of the surface that was built.
        const ModelData_Curve2d mapped = surface->Transformer().TransformPCurve(pcurve->Curve());
        // A p-curve is looked up by the surface it belongs to, so it is attached to geometry, the
        // surface this face really uses. Attached to the original, it would not be found from a
        // face that sits on a copy.
        if (!Algo_Surface::AddPCurve(oriented, mapped.Curve(), geometry, {1e-6, 1e-6}, 0, false)) {
          Report(use.PCurve, context, "Failed to attach pcurve");
          return nullptr;
        }
      }
      builder.Add(wire, oriented);
    }
    TopoDS_Face face;
    // On a plane MakeFace can work from the wire alone. On other surfaces the p-curves are already
    // on the edges, so the face is put together directly and keeps them as given.
    if (geometry->IsKind(STANDARD_TYPE(Geom_Plane))) {
      BRepBuilderAPI_MakeFace planar(geometry, wire);
      if (!planar.IsDone()) return nullptr;
      face = planar.Face();
      // An outer wire has to run counterclockwise about the face normal, or it bounds everything
      // outside it. Callers needn't care: the box lists its bottom as 0, 1, 3, 2, which is
      // clockwise about -Z, and its top as 4, 5, 7, 6, which is counterclockwise about +Z. A face
      // still bounded from the wrong side here is rebuilt on the reversed wire.
      if (!ShapeAnalysis::IsOuterBound(face)) {
        face = BRepBuilderAPI_MakeFace(geometry, TopoDS::Wire(wire.Reversed())).Face();
      }
    } else {
      builder.MakeFace(face, geometry, TopLoc_Location(), 1e-7);
      builder.Add(face, wire);
    }
    if (!first) Algo_Face::CopySurface(face, binder, original, geometry, EntityPtr(this));
    return new TopoDS_HShape(face);
  }
  EntityPtr Surface;
  std::vector<EdgeUse> Uses;
};

// Collects the pasted faces into one shell and makes a solid of it. The faces must close the
// volume and share their edges, since nothing here sews them; the first face that fails ends the
// build with a message.
struct SolidEntity : Entity {
  Handle(Standard_Transient) Build(Base_GDriverContext& context) override {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (const EntityPtr& face : Faces) {
      const TopoDS_Shape shape = ShapeOf(PasteAs<TopoDS_HShape>(face, context));
      if (shape.IsNull()) {
        Report(face, context, "Failed to convert face");
        return nullptr;
      }
      builder.Add(shell, shape);
    }
    // The builder doesn't work out closedness, so the flag is set by hand, on the strength of the
    // faces given.
    shell.Closed(true);
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    // Turns the shell so that the material is inside. Without this, a shell facing inwards would
    // describe the space around the body and give a negative volume.
    BRepLib::OrientClosedSolid(solid);
    return new TopoDS_HShape(solid);
  }
  std::vector<EntityPtr> Faces;
};

class SchemaApplier : public Base_GDriverApplier<Base_HandledEntity> {
public:
  // The static_cast holds only while this mapper's generator is fed objects derived from Entity. A
  // null result from Build is passed on as it is.
  void operator()(const Base_HandledEntity& entity, Handle(Standard_Transient)& result,
                  Base_GDriverContext& context) override {
    result = static_cast<Entity*>(entity.get())->Build(context);
  }
};

class FerroxGeneratorShapes : public ::testing::Test {
protected:
  // Replaces the generator with a new one, which drops remembered results and messages.
  // BadGeometryEndsInMessagesNotInShapesOrCrashes relies on this when it calls SetUp again for
  // each case.
  void SetUp() override {
    myGenerator = Base_GeneratorV2::Create(false, 1, 1, nullptr, nullptr);
    myGenerator.Impl()->AddHandledObjectMapper(
        boost::make_shared<SchemaApplier>(),
        boost::make_shared<Base_ConstantMessageContextProviderV2<Base_HandledEntity>>(
            TCollection_ExtendedString("Body 1")));
  }
  // Pastes a root entity with the test's generator. A failed paste and a result that isn't a shape
  // both give a null shape; the reasons are then in Messages.
  TopoDS_Shape Generate(const EntityPtr& entity) {
    Handle(Standard_Transient) result;
    boost::intrusive_ptr<Base_Binder> binder;
    Base_GDriverContext context;
    if (!myGenerator.Impl()->Paste(entity, result, binder, context, true)) return TopoDS_Shape();
    return ShapeOf(Handle(TopoDS_HShape)::DownCast(result));
  }
  // Gives access to a single shape inside a larger result: pasting an entity that was already
  // built returns the remembered shape, so the seam edge obtained here is the very edge in the
  // cylinder's side face.
  Handle(TopoDS_HShape) PasteAsHShape(const EntityPtr& entity) {
    Handle(Standard_Transient) result;
    boost::intrusive_ptr<Base_Binder> binder;
    Base_GDriverContext context;
    myGenerator.Impl()->Paste(entity, result, binder, context, true);
    return Handle(TopoDS_HShape)::DownCast(result);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& message : myGenerator.Impl()->Messages()) texts.push_back(message.Text.ToUTF8().String());
    return texts;
  }
  template <class T, class... Args>
  static boost::intrusive_ptr<T> New(Args&&... args) {
    return boost::intrusive_ptr<T>(new T(std::forward<Args>(args)...));
  }
  // Both ends must be PointEntity objects, because their coordinates are read through a
  // static_cast.
  static boost::intrusive_ptr<EdgeEntity> StraightEdge(const EntityPtr& start, const EntityPtr& end) {
    const gp_Pnt a = static_cast<PointEntity*>(start.get())->Point, b = static_cast<PointEntity*>(end.get())->Point;
    auto edge = New<EdgeEntity>();
    edge->Curve = New<LineEntity>(a, gp_Vec(a, b));
    edge->Start = start;
    edge->End = end;
    edge->First = 0;
    // The line is measured by length from its origin a, so the edge ends at b when Last is the
    // distance: from (0, 0, 0) to (40, 0, 0) the range is 0 to 40.
    edge->Last = a.Distance(b);
    return edge;
  }
  Base_GeneratorV2 myGenerator;
};

// With the default density of 1 the mass is the volume. It is signed, so comparing it with a
// positive number also checks that the solid isn't inside out.
double Volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

double Area(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(shape, properties);
  return properties.Mass();
}

// The map holds a shared subshape once, whatever its orientation. A plain explorer would visit the
// box's edges once per face, 24 times, where this gives 12.
int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, type, map);
  return map.Extent();
}

TEST_F(FerroxGeneratorShapes, ABoxOfPlanesAndLinesIsAValidSolid) {
  const double size[3] = {40, 30, 20};
  std::vector<EntityPtr> corners;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the coordinates: bit 0 for X, bit 1 for Y, bit 2 for Z. Corner 5,
    // binary 101, is (40, 0, 20).
    corners.push_back(New<PointEntity>(gp_Pnt(i & 1 ? size[0] : 0, i & 2 ? size[1] : 0, i & 4 ? size[2] : 0)));
  }
  std::map<std::pair<int, int>, EntityPtr> edges;
  const auto edge = [&](int a, int b) {
    // Sorting the pair makes edge(3, 1) and edge(1, 3) find the same slot, so neighbouring faces
    // link one entity. minmax returns references, here to the lambda's own parameters, which live
    // until it returns.
    const auto key = std::minmax(a, b);
    auto& slot = edges[key];
    if (!slot) slot = StraightEdge(corners[key.first], corners[key.second]);
    return slot;
  };
  // Each face: its plane (normal along an axis) and its corners in order.
  const struct {
    gp_Dir Normal;
    int Corners[4];
  } faces[] = {
      {gp_Dir(0, 0, -1), {0, 1, 3, 2}}, {gp_Dir(0, 0, 1), {4, 5, 7, 6}}, {gp_Dir(0, -1, 0), {0, 1, 5, 4}},
      {gp_Dir(0, 1, 0), {2, 3, 7, 6}},  {gp_Dir(-1, 0, 0), {0, 2, 6, 4}}, {gp_Dir(1, 0, 0), {1, 3, 7, 5}},
  };
  auto solid = New<SolidEntity>();
  for (const auto& f : faces) {
    auto face = New<FaceEntity>();
    const gp_Pnt origin = static_cast<PointEntity*>(corners[f.Corners[0]].get())->Point;
    // The plane's X direction must not be parallel to its normal, so faces looking along X take Y
    // and the others take X.
    const gp_Dir x = std::abs(f.Normal.X()) > 0.5 ? gp_Dir(0, 1, 0) : gp_Dir(1, 0, 0);
    face->Surface = New<PlaneEntity>(origin, f.Normal, x);
    for (int k = 0; k < 4; ++k) {
      const int a = f.Corners[k], b = f.Corners[(k + 1) % 4];
      // Stored edges run from the lower corner to the higher one, so a step down uses the edge
      // reversed. The face 0, 1, 3, 2 goes 0-1 forward, 1-3 forward, 3-2 reversed and 2-0
      // reversed.
      face->Uses.push_back({edge(a, b), a < b ? TopAbs_FORWARD : TopAbs_REVERSED, nullptr});
    }
    solid->Faces.push_back(face);
  }
  const TopoDS_Shape box = Generate(solid);
  ASSERT_FALSE(box.IsNull()) << (Messages().empty() ? "" : Messages()[0]);
  EXPECT_TRUE(BRepCheck_Analyzer(box).IsValid());
  // The faces share the edges and corners the generator remembered.
  EXPECT_EQ(Count(box, TopAbs_FACE), 6);
  EXPECT_EQ(Count(box, TopAbs_EDGE), 12);
  EXPECT_EQ(Count(box, TopAbs_VERTEX), 8);
  // The volume is 24000 and the area below 2 * (1200 + 800 + 600) = 5200.
  EXPECT_NEAR(Volume(box), 40.0 * 30 * 20, 1e-6);
  EXPECT_NEAR(Area(box), 2.0 * (40 * 30 + 40 * 20 + 30 * 20), 1e-6);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FerroxGeneratorShapes, ACylinderOfCirclesWithItsSeamAndCapsIsAValidSolid) {
  const double r = 10, h = 30;
  // Both points lie at parameter 0 of their circles, so each can close its circle and the line
  // between them can serve as the seam.
  const auto bottom = New<PointEntity>(gp_Pnt(r, 0, 0)), top = New<PointEntity>(gp_Pnt(r, 0, h));
  const auto circle = [&](const EntityPtr& vertex, double z) {
    auto edge = New<EdgeEntity>();
    edge->Curve = New<CircleEntity>(gp_Pnt(0, 0, z), r);
    edge->Start = edge->End = vertex;
    edge->First = 0;
    edge->Last = 2 * M_PI;
    return edge;
  };
  const auto lower = circle(bottom, 0), upper = circle(top, h);
  const auto seam = StraightEdge(bottom, top);

  auto side = New<FaceEntity>();
  side->Surface = New<CylinderEntity>(r);
  // In the parameter plane the side is a rectangle, 0 to 2 pi by 0 to h, and the uses walk round
  // it counterclockwise: along the bottom, up at U = 2 pi, back along the top, down at U = 0. The
  // seam occurs twice, with a p-curve for each side of the rectangle.
  side->Uses = {
      {lower, TopAbs_FORWARD, New<PCurveEntity>(gp_Pnt2d(0, 0), gp_Dir2d(1, 0), 0, 2 * M_PI)},
      {seam, TopAbs_FORWARD, New<PCurveEntity>(gp_Pnt2d(2 * M_PI, 0), gp_Dir2d(0, 1), 0, h)},
      {upper, TopAbs_REVERSED, New<PCurveEntity>(gp_Pnt2d(0, h), gp_Dir2d(1, 0), 0, 2 * M_PI)},
      {seam, TopAbs_REVERSED, New<PCurveEntity>(gp_Pnt2d(0, 0), gp_Dir2d(0, 1), 0, h)},
  };
  const TopoDS_Shape lateral = Generate(side);
  ASSERT_FALSE(lateral.IsNull()) << (Messages().empty() ? "" : Messages()[0]);
  EXPECT_TRUE(BRepCheck_Analyzer(lateral).IsValid());
  // An edge counts as closed on a face when it has two p-curves there, so this shows that the
  // second seam use added its p-curve and didn't replace the first.
  EXPECT_TRUE(BRep_Tool::IsClosed(TopoDS::Edge(ShapeOf(PasteAsHShape(seam))), TopoDS::Face(lateral)));
  EXPECT_NEAR(Area(lateral), 2 * M_PI * r * h, 1e-6);

  const auto cap = [&](const EntityPtr& edge, double z, double nz) {
    auto face = New<FaceEntity>();
    face->Surface = New<PlaneEntity>(gp_Pnt(0, 0, z), gp_Dir(0, 0, nz), gp_Dir(1, 0, 0));
    // Both caps use their circle forward, though about -Z the bottom one runs clockwise; the
    // planar branch of FaceEntity takes care of the direction.
    face->Uses = {{edge, TopAbs_FORWARD, nullptr}};
    return face;
  };
  auto solid = New<SolidEntity>();
  // The side is the entity generated above and the caps link its circles, so the solid has 3 edges
  // in all: two circles and the seam.
  solid->Faces = {side, cap(lower, 0, -1), cap(upper, h, 1)};
  const TopoDS_Shape cylinder = Generate(solid);
  ASSERT_FALSE(cylinder.IsNull());
  EXPECT_TRUE(BRepCheck_Analyzer(cylinder).IsValid());
  EXPECT_EQ(Count(cylinder, TopAbs_EDGE), 3);
  // The volume is 3000 pi, about 9424.78, and the area 600 pi + 200 pi, about 2513.27.
  EXPECT_NEAR(Volume(cylinder), M_PI * r * r * h, 1e-6);
  EXPECT_NEAR(Area(cylinder), 2 * M_PI * r * h + 2 * M_PI * r * r, 1e-6);
}

TEST_F(FerroxGeneratorShapes, ABSplineSurfaceFaceHasTheAreaOfTheCylinderItDescribes) {
  // A quarter of a cylinder of radius 5 and height 10, exactly: rational
  // quadratic in U, linear in V.
  auto surface = New<BSplineSurfaceEntity>();
  surface->Poles.Resize(3, 2);
  surface->Weights.Resize(3, 2);
  const gp_Pnt profile[3] = {gp_Pnt(5, 0, 0), gp_Pnt(5, 5, 0), gp_Pnt(0, 5, 0)};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      surface->Poles(i, j) = profile[i].Translated(gp_Vec(0, 0, 10.0 * j));
      // A quadratic arc is an exact circle when its middle pole is where the end tangents meet,
      // here (5, 5), and its weight is the cosine of half the angle: cos 45 degrees = sqrt(0.5).
      // With equal weights the curve would be a parabola and the area would be off.
      surface->Weights(i, j) = i == 1 ? std::sqrt(0.5) : 1.0;
    }
  }
  surface->UKnots = surface->VKnots = {0, 1};
  // Full multiplicities at both ends clamp the surface to its outer poles: 3 + 3 = 6 in U and 2 +
  // 2 = 4 in V.
  surface->UMults = {3, 3};
  surface->VMults = {2, 2};
  auto face = New<FaceEntity>();
  // The face has no edge uses, so it takes the natural bounds of the surface, which is the whole
  // patch.
  face->Surface = surface;
  const TopoDS_Shape shape = Generate(face);
  ASSERT_FALSE(shape.IsNull());
  EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
  EXPECT_NEAR(Area(shape), M_PI / 2 * 5 * 10, 1e-6);

  // A second face on the same surface takes a copy, recorded in the
  // surface's binder.
  auto second = New<FaceEntity>();
  second->Surface = surface;
  const TopoDS_Shape copy = Generate(second);
  ASSERT_FALSE(copy.IsNull());
  const Handle(Geom_Surface) own = BRep_Tool::Surface(TopoDS::Face(shape));
  const Handle(Geom_Surface) copied = BRep_Tool::Surface(TopoDS::Face(copy));
  // Handles compare by address, so this asks for a separate surface object, not for different
  // geometry.
  EXPECT_NE(own, copied);
  Handle(Standard_Transient) result;
  boost::intrusive_ptr<Base_Binder> binder;
  Base_GDriverContext context;
  // Pasting the surface entity once more is a way to get its binder, where the copies are
  // recorded.
  ASSERT_TRUE(myGenerator.Impl()->Paste(EntityPtr(surface), result, binder, context, true));
  // Two faces give one record, because the first face took the original.
  ASSERT_EQ(binder->SurfaceCopies().size(), 1u);
  EXPECT_EQ(binder->SurfaceCopies()[0].Original, own);
  EXPECT_EQ(binder->SurfaceCopies()[0].Copy, copied);
  EXPECT_TRUE(binder->SurfaceCopies()[0].Face.IsSame(copy));
}

TEST_F(FerroxGeneratorShapes, BadGeometryEndsInMessagesNotInShapesOrCrashes) {
  const struct {
    const char* Name;
    EntityPtr Surface;
    const char* First;
  } cases[] = {
      {"NaN radius", New<CylinderEntity>(std::numeric_limits<double>::quiet_NaN()),
       "Failed to convert entity: cylinder radius is not a finite number"},
      {"zero radius", New<CylinderEntity>(0.0), "Failed to convert entity: cylinder radius must be positive"},
      {"plane with parallel axes", New<PlaneEntity>(gp_Pnt(), gp_Dir(0, 0, 1), gp_Dir(0, 0, -1)),
       "Failed to convert entity: placement with its X direction along its axis"},
      {"B-spline surface with inconsistent multiplicities",
       [] {
         auto surface = New<BSplineSurfaceEntity>();
         surface->Poles.Resize(3, 2);
         surface->UKnots = surface->VKnots = {0, 1};
         // These sum to 4 where 6 are needed, while the V multiplicities are right, so the refusal
         // can only be about U.
         surface->UMults = {2, 2};
         surface->VMults = {2, 2};
         return surface;
       }(),
       "B-spline surface refused: U multiplicities sum to 4, not poles + degree + 1 = 6"},
  };
  for (const auto& c : cases) {
    // A new generator for each case keeps the messages of earlier cases out of the count below.
    SetUp();
    auto face = New<FaceEntity>();
    face->Surface = c.Surface;
    EXPECT_TRUE(Generate(face).IsNull()) << c.Name;
    const std::vector<std::string> messages = Messages();
    // The first message gives the cause, from the surface; the second comes from FaceEntity, which
    // found no surface to build on.
    ASSERT_EQ(messages.size(), 2u) << c.Name;
    // rfind with position 0 looks only at the start of the text, so this tests a prefix and leaves
    // room for more text after it.
    EXPECT_EQ(messages[0].rfind(c.First, 0), 0u) << c.Name << ": " << messages[0];
    EXPECT_EQ(messages[1], "Failed to convert surface") << c.Name;
    EXPECT_EQ(myGenerator.Impl()->Messages()[1].Context.ToUTF8().String(), "Body 1");
  }
}

// A square face whose last edge stops 1e-4 short of the first one's start.
TopoDS_Face GappedSquare() {
  // Four sides need five corners here, because the last one isn't the first: the wire ends at (0,
  // 1e-4, 0) and stays open. The gap is far above the 1e-7 tolerance the vertices get and below
  // the 1e-3 precision the tests repair with.
  const gp_Pnt corners[5] = {gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0),
                             gp_Pnt(0, 1e-4, 0)};
  BRep_Builder builder;
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  TopoDS_Vertex previous = BRepBuilderAPI_MakeVertex(corners[0]);
  for (int i = 1; i < 5; ++i) {
    const TopoDS_Vertex next = BRepBuilderAPI_MakeVertex(corners[i]);
    // Each edge starts at the vertex the previous one ended on, so the wire is connected
    // everywhere except at the gap.
    builder.Add(wire, BRepBuilderAPI_MakeEdge(previous, next).Edge());
    previous = next;
  }
  TopoDS_Face face;
  builder.MakeFace(face, new Geom_Plane(gp_Pln()), 1e-7);
  builder.Add(face, wire);
  return face;
}

// One face holding two disjoint squares as its outer wires.
TopoDS_Face TwoSquareFace() {
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, new Geom_Plane(gp_Pln()), 1e-7);
  // The squares cover X from 0 to 10 and from 20 to 30. Both wires run counterclockwise, so
  // neither is a hole in the other, and a repair has to make two faces of them.
  for (const double x : {0.0, 20.0}) {
    const gp_Pnt corners[4] = {gp_Pnt(x, 0, 0), gp_Pnt(x + 10, 0, 0), gp_Pnt(x + 10, 10, 0), gp_Pnt(x, 10, 0)};
    TopoDS_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) vertices[i] = BRepBuilderAPI_MakeVertex(corners[i]);
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (int i = 0; i < 4; ++i) builder.Add(wire, BRepBuilderAPI_MakeEdge(vertices[i], vertices[(i + 1) % 4]).Edge());
    builder.Add(face, wire);
  }
  return face;
}

class ShapeEntityApplier : public Base_GDriverApplier<Base_TransientEntity> {
public:
  void operator()(const Base_TransientEntity& entity, Handle(Standard_Transient)& result,
                  Base_GDriverContext&) override {
    // The result is the entity itself, so the history of a repair, which is kept by shape, can be
    // followed from the entity without any schema in between.
    result = entity;  // an entity that is its own shape, as a body reader's topology may be
  }
};

TEST(FerroxShapeRepair, FixShapeClosesAGapAndRecordsWhatItChanged) {
  const TopoDS_Face face = GappedSquare();
  // Shows that the face is invalid to begin with; otherwise the check after the repair would prove
  // nothing.
  EXPECT_FALSE(BRepCheck_Analyzer(face).IsValid());
  const Handle(BRepTools_ReShape) history = new BRepTools_ReShape();
  const TopoDS_Shape fixed = Algo_Shape::FixShape(face, 1e-3, history);
  EXPECT_TRUE(BRepCheck_Analyzer(fixed).IsValid());
  // The gap lies along the side X = 0, so closing it leaves the full area of 100.
  EXPECT_NEAR(Area(fixed), 100, 1e-3);
  ASSERT_EQ(fixed.ShapeType(), TopAbs_FACE);
  const TopoDS_Shape mapped = history->Value(face);
  EXPECT_TRUE(mapped.IsSame(fixed));
  // Starts true, so ResultingShape has to clear the flag itself when one face stays one face.
  bool split = true;
  EXPECT_TRUE(Base_GeneratorHelper::ResultingShape(face, history, split).IsSame(fixed));
  EXPECT_FALSE(split);
  // A valid shape comes back as it was, with nothing recorded.
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
  const Handle(BRepTools_ReShape) none = new BRepTools_ReShape();
  EXPECT_TRUE(Algo_Shape::FixShape(box, 1e-3, none).IsSame(box));
  TopExp_Explorer faces(box, TopAbs_FACE);
  // Value returns the shape it was asked about when nothing is recorded for it.
  EXPECT_TRUE(none->Value(faces.Current()).IsSame(faces.Current()));
}

// A circle of two half edges, as a wire of its own.
TopoDS_Wire CircleWire(const gp_Pnt& centre, double radius) {
  const Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(centre, gp::DZ()), radius);
  BRep_Builder builder;
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  // The halves meet at the points on the X axis through the centre. The circles in the test below
  // touch above or below their centres, at parameters pi/2 or 3 pi/2, so the contact falls inside
  // a half edge and the repair has to split it.
  builder.Add(wire, BRepBuilderAPI_MakeEdge(circle, 0, M_PI).Edge());
  builder.Add(wire, BRepBuilderAPI_MakeEdge(circle, M_PI, 2 * M_PI).Edge());
  return wire;
}

// A plate (a 30 x 40 rectangle, or a disc of radius 10 about the origin)
// with holes of the given centres and radii.
TopoDS_Face PlateWithHoles(bool disc, const std::vector<std::pair<gp_Pnt, double>>& holes) {
  BRepBuilderAPI_MakeFace plate = disc ? BRepBuilderAPI_MakeFace(gp_Pln(), CircleWire(gp::Origin(), 10))
                                       : BRepBuilderAPI_MakeFace(gp_Pln(), 0, 30, 0, 40);
  for (const auto& [centre, radius] : holes) {
    // A hole runs against the outer wire, so the counterclockwise circle is reversed.
    plate.Add(TopoDS::Wire(CircleWire(centre, radius).Reversed()));
  }
  TopoDS_Face face = plate.Face();
  // Gives a 3D curve to any edge that has just a p-curve; the edge lengths are measured on 3D
  // curves.
  BRepLib::BuildCurves3d(face);
  return face;
}

double ShortestEdge(const TopoDS_Shape& shape) {
  // A shape without edges gives infinity, which would pass a lower bound, so the edge count has to
  // be checked as well.
  double shortest = std::numeric_limits<double>::infinity();
  for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    // A degenerated edge stands for a single point and has no 3D curve to measure.
    if (BRep_Tool::Degenerated(edge)) continue;
    shortest = std::min(shortest, GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(edge)));
  }
  return shortest;
}

// Circles of one face's wires that touch each other at one point (holes
// drawn tangent to each other, as a real part's flange holds them, or to an
// outer circle): the repair comes back at once and splits both circles where
// they touch, at one common vertex, so that the face is valid; it leaves no
// edge shorter than its precision and the area as it was. Circles that do
// not touch are left alone.
TEST(FerroxShapeRepair, CirclesThatTouchShareAVertexWhereTheyTouch) {
  struct Case {
    const char* name;
    bool disc;
    std::vector<std::pair<gp_Pnt, double>> holes;
    int edges;  // after the repair
    double area;
  };
  // The rectangle has 4 edges and each circle 2. Two holes touching at (15, 20) start with 8
  // edges, and splitting one half of each gives 10. The disc and its hole touch at (0, 10) and go
  // from 4 to 6. In the last case the centres are 8.01 apart and the radii sum to 8; the gap of
  // 0.01 is ten times the precision, so the count stays 8.
  const Case cases[] = {
      {"two holes touching", false, {{gp_Pnt(15, 16, 0), 4}, {gp_Pnt(15, 24, 0), 4}}, 10, 1200 - 2 * M_PI * 16},
      {"a hole touching the outer circle", true, {{gp_Pnt(0, 7, 0), 3}}, 6, M_PI * (100 - 9)},
      {"two holes apart", false, {{gp_Pnt(15, 16, 0), 4}, {gp_Pnt(15, 24.01, 0), 4}}, 8, 1200 - 2 * M_PI * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopoDS_Face plate = PlateWithHoles(c.disc, c.holes);
    const auto start = std::chrono::steady_clock::now();
    const TopoDS_Shape repaired = Algo_Shape::FixShape(plate, 1e-3, nullptr);
    // The time is read after the call returns, so this catches a slow repair; it doesn't interrupt
    // one that hangs.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_TRUE(BRepCheck_Analyzer(repaired).IsValid());
    // Circles that touch stay separate wires; joining them at the contact point would lower this
    // count.
    EXPECT_EQ(Count(repaired, TopAbs_WIRE), static_cast<int>(c.holes.size()) + 1);
    EXPECT_EQ(Count(repaired, TopAbs_EDGE), c.edges);
    EXPECT_GE(ShortestEdge(repaired), 1e-3);
    EXPECT_NEAR(Area(repaired), c.area, 1e-6);
  }
}

TEST(FerroxShapeRepair, AppearancesReachRepairedAndSplitFaces) {
  Base_GeneratorV2 generator = Base_GeneratorV2::Create(false, 1, 1, nullptr, nullptr);
  generator.Impl()->AddHandledObjectMapper(boost::make_shared<ShapeEntityApplier>(), nullptr);
  // The handle is kept because the same object must be pasted here and given to SetSource below,
  // where it is the key to what the generator built.
  const Handle(TopoDS_HShape) entity = new TopoDS_HShape(GappedSquare());
  Handle(Standard_Transient) result;
  boost::intrusive_ptr<Base_Binder> binder;
  Base_GDriverContext context;
  ASSERT_TRUE(generator.Impl()->Paste(Base_TransientEntity(entity), result, binder, context, true));

  const Handle(BRepTools_ReShape) history = new BRepTools_ReShape();
  const TopoDS_Shape fixed = Algo_Shape::FixShape(entity->Shape(), 1e-3, history);
  ModelData_BRepRepresentation representation = ModelData_BRepRepresentation::Create();
  // The representation holds the repaired face only, so an appearance set for the source entity
  // has to go from the entity to its built shape and through the history to reach it.
  representation.Add(fixed);
  ModelData_AppearanceRepository repository;
  const ModelData_Appearance red(ModelData_Color(1, 0, 0, 1));
  ModelG_SubshapeModifier modifier(representation, generator, history);
  modifier.SetSource(Base_TransientEntity(entity));
  ASSERT_TRUE(modifier.SetAppearance(red, repository));
  EXPECT_EQ(representation.Appearance(fixed), red);

  // A face the repair splits in two: the split flag, and the appearance on
  // both pieces.
  {
    const Handle(TopoDS_HShape) twoSquares = new TopoDS_HShape(TwoSquareFace());
    ASSERT_TRUE(generator.Impl()->Paste(Base_TransientEntity(twoSquares), result, binder, context, true));
    const Handle(BRepTools_ReShape) repairs = new BRepTools_ReShape();
    const TopoDS_Shape repaired = Algo_Shape::FixShape(twoSquares->Shape(), 1e-3, repairs);
    bool wasSplit = false;
    // This overload starts from the entity, takes its built shape from the generator and then
    // follows the repairs; the flag tells that one face became several.
    const TopoDS_Shape pieces =
        Base_GeneratorHelper::ResultingShape(Base_TransientEntity(twoSquares), generator, repairs, wasSplit);
    EXPECT_TRUE(wasSplit) << "repaired into " << Count(repaired, TopAbs_FACE) << " faces";
    EXPECT_EQ(Count(pieces, TopAbs_FACE), 2);
    ModelData_BRepRepresentation repairedRepresentation = ModelData_BRepRepresentation::Create();
    repairedRepresentation.Add(repaired);
    ModelG_SubshapeModifier splitModifier(repairedRepresentation, generator, repairs);
    splitModifier.SetSource(Base_TransientEntity(twoSquares));
    const ModelData_Appearance green(ModelData_Color(0, 1, 0, 1));
    ASSERT_TRUE(splitModifier.SetAppearance(green, repository));
    for (TopExp_Explorer it(pieces, TopAbs_FACE); it.More(); it.Next()) {
      EXPECT_EQ(repairedRepresentation.Appearance(it.Current()), green);
    }
  }

  // A record that made one face into a compound of two: the split flag, and
  // the appearance on both pieces.
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
  // A box has six faces, so indices 0 to 2 used below exist.
  std::vector<TopoDS_Shape> boxFaces;
  for (TopExp_Explorer it(box, TopAbs_FACE); it.More(); it.Next()) boxFaces.push_back(it.Current());
  TopoDS_Compound pieces;
  BRep_Builder builder;
  builder.MakeCompound(pieces);
  builder.Add(pieces, boxFaces[1]);
  builder.Add(pieces, boxFaces[2]);
  const Handle(BRepTools_ReShape) split = new BRepTools_ReShape();
  // The record is written by hand, which tests the handling of a split without depending on what a
  // repair decides to do.
  split->Replace(boxFaces[0], pieces);
  const Handle(TopoDS_HShape) faceEntity = new TopoDS_HShape(boxFaces[0]);
  ASSERT_TRUE(generator.Impl()->Paste(Base_TransientEntity(faceEntity), result, binder, context, true));
  bool isSplit = false;
  // Only the flag matters here, so the returned shape is ignored.
  Base_GeneratorHelper::ResultingShape(Base_TransientEntity(faceEntity), generator, split, isSplit);
  EXPECT_TRUE(isSplit);
  ModelData_BRepRepresentation pieceRepresentation = ModelData_BRepRepresentation::Create();
  pieceRepresentation.Add(pieces);
  ModelG_SubshapeModifier pieceModifier(pieceRepresentation, generator, split);
  pieceModifier.SetSource(Base_TransientEntity(faceEntity));
  const ModelData_Appearance blue(ModelData_Color(0, 0, 1, 1));
  ASSERT_TRUE(pieceModifier.SetAppearance(blue, repository));
  EXPECT_EQ(pieceRepresentation.Appearance(boxFaces[1]), blue);
  EXPECT_EQ(pieceRepresentation.Appearance(boxFaces[2]), blue);
  // The appearance goes to the faces inside the compound and not to the compound that groups them.
  EXPECT_TRUE(pieceRepresentation.Appearance(pieces).IsNull());

  // An entity the generator built nothing for gives no shape.
  ModelG_SubshapeModifier unknown(representation, generator, history);
  // This handle was not pasted, so the generator has nothing under it, and SetAppearance answers
  // with false.
  unknown.SetSource(Base_TransientEntity(new TopoDS_HShape()));
  EXPECT_FALSE(unknown.SetAppearance(red, repository));
}

}  // namespace ferrox_generator_shape_test
