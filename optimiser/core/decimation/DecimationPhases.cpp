/*
 * Prepares a mesh for the collapse loop and turns the state after collapses back into plain
 * arrays. Before a run, each part is cleaned on its own: degenerate triangles go, vertices at one
 * place are welded or linked into rings in the context's ringNext, and unused vertices are
 * squeezed out. Since this renumbers vertices, whatever is numbered by vertex has to be built
 * after it. To read a result, the merge links are followed to representatives, collapsed triangles
 * are dropped and the remaining vertices are packed into separate arrays. These go either to a
 * stage file, which leaves the context's mesh as it was, or over the caller's arrays, after which
 * the collapse records no longer match the indices.
 */
#include "decimation/DecimationPhases.h"

#include "decimation/CollapseGraph.h"
#include "decimation/IntermediateResult.h"
#include "decimation/VariantAccess.h"

#include "base/CoreLog.h"
#include "base/ParallelWork.h"
#include "geometry/Adjacency.h"
#include "geometry/VertexWelding.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tsn {

// Drops the vertices that no corner names and renumbers the corners, keeping the order of the
// vertices that stay. With vertices 0, 2 and 3 used out of four, map turns 2 into 1 and 3 into 2.
// Attributes follow their vertex, and ring links are renumbered with it. Triangles are removed
// only when they hold an index past the last vertex; their labels then go with them.
void compactVertices(std::vector<double>& positions, std::vector<std::uint32_t>& indices, std::vector<double>* uvs,
                     std::vector<double>* normals, std::vector<std::uint32_t>* labels, std::vector<std::int32_t>* ring) {
    const std::size_t n = positions.size() / 3;
    // The used vertices are marked on several threads for many corners (each
    // mark only ever set to 1).
    std::vector<std::uint8_t> used(n, 0);
    bool outOfRange = false;
    const std::size_t cornerCount = indices.size();
#pragma omp parallel for schedule(static) reduction(|| : outOfRange) \
    num_threads(parallelThreads(cornerCount, std::uint64_t(1) << 16))
    for (std::size_t c = 0; c < cornerCount; ++c) {
        // Several threads may mark the same vertex, hence the atomic store. Relaxed order is
        // enough because nobody reads the marks before the parallel loop has ended.
        const std::uint32_t i = indices[c];
        if (i < n) std::atomic_ref<std::uint8_t>(used[i]).store(1, std::memory_order_relaxed);
        else outOfRange = true;
    }
    // Every vertex used and every index in range: the arrays stay as they
    // are (when they hold exactly one entry per vertex, as the copies below
    // would).
    if (!outOfRange && positions.size() == 3 * n && (!uvs || uvs->size() == 2 * n) &&
        (!normals || normals->size() == 3 * n) && std::find(used.begin(), used.end(), 0) == used.end())
        return;
    // Unused vertices leave their rings while the old numbers still hold. If one stayed linked, a
    // surviving copy would point at it, and the renumbering below would turn that link into map's
    // default of 0, tying the copy to an unrelated vertex.
    if (ring && ring->size() == n) {
        for (std::size_t v = 0; v < n; ++v)
            if (!used[v] && (*ring)[v] != -1) removeFromRing(*ring, std::uint32_t(v));
    }
    std::vector<std::uint32_t> map(n, 0);
    std::vector<double> newPositions, newUVs, newNormals;
    newPositions.reserve(positions.size());
    std::uint32_t next = 0;
    for (std::size_t v = 0; v < n; ++v) {
        if (!used[v]) continue;
        newPositions.insert(newPositions.end(), positions.begin() + 3 * v, positions.begin() + 3 * v + 3);
        if (uvs) newUVs.insert(newUVs.end(), uvs->begin() + 2 * v, uvs->begin() + 2 * v + 2);
        if (normals) newNormals.insert(newNormals.end(), normals->begin() + 3 * v, normals->begin() + 3 * v + 3);
        map[v] = next++;
    }
    // Indices past the end have no entry in map, so they keep their value and can still be told
    // apart in the filter below.
    for (std::uint32_t& i : indices)
        if (i < n) i = map[i];
    if (outOfRange) {
        // Triangles move forward within the same array. kept never runs ahead of t, so a write
        // cannot reach a triangle that is still to be read.
        std::size_t kept = 0;
        // Labels are filtered only when there is exactly one per triangle; a list of another
        // length is left untouched.
        const bool filterLabels = labels && labels->size() == indices.size() / 3;
        for (std::size_t t = 0; t < indices.size() / 3; ++t) {
            const std::uint32_t* tri = &indices[3 * t];
            if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
            // Indices below n were already renumbered; out-of-range ones stay.
            indices[3 * kept] = tri[0];
            indices[3 * kept + 1] = tri[1];
            indices[3 * kept + 2] = tri[2];
            if (filterLabels) (*labels)[kept] = (*labels)[t];
            ++kept;
        }
        indices.resize(3 * kept);
        if (filterLabels) labels->resize(kept);
    }
    // With next equal to n no vertex was dropped and the numbers are unchanged, so the ring is
    // still right as it stands.
    if (ring && ring->size() == n && next != n) {
        std::vector<std::int32_t> newRing(next, -1);
        for (std::size_t v = 0; v < n; ++v)
            if (used[v] && (*ring)[v] != -1) newRing[map[v]] = std::int32_t(map[std::size_t((*ring)[v])]);
        *ring = std::move(newRing);
    }
    positions = std::move(newPositions);
    if (uvs) *uvs = std::move(newUVs);
    if (normals) *normals = std::move(newNormals);
}

