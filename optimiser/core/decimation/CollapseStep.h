#pragma once
// One collapse: the edge and its seam partners are placed, tested, merged in
// the graph, their rings kept consistent, and the moved vertices committed
// with fresh candidates for their edges.
#include "decimation/CollapseCost.h"
#include "decimation/CollapseLegality.h"
#include "decimation/SurfaceBound.h"
#include "decimation/SurfaceOpening.h"

#include <algorithm>
#include <set>
#include <vector>

namespace tsn {

// Writes the placement into vertex s (merging m's weight) and re-queues the
// live edges of s; an edge between two copies of one ring is dropped instead.
template <int D>
void commitPlacement(std::uint32_t s, std::uint32_t m, const CollapsePlacement<D>& placement, DecimationContext& c,
                     std::vector<CollapseCandidate>& queue) {
    const std::uint32_t i = c.vertices[s].id;
    if (c.coincident) c.coincident->move(i, positionOf(c, i), placement.target.template head<3>());
    writeAttributeVector<D>(c, i, placement.target);
    if (hasQuadrics<D>(c)) setVertexQuadric<D>(c, i, placement.quadric);
    if (c.weights) {
        const std::uint32_t j = c.vertices[m].id;
        (*c.weights)[i] = ((*c.weights)[i] + (*c.weights)[j]) * 0.5;
    }
    // The far ends' records first, so that their misses overlap (loaded,
    // not asked for: see touchVertexData).
    double loaded = 0.0;
    for (const CollapseEdge* e : c.vertices[s].edges) {
        if (!isLive(*e)) continue;
        const std::uint32_t far = e->vertexA == i ? e->vertexB : e->vertexA;
        touchVertexData<D>(c, far, loaded);
    }
    keepLoaded(loaded);
    for (CollapseEdge* e : c.vertices[s].edges) {
        if (!isLive(*e)) continue;
        ++e->stamp;
        const std::uint32_t f = e->vertexA, g = e->vertexB;
        if (hasRingPartners(c, f) && inSameRing(c, g, f)) {
            // Without the weld the ring is every copy at the place: the two
            // stay in it, or later collapses would move the others without
            // them and tear the surface there.
            if (c.params->collapseUnconnectedVertices) {
                removeFromRing(c.ringNext, f);
                removeFromRing(c.ringNext, g);
            }
            e->vertexB = e->vertexA;
            continue;
        }
        const double cost = collapseCandidateCost<D>(*e, c);
        pushCollapseCandidate(queue, CollapseCandidate{e, e->stamp, queueCost(cost)});
    }
}

// Asks for the first and last lines of the edge lists of vertices a and b.
inline void prefetchEdgeLists(const DecimationContext& c, std::uint32_t a, std::uint32_t b) {
    for (const std::uint32_t end : {a, b}) {
        const CollapseEdgeList& list = c.vertices[end].edges;
        if (list.empty()) continue;
        __builtin_prefetch(list.data());
        __builtin_prefetch(list.data() + list.size() - 1);
    }
}

// Loads the edge records of vertices a and b (see touchVertexData).
inline void touchEdgeRecords(const DecimationContext& c, std::uint32_t a, std::uint32_t b) {
    std::int32_t stamps = 0;
    for (const std::uint32_t end : {a, b})
        for (const CollapseEdge* x : c.vertices[end].edges) stamps += x->stamp;
    keepLoaded(double(stamps));
}

// The front candidate of the queue when it is still current, else null.
inline const CollapseEdge* currentFront(const std::vector<CollapseCandidate>& queue) {
    if (queue.empty()) return nullptr;
    const CollapseEdge* edge = queue.front().edge;
    return isLive(*edge) && edge->stamp == queue.front().stamp ? edge : nullptr;
}

// Asks for the edge records of vertices a and b.
inline void prefetchEdgeRecords(const DecimationContext& c, std::uint32_t a, std::uint32_t b) {
    for (const std::uint32_t end : {a, b})
        for (const CollapseEdge* x : c.vertices[end].edges) __builtin_prefetch(x);
}

// Collapses the edge with its seam partners. True: the candidate is used up
// (collapsed or dropped for good); false: refused, may be retried.
template <int D>
bool tryCollapseEdge(CollapseEdge& edge, DecimationContext& c, std::vector<CollapseCandidate>& queue,
                     std::uint64_t& removedVertices, std::uint64_t& removedFaces, std::uint64_t& removedUnique) {
    removedVertices = removedFaces = removedUnique = 0;
    if (!isLive(edge)) {
        ++edge.stamp;
        return true;
    }
    // A collapse with seam copies depends on more than its edge's ends: which
    // copies have partners, which stay pinned, which charts meet there. A
    // collapse elsewhere can change those without touching this edge, so its
    // queued cost may be stale (a corner that a third chart's copy pinned
    // only later, costing a hundred times its queued cost, was collapsed in
    // its turn and cut the seam's bend). Such a candidate goes back to the
    // queue at its current cost when that is no longer the lowest.
    if (!queue.empty() && (hasRingPartners(c, edge.vertexA) || hasRingPartners(c, edge.vertexB))) {
        const float current = queueCost(collapseCandidateCost<D>(edge, c));
        if (current > queue.front().cost) {
            ++edge.stamp;
            pushCollapseCandidate(queue, CollapseCandidate{&edge, edge.stamp, current});
            return true;
        }
    }
    const std::uint32_t a = edge.vertexA, b = edge.vertexB;
    // The ends' edge lists are walked by the legality test after the
    // placement: ask for them now, so that they arrive while it computes.
    prefetchEdgeLists(c, a, b);
    // The lists were asked for before the candidate was popped: their edge
    // records, which the legality test reads first, come while the
    // placement is computed.
    prefetchEdgeRecords(c, a, b);
    // When this candidate was the front already at the end of the collapse
    // before, its records were loaded then and are here by now: the
    // half-edge links and far ends they lead to come while the placement is
    // computed (the far ends loaded, not asked for: see touchVertexData).
    double loaded = 0.0;
    for (const std::uint32_t end : {a, b}) {
        for (const CollapseEdge* x : c.vertices[end].edges) {
            if (x->halfedge != -1) __builtin_prefetch(c.opposite.data() + x->halfedge);
            touchVertexData<D>(c, x->vertexA == end ? x->vertexB : x->vertexA, loaded);
        }
    }
    keepLoaded(loaded);
    // Scratch records reused between attempts on the decimation thread: this
    // runs once per popped candidate, and fresh containers (a deque above
    // all) cost an allocation each.
    thread_local CollapseNeighbourhood nb;
    thread_local std::vector<std::vector<std::uint32_t>> removedTriangles;
    thread_local std::vector<EndPair> noted;
    thread_local std::vector<std::uint32_t> removedSet;
    gatherCollapseNeighbourhood(nb, c, a, b);
    if (!isReal(edge)) {
        for (const CollapseEdge* p : nb.partners)
            if (isReal(*p)) return true;
    }
    if (!nb.unpairedA.empty() && !nb.unpairedB.empty()) return false;

    std::vector<CollapseEdge*> swapped;
    for (CollapseEdge* p : nb.partners) {
        if (!inSameRing(c, p->vertexA, a)) {
            std::swap(p->vertexA, p->vertexB);
            swapped.push_back(p);
        }
    }
    auto swapBack = [&]() {
        for (CollapseEdge* p : swapped) std::swap(p->vertexA, p->vertexB);
    };

    CollapsePlacement<D> placement;
    std::vector<CollapsePlacement<D>> partnerPlacements;
    if (nb.partners.empty()) {
        placement = placeSingleEdge<D>(c, edge);
    } else {
        std::vector<EndPair> ends;
        for (const CollapseEdge* p : nb.partners) ends.emplace_back(p->vertexA, p->vertexB);
        solveSeamCollapse<D>(placement, a, b, nb, c, ends, partnerPlacements);
    }

    if (!isReal(edge) && c.params->preserveMaterialBorders && c.faceLabels) {
        if (!sameFaceLabel(a, b, c)) {
            swapBack();
            ++edge.stamp;
            return true;
        }
        std::vector<CollapseEdge*> keptPartners;
        std::vector<CollapsePlacement<D>> keptPlacements;
        for (std::size_t i = 0; i < nb.partners.size(); ++i) {
            CollapseEdge* p = nb.partners[i];
            if (sameFaceLabel(p->vertexA, p->vertexB, c)) {
                keptPartners.push_back(p);
                keptPlacements.push_back(partnerPlacements[i]);
                continue;
            }
            nb.unpairedA.insert(std::lower_bound(nb.unpairedA.begin(), nb.unpairedA.end(), p->vertexA), p->vertexA);
            nb.unpairedB.insert(std::lower_bound(nb.unpairedB.begin(), nb.unpairedB.end(), p->vertexB), p->vertexB);
            ++p->stamp;
        }
        nb.partners = std::move(keptPartners);
        partnerPlacements = std::move(keptPlacements);
    }

    const double minCosine =
        (!nb.unpairedA.empty() || !nb.unpairedB.empty() || !nb.ownedEdges.empty()) ? 0.7 : 0.01;
    const std::size_t count = nb.partners.size() + 1;
    if (removedTriangles.size() < count) removedTriangles.resize(count);
    for (std::size_t i = 0; i < count; ++i) removedTriangles[i].clear();
    noted.assign(count, EndPair{});
    // The next front's ends: their records, attributes and quadrics arrive
    // while this collapse is tested, merged and committed.
    if (!queue.empty()) {
        // Only for a front that is still current: a stale one is popped and
        // dropped without reading its ends.
        const CollapseEdge* next = queue.front().edge;
        if (isLive(*next) && next->stamp == queue.front().stamp) {
            __builtin_prefetch(&c.vertices[next->vertexA]);
            __builtin_prefetch(&c.vertices[next->vertexB]);
            prefetchVertexData<D>(c, next->vertexA);
            prefetchVertexData<D>(c, next->vertexB);
        }
    }
    // A lone edge without pinned copies moves its two ends only: the
    // triangles the surface bound weighs are then those the fold test walks
    // and those the collapse removes, and the bound takes the fold test's
    // list instead of walking the ends' edges again.
    thread_local std::vector<std::uint32_t> around;
    const bool lone = c.surfaceBound && nb.partners.empty() && nb.unpairedA.empty() && nb.unpairedB.empty();
    around.clear();
    bool ok = collapseIsLegal<D>(edge, c, placement, removedTriangles[0], minCosine, lone ? &around : nullptr);
    noted[0] = {a, b};
    for (std::size_t i = 0; ok && i < nb.partners.size(); ++i) {
        CollapseEdge* p = nb.partners[i];
        ok = collapseIsLegal<D>(*p, c, partnerPlacements[i], removedTriangles[i + 1], minCosine);
        noted[i + 1] = {p->vertexA, p->vertexB};
    }
    // Copies of a seam point that move with the collapse (their texture
    // coordinates kept, see moveSeamCorner): their own triangles may not
    // fold either.
    if (Variant<D>::kTexCoords && ok && seamPositionsMayMove(c)) {
        const Eigen::Vector3d moved = placement.target.template head<3>();
        for (const std::vector<std::uint32_t>* pins : {&nb.unpairedA, &nb.unpairedB}) {
            for (std::uint32_t p : *pins) {
                if (!ok) break;
                const std::uint32_t rep = representative(&c.vertices[p])->id;
                if (positionOf(c, rep) == moved) continue;
                const CollapseEdge still{0, rep, rep, -1};
                CollapsePlacement<D> record;
                record.target = attributeVector<D>(c, rep);
                record.target.template head<3>() = moved;
                thread_local std::vector<std::uint32_t> none;
                none.clear();
                bool mixed = false;
                ok = !collapseFoldsFaces<D>(still, c, none, record, minCosine, mixed);
            }
        }
    }
    // The next front's edge lists: its vertex records were asked for before
    // the test.
    if (const CollapseEdge* next = currentFront(queue)) prefetchEdgeLists(c, next->vertexA, next->vertexB);
    if (!ok) {
        swapBack();
        return false;
    }
    // Where seams split the vertices, a triangle removed with an edge that
    // has no other (an open edge of the indexed mesh: a seam side or a
    // border) may be the last piece of surface at its third corner (see
    // removalUncoversPoint). An edge between two triangles leaves their
    // tips the triangles beyond them.
    bool openEdgeCollapses = false;
    for (std::size_t i = 0; i < count; ++i) openEdgeCollapses = openEdgeCollapses || removedTriangles[i].size() == 1;
    if (openEdgeCollapses && !c.ringNext.empty() && c.params->preserveTopology) {
        thread_local std::vector<std::uint32_t> ends;
        ends.clear();
        for (std::size_t i = 0; i < count; ++i) {
            ends.push_back(noted[i].first);
            ends.push_back(noted[i].second);
        }
        if (removalUncoversPoint(c, removedTriangles, count, ends)) {
            swapBack();
            return false;
        }
    }
    // A triangle that an earlier collapse removed can still hang on an edge
    // where coincident copies of a point were left unwelded: it is removed
    // (and counted, and weighed by the surface bound) once only.
    if (c.triangleRemoved.size() < c.indices->size() / 3) c.triangleRemoved.resize(c.indices->size() / 3, false);
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint32_t>& list = removedTriangles[i];
        list.erase(std::remove_if(list.begin(), list.end(), [&](std::uint32_t t) { return bool(c.triangleRemoved[t]); }),
                   list.end());
    }
    // The surface the run keeps: every vertex that moves, with where it goes.
    // Without the weld, coincident copies draw one surface that the indexed
    // mesh does not show: a collapse that would open it is refused, and
    // triangles the collapse flattens between copies go with those removed.
    thread_local SurfaceOpening opening;
    opening.flattened.clear();
    if (c.surfaceBound) {
        thread_local std::vector<SurfaceBound::Move> moves;
        moves.clear();
        const Eigen::Vector3d to = placement.target.template head<3>();
        moves.push_back({a, to});
        moves.push_back({b, to});
        for (std::size_t i = 0; i < nb.partners.size(); ++i) {
            const Eigen::Vector3d partnerTo = partnerPlacements[i].target.template head<3>();
            moves.push_back({nb.partners[i]->vertexA, partnerTo});
            moves.push_back({nb.partners[i]->vertexB, partnerTo});
        }
        for (const std::vector<std::uint32_t>* pins : {&nb.unpairedA, &nb.unpairedB})
            for (std::uint32_t p : *pins) moves.push_back({representative(&c.vertices[p])->id, to});
        if (!c.params->collapseUnconnectedVertices && !c.ringNext.empty()) {
            weighSurfaceOpening(c, moves, count, removedTriangles, count, opening);
            if (opening.opens) {
                ++c.openingRefusals;
                swapBack();
                return false;
            }
        }
        if (!c.surfaceBound->admits(c, moves, removedTriangles, count, lone ? &around : nullptr)) {
            swapBack();
            return false;
        }
    }
    // The survivors' places on the texture-chart borders, taken while the
    // edges still show whether they run along a border.
    thread_local std::vector<std::uint8_t> survivorClasses;
    survivorClasses.clear();
    if constexpr (Variant<D>::kHoldsBorders) {
        if (!c.texBorder.empty()) {
            // Whether the edge runs along a border decides the class only
            // between two border vertices: for any other pair its walk over
            // the edge's triangles is skipped.
            const bool bothOnBorders = c.texBorder[a] != kInsideChart && c.texBorder[b] != kInsideChart;
            survivorClasses.push_back(mergedTexBorderClass(c, a, b, bothOnBorders && isTexCoordBorderEdge(c, edge)));
            for (const CollapseEdge* p : nb.partners)
                survivorClasses.push_back(mergedTexBorderClass(c, p->vertexA, p->vertexB, true));
        }
    }

