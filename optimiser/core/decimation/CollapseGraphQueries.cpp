/*
 * Answers the questions asked about an edge before it collapses, then carries out the merge of its
 * two ends. Adjacency comes from each vertex's edge list and from context.opposite, where the
 * half-edges on one edge form a cycle and -1 marks a lone one; half-edge h belongs to triangle h /
 * 3. The triangles that appendEdgeTriangles lists are what linkConditionHolds and mergeVertices
 * take as removed. The tests must run before the merge, which relabels edges and unlinks those
 * triangles' corners.
 */
#include "decimation/CollapseGraph.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tsn {

// The order of the tests matters: a virtual edge carries half-edge -1, which must not reach the
// index into opposite.
bool isBorderEdge(const DecimationContext& context, const CollapseEdge& e) {
    return isLive(e) && isReal(e) && context.opposite[std::size_t(e.halfedge)] == -1;
}

bool isBorderVertex(const DecimationContext& context, std::uint32_t v) {
    for (const CollapseEdge* e : context.vertices[v].edges)
        if (isBorderEdge(context, *e)) return true;
    return false;
}

// Edges killed by a merge can linger in a neighbour's list, so a non-empty list alone does not
// show that the vertex still has a surface around it.
bool hasLiveRealEdge(const CollapseVertex& v) {
    for (const CollapseEdge* e : v.edges)
        if (isLive(*e) && isReal(*e)) return true;
    return false;
}

// Appends without clearing, so a caller that wants one edge's triangles alone must empty the list
// first.
void appendEdgeTriangles(const DecimationContext& context, const CollapseEdge& e, std::vector<std::uint32_t>& out) {
    forEachEdgeTriangle(context, e, [&out](std::uint32_t t) { out.push_back(t); });
}

// Walks the edge's half-edge cycle until it returns to the start or ends at -1. Half-edge 7, for
// example, lies in triangle 7 / 3 = 2. The guard bounds the walk by the number of half-edges, so a
// cycle that never comes back to h still ends.
bool edgeHasTriangle(const DecimationContext& context, const CollapseEdge& e, std::uint32_t triangle) {
    if (e.halfedge == -1) return false;
    const std::int32_t h = e.halfedge;
    if (std::uint32_t(h) / 3 == triangle) return true;
    std::int32_t x = context.opposite[std::size_t(h)];
    std::size_t guard = context.opposite.size();
    while (x != -1 && x != h && guard-- > 0) {
        if (std::uint32_t(x) / 3 == triangle) return true;
        x = context.opposite[std::size_t(x)];
    }
    return false;
}

// The labels of the triangles around a vertex, ascending and without repeats; empty when the mesh
// has no labels. A triangle is met through both of its edges at the vertex, so repeats are normal
// before the unique pass.
std::vector<std::uint32_t> collectVertexLabels(const DecimationContext& context, const CollapseVertex& vertex) {
    std::vector<std::uint32_t> labels;
    if (!context.faceLabels) return labels;
    std::vector<std::uint32_t> triangles;
    for (const CollapseEdge* e : vertex.edges) {
        if (!isLive(*e) || !isReal(*e)) continue;
        triangles.clear();
        appendEdgeTriangles(context, *e, triangles);
        for (std::uint32_t t : triangles) labels.push_back((*context.faceLabels)[t]);
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

// Without labels, or with material borders not preserved, any two vertices match. Otherwise each
// is resolved to its representative first, because a merged vertex has handed its edges over; a
// vertex without labelled triangles matches nothing.
bool sameFaceLabel(std::uint32_t a, std::uint32_t b, const DecimationContext& context) {
    if (!context.params->preserveMaterialBorders || !context.faceLabels) return true;
    const CollapseVertex* ra = representative(const_cast<CollapseVertex*>(&context.vertices[a]));
    const CollapseVertex* rb = representative(const_cast<CollapseVertex*>(&context.vertices[b]));
    const std::vector<std::uint32_t> la = collectVertexLabels(context, *ra);
    if (la.empty()) return false;
    const std::vector<std::uint32_t> lb = collectVertexLabels(context, *rb);
    // Both lists are ascending, so the smallest labels are compared: {2, 5} matches {2, 7} but not
    // {5}.
    return !lb.empty() && la.front() == lb.front();
}

namespace {

// The list must be ascending; the seam rings and the covered ends are both searched this way.
bool contains(const std::vector<std::uint32_t>& sorted, std::uint32_t v) {
    return std::binary_search(sorted.begin(), sorted.end(), v);
}
// Keeps the list ascending, and leaves it alone when the value is absent, so erasing the same
// vertex twice is harmless.
void eraseValue(std::vector<std::uint32_t>& sorted, std::uint32_t v) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), v);
    if (it != sorted.end() && *it == v) sorted.erase(it);
}
// v must be one of the two ends: for any other vertex the answer is simply vertexA.
std::uint32_t otherEnd(const CollapseEdge& e, std::uint32_t v) { return e.vertexA == v ? e.vertexB : e.vertexA; }

} // namespace

