#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "testsupport/CATTest_BRepFixtures.h"

namespace ferrox::internal::test {
namespace {

using Id = std::uint64_t;

struct Vec
{
    double x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The identity between the parameters of an edge curve's two p-curves.
std::unique_ptr<CATSchema_MapX> Identity(double length)
{
    auto map = std::make_unique<CATSchema_LinearMapX>();
    map->rangeAFirst = map->rangeBFirst = 0.0;
    map->rangeASecond = map->rangeBSecond = length;
    map->tolerance = 1e-9;
    map->factor = 1.0;
    map->offset = 0.0;
    return map;
}

Id AddIntCurve(CgmBRepBuilder& builder, Id first, Id second, double length)
{
    auto& curve = builder.Add<CATSchema_IntCurve>({first, second});
    curve.startParam = 0.0;
    curve.endParam = length;
    curve.maps.push_back(Identity(length));
    return builder.LastId();
}

Id AddPoint(CgmBRepBuilder& builder, Id curve, double parameter)
{
    builder.Add<CATSchema_PointOnEdgeCurve>({curve}).parameters = {{parameter, 1}};
    return builder.LastId();
}

// One vertex per list of end points (a macro point of them), then one edge
// per curve between the vertices its spec names (`from`, `to`), from its
// start to its end point; the edges' ids in order.
template <class EdgeSpecs>
std::vector<Id> AddVerticesAndEdges(CgmBRepBuilder& builder, const std::vector<std::vector<Id>>& pointsAt,
                                    const EdgeSpecs& edges, const std::vector<Id>& curves,
                                    const std::vector<Id>& starts, const std::vector<Id>& ends)
{
    std::vector<Id> vertexIds;
    for (const auto& points : pointsAt) {
        builder.Add<CATSchema_MacroPoint>(points);
        builder.Add<CATSchema_Vertex>({builder.LastId()});
        vertexIds.push_back(builder.LastId());
    }
    std::vector<Id> edgeIds;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        builder.Add<CATSchema_Edge>({curves[e], vertexIds[edges[e].from], vertexIds[edges[e].to], starts[e], ends[e]});
        edgeIds.push_back(builder.LastId());
    }
    return edgeIds;
}

Id AddPLine(CgmBRepBuilder& builder, Id surface, double u, double v, double du, double dv, double length)
{
    auto& line = builder.Add<CATSchema_PLine>({surface});
    line.origin = {u, v};
    line.direction = {du, dv};
    line.startParam = 0.0;
    line.endParam = length;
    return builder.LastId();
}

Id AddShellToBody(CgmBRepBuilder& builder, const std::vector<Id>& faces, const std::vector<std::int16_t>& orientations)
{
    builder.Add<CATSchema_Shell>(faces).orientations = orientations;
    const Id shell = builder.LastId();
    builder.Add<CATSchema_Volume>({shell});
    builder.Add<CATSchema_Lump>({builder.LastId()});
    builder.Add<CATSchema_Body>({builder.LastId()});
    return builder.LastId();
}

// A face to be written: its surface, how points map to its parameters, and
// its loop as straight segments or arcs about a centre, counter-clockwise
// in its parameters.
struct LoopSegment
{
    Vec from, to;
    bool arc = false;
    Vec centre{0, 0, 0};
};

struct FaceSpec
{
    Id surface;
    std::function<std::array<double, 2>(Vec)> uv;
    // Straight segments whose parameter is not their length (the fillet's
    // cross lines) have a parameter range of their own.
    std::function<double(const LoopSegment&)> range;
    std::vector<LoopSegment> loop;
};

// The faces, their edges matched by their end points, each edge an
// intersection curve of its p-curves in the faces (the first face's
// p-curve giving the edge curve's parameter, the second's mapped linearly),
// with its ends as points on that curve, vertices at the points, loops and
// faces, each face after its own loop holding the loops added before that
// innerLoops gives it (the holes in it); the ids of the faces.
std::vector<Id> AddFaces(CgmBRepBuilder& builder, const std::vector<FaceSpec>& faces,
                         const std::map<std::size_t, std::vector<Id>>& innerLoops = {})
{
    auto key = [](Vec p) { return std::array<long, 3>{std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)}; };
    std::map<std::array<long, 3>, int> vertexIndex;
    std::vector<Vec> vertices;
    auto vertexOf = [&](Vec p) {
        auto [it, inserted] = vertexIndex.try_emplace(key(p), static_cast<int>(vertices.size()));
        if (inserted) {
            vertices.push_back(p);
        }
        return it->second;
    };
    // Edges by their two vertices (a face reversed in the shell runs its
    // shared edges the way its neighbour does), oriented as first met.
    struct EdgeSpec
    {
        int from, to;
        LoopSegment segment; // as the first face runs it
        std::vector<int> faces;
        std::map<int, LoopSegment> kinds; // each face's own segment
    };
    std::vector<EdgeSpec> edges;
    std::map<std::pair<int, int>, int> edgeIndex;
    std::vector<std::vector<std::pair<int, int>>> faceEdges(faces.size()); // (edge, sense)
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const int face = static_cast<int>(f);
        for (const LoopSegment& segment : faces[f].loop) {
            const int from = vertexOf(segment.from);
            const int to = vertexOf(segment.to);
            const auto found = edgeIndex.find({std::min(from, to), std::max(from, to)});
            if (found != edgeIndex.end()) {
                EdgeSpec& edge = edges[found->second];
                edge.faces.push_back(face);
                edge.kinds[face] = segment;
                faceEdges[f].push_back({found->second, edge.from == from ? 1 : -1});
            } else {
                edgeIndex[{std::min(from, to), std::max(from, to)}] = static_cast<int>(edges.size());
                faceEdges[f].push_back({static_cast<int>(edges.size()), 1});
                edges.push_back({from, to, segment, {face}, {{face, segment}}});
            }
        }
    }
    std::vector<std::map<int, Id>> pcurves(edges.size());
    std::vector<Id> curves, starts, ends;
    std::vector<std::vector<Id>> pointsAt(vertices.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const LoopSegment& segment = edges[e].segment;
        const Vec d = segment.to - segment.from;
        const double length = std::sqrt(Dot(d, d));
        // Per face: the p-curve and its parameters at the edge's two ends.
        std::vector<std::array<double, 2>> ranges;
        for (int f : edges[e].faces) {
            const FaceSpec& face = faces[f];
            const auto p = face.uv(segment.from);
            const auto q = face.uv(segment.to);
            const LoopSegment& own = edges[e].kinds.at(f);
            if (!own.arc) {
                const double given = face.range ? face.range(segment) : 0.0;
                const double span = given > 0.0 ? given : length;
                pcurves[e][f] = AddPLine(builder, face.surface, p[0], p[1], (q[0] - p[0]) / span, (q[1] - p[1]) / span,
                                         span);
                ranges.push_back({0.0, span});
                continue;
            }
            // An arc: a p-circle about the centre, whose parameter is the
            // angle, run backwards when the arc turns clockwise.
            const auto m = face.uv(own.centre);
            const double radius = std::hypot(p[0] - m[0], p[1] - m[1]);
            const double x1 = p[0] - m[0], y1 = p[1] - m[1], x2 = q[0] - m[0], y2 = q[1] - m[1];
            double start = std::atan2(y1, x1);
            double end = start + std::atan2(x1 * y2 - y1 * x2, x1 * x2 + y1 * y2);
            while (std::min(start, end) < 0.0) {
                start += 2.0 * M_PI;
                end += 2.0 * M_PI;
            }
            auto& circle = builder.Add<CATSchema_PCircle>({face.surface});
            circle.centre.u = m[0];
            circle.centre.v = m[1];
            circle.radius = radius;
            circle.parameterScale = radius;
            circle.startParam = std::min(start, end);
            circle.endParam = std::max(start, end);
            pcurves[e][f] = builder.LastId();
            ranges.push_back({start, end});
        }
        const Id first = pcurves[e][edges[e].faces[0]];
        const Id second = pcurves[e][edges[e].faces[1]];
        const auto [t0, t1] = ranges[0];
        const auto [s0, s1] = ranges[1];
        auto& curve = builder.Add<CATSchema_IntCurve>({first, second});
        curve.startParam = t0;
        curve.endParam = t1;
        // The second p-curve's parameter s gives the edge curve's a s + b.
        auto map = std::make_unique<CATSchema_LinearMapX>();
        map->rangeAFirst = t0;
        map->rangeASecond = t1;
        map->rangeBFirst = std::min(s0, s1);
        map->rangeBSecond = std::max(s0, s1);
        map->tolerance = 1e-9;
        map->factor = (t1 - t0) / (s1 - s0);
        map->offset = t0 - map->factor * s0;
        curve.maps.push_back(std::move(map));
        curves.push_back(builder.LastId());
        starts.push_back(AddPoint(builder, curves.back(), t0));
        ends.push_back(AddPoint(builder, curves.back(), t1));
        pointsAt[edges[e].from].push_back(starts.back());
        pointsAt[edges[e].to].push_back(ends.back());
    }
    const std::vector<Id> edgeIds = AddVerticesAndEdges(builder, pointsAt, edges, curves, starts, ends);
    std::vector<Id> ids;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        std::vector<Id> links;
        std::vector<CATSchema_Loop::EdgeSpec> senses;
        for (const auto& [edge, sense] : faceEdges[f]) {
            links.push_back(pcurves[edge][static_cast<int>(f)]);
            links.push_back(edgeIds[edge]);
            senses.push_back({static_cast<std::int16_t>(sense), 1, 1});
        }
        builder.Add<CATSchema_Loop>(links).edges = senses;
        std::vector<Id> faceLinks = {faces[f].surface, builder.LastId()};
        if (const auto inner = innerLoops.find(f); inner != innerLoops.end()) {
            faceLinks.insert(faceLinks.end(), inner->second.begin(), inner->second.end());
        }
        builder.Add<CATSchema_Face>(faceLinks).sense = 1;
        ids.push_back(builder.LastId());
    }
    return ids;
}

