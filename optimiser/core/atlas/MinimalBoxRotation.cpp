/*
 * Turns a chart's UVs so that the smallest-area box around its border found by the search lies
 * along the axes. The border loop is extracted first, then its convex hull, and two pairs of
 * parallel lines are turned around the hull from edge to edge. Each stage relies on the one
 * before: the hull needs a counterclockwise loop that starts at an extreme vertex, and the turning
 * needs the hull in that same order.
 */
#include "atlas/MinimalBoxRotation.h"

#include <cmath>
#include <unordered_map>

namespace tsn {
namespace {

constexpr std::uint32_t kNone = 4294967295u;

struct Vec {
    double u, v;
};
Vec sub(Vec a, Vec b) { return {a.u - b.u, a.v - b.v}; }
double dot(Vec a, Vec b) { return a.u * b.u + a.v * b.v; }
double cross(Vec a, Vec b) { return a.u * b.v - a.v * b.u; }
// A zero vector comes back unchanged, so coincident points yield a cosine of 0 instead of a
// division by zero.
Vec unit(Vec a) {
    const double l = std::sqrt(dot(a, a));
    return l > 0.0 ? Vec{a.u / l, a.v / l} : a;
}

Vec uvOf(const Chart& chart, std::uint32_t i) { return {chart.uvs[2 * std::size_t{i}], chart.uvs[2 * std::size_t{i} + 1]}; }

} // namespace

// A side used by exactly one triangle is a border side; the key puts the larger index in the high
// half, so direction does not matter. edges receives all border sides, but loop just the one
// walked from the start vertex, so a separate hole shows up in edges alone.
void extractChartBorderLoop(const Chart& chart, std::vector<BorderEdge>& edges, std::vector<std::uint32_t>& loop) {
    edges.clear();
    loop.clear();
    std::unordered_map<std::uint64_t, std::uint32_t> sides;
    const auto& idx = chart.uvIndices;
    for (std::size_t k = 0; k + 2 < idx.size(); k += 3) {
        for (std::size_t j = 0; j < 3; ++j) {
            const std::uint32_t a = idx[k + j], b = idx[k + (j + 1) % 3];
            const std::uint64_t lo = std::min(a, b), hi = std::max(a, b);
            ++sides[(hi << 32) | lo];
        }
    }
    std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> neighbours;
    auto slot = [&](std::uint32_t v) -> std::pair<std::uint32_t, std::uint32_t>& {
        return neighbours.try_emplace(v, kNone, kNone).first->second;
    };
    std::uint32_t start = kNone;
    // The smallest u, then the smallest v, is a corner of the hull, which convexHullOfLoop needs
    // as its first point.
    auto better = [&](std::uint32_t v) {
        if (start == kNone) return true;
        const Vec p = uvOf(chart, v), s = uvOf(chart, start);
        return p.u < s.u || (p.u == s.u && p.v < s.v);
    };
    for (const auto& [key, count] : sides) {
        if (count != 1) continue;
        const std::uint32_t lo = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
        const std::uint32_t hi = static_cast<std::uint32_t>(key >> 32);
        edges.emplace_back(lo, hi);
        auto& l = slot(lo);
        if (l.first == kNone) l.first = hi;
        else l.second = hi;
        auto& h = slot(hi);
        if (h.second == kNone) h.second = lo;
        else h.first = lo;
        if (better(lo)) start = lo;
        if (better(hi)) start = hi;
    }
    if (start == kNone) return;
    std::uint32_t previous = kNone, current = start;
    while (loop.size() < edges.size()) {
        loop.push_back(current);
        const auto& n = neighbours[current];
        // Leaves by the neighbour it did not come from. The size limit above ends the walk even if
        // it does not return to start.
        const std::uint32_t next = n.first != previous ? n.first : n.second;
        if (next == kNone || next == start) break;
        previous = current;
        current = next;
    }
    if (loop.size() < 2) return;
    auto rise = [&](std::uint32_t to) {
        const Vec d = sub(uvOf(chart, to), uvOf(chart, loop[0]));
        const double l = std::sqrt(dot(d, d));
        return l > 0.0 ? d.v / l : d.v;
    };
    // The map's order leaves the walking direction open. The start is leftmost, so going to the
    // lower neighbour first means counterclockwise: from (0, 0) in a unit square, (1, 0) rises 0
    // and (0, 1) rises 1, so (1, 0) must come first.
    if (rise(loop[1]) > rise(loop.back())) std::reverse(loop.begin() + 1, loop.end());
}

// Gift wrapping that looks just forward along the loop, up to the start again. A negative cross
// product means the point lies clockwise of the candidate and replaces it; collinear points do
// not, so they stay in the hull.
void convexHullOfLoop(const Chart& chart, const std::vector<std::uint32_t>& loop, std::vector<std::uint32_t>& hull) {
    hull.clear();
    const std::size_t n = loop.size();
    if (n == 0) return;
    if (n == 3) {
        hull = loop;
    } else {
        std::vector<std::uint32_t> wrapped{loop[0]};
        std::size_t k = 0;
        for (std::size_t steps = 0; steps < n; ++steps) {
            std::size_t candidate = (k + 1) % n;
            const Vec cur = uvOf(chart, loop[k]);
            for (std::size_t j = k + 2; j <= n; ++j) {
                const std::size_t position = j % n;
                if (cross(sub(uvOf(chart, loop[candidate]), cur), sub(uvOf(chart, loop[position]), cur)) < 0) {
                    candidate = position;
                }
            }
            if (candidate == 0) break;
            wrapped.push_back(loop[candidate]);
            k = candidate;
        }
        hull.swap(wrapped);
    }
    std::vector<std::uint32_t> kept;
    const std::size_t m = hull.size();
    for (std::size_t i = 0; i < m; ++i) {
        const Vec p = uvOf(chart, hull[(i + m - 1) % m]), c = uvOf(chart, hull[i]), s = uvOf(chart, hull[(i + 1) % m]);
        // Drops spikes, where the outline turns back on itself to within about 0.26 degrees.
        // Neighbours are read from the unfiltered hull, so one removal does not affect the next
        // test.
        if (dot(unit(sub(c, p)), unit(sub(s, c))) > -0.99999) kept.push_back(hull[i]);
    }
    hull.swap(kept);
}

void rotateChartToMinimalBox(Chart& chart) {
    std::vector<BorderEdge> edges;
    std::vector<std::uint32_t> loop, hull;
    extractChartBorderLoop(chart, edges, loop);
    if (loop.size() < 3) return;
    convexHullOfLoop(chart, loop, hull);
    const std::size_t m = hull.size();
    if (m < 2) return;
    auto p = [&](std::size_t i) { return uvOf(chart, hull[i % m]); };
    auto leftNormal = [](Vec c) { return Vec{-c.v, c.u}; };

    Vec c = unit(sub(p(1), p(0)));
    Vec e = leftNormal(c);
    std::size_t l = 0, o = 0, t = 0;
    {
        double minC = 0, maxC = 0, maxE = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const Vec d = sub(p(i), p(0));
            const double cc = dot(d, c), ee = dot(d, e);
            // Near ties go to the later vertex, so that the edge leaving it is the next to turn
            // onto. Vertex 0 follows the last one in the cycle and thus already counts as later.
            // The square (0, 0), (1, 0), (1, 1), (0, 1) gives l 0, o 2 and t 3.
            const bool lastOverFirst = i == m - 1;
            if (i == 0) {
                minC = maxC = cc;
                maxE = ee;
                continue;
            }
            if (cc < minC + 0.001 && !(lastOverFirst && l == 0)) {
                l = i;
                minC = std::fmin(minC, cc);
            }
            if (cc > maxC - 0.001 && !(lastOverFirst && o == 0)) {
                o = i;
                maxC = std::fmax(maxC, cc);
            }
            if (ee > maxE - 0.001 && !(lastOverFirst && t == 0)) {
                t = i;
                maxE = std::fmax(maxE, ee);
            }
        }
    }
    std::size_t base = 1;
    Vec basePoint = p(1);
    double bestArea = HUGE_VAL;
    Vec best = c;
    for (std::size_t step = 0; step < m; ++step) {
        const double heightE = dot(e, sub(p(t), basePoint));
        const double widthC = dot(c, sub(p(o), p(l)));
        const double area = heightE * widthC;
        if (area < bestArea) {
            bestArea = area;
            best = c;
        }
        const Vec edgeBase = unit(sub(p(base + 1), p(base)));
        const Vec edgeTop = unit(sub(p(t + 1), p(t)));
        const Vec edgeLeft = unit(sub(p(l + 1), p(l)));
        const Vec edgeRight = unit(sub(p(o + 1), p(o)));
        const Vec minusC{-c.u, -c.v}, minusE{-e.u, -e.v};
        const double cosBase = dot(edgeBase, c), cosTop = dot(edgeTop, minusC);
        const double cosLeft = dot(edgeLeft, minusE), cosRight = dot(edgeRight, e);
        // The largest cosine marks the side that needs the smallest turn to lie on its next hull
        // edge; sides within the tolerance advance together.
        const double threshold = std::fmax(std::fmax(cosBase, cosTop), std::fmax(cosLeft, cosRight)) - 1e-7;
        // The index checks here and below keep a contact point from overtaking the next one in the
        // order base, o, t, l.
        if (cosBase > threshold && base % m != o % m) {
            base = (base + 1) % m;
            c = edgeBase;
            e = leftNormal(c);
        }
        if (cosTop > threshold && t != l) {
            t = (t + 1) % m;
            c = Vec{-edgeTop.u, -edgeTop.v};
            e = leftNormal(c);
        }
        if (cosLeft > threshold && l != base % m) {
            l = (l + 1) % m;
            e = Vec{-edgeLeft.u, -edgeLeft.v};
            // Inverse of leftNormal, which recovers c when a left or right edge has fixed e.
            c = Vec{e.v, -e.u};
        }
        if (cosRight > threshold && o != t) {
            o = (o + 1) % m;
            e = edgeRight;
            c = Vec{e.v, -e.u};
        }
        basePoint = p(base);
    }
    const Vec direction = unit(best);
    const double a = std::atan2(direction.v, direction.u);
    // Rotates by -a, so the best direction ends up along u: for direction (0, 1) the point (0, 2)
    // goes to (2, 0). The turn is about the origin and covers all UVs, not just the border.
    const double ca = std::cos(a), sa = std::sin(a);
    for (std::size_t i = 0; i + 1 < chart.uvs.size(); i += 2) {
        const double u = chart.uvs[i], v = chart.uvs[i + 1];
        chart.uvs[i] = u * ca + v * sa;
        chart.uvs[i + 1] = -u * sa + v * ca;
    }
}

} // namespace tsn