// Pairs the seam copies of a with those of b in three steps: by edges that already join the rings,
// then by virtual edges made between copies with a common neighbour, and last by listing the
// copies left over. Each step erases what it paired from the rings, so the next sees only the
// rest.
void gatherCollapseNeighbourhood(CollapseNeighbourhood& result, const DecimationContext& context, std::uint32_t a,
                                 std::uint32_t b) {
    destroyCollapseNeighbourhood(result);
    if (context.ringNext.empty()) return;
    // Reused between calls on the decimation thread (once per attempt and
    // per cost of an edge between two rings).
    thread_local std::vector<std::uint32_t> ringA, ringB;
    collectSeamRing(context, a, ringA);
    collectSeamRing(context, b, ringB);
    auto repOf = [&](std::uint32_t u) { return representative(const_cast<CollapseVertex*>(&context.vertices[u])); };

    if (hasRingPartners(context, a) && hasRingPartners(context, b)) {
        std::vector<CollapseEdge*> candidates;
        std::vector<std::uint32_t> covered;
        for (std::uint32_t u : ringA) {
            for (CollapseEdge* e : repOf(u)->edges) {
                if (!isLive(*e)) continue;
                if (!contains(ringB, e->vertexA) && !contains(ringB, e->vertexB)) continue;
                if (!sameFaceLabel(e->vertexA, e->vertexB, context)) continue;
                // Two ring entries may resolve to one representative, whose edges would then be
                // met again; a partner must be listed once.
                if (std::find(candidates.begin(), candidates.end(), e) != candidates.end()) continue;
                if (isReal(*e)) {
                    covered.push_back(e->vertexA);
                    covered.push_back(e->vertexB);
                }
                candidates.push_back(e);
            }
        }
        // A virtual edge gives way when a real candidate already covers either of its ends. With
        // real edge 4-9, virtual 4-12 is dropped while virtual 6-12 stays. All candidates must be
        // known before this can be decided, hence the separate loop.
        std::sort(covered.begin(), covered.end());
        for (CollapseEdge* e : candidates) {
            if (!isReal(*e) && (contains(covered, e->vertexA) || contains(covered, e->vertexB))) continue;
            result.partners.push_back(e);
        }
    }
    // An edge's ends do not tell which ring each belongs to, so both are erased from both rings.
    for (const CollapseEdge* e : result.partners) {
        eraseValue(ringA, e->vertexA);
        eraseValue(ringA, e->vertexB);
        eraseValue(ringB, e->vertexA);
        eraseValue(ringB, e->vertexB);
    }
    if (!ringA.empty() && !ringB.empty()) {
        // Maps each neighbour of a remaining copy of a to that copy. When two copies share a
        // neighbour, the later one in the ring replaces the earlier.
        std::unordered_map<std::uint32_t, std::uint32_t> byNeighbour;
        for (std::uint32_t u : ringA) {
            for (const CollapseEdge* e : repOf(u)->edges) {
                if (!isLive(*e)) continue;
                byNeighbour[otherEnd(*e, repOf(u)->id)] = u;
            }
        }
        // The pairs are collected first because pairing erases from ringA and ringB, which must
        // not change while ringB is being walked. Each w takes the first match among its edges.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        for (std::uint32_t w : ringB) {
            const CollapseVertex* rw = repOf(w);
            for (const CollapseEdge* e : rw->edges) {
                if (!isLive(*e)) continue;
                auto it = byNeighbour.find(otherEnd(*e, rw->id));
                if (it != byNeighbour.end()) {
                    pairs.emplace_back(it->second, w);
                    break;
                }
            }
        }
        for (const auto& [u, w] : pairs) {
            if (!sameFaceLabel(u, w, context)) continue;
            // partners keeps the address of the new edge, so ownedEdges must hold earlier elements
            // in place as it grows, and must live as long as partners is used.
            result.ownedEdges.push_back(CollapseEdge{0, u, w, -1});
            result.partners.push_back(&result.ownedEdges.back());
            eraseValue(ringA, u);
            eraseValue(ringB, w);
        }
    }
    // Copies that were merged away or have no live real edge left have nothing to move, so they
    // are not reported as unpaired.
    for (std::uint32_t u : ringA) {
        const CollapseVertex& v = context.vertices[u];
        if (!v.collapsedInto && hasLiveRealEdge(v)) result.unpairedA.push_back(u);
    }
    for (std::uint32_t w : ringB) {
        const CollapseVertex& v = context.vertices[w];
        if (!v.collapsedInto && hasLiveRealEdge(v)) result.unpairedB.push_back(w);
    }
}