// Packs the used vertices into separate output arrays, renumbers the corners to match and rewrites
// the part ends in place. The outputs are cleared first, so they must not be the input arrays.
// Every valid corner must name a vertex marked in used, because an unmarked one would be sent to
// vertex 0. The offsets come in holding the old ends, counted in array values rather than in
// vertices.
void compactVertexArrays(const std::vector<double>& positions, std::vector<double>& newPositions,
                         const std::vector<double>* uvs, std::vector<double>* newUVs, const std::vector<double>* normals,
                         std::vector<double>* newNormals, std::vector<std::uint32_t>& corners,
                         const std::vector<bool>& used, std::uint64_t usedCount, std::vector<std::uint32_t>* vertexOffsets,
                         std::vector<std::uint32_t>* uvOffsets, std::vector<std::uint32_t>* normalOffsets) {
    const std::size_t n = positions.size() / 3;
    const bool withUVs = uvs && newUVs, withNormals = normals && newNormals;
    std::vector<std::uint32_t> remap(n, 0);
    newPositions.clear();
    newPositions.reserve(3 * usedCount);
    if (withUVs) newUVs->clear(), newUVs->reserve(2 * usedCount);
    if (withNormals) newNormals->clear(), newNormals->reserve(3 * usedCount);
    std::size_t vo = 0, uo = 0, no = 0;
    // Closes each part whose old end has been reached by writing the new length at that moment.
    // With ends 12 and 21 (four and three vertices) and vertex 1 unused, the first end is met at
    // vertex 4, where at is 12 and nine values have been written, so it becomes 9. The loop,
    // rather than a single test, lets empty parts that share an end close together.
    auto advance = [](std::vector<std::uint32_t>* offsets, std::size_t& k, std::uint64_t at, std::size_t length) {
        if (!offsets) return;
        while (k < offsets->size() && !(at < (*offsets)[k])) (*offsets)[k++] = std::uint32_t(length);
    };
    std::uint32_t next = 0;
    for (std::size_t v = 0; v < n; ++v) {
        // This has to run before the used test and before the vertex is appended: an unused vertex
        // can be the first of a new part, and a used one must not be counted in the part before
        // it.
        advance(vertexOffsets, vo, 3 * v, newPositions.size());
        if (withUVs) advance(uvOffsets, uo, 2 * v, newUVs->size());
        if (withNormals) advance(normalOffsets, no, 3 * v, newNormals->size());
        if (!used[v]) continue;
        newPositions.insert(newPositions.end(), positions.begin() + 3 * v, positions.begin() + 3 * v + 3);
        if (withUVs) newUVs->insert(newUVs->end(), uvs->begin() + 2 * v, uvs->begin() + 2 * v + 2);
        if (withNormals) {
            const double* p = normals->data() + 3 * v;
            // Normals leave with unit length, so (0, 0, 2) becomes (0, 0, 1). One of length zero
            // is copied as it is, which avoids a division by zero.
            const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            for (int k = 0; k < 3; ++k) newNormals->push_back(length > 0.0 ? p[k] / length : p[k]);
        }
        remap[v] = next++;
    }
    // The last part's end equals the old length, which no vertex start reaches, so it is still
    // open after the loop. It gets the final length here, as do empty parts behind it.
    auto close = [](std::vector<std::uint32_t>* offsets, std::size_t k, std::size_t length) {
        if (!offsets) return;
        for (; k < offsets->size(); ++k) (*offsets)[k] = std::uint32_t(length);
    };
    close(vertexOffsets, vo, newPositions.size());
    if (withUVs) close(uvOffsets, uo, newUVs->size());
    if (withNormals) close(normalOffsets, no, newNormals->size());
    for (std::uint32_t& c : corners) c = c < n ? remap[c] : c;
}