Id AddPlane(CgmBRepBuilder& builder, Vec origin, Vec u, Vec v, double lu, double lv)
{
    auto& plane = builder.Add<CATSchema_Plane>();
    plane.origin = {origin.x, origin.y, origin.z};
    plane.firstAxis = {u.x, u.y, u.z};
    plane.secondAxis = {v.x, v.y, v.z};
    plane.uScale = plane.vScale = 1.0;
    plane.limits = {0.0, lu, 0.0, lv};
    return builder.LastId();
}

// A cylinder of radius r about the line through the origin along d1 x d2,
// its u the angle from d1 over [0, uMax], its v the height over [0, h].
Id AddCylinderSurface(CgmBRepBuilder& builder, Vec origin, Vec d1, Vec d2, double r, double uMax, double h)
{
    auto& cylinder = builder.Add<CATSchema_Cylinder>();
    cylinder.origin = {origin.x, origin.y, origin.z};
    cylinder.firstDirection = {d1.x, d1.y, d1.z};
    cylinder.secondDirection = {d2.x, d2.y, d2.z};
    cylinder.radius = r;
    cylinder.uMax = uMax;
    cylinder.vMax = h;
    cylinder.uScale = r;
    cylinder.vScale = 1.0;
    return builder.LastId();
}

// A plane's parameters of a point: its coordinates along the plane's axes.
std::function<std::array<double, 2>(Vec)> OnPlane(Vec origin, Vec u, Vec v)
{
    return [=](Vec p) -> std::array<double, 2> { return {Dot(p - origin, u), Dot(p - origin, v)}; };
}

// The edges of a closed side between two planes: the bottom and the top
// circle (each closed on its own vertex) and the seam joining the two
// vertices, with their end points in this order.
struct SeamedRims
{
    Id bottom;
    Id top;
    Id seam;
};

SeamedRims AddSeamedRims(CgmBRepBuilder& builder, const std::vector<Id>& circleCurves, Id seamCurve, double turn,
                         double h)
{
    const Id bottomStart = AddPoint(builder, circleCurves[0], 0.0);
    const Id bottomEnd = AddPoint(builder, circleCurves[0], turn);
    const Id topStart = AddPoint(builder, circleCurves[1], 0.0);
    const Id topEnd = AddPoint(builder, circleCurves[1], turn);
    const Id seamStart = AddPoint(builder, seamCurve, 0.0);
    const Id seamEnd = AddPoint(builder, seamCurve, h);
    builder.Add<CATSchema_MacroPoint>({bottomStart, bottomEnd, seamStart});
    builder.Add<CATSchema_Vertex>({builder.LastId()});
    const Id low = builder.LastId();
    builder.Add<CATSchema_MacroPoint>({topStart, topEnd, seamEnd});
    builder.Add<CATSchema_Vertex>({builder.LastId()});
    const Id high = builder.LastId();
    SeamedRims rims{};
    builder.Add<CATSchema_Edge>({circleCurves[0], low, low, bottomStart, bottomEnd});
    rims.bottom = builder.LastId();
    builder.Add<CATSchema_Edge>({circleCurves[1], high, high, topStart, topEnd});
    rims.top = builder.LastId();
    builder.Add<CATSchema_Edge>({seamCurve, low, high, seamStart, seamEnd});
    rims.seam = builder.LastId();
    return rims;
}

// A vertical through hole of radius r about (x, y) between the planes z = 0
// and z = h, both parametrised by x and y: a cylinder whose u is the angle
// from X and v the height, its two circles (a p-line of the cylinder and a
// p-circle of the plane each) and its seam, used twice by its loop. The
// circles' loops run clockwise on the planes.
struct Hole
{
    Id face;
    std::array<Id, 2> planeLoops;
};