// partners may point into ownedEdges, so the two are emptied together; the result can then be
// filled again.
void destroyCollapseNeighbourhood(CollapseNeighbourhood& result) {
    result.partners.clear();
    result.unpairedA.clear();
    result.unpairedB.clear();
    result.ownedEdges.clear();
}

namespace {

bool eligible(const CollapseEdge& e) { return isLive(e) && isReal(e); }
bool shareVertex(const CollapseEdge& x, const CollapseEdge& y) {
    return x.vertexA == y.vertexA || x.vertexA == y.vertexB || x.vertexB == y.vertexA || x.vertexB == y.vertexB;
}

// The live real edges at v, and how many of them lie on a border.
void countRealEdges(const DecimationContext& context, std::uint32_t v, std::size_t& real, std::size_t& border) {
    real = border = 0;
    for (const CollapseEdge* x : context.vertices[v].edges) {
        if (!eligible(*x)) continue;
        ++real;
        border += std::size_t(isBorderEdge(context, *x));
    }
}

// True when another copy of v on its seam ring has a live real edge to w.
bool copyReaches(const DecimationContext& context, std::uint32_t v, std::uint32_t w) {
    // A list of its own, separate from the one in removalUncoversPoint, so neither function can
    // overwrite the other's ring.
    thread_local std::vector<std::uint32_t> copies;
    collectSeamRing(context, v, copies);
    for (const std::uint32_t u : copies) {
        const CollapseVertex& record = context.vertices[u];
        if (record.collapsedInto) continue;
        for (const CollapseEdge* x : record.edges)
            if (eligible(*x) && otherEnd(*x, u) == w) return true;
    }
    return false;
}

} // namespace

// Recognises an edge whose collapse removes a single-triangle ear at a seam. With ends 1 and 2,
// tip 3 counts when its only real edges are 3-1 and 3-2, both on the border, and copies of 3 also
// have edges to 1 and to 2.
bool removesSeamCopyEar(const DecimationContext& context, const CollapseEdge& e) {
    const std::uint32_t a = e.vertexA, b = e.vertexB;
    std::size_t real = 0, border = 0;
    for (const std::uint32_t end : {a, b}) {
        countRealEdges(context, end, real, border);
        // Exactly two border edges at each end means one border passes through it; with more,
        // several meet there.
        if (border != 2) return false;
    }
    std::size_t ears = 0;
    for (const CollapseEdge* x : context.vertices[a].edges) {
        if (!isBorderEdge(context, *x)) continue;
        const std::uint32_t tip = otherEnd(*x, a);
        if (tip == b || !hasRingPartners(context, tip)) continue;
        // Two real edges, both on the border: the tip has one triangle,
        // and its other edge leads to b.
        countRealEdges(context, tip, real, border);
        if (real != 2 || border != 2) continue;
        bool toB = false;
        for (const CollapseEdge* y : context.vertices[tip].edges)
            toB = toB || (isBorderEdge(context, *y) && otherEnd(*y, tip) == b);
        // Both border edges run along a seam: another copy of the tip has
        // an edge to each end. Otherwise the tip's point lies on the
        // surface's own border, and taking the ear away would cut it.
        if (toB && copyReaches(context, tip, a) && copyReaches(context, tip, b)) ++ears;
    }
    // With no ear the collapse is not this case, and with two it would take away the tips on both
    // sides.
    return ears == 1;
}

