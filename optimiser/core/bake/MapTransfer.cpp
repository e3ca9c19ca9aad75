/*
 * Bakes the attributes of a source surface into the texels of a target's UV layout. The texel pass
 * looks up sub-texel sample points in the layout, casts a transfer ray for each one found,
 * collects the sampled colours in one list per map, and stores the averages. It marks the filled
 * texels in a coverage view. The edge pass then walks the border and seam edges and fills texels
 * that coverage still shows as empty, so it has to run second. Both passes run in parallel with
 * lists owned by each thread, and carry exceptions out of the parallel regions by hand.
 */
#include "bake/MapTransfer.h"

#include "bake/SourceSampling.h"
#include "bake/TransferRay.h"
#include "base/CoreLog.h"
#include "base/ParallelWork.h"
#include "image/TexelAccess.h"
#include "raycast/TiledLayoutScene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include <omp.h>

namespace tsn {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr double kLargest = std::numeric_limits<double>::max();
// Texels a worker of the texel pass finishes before it adds them to the
// shared count (and thread 0 considers a progress report).
constexpr std::uint64_t kProgressBatch = 64;

bool isTangentKind(BakeMapKind kind) { return kind == 5 || kind == 7 || kind == 8; }
// Decides whether a map is stored with signed encoding in the 8-bit RGB and RGBA formats; both
// passes use the same test, so their texels agree.
bool isNormalKind(BakeMapKind kind) { return kind >= 4 && kind <= 9; }

double channelOf(const Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : k == 2 ? c.b : c.a; }

Color meanOf(const std::vector<Color>& list) {
    double sum[4] = {0, 0, 0, 0};
    for (const Color& c : list) {
        for (int k = 0; k < 4; ++k) sum[k] += channelOf(c, k);
    }
    const double m = double(list.size());
    // Skipping zero sums also covers an empty list, which yields zeros instead of 0 / 0.
    for (double& s : sum) {
        if (s != 0.0) s /= m;
    }
    return {sum[0], sum[1], sum[2], sum[3]};
}

// Turns the tangent normals of one texel into the stored value. If fewer than half of the n
// samples gave a normal, the flat normal is used: with n = 16, 7 entries give (0, 0, 1) and 8 are
// averaged. Dividing x and y by the scale flattens the normal for scales above 1, and the length
// is then restored: (0.6, 0, 0.8) at scale 2 becomes (0.3, 0, 0.8) and ends near (0.351, 0,
// 0.936).
Color finishTangentNormal(const std::vector<Color>& list, std::size_t n, double normalMapScale) {
    Color value = averageTangentNormals(list, n);
    if (list.size() < n / 2) return {0, 0, 1, 1};
    if (normalMapScale != 1.0) {
        value.r /= normalMapScale;
        value.g /= normalMapScale;
        const double l = std::sqrt(value.r * value.r + value.g * value.g + value.b * value.b);
        if (l > 0.0) {
            value.r /= l;
            value.g /= l;
            value.b /= l;
        }
    }
    return value;
}

// The weights of (u, v) with respect to a UV triangle, extrapolated.
void chartWeights(const BakeUVs& uvs, std::uint32_t triangle, double u, double v, double& w0, double& w1) {
    // Both weights stay 0 when the triangle is out of range or has no area, which puts all the
    // weight on corner 2. Nothing is clamped: for corners (0, 0), (1, 0), (0, 1) the point (2, 0)
    // gets w0 = -1 and w1 = 2.
    w0 = w1 = 0.0;
    // Widened to 64 bits first, as the all-ones triangle times 3 would wrap in 32 bits and could
    // pass the test.
    if (std::uint64_t(triangle) * 3 + 2 >= uvs.uvIndices.size()) return;
    double c[3][2];
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t i = std::uint64_t(uvs.uvIndices[std::size_t(triangle) * 3 + std::size_t(k)]) * 3;
        if (i + 1 >= uvs.uvs.size()) return;
        c[k][0] = uvs.uvs[i];
        c[k][1] = uvs.uvs[i + 1];
    }
    const double d = (c[0][0] - c[2][0]) * (c[1][1] - c[2][1]) - (c[1][0] - c[2][0]) * (c[0][1] - c[2][1]);
    if (d == 0.0) return;
    w0 = ((u - c[2][0]) * (c[1][1] - c[2][1]) - (v - c[2][1]) * (c[1][0] - c[2][0])) / d;
    w1 = ((v - c[2][1]) * (c[0][0] - c[2][0]) - (u - c[2][0]) * (c[0][1] - c[2][1])) / d;
}

// One walked UV edge: the triangle's UV corners, the edge from corner h to
// the next, and a neighbour across a seam with its corners unfolded into
// this chart.
struct EdgeRecord {
    std::uint32_t triangle = kNone;
    double corners[3][2] = {};
    int h = 0;
    std::uint32_t neighbour = kNone;
    // Stored in the neighbour's own corner order, so weights computed from these corners can be
    // used directly on the neighbour's triangle.
    double unfolded[3][2] = {};
};