Hole AddHole(CgmBRepBuilder& builder, const std::array<Id, 2>& planes, double x, double y, double r, double h)
{
    const double turn = 2.0 * M_PI;
    const Id side = AddCylinderSurface(builder, {x, y, 0.0}, {1, 0, 0}, {0, 1, 0}, r, turn, h);
    std::array<Id, 2> sideLines{}, circles{}, circleCurves{};
    for (int i = 0; i < 2; ++i) {
        sideLines[i] = AddPLine(builder, side, 0.0, i == 0 ? 0.0 : h, 1.0, 0.0, turn);
        auto& circle = builder.Add<CATSchema_PCircle>({planes[i]});
        circle.centre.u = x;
        circle.centre.v = y;
        circle.radius = r;
        circle.parameterScale = r;
        circle.endParam = turn;
        circles[i] = builder.LastId();
        circleCurves[i] = AddIntCurve(builder, sideLines[i], circles[i], turn);
    }
    const Id seamUp = AddPLine(builder, side, turn, 0.0, 0.0, 1.0, h);
    const Id seamDown = AddPLine(builder, side, 0.0, 0.0, 0.0, 1.0, h);
    const Id seamCurve = AddIntCurve(builder, seamUp, seamDown, h);
    std::array<Id, 2> vertices{}, edges{};
    std::array<Id, 2> seamEnds{AddPoint(builder, seamCurve, 0.0), AddPoint(builder, seamCurve, h)};
    std::array<std::array<Id, 2>, 2> circleEnds{};
    for (int i = 0; i < 2; ++i) {
        circleEnds[i] = {AddPoint(builder, circleCurves[i], 0.0), AddPoint(builder, circleCurves[i], turn)};
        builder.Add<CATSchema_MacroPoint>({circleEnds[i][0], circleEnds[i][1], seamEnds[i]});
        builder.Add<CATSchema_Vertex>({builder.LastId()});
        vertices[i] = builder.LastId();
    }
    Hole hole{};
    for (int i = 0; i < 2; ++i) {
        builder.Add<CATSchema_Edge>({circleCurves[i], vertices[i], vertices[i], circleEnds[i][0], circleEnds[i][1]});
        edges[i] = builder.LastId();
        builder.Add<CATSchema_Loop>({circles[i], edges[i]}).edges = {{-1, 1, 1}};
        hole.planeLoops[i] = builder.LastId();
    }
    builder.Add<CATSchema_Edge>({seamCurve, vertices[0], vertices[1], seamEnds[0], seamEnds[1]});
    const Id seam = builder.LastId();
    // Counter-clockwise in the cylinder's (u, v): the bottom circle, up the
    // seam at u = 2 pi, the top circle back, down the seam at u = 0.
    builder.Add<CATSchema_Loop>({sideLines[0], edges[0], seamUp, seam, sideLines[1], edges[1], seamDown, seam}).edges = {
        {1, 1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, 1}};
    builder.Add<CATSchema_Face>({side, builder.LastId()}).sense = 1;
    hole.face = builder.LastId();
    return hole;
}

} // namespace

std::uint64_t CATTest_BRepFixtures::AddHolePlate(CgmBRepBuilder& builder, double a, double h, int holes, double pitch,
                                                 double r, double filletRadius)
{
    const Vec X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    const std::array<Id, 2> planes{AddPlane(builder, {0, 0, 0}, X, Y, a, a), AddPlane(builder, {0, 0, h}, X, Y, a, a)};
    std::vector<Id> faceIds;
    std::array<std::vector<Id>, 2> holeLoops;
    const double first = 0.5 * (a - (holes - 1) * pitch);
    for (int i = 0; i < holes; ++i) {
        for (int j = 0; j < holes; ++j) {
            const Hole hole = AddHole(builder, planes, first + i * pitch, first + j * pitch, r, h);
            faceIds.push_back(hole.face);
            holeLoops[0].push_back(hole.planeLoops[0]);
            holeLoops[1].push_back(hole.planeLoops[1]);
        }
    }
    // The outline at a height, counter-clockwise in (x, y): the straight
    // sides between the rounded corners.
    const double R = filletRadius, b = a - R;
    const auto outline = [&](double z) -> std::vector<LoopSegment> {
        return {{{R, 0, z}, {b, 0, z}}, {{b, 0, z}, {a, R, z}, true, {b, R, z}},
                {{a, R, z}, {a, b, z}}, {{a, b, z}, {b, a, z}, true, {b, b, z}},
                {{b, a, z}, {R, a, z}}, {{R, a, z}, {0, b, z}, true, {R, b, z}},
                {{0, b, z}, {0, R, z}}, {{0, R, z}, {R, 0, z}, true, {R, R, z}}};
    };
    std::vector<FaceSpec> faces;
    for (int i = 0; i < 2; ++i) {
        const double z = i == 0 ? 0.0 : h;
        faces.push_back({planes[i], OnPlane({0, 0, z}, X, Y), {}, outline(z)});
    }
    // The four sides, each U x V outwards.
    const double l = a - 2.0 * R;
    const struct
    {
        Vec origin, u, v;
        double lu, lv;
    } sides[4] = {{{R, 0, 0}, X, Z, l, h}, {{a, R, 0}, Y, Z, l, h}, {{R, a, 0}, Z, X, h, l}, {{0, R, 0}, Z, Y, h, l}};
    for (const auto& side : sides) {
        const Vec p0 = side.origin, p1 = p0 + side.lu * side.u, p3 = p0 + side.lv * side.v, p2 = p1 + side.lv * side.v;
        faces.push_back({AddPlane(builder, side.origin, side.u, side.v, side.lu, side.lv),
                         OnPlane(side.origin, side.u, side.v), {}, {{p0, p1}, {p1, p2}, {p2, p3}, {p3, p0}}});
    }
    // The rounded corners: quarter cylinders about the vertical lines
    // through the arcs' centres, u the angle from the first side's
    // direction to the second's (first x second = Z), v the height.
    const std::array<double, 2> corners[4] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (const auto& [sx, sy] : corners) {
        const Vec centre{sx > 0 ? b : R, sy > 0 ? b : R, 0};
        const Vec d1 = sx * sy > 0 ? Vec{sx, 0, 0} : Vec{0, sy, 0};
        const Vec d2 = sx * sy > 0 ? Vec{0, sy, 0} : Vec{sx, 0, 0};
        const Id cylinder = AddCylinderSurface(builder, centre, d1, d2, R, M_PI / 2.0, h);
        const auto uv = [=](Vec p) -> std::array<double, 2> {
            const Vec q = p - centre;
            return {std::atan2(Dot(q, d2), Dot(q, d1)), p.z};
        };
        // The arcs' p-lines run over the angle, the vertical ones over the
        // height.
        const auto range = [](const LoopSegment& s) { return s.from.z == s.to.z ? M_PI / 2.0 : 0.0; };
        const Vec p0 = centre + R * d1, p1 = centre + R * d2, up{0, 0, h};
        faces.push_back({cylinder, uv, range, {{p0, p1}, {p1, p1 + up}, {p1 + up, p0 + up}, {p0 + up, p0}}});
    }
    const std::vector<Id> outer = AddFaces(builder, faces, {{0, holeLoops[0]}, {1, holeLoops[1]}});
    // The holes' cylinders face into the holes and the bottom plane up:
    // reversed in the shell.
    std::vector<std::int16_t> orientations(faceIds.size(), 1);
    orientations.push_back(1);
    orientations.resize(faceIds.size() + outer.size(), -1);
    faceIds.insert(faceIds.end(), outer.begin(), outer.end());
    return AddShellToBody(builder, faceIds, orientations);
}