namespace {

// Without the weld, vertices at one point stay apart but are linked into
// seam rings (in increasing order, the highest back to the lowest), so that
// the collapses move them together as they move the copies of a texture
// seam: collapsed on their own, the copies of a mesh written with a vertex
// per face corner or per part would slit the surface open. A point is what
// lies within the rounding of another on every axis (a tube closed by
// computing its last ring with the sine of 2 pi lies 1e-16 off its first);
// the copies then take the position of the lowest-numbered one.
void linkCoincidentCopies(std::vector<double>& positions, std::vector<std::int32_t>& ring, double rounding) {
    const std::size_t n = positions.size() / 3;
    std::vector<std::uint32_t> order(n);
    for (std::size_t v = 0; v < n; ++v) order[v] = std::uint32_t(v);
    const double* p = positions.data();
    // Equal x values are ordered by vertex number, which makes the order the same on every run.
    std::sort(order.begin(), order.end(), [p](std::uint32_t x, std::uint32_t y) {
        return p[3 * std::size_t(x)] < p[3 * std::size_t(y)] || (p[3 * std::size_t(x)] == p[3 * std::size_t(y)] && x < y);
    });
    // Groups joined over pairs within the rounding on every axis, by a
    // sweep along x.
    std::vector<std::uint32_t> group(n);
    for (std::size_t v = 0; v < n; ++v) group[v] = std::uint32_t(v);
    // Finds the group's root and shortens the path on the way by pointing each visited vertex at
    // its grandparent.
    auto find = [&](std::uint32_t v) {
        while (group[v] != v) v = group[v] = group[group[v]];
        return v;
    };
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double* a = p + 3 * std::size_t(order[i]);
        for (std::size_t j = i + 1; j < n; ++j) {
            const double* b = p + 3 * std::size_t(order[j]);
            // The order is by x, so once the gap in x exceeds the rounding no later vertex can be
            // close enough either.
            if (b[0] - a[0] > rounding) break;
            if (std::abs(b[1] - a[1]) > rounding || std::abs(b[2] - a[2]) > rounding) continue;
            const std::uint32_t x = find(order[i]), y = find(order[j]);
            // The smaller root wins, so a group's root is its lowest-numbered member. Groups also
            // grow through chains: with a rounding of 1e-9, points at x = 0, 8e-10 and 1.6e-9 all
            // join through the middle one, though the outer two are further apart than the
            // rounding.
            if (x != y) group[std::max(x, y)] = std::min(x, y);
            any = true;
        }
    }
    // No pair was found, so the ring stays empty as the caller passed it, which is how the caller
    // knows that nothing was linked or moved.
    if (!any) return;
    // Each group's members in increasing order, linked in a cycle.
    std::vector<std::int32_t> last(n, -1), first(n, -1);
    ring.assign(n, -1);
    // Going through the vertices in ascending order links each member to the next higher one of
    // its group. Members 2, 5 and 9 give 2 to 5 and 5 to 9 here; the loop below closes the cycle
    // with 9 to 2.
    for (std::size_t v = 0; v < n; ++v) {
        const std::uint32_t g = find(std::uint32_t(v));
        if (last[g] == -1) first[g] = std::int32_t(v);
        else ring[std::size_t(last[g])] = std::int32_t(v);
        last[g] = std::int32_t(v);
    }
    for (std::size_t g = 0; g < n; ++g) {
        // Only roots have a last member; other numbers are skipped. A vertex alone in its group
        // keeps -1, the mark for having no partners, instead of a link to itself.
        if (last[g] == -1) continue;
        if (last[g] == first[g]) ring[std::size_t(first[g])] = -1;
        else ring[std::size_t(last[g])] = first[g];
    }
    sharePositionsAlongSeams(positions, ring);
}