// One texel reached by an edge walk. texel is the clamped index that gets written, while x and y
// keep the walked position, which may lie one texel outside the output. At width 512 a visit with
// x = 512 writes column 511 but samples around u = 1.
struct Visit {
    std::uint64_t texel;
    std::uint64_t key; // (3 x triangle + corner) << 32 | step: the single-thread order
    std::int64_t x, y;
};

// Reads the UV corner of a half-edge. Non-finite coordinates are refused because walkEdge converts
// them to integers, which is undefined for NaN and infinity.
bool uvCorner(const BakeUVs& uvs, std::uint64_t halfedge, double out[2]) {
    if (halfedge >= uvs.uvIndices.size()) return false;
    const std::uint64_t i = std::uint64_t(uvs.uvIndices[halfedge]) * 3;
    if (i + 1 >= uvs.uvs.size()) return false;
    out[0] = uvs.uvs[i];
    out[1] = uvs.uvs[i + 1];
    return std::isfinite(out[0]) && std::isfinite(out[1]);
}

// 0: nothing to walk; 1: a walked edge (record filled).
bool makeEdgeRecord(const BakeContext& context, std::uint32_t e, int h, EdgeRecord& record) {
    const BakeUVs& uvs = context.uvs;
    // The reset leaves neighbour empty until the unfolding at the end has succeeded. The early
    // returns of true below therefore describe an edge that is walked like a border, without
    // samples from across it.
    record = EdgeRecord{};
    record.triangle = e;
    record.h = h;
    for (int k = 0; k < 3; ++k) {
        if (!uvCorner(uvs, 3 * std::uint64_t(e) + std::uint64_t(k), record.corners[k])) return false;
    }
    const std::uint64_t he = 3 * std::uint64_t(e) + std::uint64_t(h);
    const std::uint32_t o = he < context.oppositeHalfedges.size() ? context.oppositeHalfedges[he] : kNone;
    if (o == kNone || o >= 3 * uvs.triangleCount) return true; // a border
    // The opposite half-edge runs the other way: its start corner oa meets this edge's end, and
    // its end corner ob meets this edge's start.
    const std::uint64_t a = o / 3, oa = o % 3, ob = (oa + 1) % 3;
    const std::uint64_t next = 3 * std::uint64_t(e) + std::uint64_t((h + 1) % 3);
    // Compares UV vertex indices, not coordinates. If both ends share their UV vertices the layout
    // continues across the edge and there is nothing to fill; a difference at one end is enough to
    // make a seam.
    const bool seam = uvs.uvIndices[he] != uvs.uvIndices[3 * a + ob] || uvs.uvIndices[next] != uvs.uvIndices[o];
    if (!seam) return false;
    double S[2], E[2], q[2];
    if (!uvCorner(uvs, 3 * a + oa, S) || !uvCorner(uvs, 3 * a + ob, E) || !uvCorner(uvs, 3 * a + (oa + 2) % 3, q)) {
        return true;
    }
    const double* P0 = record.corners[h];
    const double* P1 = record.corners[(h + 1) % 3];
    const double lp = std::hypot(P1[0] - P0[0], P1[1] - P0[1]), lg = std::hypot(S[0] - E[0], S[1] - E[1]);
    // Written as negations so that a NaN length is caught along with a zero one, before the
    // divisions.
    if (!(lp > 0.0) || !(lg > 0.0)) return true;
    const double j[2] = {(P1[0] - P0[0]) / lp, (P1[1] - P0[1]) / lp};
    const double g[2] = {(S[0] - E[0]) / lg, (S[1] - E[1]) / lg};
    // The neighbour is moved by the similarity that lays its copy of the edge onto this one: scale
    // is the ratio of the edge lengths, c and r are the cosine and sine of the turn from g to j.
    // With this edge 2 long along +u and the neighbour's 1 long along +v, scale is 2, c is 0 and r
    // is -1, so an offset d of (1, 0) lands at P0 + (0, -2).
    const double scale = lp / lg, c = j[0] * g[0] + j[1] * g[1], r = g[0] * j[1] - g[1] * j[0];
    const double d[2] = {q[0] - E[0], q[1] - E[1]};
    record.neighbour = std::uint32_t(a);
    record.unfolded[oa][0] = P1[0];
    record.unfolded[oa][1] = P1[1];
    record.unfolded[ob][0] = P0[0];
    record.unfolded[ob][1] = P0[1];
    record.unfolded[(oa + 2) % 3][0] = P0[0] + scale * (d[0] * c - d[1] * r);
    record.unfolded[(oa + 2) % 3][1] = P0[1] + scale * (d[1] * c + d[0] * r);
    return true;
}