// True when a corner of a removed triangle would be left without any triangle, on itself and on
// every live copy in its seam ring. Only the first `lists` entries of removed count, so the outer
// vector may be longer and hold old data. The ends are exempt.
bool removalUncoversPoint(const DecimationContext& context, const std::vector<std::vector<std::uint32_t>>& removed,
                          std::size_t lists, const std::vector<std::uint32_t>& ends) {
    thread_local std::vector<std::uint32_t> gone, copies;
    // gone outlives the call, so this local flag is what forces a rebuild from the current lists.
    // The sorted list is made at most once per call, and only if some corner needs it.
    bool goneReady = false;
    auto isEnd = [&](std::uint32_t v) { return std::find(ends.begin(), ends.end(), v) != ends.end(); };
    // A removed triangle holds a collapsing edge, both of whose ends are
    // among `ends`; so a triangle at v with a corner outside them stays,
    // and an edge from v to such a corner shows one. Only where every edge
    // of v leads to the ends (the tip of an ear) are its triangles looked at.
    auto keepsTriangle = [&](std::uint32_t v) {
        bool onlyToEnds = true;
        for (const CollapseEdge* x : context.vertices[v].edges) {
            if (eligible(*x) && !isEnd(otherEnd(*x, v))) {
                onlyToEnds = false;
                break;
            }
        }
        if (!onlyToEnds) return true;
        if (!goneReady) {
            gone.clear();
            for (std::size_t i = 0; i < lists; ++i) gone.insert(gone.end(), removed[i].begin(), removed[i].end());
            std::sort(gone.begin(), gone.end());
            goneReady = true;
        }
        // A vertex without eligible edges falls through both loops and counts as keeping nothing.
        for (const CollapseEdge* x : context.vertices[v].edges) {
            if (!eligible(*x)) continue;
            bool kept = false;
            forEachEdgeTriangle(context, *x, [&](std::uint32_t t) {
                kept = kept || !std::binary_search(gone.begin(), gone.end(), t);
            });
            if (kept) return true;
        }
        return false;
    };
    const std::vector<std::uint32_t>& idx = *context.indices;
    for (std::size_t i = 0; i < lists; ++i) {
        for (const std::uint32_t t : removed[i]) {
            for (int k = 0; k < 3; ++k) {
                // Index entries may still name vertices merged earlier, whose edge lists are
                // empty, so the corner is resolved before its edges are read.
                const std::uint32_t v =
                    representative(const_cast<CollapseVertex*>(&context.vertices[idx[3 * std::size_t(t) + k]]))->id;
                if (isEnd(v) || keepsTriangle(v)) continue;
                bool covered = false;
                if (hasRingPartners(context, v)) {
                    collectSeamRing(context, v, copies);
                    for (const std::uint32_t u : copies) {
                        if (context.vertices[u].collapsedInto || isEnd(u)) continue;
                        if ((covered = keepsTriangle(u))) break;
                    }
                }
                if (!covered) return true;
            }
        }
    }
    return false;
}