// Cleans one part (or the whole mesh): arrays hold part-local vertex numbers.
template <int D>
void cleanPart(const DecimationContext& context, bool merge, bool partsMode, std::vector<double>& positions,
               std::vector<double>* uvs, std::vector<double>* normals, std::vector<std::uint32_t>& indices,
               std::vector<std::uint32_t>* labels, std::vector<std::int32_t>& ring) {
    ring.clear();
    // Degenerate triangles go first, so that vertices used by them alone are dropped before the
    // copies are looked for and take no part in the bounding box used for the rounding.
    filterDegenerateTriangles(indices, labels, &positions);
    compactVertices(positions, indices, uvs, normals, labels, nullptr);
    if (!merge) {
        // The tolerance scales with the model: a bounding box diagonal of 4 gives about 9.3e-10.
        linkCoincidentCopies(positions, ring, boundingBoxDiagonal(positions) * 0x1p-32);
        // Slivers between copies that only rounding kept apart have no area
        // left once the copies share one position.
        if (!ring.empty()) {
            filterDegenerateTriangles(indices, labels, &positions);
            // The ring is handed over this time, since vertices lost with the slivers must leave
            // their cycles and the others change number.
            compactVertices(positions, indices, uvs, normals, labels, &ring);
        }
        return;
    }
    const bool useLabels = context.params->preserveMaterialBorders && labels != nullptr;
    std::vector<std::int32_t> materials;
    if (useLabels) materials.assign(labels->begin(), labels->end());
    // Rings are needed where the weld may leave copies of one point apart, because their
    // attributes or their materials differ. Over positions alone and without kept material borders
    // the ring stays empty.
    const bool rings = D != 3 || useLabels;
    std::vector<std::uint32_t> seams;
    // With texture coordinates, copies of one point that only rounding
    // keeps apart (a pole's copies computed with the sine of pi lie about
    // 1e-16 off the axis) are welded or made seam copies as coincident ones
    // are; otherwise the texture-coordinate test keeps them from joining by
    // a virtual edge, each collapses on its own and slits open in the
    // surface. Rounding here is anything below 2^-32 of the bounding box's
    // diagonal: far above what computing coordinates in double precision
    // leaves, far below any detail a model tells apart.
    const double rounding = Variant<D>::kTexCoords ? boundingBoxDiagonal(positions) * 0x1p-32 : 0.0;
    weldVertices(positions, uvs, normals, indices, useLabels ? &materials : nullptr, rings ? &seams : nullptr,
                 rounding);
    if (rings) {
        // The weld's seam links become signed ring links, with kNoIndex turned into the -1 that
        // the ring routines take for a vertex without partners.
        ring.resize(seams.size());
        for (std::size_t i = 0; i < seams.size(); ++i) ring[i] = seams[i] == kNoIndex ? -1 : std::int32_t(seams[i]);
        // The copies on a seam share one position, that of the first.
        if (rounding > 0.0) sharePositionsAlongSeams(positions, ring);
    }
    if constexpr (D == 3 || D == 5) markDuplicateTriangles(indices);
    filterDegenerateTriangles(indices, labels, (D == 3 && !partsMode) ? nullptr : &positions);
    // The weld and the filter can leave vertices that no corner names any more, so the arrays are
    // packed again, and the ring with them where there is one.
    compactVertices(positions, indices, uvs, normals, labels, ring.empty() ? nullptr : &ring);
}

} // namespace