// Point in triangle by the Gram determinant; the weights of corners 0 and 1.
bool insideTriangle(const double c[3][2], double px, double py, double& b0, double& b1) {
    // Solves p = beta1 * e1 + beta2 * e2 through the dot products of the edges, so the winding of
    // the triangle does not matter; mirrored charts work too. Points on the boundary count as
    // inside.
    const double e1[2] = {c[1][0] - c[0][0], c[1][1] - c[0][1]}, e2[2] = {c[2][0] - c[0][0], c[2][1] - c[0][1]};
    const double a11 = e1[0] * e1[0] + e1[1] * e1[1], a22 = e2[0] * e2[0] + e2[1] * e2[1];
    const double a12 = e1[0] * e2[0] + e1[1] * e2[1];
    const double g = a11 * a22 - a12 * a12;
    // Refuses triangles without usable area, including those whose determinant is so small that
    // its reciprocal overflows. b0 and b1 are then not written, so callers may read them only
    // after true.
    if (g == 0.0 || !std::isfinite(1.0 / g)) return false;
    const double p[2] = {px - c[0][0], py - c[0][1]};
    const double r1 = p[0] * e1[0] + p[1] * e1[1], r2 = p[0] * e2[0] + p[1] * e2[1];
    const double beta1 = (r1 * a22 - r2 * a12) / g, beta2 = (r2 * a11 - r1 * a12) / g;
    b1 = beta1;
    b0 = 1.0 - beta1 - beta2;
    return beta1 >= 0.0 && b0 >= 0.0 && b0 + beta1 <= 1.0;
}

// Clips the segment to [-1, W] x [-1, H]; false when nothing is left.
bool clipSegment(double& xs, double& ys, double& xe, double& ye, double W, double H) {
    // Liang-Barsky clipping: t0 and t1 bound the part of the segment that is left, and each border
    // of the window narrows one of them. For W = 100, a horizontal segment from x = -5 to 15 has
    // dx = 20 and enters at t = 4 / 20 = 0.2, which is x = -1.
    double t0 = 0.0, t1 = 1.0;
    const double dx = xe - xs, dy = ye - ys;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {xs + 1.0, W - xs, ys + 1.0, H - ys};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this border: it lies wholly on one side, and a division
        // would be by zero.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) return false;
    // The new start is held back in x0 and y0 because the end is still computed from the old
    // start.
    const double x0 = xs + t0 * dx, y0 = ys + t0 * dy;
    xe = xs + t1 * dx;
    ye = ys + t1 * dy;
    xs = x0;
    ys = y0;
    return true;
}

// Calls handle(x, y, step) for the texels along the walked edge.
template <typename Handle>
void walkEdge(const EdgeRecord& record, std::uint64_t width, std::uint64_t height, Handle handle) {
    const double* a = record.corners[record.h];
    const double* b = record.corners[(record.h + 1) % 3];
    double xs = a[0] * double(width), ys = a[1] * double(height), xe = b[0] * double(width), ye = b[1] * double(height);
    if (!clipSegment(xs, ys, xe, ye, double(width), double(height))) return;
    auto x = std::int64_t(std::trunc(xs)), y = std::int64_t(std::trunc(ys));
    // An edge that stays within one texel has 0 steps and gives a single call.
    const std::int64_t steps = std::llabs(std::int64_t(std::trunc(xe)) - x) + std::llabs(std::int64_t(std::trunc(ye)) - y);
    const int sx = xs < xe ? 1 : -1, sy = ys < ye ? 1 : -1;
    const double dx = std::fabs(xe - xs), dy = std::fabs(ye - ys);
    const double fx = xs - std::trunc(xs), fy = ys - std::trunc(ys);
    // ax and ay make dy + ax and dx + ay the distances to the next column and row line, both
    // scaled by dx * dy, so they compare without a division. The nearer line is crossed first and
    // a tie goes to y. From (0.5, 0.25) to (2.5, 1.25) the walk visits (0, 0), (1, 0), (1, 1), (2,
    // 1); the second step is such a tie, at 1.5 each.
    double ax = -(sx > 0 ? fx : 1 - fx) * dy, ay = -(sy > 0 ? fy : 1 - fy) * dx;
    // The walk takes exactly the x and y steps between its end texels: a
    // tie on an edge that lies on a texel row (ys = ye, whole) would
    // otherwise step off the edge in y and leave the row's texels unvisited.
    std::int64_t stepsX = std::llabs(std::int64_t(std::trunc(xe)) - x), stepsY = steps - stepsX;
    handle(x, y, 0);
    for (std::int64_t s = 1; s <= steps; ++s) {
        const double qx = dy + ax, qy = dx + ay;
        if (stepsY == 0 || (stepsX > 0 && qy > qx)) {
            --stepsX;
            x += sx;
            ax = qx;
        } else {
            --stepsY;
            y += sy;
            ay = qy;
        }
        handle(x, y, s);
    }
}

// The texel pass visits the texels block by block, kBlockSide x kBlockSide
// texels each, the blocks row by row (the last row and column of blocks may
// be narrower): the samples of a block meet neighbouring triangles of the
// layout and of both meshes, whose scene data then stays in cache, where a
// pass along whole rows of a large output had left it before the next row.
constexpr std::uint64_t kBlockSide = 32;