std::uint64_t CATTest_BRepFixtures::AddFilletedBox(CgmBRepBuilder& builder, double a, double b, double c, double r,
                                                   bool halfSections)
{
    // The rolling ball's centre runs along (s, b - r, c - r); each section
    // turns from P1 on the wall y = b to P2 on the top z = c, or halfway
    // for half sections, whose surface the driver completes.
    const double theta = halfSections ? M_PI / 4.0 : M_PI / 2.0;
    boost::intrusive_ptr<CATSchema_GenericFillet> fillet(new CATSchema_GenericFillet());
    fillet->sectionKnots.degree = 5;
    fillet->sectionKnots.knots = {0.0, a / 4.0, a};
    fillet->sectionKnots.multiplicities = {6, 1, 6};
    for (const double s : fillet->sectionKnots.knots) {
        const Vec centre{s, b - r, c - r};
        const Vec p1 = centre + r * Vec{0, 1, 0};
        const Vec p2 = centre + r * Vec{0, std::cos(theta), std::sin(theta)};
        fillet->list1.insert(fillet->list1.end(),
                             {p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, centre.x, centre.y, centre.z, theta});
        fillet->list2.insert(fillet->list2.end(), {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0});
        fillet->list3.insert(fillet->list3.end(), 10, 0.0);
    }
    fillet->uMin = 0.0;
    fillet->uMax = a;
    fillet->vMin = 0.0;
    fillet->vMax = 1.0;
    fillet->value1 = r;
    fillet->value4 = 2.0;
    builder.AddEntity(fillet, {});
    auto& surface = builder.Add<CATSchema_FilletSurface>({builder.LastId()});
    surface.filletType = halfSections ? 3 : 0;
    if (halfSections) {
        surface.typeShort = 1;
    }
    const Id filletSurface = builder.LastId();
    // The fillet's u is the spine's x, its v runs over [0, r] (full
    // sections) or [0, 2 r] (half sections) from P1 to P2.
    const double hi = halfSections ? 2.0 * r : r;
    const double y1 = b - r, z1 = c - r;
    const auto onFillet = [=](Vec p) -> std::array<double, 2> { return {p.x, p.z > z1 + 0.5 * r ? hi : 0.0}; };

    const Vec X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    std::vector<FaceSpec> faces;
    // The fillet: along the spine on the wall's side, across at x = a, back
    // on the top's side, across at x = 0.
    const Vec w0{0, b, z1}, wa{a, b, z1}, t0{0, y1, c}, ta{a, y1, c};
    faces.push_back({filletSurface, onFillet, [=](const LoopSegment& s) { return s.from.x == s.to.x ? hi : 0.0; },
                     {{w0, wa}, {wa, ta}, {ta, t0}, {t0, w0}}});
    const Vec o{0, 0, 0};
    const Id bottom = AddPlane(builder, o, Y, X, b, a);
    faces.push_back({bottom, OnPlane(o, Y, X), {}, {{o, {0, b, 0}}, {{0, b, 0}, {a, b, 0}}, {{a, b, 0}, {a, 0, 0}},
                                                     {{a, 0, 0}, o}}});
    const Id top = AddPlane(builder, {0, 0, c}, X, Y, a, b);
    faces.push_back({top, OnPlane({0, 0, c}, X, Y), {}, {{{0, 0, c}, {a, 0, c}}, {{a, 0, c}, ta}, {ta, t0},
                                                            {t0, {0, 0, c}}}});
    const Id front = AddPlane(builder, o, X, Z, a, c);
    faces.push_back({front, OnPlane(o, X, Z), {}, {{o, {a, 0, 0}}, {{a, 0, 0}, {a, 0, c}}, {{a, 0, c}, {0, 0, c}},
                                                   {{0, 0, c}, o}}});
    const Vec back0{0, b, 0};
    const Id back = AddPlane(builder, back0, Z, X, c, a);
    faces.push_back({back, OnPlane(back0, Z, X), {}, {{back0, w0}, {w0, wa}, {wa, {a, b, 0}}, {{a, b, 0}, back0}}});
    // The ends: each with the quarter arc about (y1, z1).
    const Id left = AddPlane(builder, o, Z, Y, c, b);
    faces.push_back({left, OnPlane(o, Z, Y), {}, {{o, {0, 0, c}}, {{0, 0, c}, t0}, {t0, w0, true, {0, y1, z1}},
                                                  {w0, back0}, {back0, o}}});
    const Vec ra{a, 0, 0};
    const Id right = AddPlane(builder, ra, Y, Z, b, c);
    faces.push_back({right, OnPlane(ra, Y, Z), {}, {{ra, {a, b, 0}}, {{a, b, 0}, wa}, {wa, ta, true, {a, y1, z1}},
                                                    {ta, {a, 0, c}}, {{a, 0, c}, ra}}});
    const std::vector<Id> ids = AddFaces(builder, faces);
    // The fillet's normal points to the ball's centre: reversed in the shell.
    std::vector<std::int16_t> orientations(ids.size(), -1);
    orientations[0] = 1;
    return AddShellToBody(builder, ids, orientations);
}

std::uint64_t CATTest_BRepFixtures::AddBox(CgmBRepBuilder& builder, double a, double b, double c,
                                           const SurfaceHook& surface)
{
    return AddShellToBody(builder, AddBoxFaces(builder, {0.0, 0.0, 0.0}, a, b, c, surface),
                          std::vector<std::int16_t>(6, -1));
}

std::uint64_t CATTest_BRepFixtures::AddNURBSLidBox(CgmBRepBuilder& builder, double margin, double weight)
{
    const std::uint64_t body = AddBox(builder, 40.0, 30.0, 20.0);
    const std::uint64_t top = 2;
    boost::intrusive_ptr<CATSchema_NURBSSurface> lid(new CATSchema_NURBSSurface());
    const double u0 = -margin, u1 = 40.0 + margin, v0 = -margin, v1 = 30.0 + margin;
    for (auto* knots : {&lid->uKnots, &lid->vKnots}) {
        knots->degree = 3;
        knots->multiplicities = {4, 4};
    }
    lid->uKnots.knots = {u0, u1};
    lid->vKnots.knots = {v0, v1};
    lid->uDegree = lid->vDegree = 3;
    lid->uOrder = lid->vOrder = 4;
    lid->poles.Resize(4, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            lid->poles(i, j) = {u0 + i * (u1 - u0) / 3.0, v0 + j * (v1 - v0) / 3.0, 20.0};
        }
    }
    if (weight > 0.0) {
        lid->weights.Resize(4, 4);
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                lid->weights(i, j) = weight;
            }
        }
    }
    builder.Replace(top, lid);
    SetLoopLimits(builder, {{top, {u0, v0}}});
    return body;
}