    // Sorted and made distinct once all removed vertices are in.
    removedSet.assign(1, b);
    std::vector<std::uint32_t> seen;
    auto labelsOf = [&](const std::vector<std::uint32_t>& tris) {
        std::vector<std::uint32_t> labels;
        for (std::uint32_t t : tris) labels.push_back((*c.faceLabels)[t]);
        std::sort(labels.begin(), labels.end());
        labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
        return labels;
    };
    if (c.faceLabels) seen = labelsOf(removedTriangles[0]);
    std::set<std::uint32_t> isolated;
    int r = mergeVertices(a, b, c, removedTriangles[0], isolated);
    removedVertices += std::uint64_t(r) + isolated.size();
    if (r == 2) removedSet.push_back(a);
    removedSet.insert(removedSet.end(), isolated.begin(), isolated.end());
    std::uint64_t counted = 1;
    for (std::size_t i = 0; i < nb.partners.size(); ++i) {
        CollapseEdge* p = nb.partners[i];
        removedSet.push_back(p->vertexB);
        if (!isLive(*p)) continue;
        isolated.clear();
        const std::uint32_t pa = p->vertexA, pb = p->vertexB;
        r = mergeVertices(pa, pb, c, removedTriangles[i + 1], isolated);
        removedVertices += std::uint64_t(r) + isolated.size();
        if (c.faceLabels) {
            const std::vector<std::uint32_t> labels = labelsOf(removedTriangles[i + 1]);
            bool shared = false;
            for (std::uint32_t l : labels)
                if (std::binary_search(seen.begin(), seen.end(), l)) shared = true;
            for (std::uint32_t l : labels) seen.push_back(l);
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            if (!shared && !seen.empty()) ++counted;
        }
        if (r == 2) removedSet.push_back(pa);
        removedSet.insert(removedSet.end(), isolated.begin(), isolated.end());
    }
    std::sort(removedSet.begin(), removedSet.end());
    removedSet.erase(std::unique(removedSet.begin(), removedSet.end()), removedSet.end());
    auto isRemoved = [&](std::uint32_t v) { return std::binary_search(removedSet.begin(), removedSet.end(), v); };
    for (std::size_t i = 0; i < count; ++i) {
        removedFaces += removedTriangles[i].size();
        for (std::uint32_t t : removedTriangles[i]) c.triangleRemoved[t] = true;
    }
    removedFaces += opening.flattened.size();
    for (std::uint32_t t : opening.flattened) c.triangleRemoved[t] = true;
    removedUnique += counted;

