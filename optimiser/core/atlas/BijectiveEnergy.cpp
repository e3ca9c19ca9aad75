/*
 * Computes the energy of a chart's UV layout with its gradient, and how far the layout may move
 * along a direction before a triangle collapses or the boundary touches itself. The constructor
 * gathers the rest shape of the triangles from the 3D positions and the boundary from the halfedge
 * mesh. evaluate sums a distortion term and a boundary barrier, both adding into the same
 * gradient. maxInjectiveStep takes the earliest triangle collapse as the limit within which
 * boundary contacts are searched. Coordinates, directions and gradients hold two interleaved
 * values per UV vertex.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "atlas/ChartGeometry.h"
#include "atlas/ForwardBijective.h"
#include "atlas/UVGrid.h"

namespace tsn {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct V2 {
    double x, y;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator*(double s, V2 a) { return {s * a.x, s * a.y}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }

V2 at(const double* x, std::uint64_t i) { return {x[2 * i], x[2 * i + 1]}; }
void add(double* g, std::uint64_t i, V2 v) {
    g[2 * i] += v.x;
    g[2 * i + 1] += v.y;
}

// Takes the cosine of an angle, not the angle: 0.6 gives 0.6 / 0.8 = 0.75. At a cosine of 1 or -1
// the divisor is zero and the result infinite.
double cotangentOf(double c) { return c / std::sqrt(1.0 - c * c); }

UVBox boxOfVertices(const double* x, const std::vector<std::uint64_t>& vertices) {
    UVBox box;
    for (std::uint64_t v : vertices) box.extend(x[2 * v], x[2 * v + 1]);
    return box;
}

} // namespace

// Smallest h > 0 with a*h*h + b*h + c = 0, or infinity when there is none. For 1, -3, 2 the
// radicand is 0.25 and the roots are 1 and 2, so the result is 1. A root at exactly zero does not
// count.
double smallestPositiveRoot(double a, double b, double c) {
    if (a != 0.0 || std::isnan(a)) {
        const double radicand = (b / a) * (b / a) / 4 - c / a;
        // Written as a negation so that NaN coefficients, which the test above sends here, also
        // end as no root.
        if (!(radicand >= 0.0)) return kInfinity;
        const double root = std::sqrt(radicand);
        const double r1 = -b / (2 * a) - root, r2 = -b / (2 * a) + root;
        if (r1 > 0 && r2 > 0) return std::min(r1, r2);
        if (r1 > 0) return r1;
        if (r2 > 0) return r2;
        return kInfinity;
    }
    if (b != 0.0 && -c / b > 0) return -c / b;
    return kInfinity;
}

BijectiveEnergy::BijectiveEnergy(const Chart& chart, const DoubleVector& positions, const HalfedgeMesh& mesh) {
    PositionBox box;
    chartPositionBounds(chart, positions, box);
    const double extent = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    // Scales the chart so that the longest side of its 3D box is 1, which makes the energy
    // independent of the model's units. A chart without extent keeps its scale instead of dividing
    // by zero.
    const double s = extent > 0.0 ? 1.0 / extent : 1.0;
    vertexCount = chart.uvs.size() / 2;
    auto point = [&](std::size_t v, int j) { return s * positions[3 * v + j]; };
    const std::size_t n = chart.uvIndices.size() / 3;
    triangles.resize(n);
    for (std::size_t t = 0; t < n; ++t) {
        TriangleRest& r = triangles[t];
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            // The same corner supplies the UV index, which addresses x and the gradient later, and
            // the position index, which is needed only for the rest shape here.
            r.vertices[k] = chart.uvIndices[3 * t + k];
            for (int j = 0; j < 3; ++j) p[k][j] = point(chart.vertexIndices[3 * t + k], j);
        }
        double e1[3], e2[3], e3[3];
        for (int j = 0; j < 3; ++j) {
            e1[j] = p[1][j] - p[0][j];
            e2[j] = p[2][j] - p[0][j];
            e3[j] = p[2][j] - p[1][j];
        }
        auto d3 = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        r.area = 0.5 * std::sqrt(d3(c, c));
        r.length1Squared = d3(e1, e1);
        r.length2Squared = d3(e2, e2);
        r.dot12 = d3(e1, e2);
        const double l1 = std::sqrt(r.length1Squared), l2 = std::sqrt(r.length2Squared), l3 = std::sqrt(d3(e3, e3));
        r.cotangents[0] = cotangentOf(r.dot12 / (l1 * l2));
        // At corner 1 the edges leaving it are -e1 and e3, hence the minus sign; at corner 2 they
        // are -e2 and -e3, whose signs cancel.
        r.cotangents[1] = cotangentOf(-d3(e1, e3) / (l1 * l3));
        r.cotangents[2] = cotangentOf(d3(e2, e3) / (l2 * l3));
    }
    std::vector<std::uint64_t> uvToPosition;
    uvToPositionMap(chart, uvToPosition);
    double total = 0.0;
    const std::size_t pairs = mesh.halfedges.size() / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        total += edgeLength3D(uvToPosition[mesh.halfedges[2 * k].vertex], uvToPosition[mesh.halfedges[2 * k + 1].vertex],
                              positions);
    }
    // Halfedges 2k and 2k + 1 form one edge, so each edge counts once. The lengths come from
    // unscaled positions, and the scale is applied here to match the triangles.
    meanEdgeLength = pairs > 0 ? s * total / static_cast<double>(pairs) : 0.0;
    // Bounds the walk below, so that next links that never lead back to the start cannot loop
    // forever.
    const std::size_t guard = mesh.halfedges.size() + 1;
    for (std::uint32_t loop : mesh.boundaryLoops) {
        std::uint32_t h = loop;
        for (std::size_t step = 0; step < guard; ++step) {
            // Flipping the lowest bit gives the other half of the pair: 6 and 7 are partners. The
            // edge is stored as two consecutive entries, which the loops over boundaryEdges rely
            // on by stepping in twos.
            boundaryEdges.push_back(mesh.halfedges[h ^ 1u].vertex);
            boundaryEdges.push_back(mesh.halfedges[h].vertex);
            h = mesh.halfedges[h].next;
            if (h == loop || h == kNoIndex) break;
        }
    }
    for (std::uint64_t v = 0; v < mesh.vertexHalfedge.size(); ++v) {
        // Relies on the mesh keeping, for each boundary vertex, a halfedge that belongs to no
        // triangle corner.
        if (mesh.halfedges[mesh.vertexHalfedge[v]].corner == kNoIndex) boundaryVertices.push_back(v);
    }
}

// Sums c * gTerm per triangle, where gTerm is the Dirichlet energy of the map and c adds that of
// its inverse. A triangle of rest area A laid out undistorted gives 2 * 2A = 4A; at twice the size
// it gives 1.0625 * 8A = 8.5A. The gradient is added to g, which the caller must have cleared.
double BijectiveEnergy::symmetricDirichlet(const double* x, double* g) const {
    double energy = 0.0;
    for (const TriangleRest& r : triangles) {
        const V2 p0 = at(x, r.vertices[0]), p1 = at(x, r.vertices[1]), p2 = at(x, r.vertices[2]);
        const V2 u1 = p1 - p0, u2 = p2 - p0;
        const double signedArea = 0.5 * cross(u1, u2);
        const double area = std::fabs(signedArea);
        const double a = r.area;
        // NaN arises when rest area and UV area are both zero. A zero UV area alone gives a
        // non-finite energy, which evaluate rejects.
        if (std::isnan(a * a / (area * area * area))) return -1.0;
        const double c = 1.0 + a * a / (area * area);
        const double gTerm = (dot(u2, u2) * r.length1Squared + dot(u1, u1) * r.length2Squared) / (4 * a) -
                             dot(u1, u2) * r.dot12 / (2 * a);
        energy += c * gTerm;
        const double k0 = r.cotangents[0], k1 = r.cotangents[1], k2 = r.cotangents[2];
        // Gradient of gTerm in cotangent form: each edge is weighted by the cotangent of the rest
        // angle opposite to it.
        const V2 dg0 = k1 * (p0 - p2) + k2 * (p0 - p1);
        const V2 dg1 = k2 * (p1 - p0) + k0 * (p1 - p2);
        const V2 dg2 = k0 * (p2 - p1) + k1 * (p2 - p0);
        // d(signed area)/dp for a counter-clockwise triangle.
        const double f = -2 * a * a / (area * area * area);
        const V2 da0{0.5 * (p1.y - p2.y), 0.5 * (p2.x - p1.x)};
        const V2 da1{0.5 * (p2.y - p0.y), 0.5 * (p0.x - p2.x)};
        const V2 da2{0.5 * (p0.y - p1.y), 0.5 * (p1.x - p0.x)};
        add(g, r.vertices[0], c * dg0 + (gTerm * f) * da0);
        add(g, r.vertices[1], c * dg1 + (gTerm * f) * da1);
        add(g, r.vertices[2], c * dg2 + (gTerm * f) * da2);
    }
    return energy;
}

// Adds (eps / d - 1) squared for each boundary vertex closer than eps to a boundary edge it is not
// an end of. At d = eps / 2 that is 1, at eps / 4 it is 9. Value and slope both reach zero at d =
// eps, so pairs enter and leave without a jump.
double BijectiveEnergy::boundaryBarrier(const double* x, double* g) const {
    const double eps = meanEdgeLength / 4;
    if (boundaryVertices.empty() || !(eps > 0.0)) return 0.0;
    UVGrid grid;
    grid.columns = grid.rows = 32;
    grid.box = boxOfVertices(x, boundaryVertices);
    // Widened by eps so that the enlarged search boxes of the edges still fall within the grid.
    grid.box = {grid.box.minU - eps, grid.box.minV - eps, grid.box.maxU + eps, grid.box.maxV + eps};
    for (std::uint64_t v : boundaryVertices) grid.insertBox(v, {x[2 * v], x[2 * v + 1], x[2 * v], x[2 * v + 1]});
    double barrier = 0.0;
    std::vector<GridCellRange> ranges;
    for (std::size_t e = 0; e + 1 < boundaryEdges.size(); e += 2) {
        const std::uint64_t q = boundaryEdges[e], r = boundaryEdges[e + 1];
        const V2 pq = at(x, q), pr = at(x, r);
        const V2 edge = pr - pq;
        const double length2 = dot(edge, edge);
        // The projection below divides by the squared length, so an edge without length is left
        // out.
        if (!(length2 > 0.0)) continue;
        UVBox box;
        box.extend(pq.x, pq.y);
        box.extend(pr.x, pr.y);
        ranges.clear();
        collectGridCellRanges(grid, grid.column(std::max(box.minU - eps, grid.box.minU)),
                              grid.row(std::max(box.minV - eps, grid.box.minV)),
                              grid.column(std::min(box.maxU + eps, grid.box.maxU)),
                              grid.row(std::min(box.maxV + eps, grid.box.maxV)), ranges);
        for (const auto& [begin, end] : ranges) {
            for (const std::uint64_t* it = begin; it != end; ++it) {
                const std::uint64_t p = *it;
                if (p == q || p == r) continue;
                const V2 pp = at(x, p);
                // Position of the foot of p along the edge, 0 at q and 1 at r. Outside that range
                // the nearest point is an end, and only that end and p receive a gradient.
                const double t = dot(pp - pq, edge) / length2;
                double d;
                V2 dp, dq{0, 0}, dr{0, 0}; // gradient of d
                if (t <= 0) {
                    const V2 w = pp - pq;
                    d = std::sqrt(dot(w, w));
                    dp = (1 / d) * w;
                    dq = (-1 / d) * w;
                } else if (t >= 1) {
                    const V2 w = pp - pr;
                    d = std::sqrt(dot(w, w));
                    dp = (1 / d) * w;
                    dr = (-1 / d) * w;
                } else {
                    const double l = std::sqrt(length2);
                    const V2 unit = (1 / l) * edge;
                    const V2 w = pp - pq;
                    const double signedD = cross(unit, w);
                    d = std::fabs(signedD);
                    const double sign = signedD >= 0 ? 1.0 : -1.0;
                    // d = |cross(r - q, p - q)| / |r - q|.
                    const V2 normal{-unit.y, unit.x};
                    dp = sign * normal;
                    // The ends share the opposite of p's gradient by their closeness to the foot:
                    // at t = 0.25 r takes 0.25 of it and q 0.75. The three sum to zero, since
                    // moving all points together leaves d unchanged.
                    dr = (sign * -t) * normal;
                    dq = (sign * (t - 1)) * normal;
                }
                if (!(d < eps) || !(d > 0.0)) continue;
                const double ratio = eps / d - 1;
                barrier += ratio * ratio;
                // Derivative of the squared ratio by d; it is negative, so descending the gradient
                // pushes the pair apart.
                const double factor = -2 * eps * ratio / (d * d);
                add(g, p, factor * dp);
                add(g, q, factor * dq);
                add(g, r, factor * dr);
            }
        }
    }
    return barrier;
}

// Overwrites g, which needs 2 * vertexCount entries. A result of -1 marks a layout that cannot be
// evaluated; g is then only partly filled and must not be used.
double BijectiveEnergy::evaluate(const double* x, double* g) const {
    std::fill(g, g + 2 * vertexCount, 0.0);
    const double e = symmetricDirichlet(x, g);
    if (e < 0 || !std::isfinite(e)) return -1.0;
    const double b = boundaryBarrier(x, g);
    if (b < 0 || !std::isfinite(b)) return -1.0;
    return e + b;
}

// Twice the signed area of a triangle at step h is the cross product of its moved edges, a
// quadratic in h whose first positive root is the collapse. Edges (1, 0) and (0, 1), with the
// second moving by (0, -0.5), give 1 - 0.5h and so h = 2.
double triangleCollapseTime(const BijectiveEnergy& energy, const double* x, const double* d) {
    double limit = kInfinity;
    for (const TriangleRest& r : energy.triangles) {
        const V2 p0 = at(x, r.vertices[0]), p1 = at(x, r.vertices[1]), p2 = at(x, r.vertices[2]);
        const V2 d0 = at(d, r.vertices[0]), d1 = at(d, r.vertices[1]), d2 = at(d, r.vertices[2]);
        const V2 u1 = p1 - p0, u2 = p2 - p0, w1 = d1 - d0, w2 = d2 - d0;
        limit = std::min(limit, smallestPositiveRoot(cross(w1, w2), cross(u1, w2) + cross(w1, u2), cross(u1, u2)));
    }
    // A finite bound is needed even if nothing collapses, because the boundary search multiplies
    // the directions by it.
    return energy.triangles.empty() || limit == kInfinity ? 10000.0 : limit;
}

double BijectiveEnergy::maxBoundaryStep(const double* x, const double* d, double limit) const {
    if (boundaryVertices.empty()) return limit;
    UVGrid grid;
    grid.columns = grid.rows = 32;
    grid.box = boxOfVertices(x, boundaryVertices);
    // Vertices are filed by their whole path up to limit, and each edge looks up the box around
    // the paths of its two ends, so that only pairs which may meet are solved.
    for (std::uint64_t v : boundaryVertices) {
        grid.insertSegment(v, {x[2 * v], x[2 * v + 1]}, {x[2 * v] + limit * d[2 * v], x[2 * v + 1] + limit * d[2 * v + 1]});
    }
    double h = limit;
    std::vector<GridCellRange> ranges;
    std::vector<std::uint64_t> testedFor(vertexCount, ~0ull);
    for (std::size_t e = 0; e + 1 < boundaryEdges.size(); e += 2) {
        const std::uint64_t q = boundaryEdges[e], r = boundaryEdges[e + 1];
        UVBox box;
        for (std::uint64_t v : {q, r}) {
            box.extend(x[2 * v], x[2 * v + 1]);
            box.extend(x[2 * v] + limit * d[2 * v], x[2 * v + 1] + limit * d[2 * v + 1]);
        }
        ranges.clear();
        collectGridCellRanges(grid, grid.column(std::max(box.minU, grid.box.minU)), grid.row(std::max(box.minV, grid.box.minV)),
                              grid.column(std::min(box.maxU, grid.box.maxU)), grid.row(std::min(box.maxV, grid.box.maxV)),
                              ranges);
        const V2 pq = at(x, q), dq = at(d, q);
        const V2 edge = at(x, r) - pq, moveEdge = at(d, r) - dq;
        for (const auto& [begin, end] : ranges) {
            for (const std::uint64_t* it = begin; it != end; ++it) {
                const std::uint64_t p = *it;
                // A path can lie in several cells and so turn up repeatedly for one edge. Storing
                // the edge last tested avoids clearing the marks between edges; the initial value
                // matches no edge.
                if (p == q || p == r || testedFor[p] == e) continue;
                testedFor[p] = e;
                const V2 offset = at(x, p) - pq, moveOffset = at(d, p) - dq;
                // Finds when p lies on the line through q and r, everything taken relative to q so
                // that shared motion drops out.
                const double w = smallestPositiveRoot(cross(moveEdge, moveOffset),
                                                      cross(edge, moveOffset) + cross(moveEdge, offset), cross(edge, offset));
                if (!(w < h)) continue;
                const V2 edgeAt = edge + w * moveEdge, offsetAt = offset + w * moveOffset;
                // On the line is not yet on the edge. With the edge at (2, 0), an offset of (0.5,
                // 0) gives 0.25 and lowers h, while (3, 0) gives 1.5 and passes beyond the end.
                // The y coordinates serve when the edge is vertical.
                const double along = edgeAt.x != 0.0 ? offsetAt.x / edgeAt.x : offsetAt.y / edgeAt.y;
                if (along >= 0.0 && along <= 1.0) h = w;
            }
        }
    }
    return h;
}

double BijectiveEnergy::maxInjectiveStep(const double* x, const double* d) const {
    const double t = triangleCollapseTime(*this, x, d);
    // Stops just short of the first contact, where an area or a distance would be zero: a limit of
    // 2 becomes 1.9998.
    return 0.9999 * maxBoundaryStep(x, d, t);
}

} // namespace tsn