// The texel (x, y) the pass visits i-th, for i < width x height; every texel
// once.
void blockedTexel(std::uint64_t i, std::uint64_t width, std::uint64_t height, std::uint64_t& x, std::uint64_t& y) {
    // Bands above the current one are full height, and blocks to the left are full width, so plain
    // divisions find both. With a 40 x 40 output, i = 1030 lies in band 0 and, past the 1024
    // texels of the first block, in column 1. That block is 8 wide, so the 6 remaining texels lead
    // to x = 38, y = 0.
    const std::uint64_t band = i / (kBlockSide * width), rest = i % (kBlockSide * width);
    const std::uint64_t rows = std::min(kBlockSide, height - band * kBlockSide);
    const std::uint64_t column = rest / (kBlockSide * rows);
    const std::uint64_t columns = std::min(kBlockSide, width - column * kBlockSide);
    const std::uint64_t within = rest - column * kBlockSide * rows;
    x = column * kBlockSide + within % columns;
    y = band * kBlockSide + within / columns;
}

// Folds positions one texel outside the output onto its border and returns the row-major index.
// Both sizes must be at least 1; transferMaps returns early otherwise.
std::uint64_t clampedTexel(std::int64_t x, std::int64_t y, std::uint64_t width, std::uint64_t height) {
    const auto cx = std::uint64_t(std::clamp<std::int64_t>(x, 0, std::int64_t(width) - 1));
    const auto cy = std::uint64_t(std::clamp<std::int64_t>(y, 0, std::int64_t(height) - 1));
    return cy * width + cx;
}

void transferOnto(const BakeContext& context, const ProbeClearance* clearance, std::uint32_t triangle, double w0,
                  double w1, bool gutter, std::vector<std::vector<Color>>& lists) {
    // Transfers one point of a target triangle for the edge pass. The cage starts at 0, as in the
    // first round of the texel pass, and what comes back in it is dropped. The sample's distance
    // is dropped as well, so edge texels do not widen the displacement range.
    TexelSample sample;
    sample.targetTriangle = triangle;
    sample.w0 = w0;
    sample.w1 = w1;
    sample.gutter = gutter;
    double cage = 0.0;
    if (castTransferRay(context, sample, cage, clearance) != TransferOutcome::Miss) {
        accumulateMapSamples(context, sample, lists);
    }
}