// Checks that a and b meet in no neighbour beyond those opposite the edge in its removed
// triangles. For edge 1-2 with triangles 1-2-3 and 1-2-4, the pairs 1-3/2-3 and 1-4/2-4 give 2
// against 2 and pass. A further common neighbour 5 gives 3, and its pair must then be justified on
// its own.
bool linkConditionHolds(const DecimationContext& context, const CollapseEdge& e, const CollapseVertex& a,
                        const CollapseVertex& b, const std::vector<std::uint32_t>& removedTriangles) {
    // Reused between calls on the decimation thread (once per attempt).
    thread_local std::vector<std::pair<const CollapseEdge*, const CollapseEdge*>> pairs;
    thread_local std::vector<std::uint32_t> tris;
    // b's eligible edges, with their ends copied side by side. The pairs
    // that meet in a vertex are counted first: nearly always they are no
    // more than the removed triangles, and then none needs to be listed.
    thread_local std::vector<const CollapseEdge*> fromB;
    thread_local std::vector<std::uint32_t> firstEnds, secondEnds;
    fromB.clear();
    firstEnds.clear();
    secondEnds.clear();
    for (const CollapseEdge* y : b.edges) {
        if (y == &e || !eligible(*y)) continue;
        fromB.push_back(y);
        firstEnds.push_back(y->vertexA);
        secondEnds.push_back(y->vertexB);
    }
    const std::uint32_t* yA = firstEnds.data();
    const std::uint32_t* yB = secondEnds.data();
    const std::size_t ends = fromB.size();
    // Bitwise operators evaluate all four comparisons, so the counting loop has no branch per
    // pair.
    auto meets = [&](std::uint32_t xA, std::uint32_t xB, std::size_t j) {
        return (xA == yA[j]) | (xA == yB[j]) | (xB == yA[j]) | (xB == yB[j]);
    };
    std::size_t count = 0;
    for (const CollapseEdge* x : a.edges) {
        if (x == &e || !eligible(*x)) continue;
        const std::uint32_t xA = x->vertexA, xB = x->vertexB;
        for (std::size_t j = 0; j < ends; ++j) count += std::size_t(meets(xA, xB, j));
    }
    if (count <= removedTriangles.size()) return true;
    // The same filter and the same test as in the count, now keeping the edges themselves.
    pairs.clear();
    for (const CollapseEdge* x : a.edges) {
        if (x == &e || !eligible(*x)) continue;
        const std::uint32_t xA = x->vertexA, xB = x->vertexB;
        for (std::size_t j = 0; j < ends; ++j)
            if (meets(xA, xB, j)) pairs.emplace_back(x, fromB[j]);
    }
    for (const auto& [x, y] : pairs) {
        tris.clear();
        appendEdgeTriangles(context, *x, tris);
        bool accounted = false;
        // A pair is explained when the edge from a lies on a removed triangle.
        for (std::uint32_t t : tris)
            if (std::find(removedTriangles.begin(), removedTriangles.end(), t) != removedTriangles.end()) accounted = true;
        if (accounted) continue;
        // An unexplained pair is fatal unless e, x and y are all border edges, a three-sided
        // opening. It also ensures all three have a half-edge before these are divided by 3 below.
        if (!(isReal(e) && isBorderEdge(context, e) && isBorderEdge(context, *x) && isReal(*y) &&
              isBorderEdge(context, *y)))
            return false;
        const std::uint32_t tE = std::uint32_t(e.halfedge) / 3, tX = std::uint32_t(x->halfedge) / 3,
                            tY = std::uint32_t(y->halfedge) / 3;
        // The third corner of the opening: the end of x away from a.
        const std::uint32_t c = x->vertexA == a.id ? x->vertexB : x->vertexA;
        const CollapseVertex& vc = context.vertices[c];
        bool tolerated = false;
        for (const CollapseEdge* x2 : a.edges) {
            if (tolerated) break;
            if (x2 == x || x2 == &e || !eligible(*x2)) continue;
            for (const CollapseEdge* y2 : b.edges) {
                if (tolerated) break;
                if (y2 == y || y2 == &e || !eligible(*y2) || !shareVertex(*x2, *y2)) continue;
                for (const CollapseEdge* z : vc.edges) {
                    if (!eligible(*z)) continue;
                    // Refuses combinations that merely follow the triangles on the opening's
                    // sides. Take ends 1 and 2, c = 3 and triangles 1-2-4, 1-3-4 and 2-3-4, a
                    // tetrahedron lacking one face: the only other pair is 1-4/2-4, both on 1-2-4,
                    // so every z is rejected and the collapse is refused.
                    const bool rejected = (edgeHasTriangle(context, *x2, tE) && edgeHasTriangle(context, *y2, tE)) ||
                                          (edgeHasTriangle(context, *x2, tX) && edgeHasTriangle(context, *z, tX)) ||
                                          (edgeHasTriangle(context, *y2, tY) && edgeHasTriangle(context, *z, tY));
                    if (!rejected) {
                        tolerated = true;
                        break;
                    }
                }
            }
        }
        if (!tolerated) return false;
    }
    return true;
}