    if (!nb.unpairedA.empty() || !nb.unpairedB.empty()) {
        // The pins and a's ring, ascending and distinct, without a.
        thread_local std::vector<std::uint32_t> ring, joined;
        collectSeamRing(c, a, ring);
        ring.insert(ring.end(), nb.unpairedA.begin(), nb.unpairedA.end());
        ring.insert(ring.end(), nb.unpairedB.begin(), nb.unpairedB.end());
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        ring.erase(std::remove(ring.begin(), ring.end(), a), ring.end());
        // Once a merge has written a's ring as an ascending cycle, merging a
        // member of it writes the same cycle again: such merges are skipped.
        bool written = false;
        for (std::uint32_t x : ring) {
            if (isRemoved(x)) continue;
            if (written && std::binary_search(joined.begin(), joined.end(), x)) continue;
            mergeColocationRings(c, a, x);
            collectSeamRing(c, a, joined);
            written = true;
        }
        auto drop = [&](std::vector<std::uint32_t>& pins) {
            pins.erase(std::remove_if(pins.begin(), pins.end(), [&](std::uint32_t v) { return isRemoved(v); }),
                       pins.end());
        };
        drop(nb.unpairedA);
        drop(nb.unpairedB);
    }
    for (std::uint32_t v : removedSet) removeFromRing(c.ringNext, v);
    for (std::size_t i = 0; i < survivorClasses.size(); ++i) setBorderClass(c, noted[i].first, survivorClasses[i]);
    // A survivor of a collapse along a seam stays on it, and lies where the
    // seam turned if it turned at either end.
    if (!c.seamRuns.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t& runs = c.seamRuns[noted[i].first];
            runs = std::uint8_t(runs | c.seamRuns[noted[i].second]);
        }
    }

    commitPlacement<D>(noted[0].first, noted[0].second, placement, c, queue);
    for (std::size_t i = 0; i < nb.partners.size(); ++i)
        commitPlacement<D>(noted[i + 1].first, noted[i + 1].second, partnerPlacements[i], c, queue);
    for (const std::vector<std::uint32_t>* pins : {&nb.unpairedA, &nb.unpairedB}) {
        for (std::uint32_t p : *pins) {
            CollapsePlacement<D> record;
            if (hasQuadrics<D>(c)) record.quadric = vertexQuadric<D>(c, p);
            else record.quadric.setZero();
            const std::uint32_t rep = representative(&c.vertices[p])->id;
            record.target = attributeVector<D>(c, rep);
            record.target.template head<3>() = placement.target.template head<3>();
            commitPlacement<D>(p, p, record, c, queue);
        }
    }
    if (c.surfaceBound) c.surfaceBound->commit();
    // The next front's edge records, whose lists were asked for after the
    // test: loaded while the queue is sifted for it.
    if (const CollapseEdge* next = currentFront(queue)) touchEdgeRecords(c, next->vertexA, next->vertexB);
    return true;
}

} // namespace tsn