// Cleans the whole mesh in place, or each part in a copy of its own so that nothing is welded or
// linked across two parts. The cleaned parts are joined in new arrays while the context's arrays
// stay unchanged until the loop ends, as later parts are still read from them. The part ends are
// rewritten during the loop. A part's corners must name vertices of that part.
template <int D>
void removeDuplicateVerticesPerPart(DecimationContext& context, bool mergeCoincident) {
    std::vector<double>* uvs = const_cast<std::vector<double>*>(texCoordArray<D>(context));
    std::vector<double>* normals = normalArray<D>(context);
    std::vector<std::uint32_t>* uvEnds = Variant<D>::kTexCoords ? context.attrPartEnds : nullptr;
    // Where the normals' part ends are kept depends on the variant: beside the first attribute
    // array for 6, and beside the second for 8, where the first holds the texture coordinates.
    std::vector<std::uint32_t>* normalEnds = D == 6 ? context.attrPartEnds : D == 8 ? context.attr2PartEnds : nullptr;
    if (!context.partCornerEnds) {
        cleanPart<D>(context, mergeCoincident, false, *context.positions, uvs, normals, *context.indices,
                     context.faceLabels, context.ringNext);
        return;
    }
    context.ringNext.clear();
    std::vector<std::uint32_t> allIndices, allLabels;
    std::vector<double> allPositions, allUVs, allNormals;
    std::vector<std::int32_t> allRing;
    bool anyRing = false;
    std::uint32_t prevCorner = 0, prevCoord = 0, prevUV = 0, prevNormal = 0;
    std::vector<std::uint32_t>& cornerEnds = *context.partCornerEnds;
    std::vector<std::uint32_t>& coordEnds = *context.partCoordEnds;
    for (std::size_t i = 0; i < cornerEnds.size(); ++i) {
        // Coordinate ends count array values, so a third of the previous end is the part's first
        // vertex. With ends 12 and 21 the second part starts at vertex 4, and its corner 6 becomes
        // local vertex 2.
        const std::uint32_t firstVertex = prevCoord / 3;
        std::vector<std::uint32_t> idx(context.indices->begin() + prevCorner, context.indices->begin() + cornerEnds[i]);
        for (std::uint32_t& v : idx) v -= firstVertex;
        std::vector<double> pos(context.positions->begin() + prevCoord, context.positions->begin() + coordEnds[i]);
        std::vector<double> uv, nrm;
        if (uvs) uv.assign(uvs->begin() + prevUV, uvs->begin() + (*uvEnds)[i]);
        if (normals) nrm.assign(normals->begin() + prevNormal, normals->begin() + (*normalEnds)[i]);
        std::vector<std::uint32_t> lab;
        if (context.faceLabels)
            lab.assign(context.faceLabels->begin() + prevCorner / 3, context.faceLabels->begin() + cornerEnds[i] / 3);
        std::vector<std::int32_t> ring;
        cleanPart<D>(context, mergeCoincident, true, pos, uvs ? &uv : nullptr, normals ? &nrm : nullptr, idx,
                     context.faceLabels ? &lab : nullptr, ring);
        // The old ends are remembered before the entries are overwritten below. The next part's
        // range in the input starts at the old end, not at the new one.
        prevCorner = cornerEnds[i];
        prevCoord = coordEnds[i];
        if (uvs) prevUV = (*uvEnds)[i];
        if (normals) prevNormal = (*normalEnds)[i];
        // Taken before this part's positions are appended, so it is the number of vertices already
        // gathered and the shift from local to joined numbers.
        const std::uint32_t base = std::uint32_t(allPositions.size() / 3);
        for (std::uint32_t v : idx) allIndices.push_back(v + base);
        allPositions.insert(allPositions.end(), pos.begin(), pos.end());
        allUVs.insert(allUVs.end(), uv.begin(), uv.end());
        allNormals.insert(allNormals.end(), nrm.begin(), nrm.end());
        allLabels.insert(allLabels.end(), lab.begin(), lab.end());
        if (!ring.empty()) anyRing = true;
        const std::int32_t ringBase = std::int32_t(allRing.size());
        // A part without rings still adds one -1 per vertex. This keeps allRing as long as the
        // joined vertex list, so that ringBase matches the vertex shift for the parts after it.
        if (ring.empty()) ring.assign(pos.size() / 3, -1);
        for (std::int32_t r : ring) allRing.push_back(r == -1 ? -1 : r + ringBase);
        cornerEnds[i] = std::uint32_t(allIndices.size());
        coordEnds[i] = std::uint32_t(allPositions.size());
        if (uvs) (*uvEnds)[i] = std::uint32_t(allUVs.size());
        if (normals) (*normalEnds)[i] = std::uint32_t(allNormals.size());
    }
    *context.indices = std::move(allIndices);
    *context.positions = std::move(allPositions);
    if (uvs) *uvs = std::move(allUVs);
    if (normals) *normals = std::move(allNormals);
    if (context.faceLabels) *context.faceLabels = std::move(allLabels);
    // Without a ring in some part, ringNext stays empty, which hasRingPartners reads as no
    // partners for every vertex.
    if (anyRing) context.ringNext = std::move(allRing);
}

