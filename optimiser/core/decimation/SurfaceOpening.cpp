#include "decimation/SurfaceOpening.h"

#include "decimation/CollapseGraph.h"
#include "decimation/VariantAccess.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tsn {

namespace {

// A place as its coordinates' bit patterns (zero of either sign as +0), so
// that places order strictly whatever the values hold.
using Place = std::array<std::uint64_t, 3>;
using EdgeKey = std::array<std::uint64_t, 6>;

Place placeOf(const Eigen::Vector3d& p) {
    Place key;
    for (int k = 0; k < 3; ++k) {
        const double v = p[k] + 0.0;
        std::memcpy(&key[std::size_t(k)], &v, sizeof v);
    }
    return key;
}

} // namespace

CoincidentVertices::Place CoincidentVertices::placeOf(const Eigen::Vector3d& p) { return tsn::placeOf(p); }

std::size_t CoincidentVertices::PlaceHash::operator()(const Place& p) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t x : p) h = (h ^ x) * 0xFF51AFD7ED558CCDull, h ^= h >> 29;
    return std::size_t(h);
}

void CoincidentVertices::setUp(const DecimationContext& c) {
    at_.clear();
    const std::size_t n = c.positions->size() / 3;
    at_.reserve(n);
    for (std::size_t v = 0; v < n; ++v) at_.emplace(placeOf(positionOf(c, std::uint32_t(v))), std::uint32_t(v));
}

void CoincidentVertices::move(std::uint32_t v, const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
    const Place old = placeOf(from), now = placeOf(to);
    if (old == now) return;
    const auto range = at_.equal_range(old);
    for (auto i = range.first; i != range.second; ++i) {
        if (i->second == v) {
            at_.erase(i);
            break;
        }
    }
    at_.emplace(now, v);
}

void CoincidentVertices::find(const Eigen::Vector3d& p, std::vector<std::uint32_t>& out) const {
    const auto range = at_.equal_range(placeOf(p));
    for (auto i = range.first; i != range.second; ++i) out.push_back(i->second);
}

namespace {

EdgeKey edgeKey(const Place& u, const Place& v) {
    const Place& lo = u < v ? u : v;
    const Place& hi = u < v ? v : u;
    return {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
}

bool contains(const std::vector<Place>& places, const Place& p) {
    return std::find(places.begin(), places.end(), p) != places.end();
}

// An edge of a triangle after the collapse, with the edge it was before
// (known: the triangle had three distinct places before).
struct MovedEdge {
    EdgeKey after, before;
    bool known;
    bool operator<(const MovedEdge& o) const { return after < o.after; }
};

} // namespace

void weighSurfaceOpening(DecimationContext& c, const std::vector<SurfaceBound::Move>& moves, std::size_t pairs,
                         const std::vector<std::vector<std::uint32_t>>& removed, std::size_t lists,
                         SurfaceOpening& result) {
    result.opens = false;
    result.flattened.clear();
    thread_local std::vector<std::uint32_t> vertices, ring, triangles, gone;
    thread_local std::vector<Place> from, to;
    thread_local std::vector<EdgeKey> before;
    thread_local std::vector<MovedEdge> kept, merged;
    vertices.clear();
    triangles.clear();
    gone.clear();
    from.clear();
    to.clear();
    before.clear();
    kept.clear();
    merged.clear();
    // Where no moved vertex has a copy, before or after, each edge at a
    // moved place is an edge of the indexed mesh with all its triangles,
    // which the legality test keeps whole.
    if (c.coincident) {
        bool copies = false;
        for (const SurfaceBound::Move& m : moves) {
            ring.clear();
            c.coincident->find(positionOf(c, m.vertex), ring);
            c.coincident->find(m.position, ring);
            for (std::uint32_t w : ring) copies = copies || w != m.vertex;
            if (copies) break;
        }
        if (!copies) return;
    }
    // The moved vertices and their copies that stay where they are.
    for (const SurfaceBound::Move& m : moves) {
        vertices.push_back(m.vertex);
        from.push_back(placeOf(positionOf(c, m.vertex)));
        to.push_back(placeOf(m.position));
        collectSeamRing(c, m.vertex, ring);
        if (c.coincident) {
            c.coincident->find(positionOf(c, m.vertex), ring);
            c.coincident->find(m.position, ring);
        }
        for (std::uint32_t w : ring) vertices.push_back(mergedRepresentative(c.mergedInto, w));
    }
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    const std::vector<bool>& taken = c.triangleRemoved;
    for (std::uint32_t v : vertices) {
        for (const CollapseEdge* x : c.vertices[v].edges) {
            if (!isLive(*x) || !isReal(*x)) continue;
            forEachEdgeTriangle(c, *x, [&](std::uint32_t t) {
                if (t >= taken.size() || !taken[t]) triangles.push_back(t);
            });
        }
    }
    std::sort(triangles.begin(), triangles.end());
    triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());
    for (std::size_t i = 0; i < lists; ++i) gone.insert(gone.end(), removed[i].begin(), removed[i].end());
    std::sort(gone.begin(), gone.end());

