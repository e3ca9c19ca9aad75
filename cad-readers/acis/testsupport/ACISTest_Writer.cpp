/*
 * Builds small ACIS binary streams in memory for tests to read back. Token methods append one
 * tagged value at a time to myBytes and return the writer, so that calls chain into records. A
 * record runs from Begin to End, and End hands out its number from myNext, the number that Pointer
 * tokens refer to. The shape builders work out the numbers of their group from myNext before they
 * write, so that records can point forward; the records must then follow in that same order.
 * SolidDef builders describe a shape, and Solid turns the description into records.
 */
#include "ACISTest_Writer.h"

#include <algorithm>

#include <cmath>
#include <cstring>

namespace ferrox::internal {

// Writes the low byte first, whatever the host's byte order: 22502 (0x57E6) becomes E6 57 00 00.
// No tag is written here, since the first numbers of the header have none; tagged callers write
// theirs beforehand.
void ACISTest_Writer::U32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length goes into a single byte, so a text may have at most 255 bytes. A longer one would get
// its length modulo 256 and put a reader out of step with the tokens after it.
void ACISTest_Writer::Text(std::uint8_t tag, const std::string& text) {
  Tag(tag);
  myBytes.push_back(static_cast<std::uint8_t>(text.size()));
  myBytes.insert(myBytes.end(), text.begin(), text.end());
}

// Takes the eight bytes as they lie in memory. The order is therefore the host's, which agrees
// with the low byte first of U32 on a little-endian machine.
void ACISTest_Writer::F64(double value) {
  std::uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  myBytes.insert(myBytes.end(), bytes, bytes + 8);
}

// Lays down the header: the 15 characters of the marker with neither tag nor length, four plain
// 32-bit numbers, then tagged texts and doubles. asmheader is an ordinary record whose End already
// takes a number from myNext, so builders start from the current myNext and not from a fixed
// number.
ACISTest_Writer::ACISTest_Writer(std::uint32_t version, double millimetresPerUnit) {
  const std::string marker = "ASM BinaryFile4";
  myBytes.assign(marker.begin(), marker.end());
  U32(myBytes, version);
  U32(myBytes, 0);  // record count unknown
  U32(myBytes, 1);  // top-level entities
  U32(myBytes, 7);  // flags
  Text(0x07, "Test writer");
  Text(0x07, "ACIS 1.0");
  Text(0x07, "Fri Jan  1 00:00:00 2027");
  Tag(0x06);
  F64(millimetresPerUnit);
  Tag(0x06);
  F64(1e-6);
  Tag(0x06);
  F64(1e-10);
  Begin("asmheader").Integer(0).String("222.0.0").End();
}

// Splits the class name at its hyphens: the leading parts go out under 0x0E and the last one under
// 0x0D, which ends the name. "rgb_color-st-attrib" gives 0E rgb_color, 0E st, 0D attrib, while
// "body" gives just 0D body. The record's number is not taken here but in End.
ACISTest_Writer& ACISTest_Writer::Begin(const std::string& className) {
  std::size_t start = 0;
  for (std::size_t dash = className.find('-'); dash != std::string::npos; dash = className.find('-', start)) {
    Text(0x0E, className.substr(start, dash - start));
    start = dash + 1;
  }
  Text(0x0D, className.substr(start));
  return *this;
}

// The opening fields shared by most entity records: attribute pointer, id, and a pointer left at
// −1. Records that open differently, such as transform and the colour attribute, write their
// fields themselves.
ACISTest_Writer& ACISTest_Writer::Head(std::int32_t id, std::int32_t attribute) {
  return Pointer(attribute).Integer(id).Pointer(-1);
}

// Refers to a record by number, with −1 for none. The cast keeps the bit pattern, so −1 goes out
// as FF FF FF FF. The number is not checked and may belong to a record still to be written.
ACISTest_Writer& ACISTest_Writer::Pointer(std::int32_t number) {
  Tag(0x0C);
  U32(myBytes, static_cast<std::uint32_t>(number));
  return *this;
}

ACISTest_Writer& ACISTest_Writer::Integer(std::int32_t value) {
  Tag(0x04);
  U32(myBytes, static_cast<std::uint32_t>(value));
  return *this;
}

// Carries the same four bytes as Integer; the tag alone tells the two apart.
ACISTest_Writer& ACISTest_Writer::Enumeration(std::int32_t value) {
  Tag(0x15);
  U32(myBytes, static_cast<std::uint32_t>(value));
  return *this;
}

ACISTest_Writer& ACISTest_Writer::Double(double value) {
  Tag(0x06);
  F64(value);
  return *this;
}

// The value lies in the tag itself, so no byte follows it.
ACISTest_Writer& ACISTest_Writer::Logical(bool value) {
  Tag(value ? 0x0A : 0x0B);
  return *this;
}

// One tag covers the three doubles, 25 bytes together. The poles of a B-spline are different:
// CurveData and SurfaceData write their coordinates as separately tagged doubles.
ACISTest_Writer& ACISTest_Writer::Position(const XYZ& p) {
  Tag(0x13);
  for (double v : p) F64(v);
  return *this;
}

ACISTest_Writer& ACISTest_Writer::Vector(const XYZ& v) {
  Tag(0x14);
  for (double c : v) F64(c);
  return *this;
}

ACISTest_Writer& ACISTest_Writer::String(const std::string& text) {
  Text(0x07, text);
  return *this;
}

ACISTest_Writer& ACISTest_Writer::Name(const std::string& text) {
  Text(0x0D, text);
  return *this;
}

// One end of a parameter range: false alone when it is unbounded, or true followed by the value.
// Bound() thus takes one byte and Bound(-2.0) ten. Curves are closed with two of them, low then
// high, and surfaces with four.
ACISTest_Writer& ACISTest_Writer::Bound(std::optional<double> value) {
  Logical(value.has_value());
  if (value) Double(*value);
  return *this;
}

// Starts a subtype block, which may nest. A "ref" block names an earlier block by its place in the
// order of opening braces, so an Open added ahead of that block changes the number the ref needs.
ACISTest_Writer& ACISTest_Writer::Open(const std::string& subtype) {
  Tag(0x0F);
  return Name(subtype);
}

ACISTest_Writer& ACISTest_Writer::Close() {
  Tag(0x10);
  return *this;
}

// Copies the bytes as given and leaves myNext alone. If they hold a complete record, the numbers
// that End returns afterwards do not count it.
ACISTest_Writer& ACISTest_Writer::Raw(const Bytes& bytes) {
  myBytes.insert(myBytes.end(), bytes.begin(), bytes.end());
  return *this;
}

// Closes the record and gives it its number, one more than the record before. As the number is
// fixed here and not in Begin, nothing that runs inside an open record may call End for a record
// of its own.
std::int32_t ACISTest_Writer::End() {
  Tag(0x11);
  return myNext++;
}

// Writes the body of a B-spline curve, after a "nubs" or, with weights, "nurbs" from the caller.
// The pole count is not written: it follows from the knots as the sum of multiplicities − degree +
// 1, the end knots having a multiplicity of degree and not degree + 1. Degree 2 with
// multiplicities 2, 1, 2 means 5 − 2 + 1 = 4 poles, and poles must hold that many.
ACISTest_Writer& ACISTest_Writer::CurveData(int degree, const std::vector<std::pair<double, int>>& knots,
                                            const std::vector<XYZ>& poles, const std::vector<double>& weights,
                                            int closure) {
  Integer(degree).Enumeration(closure).Integer(static_cast<std::int32_t>(knots.size()));
  for (const auto& [knot, mult] : knots) Double(knot).Integer(mult);
  for (std::size_t i = 0; i < poles.size(); ++i) {
    for (double c : poles[i]) Double(c);
    // A rational pole is four doubles, its weight last. weights is read by the pole's index, so
    // unless empty it must be as long as poles.
    if (!weights.empty()) Double(weights[i]);
  }
  // The fit tolerance closes the data.
  return Double(1e-6);
}

// Both degrees come first, and both knot counts stand ahead of either knot list. The pole counts
// follow from the knots as for a curve: degrees 2 and 1 with multiplicities 2, 2 and 1, 1 need 3 ×
// 2 poles. They run with u fastest, so pole (i, j) is at j · 3 + i here; the other order would
// have the same number of tokens but a different shape.
ACISTest_Writer& ACISTest_Writer::SurfaceData(int uDegree, int vDegree, const std::vector<std::pair<double, int>>& uKnots,
                                              const std::vector<std::pair<double, int>>& vKnots,
                                              const std::vector<XYZ>& poles, const std::vector<double>& weights) {
  Integer(uDegree).Integer(vDegree);
  // A rational surface names the directions it is rational in.
  if (!weights.empty()) Name("both");
  Enumeration(0).Enumeration(0).Enumeration(0).Enumeration(0);
  Integer(static_cast<std::int32_t>(uKnots.size())).Integer(static_cast<std::int32_t>(vKnots.size()));
  for (const auto& [knot, mult] : uKnots) Double(knot).Integer(mult);
  for (const auto& [knot, mult] : vKnots) Double(knot).Integer(mult);
  for (std::size_t i = 0; i < poles.size(); ++i) {
    for (double c : poles[i]) Double(c);
    if (!weights.empty()) Double(weights[i]);
  }
  return Double(1e-6);
}

// Writes an open sheet of one square face in the plane z = 0, 27 records in total. Its edges have
// a single coedge, so the partner pointers are −1. size must not be 0, since the line directions
// are divided by it.
std::int32_t ACISTest_Writer::SquareSheet(std::int32_t bodyId, std::int32_t faceId, double size) {
  // The offsets mirror the order of the Begin calls below: coedges from n + 5, edges from n + 9,
  // up to the attribute at n + 26. Adding or moving a record means adjusting the offsets after it,
  // or pointers land on records of another class.
  const std::int32_t n = myNext;
  const std::int32_t body = n, lump = n + 1, shell = n + 2, face = n + 3, loop = n + 4, coedges = n + 5,
                     edges = n + 9, vertices = n + 13, points = n + 17, plane = n + 21, curves = n + 22,
                     attribute = n + 26;
  const XYZ corners[4] = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
  Begin("body").Head(bodyId).Pointer(lump).Pointer(-1).Pointer(-1).End();
  Begin("lump").Head().Pointer(-1).Pointer(shell).Pointer(body).End();
  Begin("shell").Head().Pointer(-1).Pointer(-1).Pointer(face).Pointer(-1).Pointer(lump).End();
  Begin("face").Head(faceId, attribute).Pointer(-1).Pointer(loop).Pointer(shell).Pointer(-1).Pointer(plane);
  Logical(false).Logical(false).End();
  Begin("loop").Head().Pointer(-1).Pointer(coedges).Pointer(face).End();
  for (int i = 0; i < 4; ++i) {
    // Next and previous around the loop. Adding 3 steps back by one without going negative: coedge
    // 0 has 1 after it and 3 before it.
    Begin("coedge").Head().Pointer(coedges + (i + 1) % 4).Pointer(coedges + (i + 3) % 4).Pointer(-1);
    Pointer(edges + i).Logical(false).Pointer(loop).Integer(0).Pointer(-1).End();
  }
  for (int i = 0; i < 4; ++i) {
    // The line directions below have unit length, so the parameter is a distance and the edge
    // covers [0, size].
    Begin("edge").Head(faceId * 10 + i).Pointer(vertices + i).Double(0).Pointer(vertices + (i + 1) % 4).Double(size);
    Pointer(coedges + i).Pointer(curves + i).Logical(false).String("unknown").End();
  }
  for (int i = 0; i < 4; ++i) Begin("vertex").Head().Pointer(edges + i).Integer(1).Pointer(points + i).End();
  for (int i = 0; i < 4; ++i) Begin("point").Head().Position(corners[i]).End();
  Begin("plane-surface").Head().Position({0, 0, 0}).Vector({0, 0, 1}).Vector({1, 0, 0}).Logical(false);
  Bound().Bound().Bound().Bound().End();
  for (int i = 0; i < 4; ++i) {
    const XYZ& a = corners[i];
    const XYZ& b = corners[(i + 1) % 4];
    const XYZ direction{(b[0] - a[0]) / size, (b[1] - a[1]) / size, (b[2] - a[2]) / size};
    Begin("straight-curve").Head().Position(a).Vector(direction).Bound().Bound().End();
  }
  // The face's Head already names this record by number, and the record points back at the face,
  // so it has to come last in the group.
  Begin("rgb_color-st-attrib").Pointer(-1).Integer(-1).Pointer(-1).Pointer(face).Double(0.9).End();
  return body;
}

// scale is a field of its own and is not multiplied into the vectors. Of the three closing flags,
// shear alone follows an argument. The number returned can be given to Box or Solid as their
// transform.
std::int32_t ACISTest_Writer::Transform(const XYZ& x, const XYZ& y, const XYZ& z, const XYZ& translation, double scale,
                                        bool shear) {
  Begin("transform").Pointer(-1).Integer(-1).Vector(x).Vector(y).Vector(z).Vector(translation).Double(scale);
  return Logical(true).Logical(false).Logical(shear).End();
}

// With a hole radius of 0, BoxRecords stops after the 85 records of the plain box.
std::int32_t ACISTest_Writer::Box(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds, double dx,
                                  double dy, double dz, bool reversedEdges, std::int32_t transform) {
  return BoxRecords(bodyId, faceIds, dx, dy, dz, reversedEdges, transform, 0.0, 0);
}

// Has the topology and record numbers of Box, with the six planes replaced one for one by spline
// patches.
std::int32_t ACISTest_Writer::SplineBox(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds, double dx,
                                        double dy, double dz) {
  return BoxRecords(bodyId, faceIds, dx, dy, dz, false, -1, 0.0, 0, true);
}

std::int32_t ACISTest_Writer::BlockWithHole(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds,
                                            std::int32_t holeFaceId, double dx, double dy, double dz, double radius) {
  return BoxRecords(bodyId, faceIds, dx, dy, dz, false, -1, radius, holeFaceId);
}

// The face ids are fixed: 1 to 6 for the box and from 7 up for the holes, so 3 × 2 holes get 7 to
// 12.
std::int32_t ACISTest_Writer::Plate(std::int32_t bodyId, double dx, double dy, double dz, double radius, int columns,
                                    int rows) {
  return BoxRecords(bodyId, {1, 2, 3, 4, 5, 6}, dx, dy, dz, false, -1, radius, 7, false, columns, rows);
}

// Writes a closed box with one corner at the origin, then 18 records for each through hole along
// z, and returns the body's number. dx, dy and dz must not be 0, since directions are divided by
// the edge lengths.
std::int32_t ACISTest_Writer::BoxRecords(std::int32_t bodyId, const std::array<std::int32_t, 6>& faceIds, double dx,
                                         double dy, double dz, bool reversedEdges, std::int32_t transform,
                                         double holeRadius, std::int32_t holeFaceId, bool splineFaces, int columns,
                                         int rows) {
  const XYZ corners[8] = {{0, 0, 0}, {dx, 0, 0}, {dx, dy, 0}, {0, dy, 0},
                          {0, 0, dz}, {dx, 0, dz}, {dx, dy, dz}, {0, dy, dz}};
  // Edges 0 to 3 go round the bottom, 4 to 7 round the top, and 8 to 11 rise from bottom to top.
  // The faces table refers to them by these positions.
  const int edgeEnds[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                               {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // Per face: its outward normal, and its loop as (edge, reversed) in
  // counter-clockwise order about that normal.
  struct FaceDef {
    XYZ normal;
    int edges[4];
    bool reversed[4];
  };
  // Each edge stands in two faces, once forward and once reversed, as a closed solid needs: edge 0
  // is forward in the front and reversed in the bottom. An edge listed a third time would write
  // past the end of its row in uses.
  const FaceDef faces[6] = {
      {{0, 0, -1}, {3, 2, 1, 0}, {true, true, true, true}},      // bottom
      {{0, 0, 1}, {4, 5, 6, 7}, {false, false, false, false}},   // top
      {{0, -1, 0}, {0, 9, 4, 8}, {false, false, true, true}},    // front
      {{0, 1, 0}, {2, 11, 6, 10}, {false, false, true, true}},   // back
      {{-1, 0, 0}, {8, 7, 11, 3}, {false, true, true, false}},   // left
      {{1, 0, 0}, {1, 10, 5, 9}, {false, false, true, true}},    // right
  };
  // Reserves the numbers before anything is written: 24 coedges from n + 15, 12 edges from n + 39,
  // and so on to the last curve at n + 84. The loops below must write the records in this order.
  const std::int32_t n = myNext;
  const std::int32_t body = n, lump = n + 1, shell = n + 2, face0 = n + 3, loop0 = n + 9, coedge0 = n + 15,
                     edge0 = n + 39, vertex0 = n + 51, point0 = n + 59, plane0 = n + 67, curve0 = n + 73;
  // The hole's records follow the box's.
  const bool hole = holeRadius > 0.0 && columns > 0 && rows > 0;
  const int holes = hole ? columns * rows : 0;
  // Each hole takes 18 records after the box's.
  const auto holeAt = [n](int k) { return n + 85 + 18 * k; };
  // Worked out even for a box without holes, so it may serve as a link only where hole is true.
  const std::int32_t h = holeAt(0);
  // The two coedges of each edge.
  std::int32_t uses[12][2] = {};
  // Filled in coedge order, so uses[e][0] belongs to the face that comes first in the table. The
  // edge records name that coedge, and the coedge records look up their partners here.
  int useCount[12] = {};
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) {
      const int e = faces[f].edges[k];
      uses[e][useCount[e]++] = coedge0 + f * 4 + k;
    }

  Begin("body").Head(bodyId).Pointer(lump).Pointer(-1).Pointer(transform).End();
  Begin("lump").Head().Pointer(-1).Pointer(shell).Pointer(body).End();
  Begin("shell").Head().Pointer(-1).Pointer(-1).Pointer(face0).Pointer(-1).Pointer(lump).End();
  for (int f = 0; f < 6; ++f) {
    // The faces form one chain from the shell's face0, which runs on into the first hole's face or
    // else ends at −1.
    Begin("face").Head(faceIds[f]).Pointer(f < 5 ? face0 + f + 1 : (hole ? h : -1)).Pointer(loop0 + f).Pointer(shell).Pointer(-1);
    Pointer(plane0 + f).Logical(false).Logical(false).End();
  }
  for (int f = 0; f < 6; ++f) {
    // The bottom (f = 0) and the top (f = 1) are pierced by the holes, so their outer loops link
    // on to the first hole's inner loops at h + 7 and h + 8.
    const std::int32_t next = hole && f < 2 ? h + 7 + f : -1;
    Begin("loop").Head().Pointer(next).Pointer(coedge0 + f * 4).Pointer(face0 + f).End();
  }
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) {
      const std::int32_t self = coedge0 + f * 4 + k;
      const int e = faces[f].edges[k];
      // Takes whichever of the edge's two coedges is not this one, which makes the partner links
      // mutual.
      const std::int32_t partner = uses[e][0] == self ? uses[e][1] : uses[e][0];
      Begin("coedge").Head().Pointer(coedge0 + f * 4 + (k + 1) % 4).Pointer(coedge0 + f * 4 + (k + 3) % 4);
      Pointer(partner).Pointer(edge0 + e).Logical(faces[f].reversed[k]).Pointer(loop0 + f).Integer(0).Pointer(-1).End();
    }
  for (int e = 0; e < 12; ++e) {
    const XYZ& a = corners[edgeEnds[e][0]];
    const XYZ& b = corners[edgeEnds[e][1]];
    const double length = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
    // With reversedEdges the curve runs from the edge's end to its start and the edge is
    // curve(−t). An edge of length 4 then covers [−4, 0], and t = −4 gives curve(4), its start.
    // This range, the flag below and the curve's direction have to change together.
    Begin("edge").Head(100 * bodyId + e).Pointer(vertex0 + edgeEnds[e][0]).Double(reversedEdges ? -length : 0);
    Pointer(vertex0 + edgeEnds[e][1]).Double(reversedEdges ? 0 : length).Pointer(uses[e][0]).Pointer(curve0 + e);
    Logical(reversedEdges).String("convex").End();
  }
  for (int v = 0; v < 8; ++v) {
    // A vertex names the first edge that touches it, so corner 6 gets edge 5. The search needs no
    // bound because every corner is an end of some edge.
    int edge = 0;
    while (edgeEnds[edge][0] != v && edgeEnds[edge][1] != v) ++edge;
    Begin("vertex").Head().Pointer(edge0 + edge).Integer(1).Pointer(point0 + v).End();
  }
  for (int v = 0; v < 8; ++v) Begin("point").Head().Position(corners[v]).End();
  for (int f = 0; f < 6; ++f) {
    // The start of the face's first coedge, a corner in the face's plane. A reversed coedge starts
    // at its edge's end: the bottom begins with edge 3 reversed and so takes corner 0.
    const XYZ& root = corners[edgeEnds[faces[f].edges[0]][faces[f].reversed[0] ? 1 : 0]];
    const XYZ& normal = faces[f].normal;
    // A unit axis at right angles to the normal, chosen by the component that is not 0. This
    // relies on the normals lying along the axes.
    const XYZ u = normal[2] != 0 ? XYZ{1, 0, 0} : normal[1] != 0 ? XYZ{0, 0, 1} : XYZ{0, 1, 0};
    if (!splineFaces) {
      Begin("plane-surface").Head().Position(root).Vector(normal).Vector(u).Logical(false);
      Bound().Bound().Bound().Bound().End();
      continue;
    }
    // A patch over the face's corners in the plane's (u, v = normal × u),
    // so that its normal Su × Sv is the outward normal.
    const XYZ v{normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2],
                normal[0] * u[1] - normal[1] * u[0]};
    // The face's extent along u and v, found by projecting the ends of its four edges. On the
    // bottom of a 4 × 3 box v is −y, so the extents are [0, 4] and [−3, 0].
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (int k = 0; k < 4; ++k) {
      for (int end = 0; end < 2; ++end) {
        const XYZ& p = corners[edgeEnds[faces[f].edges[k]][end]];
        const double along[2] = {p[0] * u[0] + p[1] * u[1] + p[2] * u[2], p[0] * v[0] + p[1] * v[1] + p[2] * v[2]};
        for (int d = 0; d < 2; ++d) {
          lo[d] = std::min(lo[d], along[d]);
          hi[d] = std::max(hi[d], along[d]);
        }
      }
    }
    // The projections on u and v lose the plane's position along the normal, and this restores it:
    // dz for the top and dx for the right.
    const double offset = root[0] * normal[0] + root[1] * normal[1] + root[2] * normal[2];
    std::vector<XYZ> poles;
    // i is the inner loop because SurfaceData takes its poles with u fastest.
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        const double a = i ? hi[0] : lo[0], b = j ? hi[1] : lo[1];
        poles.push_back({a * u[0] + b * v[0] + offset * normal[0], a * u[1] + b * v[1] + offset * normal[1],
                         a * u[2] + b * v[2] + offset * normal[2]});
      }
    }
    // A single record takes the plane's place, so plane0 + f stays valid. Its block counts in the
    // numbering that later refs use, which makes six blocks per spline box.
    Begin("spline-surface").Head().Logical(false).Open("exactsur").Name("nubs");
    SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, poles).Close();
    Bound().Bound().Bound().Bound().End();
  }
  // The line starts where parameter 0 lies: at the edge's start, or at its end when reversedEdges
  // is set.
  for (int e = 0; e < 12; ++e) {
    const XYZ& a = corners[edgeEnds[e][reversedEdges ? 1 : 0]];
    const XYZ& b = corners[edgeEnds[e][reversedEdges ? 0 : 1]];
    const double length = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
    Begin("straight-curve").Head().Position(a).Vector({(b[0] - a[0]) / length, (b[1] - a[1]) / length, (b[2] - a[2]) / length});
    Bound().Bound().End();
  }
  if (!hole) return body;

  // Each hole k (from h = holeAt(k)): its face (h), its two loops (h + 1,
  // h + 2), the coedges of its bottom and top circles in the hole's face
  // (reversed, forward) and in the bottom and top faces (forward,
  // reversed), the inner loops of the bottom and top faces (h + 7, h + 8),
  // the circles, their vertices and points, the cone-surface and the two
  // ellipse-curves. Faces and inner loops chain from hole to hole.
  const double r = holeRadius, twoPi = 2.0 * std::acos(-1.0);
  for (int k = 0; k < holes; ++k) {
    // This h is the current hole's first record and hides the first hole's h above.
    const std::int32_t h = holeAt(k);
    const std::int32_t next = k + 1 < holes ? holeAt(k + 1) : -1;
    // The centre of the hole's cell, with k counting along x first: 3 columns over dx = 30 give 5,
    // 15 and 25. For the holes to stay apart and inside the block, the radius must be less than
    // half the cell's width and height.
    const double cx = (k % columns + 0.5) * dx / columns, cy = (k / columns + 0.5) * dy / rows;
    Begin("face").Head(holeFaceId + k).Pointer(next).Pointer(h + 1).Pointer(shell).Pointer(-1).Pointer(h + 15);
    Logical(false).Logical(false).End();
    Begin("loop").Head().Pointer(h + 2).Pointer(h + 3).Pointer(h).End();
    Begin("loop").Head().Pointer(-1).Pointer(h + 4).Pointer(h).End();
    // Entry u describes coedge h + 3 + u. The partners join the hole's face to the bottom (h + 3
    // with h + 5) and to the top (h + 4 with h + 6), in opposite directions.
    const struct {
      std::int32_t partner, edge, loop;
      bool reversed;
    } holeUses[4] = {{h + 5, h + 9, h + 1, true}, {h + 6, h + 10, h + 2, false}, {h + 3, h + 9, h + 7, false},
                     {h + 4, h + 10, h + 8, true}};
    // A loop of one closed circle has one coedge, which is its own next and previous.
    for (int u = 0; u < 4; ++u) {
      Begin("coedge").Head().Pointer(h + 3 + u).Pointer(h + 3 + u).Pointer(holeUses[u].partner);
      Pointer(holeUses[u].edge).Logical(holeUses[u].reversed).Pointer(holeUses[u].loop).Integer(0).Pointer(-1).End();
    }
    Begin("loop").Head().Pointer(next < 0 ? -1 : next + 7).Pointer(h + 5).Pointer(face0).End();
    Begin("loop").Head().Pointer(next < 0 ? -1 : next + 8).Pointer(h + 6).Pointer(face0 + 1).End();
    for (int e = 0; e < 2; ++e) {
      // A closed edge starts and ends at the same vertex and covers a full turn. The ids follow
      // the box's twelve, two per hole, and stay within the body's hundred for up to 44 holes: k =
      // 43 takes 98 and 99.
      Begin("edge").Head(100 * bodyId + 12 + 2 * k + e).Pointer(h + 11 + e).Double(0).Pointer(h + 11 + e).Double(twoPi);
      Pointer(h + 5 + e).Pointer(h + 16 + e).Logical(false).String("concave").End();
    }
    for (int v = 0; v < 2; ++v) Begin("vertex").Head().Pointer(h + 9 + v).Integer(1).Pointer(h + 13 + v).End();
    // The centre plus the circle's major vector, which is its point at parameter 0, so both ends
    // of the edge fall on the vertex.
    for (int v = 0; v < 2; ++v) Begin("point").Head().Position({cx + r, cy, v * dz}).End();
    // The cosine is −1 where Cylinder writes 1: the wall of a hole faces its axis, and the face's
    // own reversed flag stays false.
    Begin("cone-surface").Head().Position({cx, cy, 0}).Vector({0, 0, 1}).Vector({r, 0, 0}).Double(1.0);
    Logical(false).Logical(false).Double(0.0).Double(-1.0).Double(1.0).Logical(false);
    Bound().Bound().Bound().Bound().End();
    for (int e = 0; e < 2; ++e) {
      Begin("ellipse-curve").Head().Position({cx, cy, e * dz}).Vector({0, 0, 1}).Vector({r, 0, 0}).Double(1.0);
      Bound().Bound().End();
    }
  }
  return body;
}