std::uint64_t CATTest_BRepFixtures::AddPlaneAsNURBS(CgmBRepBuilder& builder, std::uint64_t planeId, double margin)
{
    const auto& plane = static_cast<const CATSchema_Plane&>(builder.Source(planeId));
    const Vec o{plane.origin.x, plane.origin.y, plane.origin.z};
    const Vec u{plane.firstAxis.x, plane.firstAxis.y, plane.firstAxis.z};
    const Vec v{plane.secondAxis.x, plane.secondAxis.y, plane.secondAxis.z};
    const double u0 = plane.limits.uMin - margin, u1 = plane.limits.uMax + margin;
    const double v0 = plane.limits.vMin - margin, v1 = plane.limits.vMax + margin;
    boost::intrusive_ptr<CATSchema_NURBSSurface> nurbs(new CATSchema_NURBSSurface());
    for (auto* knots : {&nurbs->uKnots, &nurbs->vKnots}) {
        knots->degree = 3;
        knots->multiplicities = {4, 4};
    }
    nurbs->uKnots.knots = {u0, u1};
    nurbs->vKnots.knots = {v0, v1};
    nurbs->uDegree = nurbs->vDegree = 3;
    nurbs->uOrder = nurbs->vOrder = 4;
    nurbs->poles.Resize(4, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            const Vec p = o + (u0 + i * (u1 - u0) / 3.0) * u + (v0 + j * (v1 - v0) / 3.0) * v;
            nurbs->poles(i, j) = {p.x, p.y, p.z};
        }
    }
    builder.AddEntity(nurbs, {});
    return builder.LastId();
}

void CATTest_BRepFixtures::SetLoopLimits(CgmBRepBuilder& builder,
                                         const std::map<std::uint64_t, std::array<double, 2>>& firstKnots)
{
    for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
        auto* loop = dynamic_cast<CATSchema_Loop*>(&builder.Edit(id));
        if (loop == nullptr) {
            continue;
        }
        double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
        const std::array<double, 2>* first = nullptr;
        for (const std::uint64_t link : builder.LinkIds(id)) {
            if (const auto* line = dynamic_cast<const CATSchema_PLine*>(&builder.Source(link))) {
                if (const auto found = firstKnots.find(builder.LinkIds(link).at(0)); found != firstKnots.end()) {
                    first = &found->second;
                }
                for (const double t : {line->startParam, line->endParam}) {
                    uMin = std::min(uMin, line->origin.u + t * line->direction.u);
                    uMax = std::max(uMax, line->origin.u + t * line->direction.u);
                    vMin = std::min(vMin, line->origin.v + t * line->direction.v);
                    vMax = std::max(vMax, line->origin.v + t * line->direction.v);
                }
            }
        }
        // Streams up to 1703 give the limits as local values in the first
        // patch, which starts at the first knot.
        if (first != nullptr && builder.writer.version <= 1703) {
            uMin -= (*first)[0];
            uMax -= (*first)[0];
            vMin -= (*first)[1];
            vMax -= (*first)[1];
        }
        CATSchema_Loop::Limits limits;
        limits.limits = {uMin, uMax, vMin, vMax, false, 1, 1, 1, 1};
        limits.box = {true, {0, 0, 0, 40, 30, 20}};
        loop->limits = limits;
    }
}

std::uint64_t CATTest_BRepFixtures::AddShelledBox(CgmBRepBuilder& builder, double a, double b, double c, double t)
{
    const std::vector<Id> outer = AddBoxFaces(builder, {0.0, 0.0, 0.0}, a, b, c);
    // Each inner face: its plane moved out onto the outer face's plane, then
    // offset back in by the wall's thickness.
    const SurfaceHook inward = [t](CgmBRepBuilder& b, int, std::uint64_t plane) -> std::uint64_t {
        auto& moved = static_cast<CATSchema_Plane&>(b.Edit(plane));
        const CATSchema_MathDirection& u = moved.firstAxis;
        const CATSchema_MathDirection& v = moved.secondAxis;
        moved.origin.x += t * (u.y * v.z - u.z * v.y);
        moved.origin.y += t * (u.z * v.x - u.x * v.z);
        moved.origin.z += t * (u.x * v.y - u.y * v.x);
        b.Add<CATSchema_ProcOffsetSurface>({plane}).offset = -t;
        return b.LastId();
    };
    const std::vector<Id> inner = AddBoxFaces(builder, {t, t, t}, a - 2.0 * t, b - 2.0 * t, c - 2.0 * t, inward);
    builder.Add<CATSchema_Shell>(outer).orientations = std::vector<std::int16_t>(6, -1);
    const Id outerShell = builder.LastId();
    builder.Add<CATSchema_Shell>(inner).orientations = std::vector<std::int16_t>(6, 1);
    builder.Add<CATSchema_Volume>({outerShell, builder.LastId()});
    builder.Add<CATSchema_Lump>({builder.LastId()});
    builder.Add<CATSchema_Body>({builder.LastId()});
    return builder.LastId();
}

