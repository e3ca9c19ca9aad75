#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ferrox::internal {

// Writes binary ACIS data for the tests, fuzz seeds and the Inventor
// writer: the header, records of tagged values (each class name written as
// sub-identifiers and a closing identifier), subtype blocks with B-spline
// data, the history section and the end marker. Records are numbered from
// 0 in the order they are written, the "asmheader" record the constructor
// writes first among them.
class ACISTest_Writer {
public:
  using Bytes = std::vector<std::uint8_t>;
  using XYZ = std::array<double, 3>;

  explicit ACISTest_Writer(std::uint32_t version = 22500, double millimetresPerUnit = 10.0);

  // The number the next record gets.
  std::int32_t Next() const noexcept { return myNext; }

  // A record: Begin, its fields, End (which returns its number).
  ACISTest_Writer& Begin(const std::string& className);
  ACISTest_Writer& Head(std::int32_t id = -1, std::int32_t attribute = -1);  // attribute, id, one more pointer
  ACISTest_Writer& Pointer(std::int32_t number);
  ACISTest_Writer& Integer(std::int32_t value);
  ACISTest_Writer& Enumeration(std::int32_t value);
  ACISTest_Writer& Double(double value);
  ACISTest_Writer& Logical(bool value);
  ACISTest_Writer& Position(const XYZ& p);
  ACISTest_Writer& Vector(const XYZ& v);
  ACISTest_Writer& String(const std::string& text);
  ACISTest_Writer& Name(const std::string& text);  // an identifier
  ACISTest_Writer& Bound(std::optional<double> value = std::nullopt);
  ACISTest_Writer& Open(const std::string& subtype);
  ACISTest_Writer& Close();
  ACISTest_Writer& Raw(const Bytes& bytes);
  std::int32_t End();

  // B-spline data inside a block, after its "nubs"/"nurbs" name; the end
  // multiplicities as stored (the degree). A surface with weights is
  // rational in "both" directions; a curve's closure is 0 (open), 1
  // (closed) or 2 (periodic).
  ACISTest_Writer& CurveData(int degree, const std::vector<std::pair<double, int>>& knots,
                             const std::vector<XYZ>& poles, const std::vector<double>& weights = {},
                             int closure = 0);
  ACISTest_Writer& SurfaceData(int uDegree, int vDegree, const std::vector<std::pair<double, int>>& uKnots,
                               const std::vector<std::pair<double, int>>& vKnots, const std::vector<XYZ>& poles,
                               const std::vector<double>& weights = {});

  // A square sheet body in the plane z = 0 (one face, its loop of four
  // straight edges); returns the body's number. Its face has the given
  // identifier and an attribute record.
  std::int32_t SquareSheet(std::int32_t bodyId, std::int32_t faceId, double size);

  // A solid box [0, dx] × [0, dy] × [0, dz]: one lump and shell, six planar
  // faces whose outer loops run counter-clockwise about their outward
  // normals, each edge used by two coedges that are partners (forward in one
  // face, reversed in the other). Faces get the identifiers faceIds (bottom,
  // top, front, back, left, right), edges 100 × bodyId + their index.
  // Returns the body's number. With reversedEdges every edge runs against
  // its curve (the curve from the edge's end to its start, the parameters
  // −length and 0); transform is the number of the body's transform record.
  std::int32_t Box(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds, double dx, double dy, double dz,
                   bool reversedEdges = false, std::int32_t transform = -1);

  // The box with a vertical through hole of the radius at the centre of its
  // bottom and top faces: a seventh face, on a cone-surface with sine 0 and
  // cosine −1 (its normal towards the axis), that goes all the way round
  // without a seam, bounded by two circles that are inner loops of the
  // bottom and top faces. The hole's face has holeFaceId, its circles the
  // edge identifiers 100 × bodyId + 12 and + 13.
  // The box with each face on a bilinear B-spline surface (an "exactsur"
  // block holding a degree-1 "nubs" patch over the face) in place of its
  // plane.
  std::int32_t SplineBox(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds, double dx, double dy,
                         double dz);

  std::int32_t BlockWithHole(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds, std::int32_t holeFaceId,
                             double dx, double dy, double dz, double radius);

  // A transform record: the images of the x, y and z axes, the translation,
  // the scale and the shear flag. Returns its number.
  std::int32_t Transform(const XYZ& x, const XYZ& y, const XYZ& z, const XYZ& translation, double scale = 1.0,
                         bool shear = false);

  // A solid cylinder of the radius about the z axis from z = 0 to the
  // height: a bottom and a top plane and one cone-surface face with sine 0
  // that goes all the way round, bounded by the two circles (two loops, no
  // seam edge). Faces get faceIds (bottom, top, side), the circles
  // 100 × bodyId and 100 × bodyId + 1. Returns the body's number.
  // A ratio other than 1 (at most 1) makes the side an elliptic cylinder
  // and the circles ellipses of that ratio; the edges run over [shift,
  // shift + 2π].
  std::int32_t Cylinder(std::int32_t bodyId, const std::array<std::int32_t, 3>& faceIds, double radius, double height,
                        double ratio = 1.0, double shift = 0.0);

  // A dx × dy × dz plate with columns × rows through holes of the radius in
  // a grid, made as BlockWithHole makes its hole (faces 1 to 6, the holes'
  // faces from 7).
  std::int32_t Plate(std::int32_t bodyId, double dx, double dy, double dz, double radius, int columns, int rows);