// Writes a closed solid of 25 records: two flat discs and the side. ratio scales the minor axis,
// so a value other than 1 makes an elliptic cylinder. shift moves the parameter range of both
// circles to [shift, shift + 2π], while the vertices stay at the point of parameter 0; range and
// vertices agree when shift is a multiple of 2π.
std::int32_t ACISTest_Writer::Cylinder(std::int32_t bodyId, const std::array<std::int32_t, 3>& faceIds, double radius,
                                       double height, double ratio, double shift) {
  const std::int32_t n = myNext;
  const std::int32_t body = n, lump = n + 1, shell = n + 2, face0 = n + 3, loop0 = n + 6, coedge0 = n + 10,
                     edge0 = n + 14, vertex0 = n + 16, point0 = n + 18, plane0 = n + 20, cone = n + 22,
                     circle0 = n + 23;
  const double twoPi = 2.0 * std::acos(-1.0);
  // Loops: bottom face, top face, the side's bottom and top circles. The
  // circles run counter-clockwise about +z: reversed in the bottom face
  // and forward in the side's bottom loop; forward in the top face and
  // reversed in the side's top loop.
  struct CoedgeDef {
    int loop, edge;
    bool reversed;
    int partner;
  };
  // partner is an index into this table: 0 goes with 2, and 1 with 3. Entry k is also the one
  // coedge of loop k, which the loop records below depend on.
  const CoedgeDef coedges[4] = {{0, 0, true, 2}, {1, 1, false, 3}, {2, 0, false, 0}, {3, 1, true, 1}};
  // The side face owns loops 2 and 3, so loop 2 is the one that links on to another loop below.
  const int loopFace[4] = {0, 1, 2, 2};

  Begin("body").Head(bodyId).Pointer(lump).Pointer(-1).Pointer(-1).End();
  Begin("lump").Head().Pointer(-1).Pointer(shell).Pointer(body).End();
  Begin("shell").Head().Pointer(-1).Pointer(-1).Pointer(face0).Pointer(-1).Pointer(lump).End();
  const std::int32_t firstLoop[3] = {loop0, loop0 + 1, loop0 + 2};
  const std::int32_t surfaces[3] = {plane0, plane0 + 1, cone};
  for (int f = 0; f < 3; ++f) {
    Begin("face").Head(faceIds[f]).Pointer(f < 2 ? face0 + f + 1 : -1).Pointer(firstLoop[f]).Pointer(shell);
    Pointer(-1).Pointer(surfaces[f]).Logical(false).Logical(false).End();
  }
  for (int l = 0; l < 4; ++l)
    Begin("loop").Head().Pointer(l == 2 ? loop0 + 3 : -1).Pointer(coedge0 + l).Pointer(face0 + loopFace[l]).End();
  for (int k = 0; k < 4; ++k) {
    const CoedgeDef& c = coedges[k];
    Begin("coedge").Head().Pointer(coedge0 + k).Pointer(coedge0 + k).Pointer(coedge0 + c.partner);
    Pointer(edge0 + c.edge).Logical(c.reversed).Pointer(loop0 + c.loop).Integer(0).Pointer(-1).End();
  }
  for (int e = 0; e < 2; ++e) {
    Begin("edge").Head(100 * bodyId + e).Pointer(vertex0 + e).Double(shift).Pointer(vertex0 + e).Double(shift + twoPi);
    Pointer(coedge0 + e).Pointer(circle0 + e).Logical(false).String("convex").End();
  }
  for (int v = 0; v < 2; ++v) Begin("vertex").Head().Pointer(edge0 + v).Integer(1).Pointer(point0 + v).End();
  for (int v = 0; v < 2; ++v) Begin("point").Head().Position({radius, 0, v * height}).End();
  Begin("plane-surface").Head().Position({0, 0, 0}).Vector({0, 0, -1}).Vector({1, 0, 0}).Logical(false);
  Bound().Bound().Bound().Bound().End();
  Begin("plane-surface").Head().Position({0, 0, height}).Vector({0, 0, 1}).Vector({1, 0, 0}).Logical(false);
  Bound().Bound().Bound().Bound().End();
  Begin("cone-surface").Head().Position({0, 0, 0}).Vector({0, 0, 1}).Vector({radius, 0, 0}).Double(ratio);
  Logical(false).Logical(false).Double(0.0).Double(1.0).Double(1.0).Logical(false);
  Bound().Bound().Bound().Bound().End();
  for (int e = 0; e < 2; ++e) {
    Begin("ellipse-curve").Head().Position({0, 0, e * height}).Vector({0, 0, 1}).Vector({radius, 0, 0}).Double(ratio);
    Bound().Bound().End();
  }
  return body;
}