std::vector<std::uint64_t> CATTest_BRepFixtures::AddBoxFaces(CgmBRepBuilder& builder, const CATSchema_MathPoint& corner,
                                                             double a, double b, double c, const SurfaceHook& surface)
{
    // Each face: its origin, U and V (U x V the outward normal) and lengths.
    struct FaceSpec
    {
        Vec origin, u, v;
        double lu, lv;
    };
    FaceSpec specs[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, b, a}, {{0, 0, c}, {1, 0, 0}, {0, 1, 0}, a, b},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, a, c}, {{0, b, 0}, {0, 0, 1}, {1, 0, 0}, c, a},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, c, b}, {{a, 0, 0}, {0, 1, 0}, {0, 0, 1}, b, c},
    };
    for (auto& f : specs) {
        f.origin = f.origin + Vec{corner.x, corner.y, corner.z};
    }
    // Corners in counter-clockwise order in each face's parameters.
    std::vector<std::array<Vec, 4>> corners;
    for (const auto& f : specs) {
        corners.push_back({f.origin, f.origin + f.lu * f.u, f.origin + f.lu * f.u + f.lv * f.v, f.origin + f.lv * f.v});
    }
    auto key = [](Vec p) { return std::array<long, 3>{std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)}; };
    std::map<std::array<long, 3>, int> vertexIndex;
    std::vector<Vec> vertices;
    auto vertexOf = [&](Vec p) {
        auto [it, inserted] = vertexIndex.try_emplace(key(p), static_cast<int>(vertices.size()));
        if (inserted) {
            vertices.push_back(p);
        }
        return it->second;
    };
    // Edges by their vertices, oriented as first met; each with its faces.
    struct EdgeSpec
    {
        int from, to;
        std::vector<int> faces;
    };
    std::vector<EdgeSpec> edges;
    std::map<std::pair<int, int>, int> edgeIndex;
    std::vector<std::array<std::pair<int, int>, 4>> faceEdges(6); // (edge, sense)
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            const int from = vertexOf(corners[f][k]);
            const int to = vertexOf(corners[f][(k + 1) % 4]);
            const auto found = edgeIndex.find({to, from});
            if (found != edgeIndex.end()) {
                edges[found->second].faces.push_back(f);
                faceEdges[f][k] = {found->second, -1};
            } else {
                edgeIndex[{from, to}] = static_cast<int>(edges.size());
                faceEdges[f][k] = {static_cast<int>(edges.size()), 1};
                edges.push_back({from, to, {f}});
            }
        }
    }
    std::vector<Id> planes;
    for (const auto& f : specs) {
        auto& plane = builder.Add<CATSchema_Plane>();
        plane.origin = {f.origin.x, f.origin.y, f.origin.z};
        plane.firstAxis = {f.u.x, f.u.y, f.u.z};
        plane.secondAxis = {f.v.x, f.v.y, f.v.z};
        plane.uScale = plane.vScale = 1.0;
        plane.limits = {0.0, f.lu, 0.0, f.lv};
        planes.push_back(builder.LastId());
    }
    if (surface) {
        for (std::size_t f = 0; f < planes.size(); ++f) {
            planes[f] = surface(builder, static_cast<int>(f), planes[f]);
        }
    }
    // Per edge: a p-line on each face, the edge curve and its two ends.
    std::vector<std::map<int, Id>> plines(edges.size());
    std::vector<Id> curves, starts, ends;
    std::vector<std::vector<Id>> pointsAt(vertices.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const Vec from = vertices[edges[e].from];
        const Vec to = vertices[edges[e].to];
        const Vec d = to - from;
        const double length = std::sqrt(Dot(d, d));
        for (int f : edges[e].faces) {
            const Vec o = from - specs[f].origin;
            plines[e][f] = AddPLine(builder, planes[f], Dot(o, specs[f].u), Dot(o, specs[f].v),
                                    Dot(d, specs[f].u) / length, Dot(d, specs[f].v) / length, length);
        }
        curves.push_back(AddIntCurve(builder, plines[e][edges[e].faces[0]], plines[e][edges[e].faces[1]], length));
        starts.push_back(AddPoint(builder, curves.back(), 0.0));
        ends.push_back(AddPoint(builder, curves.back(), length));
        pointsAt[edges[e].from].push_back(starts.back());
        pointsAt[edges[e].to].push_back(ends.back());
    }
    const std::vector<Id> edgeIds = AddVerticesAndEdges(builder, pointsAt, edges, curves, starts, ends);
    std::vector<Id> faces;
    for (int f = 0; f < 6; ++f) {
        std::vector<Id> links;
        std::vector<CATSchema_Loop::EdgeSpec> senses;
        for (const auto& [edge, sense] : faceEdges[f]) {
            links.push_back(plines[edge][f]);
            links.push_back(edgeIds[edge]);
            senses.push_back({static_cast<std::int16_t>(sense), 1, 1});
        }
        builder.Add<CATSchema_Loop>(links).edges = senses;
        builder.Add<CATSchema_Face>({planes[f], builder.LastId()}).sense = 1;
        faces.push_back(builder.LastId());
    }
    return faces;
}

std::uint64_t CATTest_BRepFixtures::AddCylinder(CgmBRepBuilder& builder, double r, double h,
                                                const CATSchema_MathTransformation* transformation,
                                                const SurfaceHook& sideHook)
{
    auto transformed = [&](Id surface) {
        if (transformation == nullptr) {
            return surface;
        }
        auto& moved = builder.Add<CATSchema_LinearTransfoSurface>({surface});
        moved.transformation = *transformation;
        return builder.LastId();
    };
    const double* m = transformation != nullptr ? transformation->matrix : nullptr;
    const bool mirror = m != nullptr && m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                                                m[2] * (m[3] * m[7] - m[4] * m[6]) <
                                            0.0;
    const double turn = 2.0 * M_PI;
    std::vector<Id> planes;
    for (double z : {0.0, h}) {
        auto& plane = builder.Add<CATSchema_Plane>();
        plane.origin = {0.0, 0.0, z};
        plane.firstAxis = {1.0, 0.0, 0.0};
        plane.secondAxis = {0.0, 1.0, 0.0};
        plane.uScale = plane.vScale = 1.0;
        plane.limits = {-r, r, -r, r};
        planes.push_back(transformed(builder.LastId()));
    }
    // The file's u runs over the length of the circle: the U scale r / r.
    const Id cylinder = AddCylinderSurface(builder, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, r, turn, h);
    const Id side = transformed(sideHook ? sideHook(builder, 0, cylinder) : cylinder);
    // The two circles: a p-line along the cylinder's bottom or top, and a
    // p-circle on the plane, whose parameter is the angle (scale r / r).
    std::vector<Id> circleCurves, sideLines, circles;
    for (int i = 0; i < 2; ++i) {
        sideLines.push_back(AddPLine(builder, side, 0.0, i == 0 ? 0.0 : h, 1.0, 0.0, turn));
        auto& circle = builder.Add<CATSchema_PCircle>({planes[i]});
        circle.radius = r;
        circle.parameterScale = r;
        circle.endParam = turn;
        circles.push_back(builder.LastId());
        circleCurves.push_back(AddIntCurve(builder, sideLines.back(), circles.back(), turn));
    }
    // The seam: its use up the cylinder at u = 2 pi, and down at u = 0.
    const Id seamUp = AddPLine(builder, side, turn, 0.0, 0.0, 1.0, h);
    const Id seamDown = AddPLine(builder, side, 0.0, 0.0, 0.0, 1.0, h);
    const Id seamCurve = AddIntCurve(builder, seamUp, seamDown, h);
    const auto [bottom, top, seam] = AddSeamedRims(builder, circleCurves, seamCurve, turn, h);

    std::vector<Id> faces;
    for (int i = 0; i < 2; ++i) {
        builder.Add<CATSchema_Loop>({circles[i], i == 0 ? bottom : top}).edges = {{1, 1, 1}};
        builder.Add<CATSchema_Face>({planes[i], builder.LastId()}).sense = 1;
        faces.push_back(builder.LastId());
    }
    builder.Add<CATSchema_Loop>({sideLines[0], bottom, seamUp, seam, sideLines[1], top, seamDown, seam}).edges = {
        {1, 1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, 1}};
    builder.Add<CATSchema_Face>({side, builder.LastId()}).sense = 1;
    faces.push_back(builder.LastId());
    // The planes' normal is +Z: the bottom face is reversed in the shell.
    if (mirror) {
        return AddShellToBody(builder, faces, {-1, 1, 1});
    }
    return AddShellToBody(builder, faces, {1, -1, -1});
}