// Fills one empty edge texel; true when some map was stored.
bool fillEdgeTexel(const BakeContext& context, const ProbeClearance* clearance, const TextureView& coverage,
                   std::int64_t x, std::int64_t y, std::uint64_t t, const EdgeRecord& record,
                   std::vector<std::vector<Color>>& lists) {
    const double W = double(context.width), H = double(context.height);
    // The texel's centre, then its four corners: an edge texel is empty because its pattern
    // samples found nothing, so points on its rim are tried too.
    static constexpr double offsets[5][2] = {{0.5, 0.5}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const double* a = record.corners[record.h];
    const double* b = record.corners[(record.h + 1) % 3];
    bool anyInside = false, kept = false;
    double best = kLargest, qx = 0, qy = 0;
    for (const auto& o : offsets) {
        const double px = (double(x) + o[0]) / W, py = (double(y) + o[1]) / H;
        double b0, b1;
        if (insideTriangle(record.corners, px, py, b0, b1)) {
            transferOnto(context, clearance, record.triangle, b0, b1, false, lists);
            anyInside = true;
            continue;
        }
        // Until a point falls inside the triangle, the closest point on the edge is remembered as
        // a substitute. Once one is inside, the substitute is no longer needed.
        if (!anyInside) {
            const double ex = b[0] - a[0], ey = b[1] - a[1], l2 = ex * ex + ey * ey;
            double s = l2 > 0.0 ? ((px - a[0]) * ex + (py - a[1]) * ey) / l2 : 0.0;
            s = std::clamp(s, 0.0, 1.0);
            const double cx = a[0] + s * ex, cy = a[1] + s * ey;
            const double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            if (d2 < best) {
                best = d2;
                qx = cx;
                qy = cy;
                kept = true;
            }
        }
        // Points beyond the seam are taken from the neighbour as unfolded into this chart, and go
        // into the same lists, so the texel blends both sides.
        if (record.neighbour != kNone && insideTriangle(record.unfolded, px, py, b0, b1)) {
            transferOnto(context, clearance, record.neighbour, b0, b1, true, lists);
        }
    }
    if (!anyInside && kept) {
        double b0, b1;
        // A kept edge point that fails the test (degenerate triangle or
        // rounding) transfers nothing rather than a point off the triangle.
        if (insideTriangle(record.corners, qx, qy, b0, b1)) {
            // Pulls the point off the edge into the triangle. The two edge weights are scaled to a
            // sum of 0.5 and get 0.125 each, which leaves 0.25 for the third corner: (0.8, 0.2, 0)
            // becomes (0.525, 0.225, 0.25).
            double w[3] = {b0, b1, 1.0 - b0 - b1};
            const int h0 = record.h, h1 = (record.h + 1) % 3, other = (record.h + 2) % 3;
            const double sum = w[h0] + w[h1];
            const double k = sum > 0.0 ? 0.5 / sum : 1.0;
            w[h0] = k * w[h0] + 0.125;
            w[h1] = k * w[h1] + 0.125;
            w[other] = 1.0 - w[h0] - w[h1];
            transferOnto(context, clearance, record.triangle, w[0], w[1], false, lists);
        }
    }
    const std::size_t mapCount = std::min(context.maps.size(), context.outputs.size());
    std::size_t stored = 0;
    for (std::size_t i = 0; i < mapCount; ++i) {
        std::vector<Color>& list = lists[i];
        if (list.empty()) continue;
        const BakeMap& map = context.maps[i];
        Color value = meanOf(list);
        const std::size_t m = list.size();
        // With one or two samples the tangent normal is steadied by flat normals that fill the
        // count up to five. A single (0.6, 0, 0.8) becomes (0.6, 0, 4.8), normalised to about
        // (0.124, 0, 0.992). From three samples on, the plain mean is stored.
        if (isTangentKind(map.kind) && m <= 2) {
            double v[3] = {0, 0, double(5 - m)};
            for (const Color& c : list) {
                v[0] += c.r;
                v[1] += c.g;
                v[2] += c.b;
            }
            const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (l > 0.0) {
                for (double& c : v) c /= l;
            }
            value = {v[0], v[1], v[2], value.a};
        }
        const TextureView& output = context.outputs[i];
        storeTexel(value, t, output, isNormalKind(map.kind) && (output.format == RGB8 || output.format == RGBA8));
        ++stored;
    }
    // Cleared on both outcomes, because the next visit on this thread reuses the lists and would
    // mix in these colours.
    for (auto& list : lists) list.clear();
    if (stored == 0) return false;
    // 255 says that every map was stored, 1 that some were not; both differ from the 0 of an empty
    // texel.
    const std::int32_t mark[4] = {stored == mapCount ? 255 : 1, 0, 0, 0};
    storeTexelInt(mark, t, coverage);
    return true;
}

// The edge pass over the border and seam edges of the target triangles.
// Each empty texel a walk reaches is filled by the first visit, in
// triangle, corner and step order, whose fill stores something: the result
// a single-thread walk gives, whatever the thread count.
void fillEdges(const BakeContext& context, const ProbeClearance* clearance, const TextureView& coverage,
               CommonProgressUpdate* progress, std::exception_ptr& failure) {
    const std::uint64_t width = context.width, height = context.height;
    const auto triangles = std::int64_t(context.uvs.triangleCount);
    if (triangles == 0) return;
    std::vector<Visit> visits;
    int lastLevel = -1;
    // The visits are sorted below, so the walks may run on any number of
    // threads; a small layout is walked on few.
#pragma omp parallel num_threads(parallelThreads(std::uint64_t(triangles), 2048))
    {
        std::vector<Visit> local;
#pragma omp for schedule(static)
        for (std::int64_t e = 0; e < triangles; ++e) {
            for (int h = 0; h < 3; ++h) {
                EdgeRecord record;
                if (!makeEdgeRecord(context, std::uint32_t(e), h, record)) continue;
                const std::uint64_t id = 3 * std::uint64_t(e) + std::uint64_t(h);
                walkEdge(record, width, height, [&](std::int64_t x, std::int64_t y, std::int64_t step) {
                    const std::uint64_t t = clampedTexel(x, y, width, height);
                    // Coverage is only read during the walks; the marks are written in the second
                    // parallel region, after every walk has ended. Steps stay below 2^32 for the
                    // output sizes transferMaps accepts, so they do not run into the half-edge
                    // number.
                    if (fetchTexel(coverage, t).r == 0.0) local.push_back({t, (id << 32) | std::uint64_t(step), x, y});
                });
            }
            if (progress) {
                // Goes from 0 to 4, so this pass reports 95 to 99. The critical section serialises
                // the callback, which may run on any of the threads, and lets a level through
                // once.
                const int level = int(5 * e / triangles);
#pragma omp critical(tsnEdgeProgress)
                {
                    if (level > lastLevel && !failure) {
                        lastLevel = level;
                        try {
                            progress->update(nullptr, 95.0 + level);
                        } catch (...) {
                            failure = std::current_exception();
                        }
                    }
                }
            }
        }
#pragma omp critical(tsnEdgeVisits)
        // Threads arrive here in no fixed order. No two visits share a key, so the sort below
        // gives one definite order all the same.
        visits.insert(visits.end(), local.begin(), local.end());
    }
    if (failure) return;
    std::sort(visits.begin(), visits.end(),
              [](const Visit& a, const Visit& b) { return a.texel != b.texel ? a.texel < b.texel : a.key < b.key; });
    // The first visit of each texel, followed by the total as an end mark. Without visits just the
    // end mark is there and groups is 0.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < visits.size(); ++i) {
        if (i == 0 || visits[i].texel != visits[i - 1].texel) starts.push_back(i);
    }
    starts.push_back(visits.size());
    std::atomic<bool> failed{false};
    const auto groups = std::int64_t(starts.size()) - 1;
    // No more threads than shares of the schedule below.
#pragma omp parallel num_threads(parallelThreads(std::uint64_t(std::max<std::int64_t>(groups, 0)), 64))
    {
        std::vector<std::vector<Color>> lists(context.maps.size());
#pragma omp for schedule(dynamic, 64)
        for (std::int64_t g = 0; g < groups; ++g) {
            // An OpenMP loop cannot be left early, so after a failure the remaining iterations run
            // empty.
            if (failed.load(std::memory_order_relaxed)) continue;
            try {
                // All visits of a texel belong to one group and thus to one thread, so no texel is
                // filled by two threads. The edge record is rebuilt from the key instead of being
                // stored with every visit.
                for (std::size_t i = starts[std::size_t(g)]; i < starts[std::size_t(g) + 1]; ++i) {
                    const Visit& v = visits[i];
                    const auto id = std::uint32_t(v.key >> 32);
                    EdgeRecord record;
                    if (!makeEdgeRecord(context, id / 3, int(id % 3), record)) continue;
                    if (fillEdgeTexel(context, clearance, coverage, v.x, v.y, v.texel, record, lists)) break;
                }
            } catch (...) {
#pragma omp critical(tsnTransferFailure)
                {
                    if (!failure) failure = std::current_exception();
                }
                failed.store(true);
            }
        }
    }
}

} // namespace