// Five records without loops, edges or vertices: the face covers the whole closed surface, and its
// loop pointer is −1.
std::int32_t ACISTest_Writer::Sphere(std::int32_t bodyId, std::int32_t faceId, double radius) {
  const std::int32_t n = myNext;
  Begin("body").Head(bodyId).Pointer(n + 1).Pointer(-1).Pointer(-1).End();
  Begin("lump").Head().Pointer(-1).Pointer(n + 2).Pointer(n).End();
  Begin("shell").Head().Pointer(-1).Pointer(-1).Pointer(n + 3).Pointer(-1).Pointer(n + 1).End();
  Begin("face").Head(faceId).Pointer(-1).Pointer(-1).Pointer(n + 2).Pointer(-1).Pointer(n + 4);
  // A negative radius turns the sphere's own normal towards its centre; the reversed flag then
  // turns the face outward again.
  Logical(radius < 0).Logical(false).End();
  Begin("sphere-surface").Head().Position({0, 0, 0}).Double(radius).Vector({1, 0, 0}).Vector({0, 0, 1});
  Logical(false).Bound().Bound().Bound().Bound().End();
  return n;
}

// Like Sphere, a face without loops over a closed surface. Here the sign of minor decides the
// reversed flag.
std::int32_t ACISTest_Writer::Torus(std::int32_t bodyId, std::int32_t faceId, double major, double minor) {
  const std::int32_t n = myNext;
  Begin("body").Head(bodyId).Pointer(n + 1).Pointer(-1).Pointer(-1).End();
  Begin("lump").Head().Pointer(-1).Pointer(n + 2).Pointer(n).End();
  Begin("shell").Head().Pointer(-1).Pointer(-1).Pointer(n + 3).Pointer(-1).Pointer(n + 1).End();
  Begin("face").Head(faceId).Pointer(-1).Pointer(-1).Pointer(n + 2).Pointer(-1).Pointer(n + 4);
  Logical(minor < 0).Logical(false).End();
  Begin("torus-surface").Head().Position({0, 0, 0}).Vector({0, 0, 1}).Double(major).Double(minor);
  Vector({1, 0, 0}).Logical(false).Bound().Bound().Bound().Bound().End();
  return n;
}