// Builds the current state of the mesh in out without changing the context, so it can be called
// between collapses. Positions come from the argument and may differ from the context's, but must
// have the same numbering. faceCount only sizes the reservation; which triangles stay is decided
// here.
template <int D>
void collectDecimationResult(DecimationContext& context, const std::vector<double>& positions,
                             std::uint64_t faceCount, DecimationResultArrays& out) {
    const std::vector<std::uint32_t>& indices = *context.indices;
    const std::size_t vertexCount = positions.size() / 3;
    std::vector<std::uint32_t>& corners = out.indices;
    corners.clear();
    corners.reserve(3 * faceCount);
    std::vector<bool> used(vertexCount, false);
    std::uint64_t usedCount = 0;
    std::vector<std::uint32_t>& cornerEnds = out.partCornerEnds;
    std::vector<std::uint32_t>& coordEnds = out.partCoordEnds;
    std::vector<std::uint32_t>& uvEnds = out.partUVEnds;
    std::vector<std::uint32_t>& normalEnds = out.partNormalEnds;
    cornerEnds.clear(), coordEnds.clear(), uvEnds.clear(), normalEnds.clear();
    const std::vector<std::uint32_t>* uvPartEnds = Variant<D>::kTexCoords ? context.attrPartEnds : nullptr;
    const std::vector<std::uint32_t>* normalPartEnds =
        D == 6 ? context.attrPartEnds : D == 8 ? context.attr2PartEnds : nullptr;
    const bool parts = context.partCornerEnds != nullptr;
    // The ends start as copies of the old ones. The corner ends are overwritten in the gathering
    // loop, which compares against the context's originals; the others serve compactVertexArrays
    // as the old ends it replaces.
    if (parts) {
        cornerEnds = *context.partCornerEnds;
        coordEnds = *context.partCoordEnds;
        if (uvPartEnds) uvEnds = *uvPartEnds;
        if (normalPartEnds) normalEnds = *normalPartEnds;
    }
    const bool keepLabels = context.keepFaceLabels && context.faceLabels && !context.faceLabels->empty();
    std::vector<std::uint32_t>& labels = out.faceLabels;
    labels.clear();
    auto positionAt = [&](std::uint32_t v) {
        const double* p = positions.data() + 3 * std::size_t(v);
        return Eigen::Vector3d(p[0], p[1], p[2]);
    };
    // Each vertex's representative, and whether each triangle stays (three
    // distinct representatives at three distinct places), are found side by
    // side on several threads for a large mesh (the links are only read);
    // the kept triangles are then gathered in order.
    const std::size_t triangles = indices.size() / 3;
    const std::size_t records = context.vertices.size();
    std::vector<std::uint32_t> representativeOf(records);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(records, 1u << 15))
    // representative() follows the links without shortening them, unlike mergedRepresentative(),
    // so threads may walk the same chain at the same time.
    for (std::size_t v = 0; v < records; ++v) representativeOf[v] = representative(&context.vertices[v])->id;
    std::vector<std::uint8_t> stays(triangles);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(triangles, 1u << 15))
    for (std::size_t t = 0; t < triangles; ++t) {
        std::uint32_t r[3];
        for (int k = 0; k < 3; ++k) r[k] = representativeOf[indices[3 * t + k]];
        bool kept = !(r[0] == r[1] || r[0] == r[2] || r[1] == r[2]);
        if (kept) {
            const Eigen::Vector3d p0 = positionAt(r[0]), p1 = positionAt(r[1]), p2 = positionAt(r[2]);
            // Distinct representatives can still lie at one place, as seam copies do. The
            // comparison is exact, so only triangles with two identical corners go, not merely
            // thin ones.
            kept = !(p0 == p1 || p0 == p2 || p1 == p2);
        }
        stays[t] = kept ? 1 : 0;
    }
    std::size_t part = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        // Runs before the stays test, so a part's end is written even when the next part starts
        // with a dropped triangle. With old ends 6 and 12 and triangle 1 dropped, the first end is
        // written at t = 2 with three corners gathered and becomes 3.
        while (parts && part < cornerEnds.size() && !(3 * t < (*context.partCornerEnds)[part]))
            cornerEnds[part++] = std::uint32_t(corners.size());
        if (!stays[t]) continue;
        std::uint32_t r[3];
        for (int k = 0; k < 3; ++k) r[k] = representativeOf[indices[3 * t + k]];
        for (int k = 0; k < 3; ++k) {
            corners.push_back(r[k]);
            // Each vertex is counted once however many corners name it; the count sizes the packed
            // arrays.
            if (!used[r[k]]) {
                used[r[k]] = true;
                ++usedCount;
            }
        }
        if (keepLabels) labels.push_back((*context.faceLabels)[t]);
    }
    // The last part's end is never reached inside the loop, so it is closed here, together with
    // any empty parts after it.
    for (; parts && part < cornerEnds.size(); ++part) cornerEnds[part] = std::uint32_t(corners.size());

    const std::vector<double>* uvs = texCoordArray<D>(context);
    const std::vector<double>* normals = normalArray<D>(context);
    compactVertexArrays(positions, out.positions, uvs, uvs ? &out.uvs : nullptr, normals,
                        normals ? &out.normals : nullptr, corners, used, usedCount, parts ? &coordEnds : nullptr,
                        parts && uvs ? &uvEnds : nullptr, parts && normals ? &normalEnds : nullptr);
    if (!uvs) out.uvs.clear();
    if (!normals) out.normals.clear();
}