std::uint64_t CATTest_BRepFixtures::AddHemisphere(CgmBRepBuilder& builder, double r, double k)
{
    const double turn = 2.0 * M_PI;
    auto& plane = builder.Add<CATSchema_Plane>();
    plane.firstAxis = {1.0, 0.0, 0.0};
    plane.secondAxis = {0.0, 1.0, 0.0};
    plane.uScale = plane.vScale = 1.0;
    plane.limits = {-r, r, -r, r};
    const Id disc = builder.LastId();
    // The quarter arc over [0, 1]: its middle pole at the corner (r, 0, r)
    // with the weight cos(pi / 4).
    auto& arc = builder.Add<CATSchema_NURBSCurve>();
    arc.knots.degree = 2;
    arc.knots.knots = {0.0, 1.0};
    arc.knots.multiplicities = {3, 3};
    arc.poles = {{r, 0.0, 0.0}, {r, 0.0, r}, {0.0, 0.0, r}};
    if (k < 0.0) {
        std::swap(arc.poles[0], arc.poles[2]);
    }
    arc.weights = {1.0, std::sqrt(0.5), 1.0};
    arc.startParam = 0.0;
    arc.endParam = 1.0;
    auto& revolution = builder.Add<CATSchema_RevolutionSurface>({builder.LastId()});
    revolution.position.first = {1.0, 0.0, 0.0};
    revolution.position.second = {0.0, 1.0, 0.0};
    revolution.position.third = {0.0, 0.0, 1.0};
    revolution.vMin = 0.0;
    revolution.vMax = turn;
    revolution.uStart.local = 0.0;
    revolution.uEnd.local = 1.0;
    revolution.uScaleDivisor = 1.0;
    revolution.reparametrisationFactor = k;
    revolution.reparametrisationOffset = k < 0.0 ? 1.0 : 0.0;
    const Id side = builder.LastId();

    // The equator: a p-line of the revolution at u = 0 and a p-circle on
    // the disc; the pole: a p-line at u = 1 alone; the seam up at v = 0 and
    // down at v = 2 pi.
    const Id equatorLine = AddPLine(builder, side, 0.0, 0.0, 0.0, 1.0, turn);
    auto& circle = builder.Add<CATSchema_PCircle>({disc});
    circle.radius = r;
    circle.parameterScale = r;
    circle.endParam = turn;
    const Id equatorCircle = builder.LastId();
    const Id equatorCurve = AddIntCurve(builder, equatorLine, equatorCircle, turn);
    const Id poleLine = AddPLine(builder, side, 1.0, 0.0, 0.0, 1.0, turn);
    auto& pole = builder.Add<CATSchema_IntCurve>({poleLine});
    pole.startParam = 0.0;
    pole.endParam = turn;
    const Id poleCurve = builder.LastId();
    const Id seamUp = AddPLine(builder, side, 0.0, 0.0, 1.0, 0.0, 1.0);
    const Id seamDown = AddPLine(builder, side, 0.0, turn, 1.0, 0.0, 1.0);
    const Id seamCurve = AddIntCurve(builder, seamUp, seamDown, 1.0);
    const Id equatorStart = AddPoint(builder, equatorCurve, 0.0);
    const Id equatorEnd = AddPoint(builder, equatorCurve, turn);
    const Id poleStart = AddPoint(builder, poleCurve, 0.0);
    const Id poleEnd = AddPoint(builder, poleCurve, turn);
    const Id seamStart = AddPoint(builder, seamCurve, 0.0);
    const Id seamEnd = AddPoint(builder, seamCurve, 1.0);
    builder.Add<CATSchema_MacroPoint>({equatorStart, equatorEnd, seamStart});
    builder.Add<CATSchema_Vertex>({builder.LastId()});
    const Id low = builder.LastId();
    builder.Add<CATSchema_MacroPoint>({poleStart, poleEnd, seamEnd});
    builder.Add<CATSchema_Vertex>({builder.LastId()});
    const Id high = builder.LastId();
    builder.Add<CATSchema_Edge>({equatorCurve, low, low, equatorStart, equatorEnd});
    const Id equator = builder.LastId();
    builder.Add<CATSchema_Edge>({poleCurve, high, high, poleStart, poleEnd});
    const Id poleEdge = builder.LastId();
    builder.Add<CATSchema_Edge>({seamCurve, low, high, seamStart, seamEnd});
    const Id seam = builder.LastId();

    builder.Add<CATSchema_Loop>({equatorCircle, equator}).edges = {{1, 1, 1}};
    builder.Add<CATSchema_Face>({disc, builder.LastId()}).sense = 1;
    const Id discFace = builder.LastId();
    // Counter-clockwise in the file's (u, v), as the tube's sides.
    builder.Add<CATSchema_Loop>({seamUp, seam, poleLine, poleEdge, seamDown, seam, equatorLine, equator}).edges = {
        {1, 1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, 1}};
    builder.Add<CATSchema_Face>({side, builder.LastId()}).sense = 1;
    const Id dome = builder.LastId();
    // The disc's normal is +Z: reversed in the shell.
    return AddShellToBody(builder, {dome, discFace}, {-1, 1});
}

namespace {

// One face over [0, a] x [0, b] of a surface's parameters, its sides p-lines
// of that surface alone run counter-clockwise (along u at v = 0, up at
// u = a, back at v = b, down at u = 0), as a shell of its own in a body.
Id AddStripFace(CgmBRepBuilder& builder, Id surface, double a, double b)
{
    struct Side
    {
        double u, v, du, dv, length;
    };
    const Side sides[4] = {{0, 0, 1, 0, a}, {a, 0, 0, 1, b}, {a, b, -1, 0, a}, {0, b, 0, -1, b}};
    std::vector<Id> lines, curves, starts, ends;
    for (const Side& side : sides) {
        lines.push_back(AddPLine(builder, surface, side.u, side.v, side.du, side.dv, side.length));
        auto& curve = builder.Add<CATSchema_IntCurve>({lines.back()});
        curve.startParam = 0.0;
        curve.endParam = side.length;
        curves.push_back(builder.LastId());
        starts.push_back(AddPoint(builder, curves.back(), 0.0));
        ends.push_back(AddPoint(builder, curves.back(), side.length));
    }
    // Corner k: where side k starts and side k - 1 ends.
    std::vector<Id> corners;
    for (int k = 0; k < 4; ++k) {
        builder.Add<CATSchema_MacroPoint>({starts[k], ends[(k + 3) % 4]});
        builder.Add<CATSchema_Vertex>({builder.LastId()});
        corners.push_back(builder.LastId());
    }
    std::vector<Id> links;
    for (int k = 0; k < 4; ++k) {
        builder.Add<CATSchema_Edge>({curves[k], corners[k], corners[(k + 1) % 4], starts[k], ends[k]});
        links.push_back(lines[k]);
        links.push_back(builder.LastId());
    }
    builder.Add<CATSchema_Loop>(links).edges = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    builder.Add<CATSchema_Face>({surface, builder.LastId()}).sense = 1;
    return AddShellToBody(builder, {builder.LastId()}, {-1});
}

} // namespace