std::int32_t ACISTest_Writer::StraightCurve(const XYZ& root, const XYZ& direction) {
  return Begin("straight-curve").Head().Position(root).Vector(direction).Bound().Bound().End();
}

// The length of major is the radius and its direction marks the point at parameter 0. The ratio of
// 1.0 is what makes the ellipse a circle.
std::int32_t ACISTest_Writer::Circle(const XYZ& centre, const XYZ& normal, const XYZ& major) {
  return Begin("ellipse-curve").Head().Position(centre).Vector(normal).Vector(major).Double(1.0).Bound().Bound().End();
}

// Writes a straight line as a quadratic B-spline. The middle pole lies halfway, so the parameter
// still moves evenly from p at t0 to q at t1.
std::int32_t ACISTest_Writer::IntcurveLine(const XYZ& p, const XYZ& q, double t0, double t1, bool reversed) {
  // curve(t) = B-spline(−t) when reversed: the B-spline then runs from q at
  // −t1 to p at −t0.
  const XYZ mid{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
  // For t0 = 0 and t1 = 4 reversed, the knots are −4 and 0: curve(0) reads the spline at 0, which
  // is p, and curve(4) reads it at −4, which is q. The two double knots call for 4 − 2 + 1 = 3
  // poles.
  const double lo = reversed ? -t1 : t0, hi = reversed ? -t0 : t1;
  const std::vector<XYZ> poles = reversed ? std::vector<XYZ>{q, mid, p} : std::vector<XYZ>{p, mid, q};
  Begin("intcurve-curve").Head().Logical(reversed).Open("exactcur").Name("nubs");
  CurveData(2, {{lo, 2}, {hi, 2}}, poles).Close();
  return Bound().Bound().End();
}

std::int32_t ACISTest_Writer::PlaneSurface(const XYZ& root, const XYZ& normal, const XYZ& u) {
  Begin("plane-surface").Head().Position(root).Vector(normal).Vector(u).Logical(false);
  return Bound().Bound().Bound().Bound().End();
}

// A sine of 0 gives a cylinder whose radius is the length of major. A negative sine with a
// positive cosine makes the cone narrow along the axis.
std::int32_t ACISTest_Writer::ConeSurface(const XYZ& centre, const XYZ& axis, const XYZ& major, double sine,
                                          double cosine) {
  Begin("cone-surface").Head().Position(centre).Vector(axis).Vector(major).Double(1.0);
  Logical(false).Logical(false).Double(sine).Double(cosine).Double(1.0).Logical(false);
  return Bound().Bound().Bound().Bound().End();
}

// block writes what stands between the subtype's name and its closing brace. It must close the
// blocks that it opens and must not call End, as the record around it is still open.
std::int32_t ACISTest_Writer::SplineSurface(const std::function<void(ACISTest_Writer&)>& block,
                                            const std::string& subtype) {
  Begin("spline-surface").Head().Logical(false).Open(subtype);
  block(*this);
  Close();
  return Bound().Bound().Bound().Bound().End();
}

// Writes the records of a described solid and returns the body's number. It first assigns a number
// to each record, then writes them as body, lump, shell, faces, loops, coedges, edges, vertices,
// points, surfaces, curves and pcurves. The surface, curve and pcurve callbacks must write exactly
// one record apiece, or the later pointers miss their targets. A face's surface callback is called
// without a check, so it has to be set.
std::int32_t ACISTest_Writer::Solid(std::int32_t bodyId, const SolidDef& solid, std::int32_t transform) {
  const bool tolerant = solid.tolerance > 0;
  const std::int32_t n = myNext;
  const std::int32_t faceCount = static_cast<std::int32_t>(solid.faces.size());
  std::int32_t loopCount = 0, coedgeCount = 0;
  for (const auto& face : solid.faces) {
    loopCount += static_cast<std::int32_t>(face.loops.size());
    for (const auto& loop : face.loops) coedgeCount += static_cast<std::int32_t>(loop.size());
  }
  const std::int32_t edgeCount = static_cast<std::int32_t>(solid.edges.size());
  const std::int32_t pointCount = static_cast<std::int32_t>(solid.points.size());
  const std::int32_t body = n, lump = n + 1, shell = n + 2, face0 = n + 3, loop0 = face0 + faceCount,
                     coedge0 = loop0 + loopCount, edge0 = coedge0 + coedgeCount, vertex0 = edge0 + edgeCount,
                     point0 = vertex0 + pointCount, surface0 = point0 + pointCount;
  // An edge without a curve keeps −1 and takes no number, so the curve records are numbered
  // without gaps.
  std::vector<std::int32_t> curves(solid.edges.size(), -1);
  std::int32_t next = surface0 + faceCount;
  for (std::size_t e = 0; e < solid.edges.size(); ++e)
    if (solid.edges[e].curve) curves[e] = next++;
  // Each use's pcurve record, after the curves.
  std::vector<std::int32_t> pcurves;
  // use counts through all the loops of a face, and face.pcurves is indexed by it: after a first
  // loop of 4 edges, the second loop starts at index 4. The list may be shorter than the uses; the
  // rest get −1.
  for (const auto& face : solid.faces) {
    std::size_t use = 0;
    for (const auto& loop : face.loops)
      for (std::size_t k = 0; k < loop.size(); ++k, ++use)
        pcurves.push_back(use < face.pcurves.size() && face.pcurves[use] ? next++ : -1);
  }

  // The coedges of each edge, and each loop's first coedge.
  std::vector<std::vector<std::int32_t>> uses(solid.edges.size());
  std::vector<std::int32_t> firstCoedge, loopFace;
  // Numbers the coedges in the order in which they are written below. A loop must not be empty,
  // since its first coedge would otherwise be the next loop's.
  std::int32_t c = coedge0;
  for (std::int32_t f = 0; f < faceCount; ++f)
    for (const auto& loop : solid.faces[f].loops) {
      firstCoedge.push_back(c);
      loopFace.push_back(f);
      for (const auto& use : loop) uses[use.first].push_back(c++);
    }

  Begin("body").Head(bodyId).Pointer(lump).Pointer(-1).Pointer(transform).End();
  Begin("lump").Head().Pointer(-1).Pointer(shell).Pointer(body).End();
  Begin("shell").Head().Pointer(-1).Pointer(-1).Pointer(face0).Pointer(-1).Pointer(lump).End();
  // Here l is a record number, that of the face's first loop; after the faces it is reset to count
  // loops from 0.
  std::int32_t l = loop0;
  for (std::int32_t f = 0; f < faceCount; ++f) {
    const auto& face = solid.faces[f];
    Begin("face").Head(face.id).Pointer(f + 1 < faceCount ? face0 + f + 1 : -1);
    Pointer(face.loops.empty() ? -1 : l).Pointer(shell).Pointer(-1).Pointer(surface0 + f);
    Logical(face.reversed).Logical(false).End();
    l += static_cast<std::int32_t>(face.loops.size());
  }
  l = 0;
  for (std::int32_t f = 0; f < faceCount; ++f)
    for (std::size_t k = 0; k < solid.faces[f].loops.size(); ++k, ++l) {
      const bool last = k + 1 == solid.faces[f].loops.size();
      Begin("loop").Head().Pointer(last ? -1 : loop0 + l + 1).Pointer(firstCoedge[l]).Pointer(face0 + f).End();
    }
  l = 0;
  for (const auto& face : solid.faces)
    for (const auto& loop : face.loops) {
      const std::int32_t first = firstCoedge[l];
      const std::int32_t size = static_cast<std::int32_t>(loop.size());
      for (std::int32_t k = 0; k < size; ++k) {
        const std::int32_t self = first + k;
        const auto& edgeUses = uses[loop[k].first];
        // An edge used once has no partner. With more uses the partners form a ring: two coedges
        // name each other, and three at one edge go first to second to third and back to first.
        std::int32_t partner = -1;
        for (std::size_t u = 0; u < edgeUses.size(); ++u)
          if (edgeUses[u] == self && edgeUses.size() > 1) partner = edgeUses[(u + 1) % edgeUses.size()];
        // The tolerant classes are written as a derived name in front of the plain one, and their
        // extra fields follow the plain record's fields.
        Begin(tolerant ? "tcoedge-coedge" : "coedge").Head().Pointer(first + (k + 1) % size);
        Pointer(first + (k + size - 1) % size);
        Pointer(partner).Pointer(edge0 + loop[k].first).Logical(loop[k].second).Pointer(loop0 + l).Integer(0);
        Pointer(pcurves[static_cast<std::size_t>(self - coedge0)]);
        // A tolerant coedge's parameter range and its own (here no) curve.
        if (tolerant) Double(0).Double(1).Pointer(-1).Integer(0).Name("null_curve").Integer(0);
        End();
      }
      ++l;
    }
  for (std::int32_t e = 0; e < edgeCount; ++e) {
    const auto& edge = solid.edges[e];
    // An edge without a curve, such as the apex in PinDef, ignores t0 and t1 and is written with
    // the range 1 to 0, low above high.
    const bool degenerate = !edge.curve;
    Begin(tolerant ? "tedge-edge" : "edge").Head(edge.id).Pointer(vertex0 + edge.start);
    Double(degenerate ? 1.0 : edge.t0);
    Pointer(vertex0 + edge.end).Double(degenerate ? 0.0 : edge.t1);
    Pointer(uses[e].empty() ? -1 : uses[e].front()).Pointer(curves[e]).Logical(edge.reversed);
    String(degenerate ? "unknown" : "convex");
    if (tolerant) Double(solid.tolerance).Integer(22500).Integer(0);
    End();
  }
  for (std::int32_t v = 0; v < pointCount; ++v) {
    // Finds the first edge that ends at the point. Unlike in BoxRecords the search is bounded,
    // because a described point may belong to no edge; its vertex then points to −1.
    std::int32_t edge = 0;
    while (edge < edgeCount && solid.edges[edge].start != v && solid.edges[edge].end != v) ++edge;
    Begin(tolerant ? "tvertex-vertex" : "vertex").Head().Pointer(edge < edgeCount ? edge0 + edge : -1).Integer(1);
    Pointer(point0 + v);
    // A tolerant vertex: −1 (not computed), then its tolerance twice.
    if (tolerant) Double(-1).Double(solid.tolerance).Double(solid.tolerance).Integer(0);
    End();
  }
  for (const XYZ& point : solid.points) Begin("point").Head().Position(point).End();
  // From here on the callbacks write the records, in the order in which their numbers were
  // assigned above.
  for (const auto& face : solid.faces) face.surface(*this);
  for (const auto& edge : solid.edges)
    if (edge.curve) edge.curve(*this);
  for (const auto& face : solid.faces) {
    std::size_t use = 0;
    for (const auto& loop : face.loops)
      for (std::size_t k = 0; k < loop.size(); ++k, ++use)
        if (use < face.pcurves.size() && face.pcurves[use]) face.pcurves[use](*this);
  }
  return body;
}

// Describes a box with the corner, edge and face order of BoxRecords, for other builders to alter
// before Solid writes it. Edges get the ids 0 to 11 and faces 1 to 6. The dimensions must not be
// 0, as the directions are divided by the edge lengths.
ACISTest_Writer::SolidDef ACISTest_Writer::BoxDef(double dx, double dy, double dz) {
  SolidDef box;
  box.points = {{0, 0, 0}, {dx, 0, 0}, {dx, dy, 0}, {0, dy, 0}, {0, 0, dz}, {dx, 0, dz}, {dx, dy, dz}, {0, dy, dz}};
  const int ends[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (int e = 0; e < 12; ++e) {
    const XYZ a = box.points[ends[e][0]], b = box.points[ends[e][1]];
    const double length = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
    const XYZ direction{(b[0] - a[0]) / length, (b[1] - a[1]) / length, (b[2] - a[2]) / length};
    SolidDef::Edge edge;
    edge.start = ends[e][0];
    edge.end = ends[e][1];
    edge.t1 = length;
    edge.id = e;
    // Captures by value, since the callback runs later in Solid, when these locals are gone.
    edge.curve = [a, direction](ACISTest_Writer& w) { return w.StraightCurve(a, direction); };
    box.edges.push_back(edge);
  }
  // A loop entry is an edge index and whether the face runs against that edge, counter-clockwise
  // about the outward normal.
  const struct {
    XYZ root, normal, u;
    std::vector<std::pair<int, bool>> loop;
  } faces[6] = {
      {{0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {{3, true}, {2, true}, {1, true}, {0, true}}},
      {{0, 0, dz}, {0, 0, 1}, {1, 0, 0}, {{4, false}, {5, false}, {6, false}, {7, false}}},
      {{0, 0, 0}, {0, -1, 0}, {0, 0, 1}, {{0, false}, {9, false}, {4, true}, {8, true}}},
      {{dx, dy, 0}, {0, 1, 0}, {0, 0, 1}, {{2, false}, {11, false}, {6, true}, {10, true}}},
      {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {{8, false}, {7, true}, {11, true}, {3, false}}},
      {{dx, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{1, false}, {10, false}, {5, true}, {9, true}}},
  };
  for (int f = 0; f < 6; ++f) {
    SolidDef::Face face;
    face.id = f + 1;
    const XYZ root = faces[f].root, normal = faces[f].normal, u = faces[f].u;
    face.surface = [root, normal, u](ACISTest_Writer& w) { return w.PlaneSurface(root, normal, u); };
    face.loops = {faces[f].loop};
    box.faces.push_back(face);
  }
  return box;
}

// Describes a pin along z: a cylinder, then a cone over the last chamfer of its length, ending in
// a disc or, when pointed, in a tip. chamfer must be above 0, and for a flat end less than radius,
// so that a top circle remains.
ACISTest_Writer::SolidDef ACISTest_Writer::PinDef(double radius, double length, double chamfer, bool pointed) {
  const double twoPi = 2.0 * std::acos(-1.0);
  const double r = radius, z1 = length - chamfer, r2 = pointed ? 0.0 : radius - chamfer;
  SolidDef pin;
  pin.points = {{r, 0, 0}, {r, 0, z1}, {r2, 0, length}};
  // A full circle as an edge that starts and ends at one vertex. That vertex lies at (rr, 0, z),
  // where the circle has parameter 0.
  const auto circle = [twoPi](int vertex, double z, double rr, std::int32_t id) {
    SolidDef::Edge edge;
    edge.start = edge.end = vertex;
    edge.t1 = twoPi;
    edge.id = id;
    edge.curve = [z, rr](ACISTest_Writer& w) { return w.Circle({0, 0, z}, {0, 0, 1}, {rr, 0, 0}); };
    return edge;
  };
  pin.edges = {circle(0, 0, r, 0), circle(1, z1, r, 1)};
  if (pointed) {
    // The tip is an edge of no length at vertex 2. Leaving its curve unset is what makes Solid
    // write it as degenerate, so the cone still has a second loop.
    SolidDef::Edge apex;
    apex.start = apex.end = 2;
    apex.id = 2;
    pin.edges.push_back(apex);
  } else {
    pin.edges.push_back(circle(2, length, r2, 2));
  }
  // The circles run counter-clockwise about +z: reversed in the bottom
  // disc and at the top of each side face, forward at their bottoms and
  // in the top disc.
  SolidDef::Face bottom, side, cone, top;
  bottom.id = 1;
  bottom.surface = [](ACISTest_Writer& w) { return w.PlaneSurface({0, 0, 0}, {0, 0, -1}, {1, 0, 0}); };
  bottom.loops = {{{0, true}}};
  side.id = 2;
  side.surface = [r](ACISTest_Writer& w) { return w.ConeSurface({0, 0, 0}, {0, 0, 1}, {r, 0, 0}, 0.0, 1.0); };
  side.loops = {{{0, false}}, {{1, true}}};
  // The radius at height h above the cylinder's top is r + h · sine /
  // cosine: it shrinks to r2 over the chamfer.
  const double slant = std::sqrt((r - r2) * (r - r2) + chamfer * chamfer);
  // For a pointed pin of radius 3 and chamfer 4 the slant is 5, the sine −0.6 and the cosine 0.8.
  // At h = 4 the radius is 3 − 4 · 0.75 = 0, the tip.
  const double sine = -(r - r2) / slant, cosine = chamfer / slant;
  cone.id = 3;
  cone.surface = [r, z1, sine, cosine](ACISTest_Writer& w) {
    return w.ConeSurface({0, 0, z1}, {0, 0, 1}, {r, 0, 0}, sine, cosine);
  };
  // The upper circle is reversed here because the top disc uses it forward; the apex has no such
  // partner and is used forward.
  cone.loops = {{{1, false}}, {{2, !pointed}}};
  pin.faces = {bottom, side, cone};
  if (!pointed) {
    top.id = 4;
    top.surface = [length](ACISTest_Writer& w) { return w.PlaneSurface({0, 0, length}, {0, 0, 1}, {1, 0, 0}); };
    top.loops = {{{2, false}}};
    pin.faces.push_back(top);
  }
  return pin;
}

// Makes a straight edge between two points of the solid, which must differ. directionLength is the
// length of the line's direction vector and must not be 0. The id is left for the caller to set.
ACISTest_Writer::SolidDef::Edge ACISTest_Writer::LineEdge(const SolidDef& solid, int a, int b, double directionLength, bool reversed) {
  const XYZ p = solid.points[a], q = solid.points[b];
  const double length = std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
  const double k = directionLength / length;
  const XYZ root = reversed ? q : p;
  const double sign = reversed ? -1.0 : 1.0;
  const XYZ direction{sign * (q[0] - p[0]) * k, sign * (q[1] - p[1]) * k, sign * (q[2] - p[2]) * k};
  SolidDef::Edge edge;
  edge.start = a;
  edge.end = b;
  edge.reversed = reversed;
  // A longer direction shortens the range. Over a distance of 2 with directionLength 0.5 the edge
  // covers [0, 4], or [−4, 0] when reversed; there t = −4 gives curve(4), which starts from q and
  // arrives at p.
  edge.t0 = reversed ? -length / directionLength : 0.0;
  edge.t1 = reversed ? 0.0 : length / directionLength;
  edge.curve = [root, direction](ACISTest_Writer& w) { return w.StraightCurve(root, direction); };
  return edge;
}

// A 4 × 3 × 2 box whose four top edges are B-spline lines, one for each pairing of edge reversal
// and spline reversal: edge 4 has neither, 5 the spline's, 6 the edge's and 7 both.
ACISTest_Writer::SolidDef ACISTest_Writer::IntcurveBoxDef() {
  SolidDef box = BoxDef(4, 3, 2);
  for (int e = 4; e < 8; ++e) {
    SolidDef::Edge& edge = box.edges[e];
    const XYZ start = box.points[edge.start], end = box.points[edge.end];
    const bool againstSpline = e == 5 || e == 7;
    edge.reversed = e >= 6;
    // The even top edges lie along x and the odd ones along y, so these lengths must match the
    // dimensions given to BoxDef.
    const double length = e % 2 == 0 ? 4.0 : 3.0;
    edge.t0 = edge.reversed ? -length : 0.0;
    edge.t1 = edge.reversed ? 0.0 : length;
    // The curve runs from the edge's start, or from its end when the edge
    // is reversed, over [0, length].
    const XYZ from = edge.reversed ? end : start, to = edge.reversed ? start : end;
    edge.curve = [from, to, length, againstSpline](ACISTest_Writer& w) {
      return w.IntcurveLine(from, to, 0.0, length, againstSpline);
    };
  }
  return box;
}

// Gives the four upright edges, 2 long, directions of length 2 and 0.5, forward and reversed.
// Their ranges become [0, 1], [0, 4], [−1, 0] and [−4, 0], while the shape stays that of the plain
// box.
ACISTest_Writer::SolidDef ACISTest_Writer::NonUnitBoxDef() {
  SolidDef box = BoxDef(4, 3, 2);
  const struct {
    int edge;
    double length;
    bool reversed;
  } lines[] = {{8, 2.0, false}, {9, 0.5, false}, {10, 2.0, true}, {11, 0.5, true}};
  for (const auto& l : lines) {
    const SolidDef::Edge& old = box.edges[l.edge];
    SolidDef::Edge edge = LineEdge(box, old.start, old.end, l.length, l.reversed);
    // old still refers to the edge in the box, so its id has to be copied before the assignment
    // below replaces it.
    edge.id = old.id;
    box.edges[l.edge] = edge;
  }
  return box;
}

// Cuts the top of a box in two at x = 2. The left half has a spline surface with its own block,
// and the right half names a block by number. If no block was written before this solid, 0 is the
// loftsur block and 1 the support curve inside it, which holds no surface.
ACISTest_Writer::SolidDef ACISTest_Writer::SharedSplineBoxDef(int block) {
  SolidDef box = BoxDef(4, 3, 2);
  box.points.push_back({2, 0, 2});  // 8
  box.points.push_back({2, 3, 2});  // 9
  // Edges 4 and 6 are shortened to the cut, and 12 and 13 take their other halves. Edge 14 is the
  // cut itself and is shared by the two top faces.
  box.edges[4] = LineEdge(box, 4, 8);
  box.edges[6] = LineEdge(box, 6, 9);
  box.edges.push_back(LineEdge(box, 8, 5));  // 12
  box.edges.push_back(LineEdge(box, 9, 7));  // 13
  box.edges.push_back(LineEdge(box, 8, 9));  // 14
  // LineEdge sets no ids, so they are assigned again from the positions.
  for (int e = 0; e < 15; ++e) box.edges[e].id = e;
  box.faces[1].loops = {{{4, false}, {14, false}, {13, false}, {7, false}}};
  // The front and back now have five edges, because both halves of the split edge must appear for
  // the solid to stay closed.
  box.faces[2].loops = {{{0, false}, {9, false}, {12, true}, {4, true}, {8, true}}};
  box.faces[3].loops = {{{2, false}, {11, false}, {13, true}, {6, true}, {10, true}}};
  box.faces[1].surface = [](ACISTest_Writer& w) {
    return w.SplineSurface(
        [](ACISTest_Writer& w) {
          // The nested support block and the "nullbs" come before the surface, so a reader must
          // pass over them to the last B-spline at the block's own level. The patch spans the
          // whole top, and the loops trim it to the halves.
          w.Open("support").Name("nubs").CurveData(1, {{0, 1}, {1, 1}}, {{0, 0, 2}, {4, 0, 2}}).Close();
          w.Name("nullbs");
          w.Name("nubs").SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}},
                                     {{0, 0, 2}, {4, 0, 2}, {0, 3, 2}, {4, 3, 2}});
        },
        "loftsur");
  };
  SolidDef::Face right;
  right.id = 7;
  right.surface = [block](ACISTest_Writer& w) {
    return w.SplineSurface([block](ACISTest_Writer& w) { w.Integer(block); }, "ref");
  };
  right.loops = {{{12, false}, {5, false}, {6, false}, {14, true}}};
  // Must come after the face with the block: Solid writes surfaces in face order, and a ref can
  // name only a block that is already there.
  box.faces.push_back(right);
  return box;
}

// Writes the history section's name in the same form as a class name of five parts. There is no
// End, so no record number is taken.
void ACISTest_Writer::History() {
  Text(0x0E, "Begin");
  Text(0x0E, "of");
  Text(0x0E, "ASM");
  Text(0x0E, "History");
  Text(0x0D, "Data");
}

// Works on a copy, so it can be called again or followed by more records. With endMarker false the
// stream simply stops after the last token written.
ACISTest_Writer::Bytes ACISTest_Writer::Finish(bool endMarker) const {
  Bytes out = myBytes;
  if (endMarker) {
    for (const char* part : {"End", "of", "ASM"}) {
      out.push_back(0x0E);
      out.push_back(static_cast<std::uint8_t>(std::strlen(part)));
      out.insert(out.end(), part, part + std::strlen(part));
    }
    // The closing part is written by hand as tag, length 4 and "data", because the token methods
    // append to myBytes and not to the copy.
    out.push_back(0x0D);
    out.push_back(4);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
  }
  return out;
}

}  // namespace ferrox::internal