// Hands the current mesh over in one of two ways. With a file name it saves a copy and the run can
// go on; a failed save is logged and returned, and the context's mesh is untouched by it. Without
// one it replaces the caller's arrays and returns success. Labels that are not to be kept are
// cleared in the context in both cases.
template <int D>
Status assembleDecimationResult(DecimationContext& context, std::uint64_t faceCount, const char* stageFile) {
    if (!context.keepFaceLabels && context.faceLabels) context.faceLabels->clear();
    DecimationResultArrays arrays;
    collectDecimationResult<D>(context, *context.positions, faceCount, arrays);
    const bool parts = context.partCornerEnds != nullptr;
    if (stageFile) {
        // The run works in scaled units, so the copy for the file is brought back to the input's.
        // A scale of 4 multiplies it by 0.25. The final path below does not do this and writes the
        // positions in the units the context holds.
        scalePositions(arrays.positions, 1.0 / context.scale);
        if (!parts) arrays.partCornerEnds.clear(), arrays.partCoordEnds.clear();
        IntermediateResult result{arrays.indices,        arrays.positions,     arrays.uvs,
                                  arrays.normals,        arrays.faceLabels,    arrays.partCornerEnds,
                                  arrays.partCoordEnds,  arrays.partUVEnds,    arrays.partNormalEnds};
        const Status status = saveIntermediateResult(stageFile, result);
        if (!status.ok()) {
            logError(1) << "Could not save intermediate result to \"" << stageFile << "\": " << status.message()
                        << std::endl;
        }
        return status;
    }
    writeDecimationResult<D>(context, arrays);
    return Status();
}