std::uint64_t CATTest_BRepFixtures::AddRuledStrip(CgmBRepBuilder& builder, const Rail& first, const Rail& second,
                                                  double vMax)
{
    boost::intrusive_ptr<CATSchema_GenericRuledSurface> ruled(new CATSchema_GenericRuledSurface());
    ruled->sectionKnots.degree = 5;
    ruled->sectionKnots.knots = {0.0, 0.5, 1.0};
    ruled->sectionKnots.multiplicities = {6, 3, 6};
    for (const double t : ruled->sectionKnots.knots) {
        for (const Rail* rail : {&first, &second}) {
            const std::array<double, 9> d = (*rail)(t);
            ruled->list1.insert(ruled->list1.end(), {d[0], d[1], d[2]});
            ruled->list2.insert(ruled->list2.end(), {d[3], d[4], d[5]});
            ruled->list3.insert(ruled->list3.end(), {d[6], d[7], d[8]});
        }
    }
    ruled->uMin = 0.0;
    ruled->uMax = 1.0;
    ruled->vMin = 0.0;
    ruled->vMax = vMax;
    ruled->value1 = 0.0;
    ruled->value2 = 2.0;
    builder.AddEntity(ruled, {});
    return AddStripFace(builder, builder.LastId(), 1.0, 2.0);
}

std::uint64_t CATTest_BRepFixtures::AddTabulatedStrip(CgmBRepBuilder& builder, const Rail& profile,
                                                      const CATSchema_MathDirection& direction, double height)
{
    auto& spline = builder.Add<CATSchema_SplineCurve>();
    spline.knots.degree = 5;
    spline.knots.knots = {0.0, 0.5, 1.0};
    spline.knots.multiplicities = {6, 3, 6};
    for (const double t : spline.knots.knots) {
        const std::array<double, 9> d = profile(t);
        spline.points.push_back({d[0], d[1], d[2]});
        spline.tangents.push_back({d[3], d[4], d[5]});
        spline.secondVectors.push_back({d[6], d[7], d[8]});
    }
    auto& tabulated = builder.Add<CATSchema_TabulatedCylinder>({builder.LastId()});
    tabulated.direction = direction;
    tabulated.vMin = 0.0;
    tabulated.vMax = height;
    tabulated.reparametrisationFactor = 1.0;
    tabulated.end.local = 1.0;
    return AddStripFace(builder, builder.LastId(), 1.0, height);
}

std::uint64_t CATTest_BRepFixtures::AddTube(CgmBRepBuilder& builder, double R, double r, double h, bool nested)
{
    const double turn = 2.0 * M_PI;
    std::vector<Id> planes;
    for (double z : {0.0, h}) {
        auto& plane = builder.Add<CATSchema_Plane>();
        plane.origin = {0.0, 0.0, z};
        plane.firstAxis = {1.0, 0.0, 0.0};
        plane.secondAxis = {0.0, 1.0, 0.0};
        plane.uScale = plane.vScale = 1.0;
        plane.limits = {-R, R, -R, R};
        planes.push_back(builder.LastId());
    }
    // The file's (u, v) on the revolution: u along the profile (the height),
    // v the angle.
    auto& profile = builder.Add<CATSchema_Line>();
    profile.origin = {R, 0.0, 0.0};
    profile.direction = {0.0, 0.0, 1.0};
    profile.startParam = 0.0;
    profile.endParam = h;
    auto& revolution = builder.Add<CATSchema_RevolutionSurface>({builder.LastId()});
    revolution.position.first = {1.0, 0.0, 0.0};
    revolution.position.second = {0.0, 1.0, 0.0};
    revolution.position.third = {0.0, 0.0, 1.0};
    revolution.vMin = 0.0;
    revolution.vMax = turn;
    revolution.uStart.local = 0.0;
    revolution.uEnd.local = h;
    revolution.uScaleDivisor = 1.0;
    revolution.reparametrisationFactor = 1.0;
    const Id outerSurface = builder.LastId();
    const Id ownSurface = AddCylinderSurface(builder, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, r, turn, h);
    Id offsetFrom = outerSurface;
    double distance = R - r;
    if (nested) {
        builder.Add<CATSchema_OffsetSurface>({ownSurface, outerSurface}).offset = 1.0;
        offsetFrom = builder.LastId();
        distance -= 1.0;
    }
    auto& inner = builder.Add<CATSchema_OffsetSurface>({ownSurface, offsetFrom});
    inner.offset = distance;
    inner.limits = {0.0, h, 0.0, turn};
    const Id innerSurface = builder.LastId();

    // Per side (outer, inner): the circles at the bottom and the top, each a
    // p-line of the side at u = 0 or h and a p-circle on the plane, and the
    // seam up at v = 0 and down at v = 2 pi.
    std::vector<Id> faces;
    std::vector<std::vector<Id>> planeLoops(2);
    for (const Id side : {outerSurface, innerSurface}) {
        const double radius = side == outerSurface ? R : r;
        std::vector<Id> circleCurves, sideLines, circles;
        for (int i = 0; i < 2; ++i) {
            sideLines.push_back(AddPLine(builder, side, i == 0 ? 0.0 : h, 0.0, 0.0, 1.0, turn));
            auto& circle = builder.Add<CATSchema_PCircle>({planes[i]});
            circle.radius = radius;
            circle.parameterScale = radius;
            circle.endParam = turn;
            circles.push_back(builder.LastId());
            circleCurves.push_back(AddIntCurve(builder, sideLines.back(), circles.back(), turn));
        }
        const Id seamUp = AddPLine(builder, side, 0.0, 0.0, 1.0, 0.0, h);
        const Id seamDown = AddPLine(builder, side, 0.0, turn, 1.0, 0.0, h);
        const Id seamCurve = AddIntCurve(builder, seamUp, seamDown, h);
        const auto [bottom, top, seam] = AddSeamedRims(builder, circleCurves, seamCurve, turn, h);
        // The outer circles run counter-clockwise on the planes, the holes
        // clockwise.
        const std::int16_t around = side == outerSurface ? 1 : -1;
        for (int i = 0; i < 2; ++i) {
            builder.Add<CATSchema_Loop>({circles[i], i == 0 ? bottom : top}).edges = {{around, 1, 1}};
            planeLoops[i].push_back(builder.LastId());
        }
        // Counter-clockwise in the file's (u, v): up the seam at v = 0, the
        // top circle, down the seam at v = 2 pi, the bottom circle back.
        builder.Add<CATSchema_Loop>({seamUp, seam, sideLines[1], top, seamDown, seam, sideLines[0], bottom}).edges = {
            {1, 1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, 1}};
        builder.Add<CATSchema_Face>({side, builder.LastId()}).sense = 1;
        faces.push_back(builder.LastId());
    }
    for (int i = 0; i < 2; ++i) {
        builder.Add<CATSchema_Face>({planes[i], planeLoops[i][0], planeLoops[i][1]}).sense = 1;
        faces.push_back(builder.LastId());
    }
    // The planes' normal is +Z: the bottom face is reversed in the shell.
    return AddShellToBody(builder, faces, {-1, 1, 1, -1});
}

} // namespace ferrox::internal::test