namespace {

// Unlinks the corner of triangle n from the half-edge cycle of g.
void removeTriangleCorner(DecimationContext& context, CollapseEdge& g, std::uint32_t n) {
    const std::int32_t c = g.halfedge;
    if (c == -1) return;
    std::vector<std::int32_t>& opp = context.opposite;
    // A lone half-edge has no cycle to mend: if it belongs to n the edge loses its last triangle
    // and becomes virtual, otherwise nothing changes.
    if (opp[std::size_t(c)] == -1) {
        if (std::uint32_t(c) / 3 == n) {
            g.halfedge = -1;
            ++g.stamp;
        }
        return;
    }
    // The walk starts one step after c and tests c last, so prev is known for every corner, c
    // included.
    std::int32_t prev = c;
    std::int32_t k = opp[std::size_t(c)];
    std::size_t guard = opp.size() + 1;
    for (;;) {
        if (std::uint32_t(k) / 3 == n) {
            const std::int32_t succ = opp[std::size_t(k)];
            // With 4 -> 10 -> 22 -> 4, removing triangle 3 links 4 to 22. With 4 -> 10 -> 4 the
            // successor is prev itself, so 4 becomes lone and gets -1 instead of pointing at
            // itself. The edge then starts from prev, since its old start may be the corner just
            // removed.
            opp[std::size_t(prev)] = (succ == prev) ? -1 : succ;
            g.halfedge = prev;
            return;
        }
        if (k == c || guard-- == 0) return;
        prev = k;
        k = opp[std::size_t(k)];
        if (k == -1) return;
    }
}

} // namespace