// Returns sample offsets within a texel, as fractions of its size. The count is rounded down to
// 16, 8, 4, 2 or 1: 10 gives 8 samples, 0 gives one and 100 gives 16. Within a pattern no two
// points share an x or a y, which spreads them over edges of any steepness.
std::vector<std::pair<double, double>> makeSamplePattern(std::uint64_t count) {
    if (count >= 16) {
        return {{0.5625, 0.5625}, {0.4375, 0.3125}, {0.3125, 0.625}, {0.75, 0.4375}, {0.1875, 0.375}, {0.625, 0.8125},
                {0.8125, 0.6875}, {0.6875, 0.1875}, {0.375, 0.875},  {0.5, 0.0625},  {0.25, 0.125},   {0.125, 0.75},
                {0.0, 0.5},       {0.9375, 0.25},   {0.875, 0.9375}, {0.0625, 0.0}};
    }
    if (count >= 8) {
        return {{0.5625, 0.3125}, {0.4375, 0.6875}, {0.8125, 0.5625}, {0.3125, 0.1875},
                {0.1875, 0.8125}, {0.0625, 0.4375}, {0.6875, 0.9375}, {0.9375, 0.0625}};
    }
    if (count >= 4) return {{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}};
    if (count >= 2) return {{0.75, 0.75}, {0.25, 0.25}};
    return {{0.5, 0.5}};
}

double gutterLimit(std::uint64_t width, std::uint64_t height) {
    return -0.1 * std::min(1.0 / 512.0, 2.0 * std::min(1.0 / double(width), 1.0 / double(height)));
}

void accumulateMapSamples(const BakeContext& context, const TexelSample& sample,
                          std::vector<std::vector<Color>>& lists) {
    if (!context.sources) return;
    // The surface sample is built once and shared by all maps, so it has to suit the most
    // demanding one: a single map with texture bindings is enough to ask for them.
    bool bindings = false;
    for (const BakeMap& map : context.maps) bindings = bindings || map.textureBindings;
    const SurfaceSample surface = makeSurfaceSample(context, sample, bindings);
    for (std::size_t i = 0; i < context.maps.size() && i < lists.size(); ++i) {
        const BakeMap& map = context.maps[i];
        double out[4] = {0, 0, 0, 0};
        // A map that yields nothing here gets no entry, so the lists of different maps can differ
        // in length.
        if (!sampleSource(*context.sources, surface, map, out)) continue;
        double shifted[4] = {0, 0, 0, 0};
        const int c = map.channelOffset;
        // Moves the value up by the offset and drops what passes alpha: with offset 1, (r, g, b,
        // a) becomes (0, r, g, b). An offset above 3 leaves all zeros.
        if (c >= 0 && c <= 3) {
            for (int k = c; k < 4; ++k) shifted[k] = out[k - c];
        } else if (c < 0) {
            // A negative offset moves nothing in: the value as it is.
            for (int k = 0; k < 4; ++k) shifted[k] = out[k];
        }
        lists[i].push_back({shifted[0], shifted[1], shifted[2], shifted[3]});
    }
}

// Averages normals while leaving out outliers. The list is first padded with flat normals to n
// entries, then entries whose dot product with the mean is 0.5 or less are dropped. Three (0, 0,
// 1) and one (1, 0, 0) have the mean (0.25, 0, 0.75); the products are 0.75 and 0.25, so the
// result is (0, 0, 1). The result is not normalised, and is a default Color if no entry passes.
Color averageTangentNormals(const std::vector<Color>& list, std::size_t n) {
    std::vector<Color> entries(list);
    while (entries.size() < n) entries.push_back({0, 0, 1, 1});
    if (entries.empty()) return {};
    const Color mean = meanOf(entries);
    double sum[4] = {0, 0, 0, 0};
    std::size_t kept = 0;
    for (const Color& e : entries) {
        if (e.r * mean.r + e.g * mean.g + e.b * mean.b > 0.5) {
            for (int k = 0; k < 4; ++k) sum[k] += channelOf(e, k);
            ++kept;
        }
    }
    if (kept == 0) return {};
    for (double& s : sum) {
        if (s != 0.0) s /= double(kept);
    }
    return {sum[0], sum[1], sum[2], sum[3]};
}