  // A solid of one face without loops, bounded by its closed surface alone:
  // a sphere of the radius about the origin, or a ring torus about the z
  // axis. A negative radius (the sphere's, or the torus's minor one) turns
  // the surface's normal inward, and the face is then written reversed so
  // that the solid stays the same.
  std::int32_t Sphere(std::int32_t bodyId, std::int32_t faceId, double radius);
  std::int32_t Torus(std::int32_t bodyId, std::int32_t faceId, double major, double minor);

  // A solid (or, with faces missing, a shell) of one lump and shell from a
  // description: points, edges between them on curves, faces on surfaces
  // bounded by loops of (edge, reversed) in the order they run. Each
  // curve and surface is written by its function as one record (through
  // the record helpers below); an edge without a curve function is a
  // degenerate edge (its one vertex at both ends, the parameters 1 and 0).
  // An edge's coedges are partners; an edge used once has none. Records:
  // body, lump, shell, faces, loops, coedges, edges, vertices, points,
  // surfaces, curves. Returns the body's number.
  struct SolidDef {
    using Record = std::function<std::int32_t(ACISTest_Writer&)>;
    struct Edge {
      int start = 0, end = 0;
      double t0 = 0, t1 = 0;
      bool reversed = false;  // against its curve
      Record curve;           // none: degenerate
      std::int32_t id = -1;
    };
    struct Face {
      std::int32_t id = -1;
      Record surface;
      bool reversed = false;
      std::vector<std::vector<std::pair<int, bool>>> loops;
      // The pcurve record of each use, in the order of the loops and their
      // uses (written after the curves); none where missing or empty.
      std::vector<Record> pcurves;
    };
    std::vector<XYZ> points;
    std::vector<Edge> edges;
    std::vector<Face> faces;
    // Above 0: the coedges, edges and vertices are of the tolerant kinds,
    // the edges and vertices with this tolerance.
    double tolerance = 0;
  };
  std::int32_t Solid(std::int32_t bodyId, const SolidDef& solid, std::int32_t transform = -1);

  // The box [0, dx] × [0, dy] × [0, dz] as a description: corners 0–3 at
  // z = 0 and 4–7 at z = dz (counter-clockwise from the origin), edges 0–3
  // the bottom ring, 4–7 the top ring, 8–11 the verticals (each a
  // straight curve of unit direction from its start, over [0, length]),
  // faces bottom, top, front, back, left, right with their outer loops
  // counter-clockwise about their outward normals on planes.
  static SolidDef BoxDef(double dx, double dy, double dz);

  // A lathe-made pin about the z axis: a bottom disc of the radius, a
  // cylinder up to length − chamfer, a cone narrowing by the chamfer over
  // the last chamfer of its length, and a top disc (faces bottom, side,
  // chamfer, top; three circles). With pointed, the cone runs from the
  // cylinder's top to an apex at the length instead, with no top disc: its
  // face's second loop is one degenerate edge at the apex.
  static SolidDef PinDef(double radius, double length, double chamfer, bool pointed = false);

  // A straight edge between points a and b of the description, its curve
  // from a with a direction of the given length (a non-unit direction
  // scales the edge's parameters); reversed runs the curve from b to a.
  static SolidDef::Edge LineEdge(const SolidDef& solid, int a, int b, double directionLength = 1.0,
                                 bool reversed = false);
  // 4 × 3 × 2 boxes: the top ring on intcurves (forward; against its
  // B-spline; the edge reversed against its curve; both); the verticals
  // on straight curves whose directions are 2 and 0.5 long, forward and
  // reversed; the top split at x = 2 into two faces (the second, face 7)
  // on one procedural spline surface, the first face's "loftsur" block
  // holding a support curve, a "nullbs" and the stored bilinear patch over
  // the whole top, the second's "ref" to that block, which is number
  // block (the count of blocks written before it).
  static SolidDef IntcurveBoxDef();
  static SolidDef NonUnitBoxDef();
  static SolidDef SharedSplineBoxDef(int block = 0);

  // Records of curves and surfaces, each returning its number.
  std::int32_t StraightCurve(const XYZ& root, const XYZ& direction);
  std::int32_t Circle(const XYZ& centre, const XYZ& normal, const XYZ& major);
  // A straight intcurve from p (at parameter t0) to q (at t1), its
  // B-spline a degree-2 "nubs" in an "exactcur" block; with reversed the
  // leading logical is set and the B-spline runs the other way.
  std::int32_t IntcurveLine(const XYZ& p, const XYZ& q, double t0, double t1, bool reversed);
  std::int32_t PlaneSurface(const XYZ& root, const XYZ& normal, const XYZ& u);
  std::int32_t ConeSurface(const XYZ& centre, const XYZ& axis, const XYZ& major, double sine, double cosine);
  // A spline surface whose block holds the given function's content.
  std::int32_t SplineSurface(const std::function<void(ACISTest_Writer&)>& block, const std::string& subtype);

  // The history marker; records written after it are history.
  void History();
  // The data so far with the end marker (the data ends there when cut).
  Bytes Finish(bool endMarker = true) const;

  static void U32(Bytes& out, std::uint32_t value);

private:
  void Tag(std::uint8_t tag) { myBytes.push_back(tag); }
  void Text(std::uint8_t tag, const std::string& text);
  void F64(double value);

  std::int32_t BoxRecords(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds, double dx, double dy,
                          double dz, bool reversedEdges, std::int32_t transform, double holeRadius,
                          std::int32_t holeFaceId, bool splineFaces = false, int columns = 1, int rows = 1);

  Bytes myBytes;
  std::int32_t myNext = 0;
};

}  // namespace ferrox::internal