// Moves b's edges to a and fuses those that now join the same two vertices. Vertices left without
// a surface are added to isolated, which is not cleared here. Returns 2 when a ends with no edges,
// otherwise 1.
int mergeVertices(std::uint32_t aId, std::uint32_t bId, DecimationContext& context,
                  const std::vector<std::uint32_t>& removedTriangles, std::set<std::uint32_t>& isolated) {
    CollapseVertex& a = context.vertices[aId];
    CollapseVertex& b = context.vertices[bId];
    const std::uint32_t A = a.id, B = b.id;
    // Keeps the smaller id first, so parallel edges compare end by end. With A = 4 and B = 9, edge
    // 7-9 becomes 4-7 and matches a's own 4-7, while the collapsing edge becomes 4-4 and is dead.
    auto relabel = [&](CollapseEdge& e) {
        if (e.vertexA == B) e.vertexA = A;
        if (e.vertexB == B) e.vertexB = A;
        if (e.vertexA > e.vertexB) std::swap(e.vertexA, e.vertexB);
        ++e.stamp;
    };
    // Scratch lists reused between merges on the decimation thread; the
    // results are copied into a's own list.
    thread_local std::vector<CollapseEdge*> list, emptied, kept;
    list.clear();
    emptied.clear();
    kept.clear();
    for (CollapseEdge* e : a.edges) {
        relabel(*e);
        if (isLive(*e)) list.push_back(e);
    }
    // Fixed before b's edges are appended, so each of them is compared with a's original edges
    // only.
    const std::size_t n = list.size();
    for (CollapseEdge* h : b.edges) {
        relabel(*h);
        if (!isLive(*h)) continue;
        CollapseEdge* t = nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            if (list[i]->vertexA == h->vertexA && list[i]->vertexB == h->vertexB) {
                t = list[i];
                break;
            }
        }
        if (!t) {
            list.push_back(h);
            continue;
        }
        if (std::find(emptied.begin(), emptied.end(), t) == emptied.end()) emptied.push_back(t);
        // Kills the duplicate but leaves its half-edges for the splice below. The removed
        // triangles leave both cycles first, so that only surviving triangles are joined.
        h->vertexA = h->vertexB;
        for (std::uint32_t tri : removedTriangles) removeTriangleCorner(context, *h, tri);
        for (std::uint32_t tri : removedTriangles) {
            const bool hadCorner = t->halfedge != -1;
            removeTriangleCorner(context, *t, tri);
            if (hadCorner && t->halfedge == -1) {
                const std::uint32_t m = t->vertexA == A ? t->vertexB : t->vertexA;
                CollapseVertex& vm = context.vertices[m];
                // t has just lost its last triangle. If m has no other live real edge, it is cut
                // off: its edges die and leave emptied, so the later pass does not handle them
                // again.
                if (!vm.collapsedInto && hasLiveRealEdge(vm)) continue;
                for (CollapseEdge* me : vm.edges) {
                    me->vertexB = me->vertexA;
                    ++me->stamp;
                    emptied.erase(std::remove(emptied.begin(), emptied.end(), me), emptied.end());
                }
                vm.edges.clear();
                isolated.insert(m);
            }
        }
        if (h->halfedge != -1) {
            if (t->halfedge == -1) {
                t->halfedge = h->halfedge;
            } else {
                std::vector<std::int32_t>& opp = context.opposite;
                const std::int32_t hh = h->halfedge, th = t->halfedge;
                // Exchanging the successors of one half-edge from each cycle joins the two; a lone
                // half-edge counts as its own successor. Lone 5 and 13 become 5 -> 13 -> 5, and 5
                // -> 8 -> 5 with lone 13 becomes 5 -> 13 -> 8 -> 5.
                const std::int32_t hs = opp[std::size_t(hh)] == -1 ? hh : opp[std::size_t(hh)];
                const std::int32_t ts = opp[std::size_t(th)] == -1 ? th : opp[std::size_t(th)];
                opp[std::size_t(hh)] = ts;
                opp[std::size_t(th)] = hs;
            }
        }
    }
    // a's list takes b's buffer when only that one is large enough; b keeps
    // the other, emptied, so that a merge allocates only when neither fits.
    if (a.edges.capacity() < list.size() && b.edges.capacity() >= list.size()) a.edges.swap(b.edges);
    b.edges.clear();
    a.edges.assign(list.begin(), list.end());
    for (CollapseEdge* t : emptied) {
        // An edge can have gained h's triangles after it was put on the list, so only those still
        // without a half-edge are treated as emptied.
        if (t->halfedge != -1) continue;
        ++t->stamp;
        const std::uint32_t x = t->vertexA == A ? t->vertexB : t->vertexA;
        CollapseVertex& vx = context.vertices[x];
        if (vx.edges.empty()) continue;
        std::size_t live = 0;
        CollapseEdge* lastLive = nullptr;
        for (CollapseEdge* e : vx.edges) {
            if (isLive(*e)) {
                ++live;
                lastLive = e;
            }
        }
        // A single live edge here means the emptied edge was all that held x, so x is isolated
        // too. With more, x keeps its list and the edge stays on as a virtual one.
        if (live != 1) continue;
        vx.edges.clear();
        t->vertexB = t->vertexA;
        if (lastLive) {
            lastLive->vertexB = lastLive->vertexA;
            ++lastLive->stamp;
        }
        isolated.insert(x);
    }
    // Isolating a vertex kills edges that are already in a's new list, so they are dropped here.
    if (!isolated.empty()) {
        a.edges.erase(std::remove_if(a.edges.begin(), a.edges.end(), [](CollapseEdge* e) { return !isLive(*e); }),
                      a.edges.end());
    }
    // Real edges all stay, while virtual ones with the same ends are reduced to one. If no real
    // edge is left, the virtual ones have no surface to hold on to and die as well.
    bool anyReal = false;
    for (CollapseEdge* e : a.edges) {
        if (isReal(*e)) {
            kept.push_back(e);
            anyReal = true;
            continue;
        }
        bool duplicate = false;
        for (CollapseEdge* k : kept)
            if (!isReal(*k) && k->vertexA == e->vertexA && k->vertexB == e->vertexB) duplicate = true;
        if (!duplicate) kept.push_back(e);
    }
    if (anyReal) {
        a.edges.assign(kept.begin(), kept.end());
    } else {
        for (CollapseEdge* e : kept) {
            e->vertexB = e->vertexA;
            ++e->stamp;
        }
        a.edges.clear();
    }
    // The merge is recorded twice, as a pointer between records and as an id in mergedInto, and
    // both must agree. The pointer requires the vertex records to stay where they are.
    b.collapsedInto = &a;
    context.mergedInto[B] = A;
    return a.edges.empty() ? 2 : 1;
}

} // namespace tsn