// Moves the collected arrays over the caller's and leaves the source arrays to be discarded. The
// vertices are numbered anew afterwards, so the context's vertex records, quadrics and merge links
// no longer fit the indices, and no collapse may follow.
template <int D>
void writeDecimationResult(DecimationContext& context, DecimationResultArrays& arrays) {
    std::vector<std::uint32_t>* uvPartEnds = Variant<D>::kTexCoords ? context.attrPartEnds : nullptr;
    std::vector<std::uint32_t>* normalPartEnds =
        D == 6 ? context.attrPartEnds : D == 8 ? context.attr2PartEnds : nullptr;
    const std::vector<double>* uvs = texCoordArray<D>(context);
    const std::vector<double>* normals = normalArray<D>(context);
    *context.indices = std::move(arrays.indices);
    *context.positions = std::move(arrays.positions);
    if (uvs) *const_cast<std::vector<double>*>(uvs) = std::move(arrays.uvs);
    if (normals) *const_cast<std::vector<double>*>(normals) = std::move(arrays.normals);
    // A label list is replaced whenever the caller gave one, so it ends up empty when labels were
    // not collected.
    if (context.faceLabels) *context.faceLabels = std::move(arrays.faceLabels);
    if (context.partCornerEnds) {
        *context.partCornerEnds = std::move(arrays.partCornerEnds);
        *context.partCoordEnds = std::move(arrays.partCoordEnds);
        if (uvPartEnds) *uvPartEnds = std::move(arrays.partUVEnds);
        if (normalPartEnds) *normalPartEnds = std::move(arrays.partNormalEnds);
    }
}

#define TSN_DECIMATION_PHASES(D)                                                                                   \
    template void removeDuplicateVerticesPerPart<D>(DecimationContext&, bool);                                     \
    template Status assembleDecimationResult<D>(DecimationContext&, std::uint64_t, const char*);                 \
    template void collectDecimationResult<D>(DecimationContext&, const std::vector<double>&, std::uint64_t,        \
                                             DecimationResultArrays&);                                             \
    template void writeDecimationResult<D>(DecimationContext&, DecimationResultArrays&);
// The templates are defined in this source file, so other sources can link only against the
// variants instantiated here. A further variant needs its own line.
TSN_DECIMATION_PHASES(3)
TSN_DECIMATION_PHASES(5)
TSN_DECIMATION_PHASES(6)
TSN_DECIMATION_PHASES(8)
#undef TSN_DECIMATION_PHASES

} // namespace tsn