void transferMaps(BakeContext& context, std::array<double, 2>& displacementRange, CommonProgressUpdate* progress,
                  bool skip) {
    if (skip) return;
    const std::uint64_t width = context.width, height = context.height;
    // The sides are tested before the product so that the product cannot wrap in 64 bits. 65536 x
    // 32768 is exactly 2^31 and already refused.
    if (width != 0 && height != 0 && (width >= (std::uint64_t(1) << 31) || height >= (std::uint64_t(1) << 31) ||
                                      width * height >= (std::uint64_t(1) << 31))) {
        logError(3) << "Unable to bake: output size too large." << std::endl;
        return;
    }
    context.probeOffset = context.maxCageDistance * 0.01;
    const std::uint64_t total = width * height;
    if (total == 0 || !context.uvScene) {
        if (progress) progress->update(nullptr, 100.0);
        return;
    }
    bool tangentFrameNeeded = false;
    for (const BakeMap& map : context.maps) tangentFrameNeeded = tangentFrameNeeded || isTangentKind(map.kind);

    // The edge pass needs coverage even if the caller wants none, so a zeroed byte per texel
    // stands in. A caller's own view is not cleared: texels already marked in it are skipped by
    // the edge pass.
    std::vector<std::uint8_t> localCoverage;
    TextureView coverage;
    if (context.coverage) {
        coverage = *context.coverage;
    } else {
        localCoverage.assign(total, 0);
        coverage.width = width;
        coverage.height = height;
        coverage.format = R8;
        coverage.directRows = 1;
        coverage.data = localCoverage.data();
    }
    const std::vector<std::pair<double, double>> pattern = makeSamplePattern(context.sampleCount);
    const std::size_t n = pattern.size();
    const double limit = gutterLimit(width, height);
    const RayCasterEmbree& uvScene = *context.uvScene;
    // The UV layout by tiles: long thin triangles make every ray into the
    // whole layout meet hundreds of bounds. A lookup tests the point against
    // every triangle of its tile first, and a triangle spans several tiles:
    // small tiles (about 2 triangles each by count, up to 64 x 64 tiles)
    // keep that list short.
    const TiledLayoutScene uvTiles(uvScene, 2);
    const BakeUVs& uvs = context.uvs;
    const std::size_t mapCount = std::min(context.maps.size(), context.outputs.size());

    // Probes reach 2 D from their origin, which lies within D / 10^5 of the
    // target.
    std::unique_ptr<ProbeClearance> clearance;
    if (context.target) clearance = std::make_unique<ProbeClearance>(*context.target, 2.01 * context.maxCageDistance);

    std::atomic<std::uint64_t> finished{0};
    std::uint64_t lastReported = 0;
    // Starts from the caller's values, so the range can only widen.
    double rangeMin = displacementRange[0], rangeMax = displacementRange[1];
    std::exception_ptr failure;
    std::atomic<bool> failed{false};

    // No more threads than shares of the schedule below: a small output is
    // one share, and the threads beyond it would only be woken and joined.
#pragma omp parallel num_threads(parallelThreads(total, 1024))
    {
        std::vector<std::vector<Color>> lists(context.maps.size());
        // If a thread finds no sample these stay at the extremes, and merging them leaves the
        // range as it was.
        double localMin = kLargest, localMax = -kLargest;
        // Finished texels are added to the shared count in batches: one
        // atomic add per texel from every thread kept its cache line moving
        // between the cores.
        std::uint64_t pending = 0;
#pragma omp for schedule(dynamic, 1024)
        for (std::int64_t ti = 0; ti < std::int64_t(total); ++ti) {
            if (failed.load(std::memory_order_relaxed)) continue;
            try {
                std::uint64_t x, y;
                blockedTexel(std::uint64_t(ti), width, height, x, y);
                const std::uint64_t t = y * width + x;
                for (auto& list : lists) list.clear();
                double fixedCage = 0.0;
                TransferOutcome firstOutcome = TransferOutcome::Miss;
                bool mixed = false;
                double minCage = kLargest;
                // A second round happens at most once, when the first one sets fixedCage and
                // continues.
                for (int round = 0; round < 2; ++round) {
                    for (const auto& [px, py] : pattern) {
                        const double u = (double(x) + px) / double(width), v = (double(y) + py) / double(height);
                        const CasterRay ray = layoutLookupRay(u, v);
                        RayHitInfo hit;
                        const TiledLayoutScene::Answer answer = uvTiles.intersect(ray, hit);
                        if (answer == TiledLayoutScene::Answer::Miss) continue;
                        // Only an undecided tile lookup pays for a ray into the whole layout.
                        if (answer == TiledLayoutScene::Answer::Undecided && !uvScene.intersectAny(ray, hit)) continue;
                        // Target triangles lie at depth 0 and so are hit at distance 1; gutter
                        // triangles lie deeper and give a negative depth.
                        const double depth = 1.0 - hit.distance;
                        TexelSample sample;
                        const std::uint64_t p = hit.triangle;
                        if (p < uvs.triangleCount) {
                            sample.targetTriangle = std::uint32_t(p);
                        } else {
                            // Hits past the target triangles are gutter triangles, numbered from 0
                            // by k. They stand for a target triangle across the seam, and that one
                            // is sampled instead.
                            const std::uint64_t k = p - uvs.triangleCount;
                            if (k >= uvs.gutterSource.size() || uvs.gutterSource[k] == kNone) continue;
                            if (depth <= limit) continue;
                            sample.targetTriangle = uvs.gutterSource[k];
                            sample.gutter = true;
                            sample.chartTriangle = k < uvs.gutterSide.size() ? uvs.gutterSide[k] : kNone;
                            if (tangentFrameNeeded && sample.chartTriangle != kNone) {
                                // The point is also expressed in the triangle on the chart's side,
                                // usually outside it, but just when some map works in tangent
                                // space.
                                chartWeights(uvs, sample.chartTriangle, u, v, sample.chartW0, sample.chartW1);
                            }
                        }
                        // The hit's u and v weigh corners 1 and 2, whereas a sample stores the
                        // weights of corners 0 and 1.
                        sample.w0 = 1.0 - hit.u - hit.v;
                        sample.w1 = hit.u;
                        double cage = fixedCage;
                        const TransferOutcome outcome = castTransferRay(context, sample, cage, clearance.get());
                        // Runs in the first round only. Comparing each outcome with the first one
                        // suffices: if any two samples disagree about the shortening, one of them
                        // also disagrees with the first.
                        if (fixedCage == 0.0 && outcome != TransferOutcome::Miss) {
                            if (firstOutcome == TransferOutcome::Miss) {
                                firstOutcome = outcome;
                            } else if ((firstOutcome == TransferOutcome::OutwardShortened) !=
                                       (outcome == TransferOutcome::OutwardShortened)) {
                                mixed = true;
                            }
                            if (cage > 0.0) minCage = std::min(minCage, cage);
                        }
                        if (outcome != TransferOutcome::Miss) {
                            accumulateMapSamples(context, sample, lists);
                            localMin = std::min(localMin, sample.signedDistance);
                            localMax = std::max(localMax, sample.signedDistance);
                        }
                    }
                    // Samples that disagree about the shortened cage are cast
                    // again, once, all with the smallest one.
                    if (round == 0 && mixed && minCage < kLargest && minCage > 0.0) {
                        for (auto& list : lists) list.clear();
                        fixedCage = minCage;
                        continue;
                    }
                    break;
                }
                bool stored = false;
                // A map without samples keeps what its output held at this texel. One stored map
                // is enough to mark the texel as covered, which keeps the edge pass away from it.
                for (std::size_t i = 0; i < mapCount; ++i) {
                    const std::vector<Color>& list = lists[i];
                    if (list.empty()) continue;
                    const BakeMap& map = context.maps[i];
                    const Color value = isTangentKind(map.kind)
                                            ? finishTangentNormal(list, n, context.normalMapScale)
                                            : meanOf(list);
                    const TextureView& output = context.outputs[i];
                    const bool signedEncoding =
                        isNormalKind(map.kind) && (output.format == RGB8 || output.format == RGBA8);
                    storeTexel(value, t, output, signedEncoding);
                    stored = true;
                }
                if (stored) {
                    const std::int32_t full[4] = {255, 0, 0, 0};
                    storeTexelInt(full, t, coverage);
                }
                if (++pending == kProgressBatch) {
                    const std::uint64_t done = finished.fetch_add(pending) + pending;
                    pending = 0;
                    // Thread 0 alone reads and writes lastReported, so it needs no lock. The
                    // callback runs after more than a hundredth of the texels has been added since
                    // the last report.
                    if (progress && omp_get_thread_num() == 0 && done - lastReported > total / 100) {
                        lastReported = done;
                        progress->update(nullptr, double(done * 100 / total));
                    }
                }
            } catch (...) {
#pragma omp critical(tsnTransferFailure)
                {
                    if (!failure) failure = std::current_exception();
                }
                failed.store(true);
            }
        }
        // Adds the rest of fewer than 64 texels that did not fill a batch.
        finished.fetch_add(pending);
#pragma omp critical(tsnTransferRange)
        {
            rangeMin = std::min(rangeMin, localMin);
            rangeMax = std::max(rangeMax, localMax);
        }
    }
    // An exception must not leave an OpenMP region, so the first one is kept and thrown again
    // here. The caller's displacement range is then unchanged, though texels may already have been
    // written.
    if (failure) std::rethrow_exception(failure);
    displacementRange[0] = rangeMin;
    displacementRange[1] = rangeMax;
    if (progress) progress->update(nullptr, 100.0);
    fillEdges(context, clearance.get(), coverage, progress, failure);
    if (failure) std::rethrow_exception(failure);
    if (progress) progress->update(nullptr, 100.0);
}

} // namespace tsn