    std::vector<std::uint32_t>& idx = *c.indices;
    for (std::uint32_t t : triangles) {
        Place p[3], q[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = mergedRepresentative(c.mergedInto, idx[3 * std::size_t(t) + std::size_t(k)]);
            const Eigen::Vector3d at = positionOf(c, v);
            p[k] = placeOf(at);
            q[k] = p[k];
            for (const SurfaceBound::Move& m : moves) {
                if (m.vertex == v) {
                    q[k] = placeOf(m.position);
                    break;
                }
            }
        }
        const bool wasWhole = p[0] != p[1] && p[0] != p[2] && p[1] != p[2];
        const bool isRemoved = std::binary_search(gone.begin(), gone.end(), t);
        const bool staysWhole = !isRemoved && q[0] != q[1] && q[0] != q[2] && q[1] != q[2];
        if (wasWhole && !staysWhole && !isRemoved) result.flattened.push_back(t);
        for (int k = 0; k < 3; ++k) {
            const Place &p0 = p[k], &p1 = p[(k + 1) % 3], &q0 = q[k], &q1 = q[(k + 1) % 3];
            // An edge whose triangles are all among those weighed: one end
            // where a moved vertex was (every vertex there is a copy of it).
            if (wasWhole && (contains(from, p0) || contains(from, p1))) before.push_back(edgeKey(p0, p1));
            if (q0 == q1) continue;
            const MovedEdge e{edgeKey(q0, q1), wasWhole ? edgeKey(p0, p1) : EdgeKey{}, wasWhole};
            if (staysWhole) {
                // After, an edge with an end at a moved vertex's old place or
                // at a new one is seen whole in the same way.
                if (contains(from, q0) || contains(from, q1) || contains(to, q0) || contains(to, q1))
                    kept.push_back(e);
            } else if (wasWhole) {
                merged.push_back(e);
            }
        }
    }
    std::sort(before.begin(), before.end());
    std::sort(kept.begin(), kept.end());
    std::sort(merged.begin(), merged.end());
    // An edge open before: one triangle on it, or one whose triangles were
    // not all weighed (no end at a moved place), which is left to the rest
    // of the legality test.
    auto openBefore = [&](const MovedEdge& e) {
        if (!e.known) return false;
        const auto range = std::equal_range(before.begin(), before.end(), e.before);
        return range.second - range.first <= 1;
    };
    // The places the moved vertices go to that lie on an open edge already:
    // the place of a vertex on one, or any place of a collapsing edge that
    // was one itself (a border simplified along its line). An open edge
    // moved onto any other place would pull the border across the surface.
    thread_local std::vector<Place> onBorder;
    onBorder.clear();
    for (std::size_t i = 0; i < before.size();) {
        std::size_t j = i + 1;
        while (j < before.size() && before[j] == before[i]) ++j;
        if (j - i == 1) {
            onBorder.push_back({before[i][0], before[i][1], before[i][2]});
            onBorder.push_back({before[i][3], before[i][4], before[i][5]});
        }
        i = j;
    }
    for (std::size_t i = 0; i < pairs; ++i) {
        const EdgeKey key = edgeKey(from[2 * i], from[2 * i + 1]);
        const auto range = std::equal_range(before.begin(), before.end(), key);
        if (range.second - range.first <= 1) onBorder.push_back(to[2 * i]);
    }
    auto endsOnBorder = [&](const EdgeKey& e) {
        const Place p0{e[0], e[1], e[2]}, p1{e[3], e[4], e[5]};
        return (!contains(to, p0) || contains(onBorder, p0)) && (!contains(to, p1) || contains(onBorder, p1));
    };
    for (std::size_t i = 0; i < kept.size();) {
        std::size_t j = i + 1;
        while (j < kept.size() && kept[j].after == kept[i].after) ++j;
        if (j - i == 1) {
            // One triangle left on the edge: it opens the surface unless an
            // edge it comes from was open already and it ends on the border.
            bool inherited = openBefore(kept[i]);
            const auto range = std::equal_range(merged.begin(), merged.end(), kept[i]);
            for (auto m = range.first; !inherited && m != range.second; ++m) inherited = openBefore(*m);
            if (!inherited || !endsOnBorder(kept[i].after)) {
                result.opens = true;
                return;
            }
        }
        i = j;
    }
}

} // namespace tsn
