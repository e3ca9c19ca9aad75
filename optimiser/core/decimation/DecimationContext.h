#pragma once
// The records of one decimation run: the caller's parameters and stages, the
// collapse graph (vertices with merge links, edges, seam rings), the
// candidate queue and the context that every routine of the decimator reads.
//
// All lengths inside a run are in units of the input's mean edge length: the
// driver multiplies the positions by `scale` before it builds quadrics and
// divides them again before it hands the result back.
#include "decimation/EdgeListArena.h"
#include "decimation/Quadric.h"

#include <cstdint>
#include <vector>

namespace tsn {

struct DecimationStage {
    std::uint64_t count = 0;
    const char* fileName = nullptr; // null for the final stage
};

struct DecimationParams {
    std::uint64_t target = 0;
    std::int32_t targetKind = 0; // 0 vertices, 1 faces
    const DecimationStage* intermediateTargets = nullptr;
    std::uint64_t intermediateTargetCount = 0;
    bool collapseUnconnectedVertices = true;
    double collapseDistanceThreshold = 0.005;
    bool preserveTopology = true;
    bool preserveMaterialBorders = false;
    bool useQuadrics = true;
    double boundaryPreservationFactor = 0.5;
    double qualityWeight = 0.5;
    std::uint64_t referenceVertexCount = 0;
    // Refuse collapses that would break the surface (SurfaceBound.h): the
    // run then ends short of its target where every further collapse would.
    bool keepSurface = false;
    // With keepSurface and parts: how often each part is drawn (a mesh that
    // several nodes show), so that the surface is kept as it is drawn.
    const std::vector<double>* partWeights = nullptr;
    std::uint64_t resultCount = 0; // written by the run
};

struct CollapseEdge {
    std::int32_t stamp = 0;
    std::uint32_t vertexA = 0;
    std::uint32_t vertexB = 0;     // equal to vertexA: degenerate (collapsed)
    std::int32_t halfedge = -1;    // -1: virtual edge without triangles
};

// A vertex's edges; inside a run the list comes from the run's block.
using CollapseEdgeList = std::vector<CollapseEdge*, EdgeListAllocator<CollapseEdge*>>;

struct CollapseVertex {
    std::uint32_t id = 0;
    CollapseVertex* collapsedInto = nullptr;
    CollapseEdgeList edges;
};

struct CollapseCandidate {
    CollapseEdge* edge = nullptr;
    std::int32_t stamp = 0;
    float cost = 0.0f;
};

// Per vertex over positions only: the quadric, and beside it a copy of the
// vertex's border class (texBorder), so that a placement, which reads both
// for each end, finds them in the same two cache lines (the record starts on
// a 32-byte boundary, so the class byte lies on the quadric's last line).
struct alignas(32) PositionQuadricRecord {
    Quadric<3> quadric;
    std::uint8_t border = 0;
};

// The bits of DecimationContext::seamRuns.
enum : std::uint8_t {
    kSeamRunsOn = 1,
    kSeamTurns = 2,
};

class SurfaceBound;
class CoincidentVertices;

struct DecimationContext {
    DecimationParams* params = nullptr;
    std::vector<DecimationStage>* stages = nullptr;
    std::vector<std::uint32_t>* indices = nullptr;
    std::vector<double>* positions = nullptr;
    std::vector<double>* weights = nullptr;
    std::vector<std::uint32_t>* partCornerEnds = nullptr;
    std::vector<std::uint32_t>* partCoordEnds = nullptr;
    std::vector<std::uint32_t>* faceLabels = nullptr;
    std::vector<std::int32_t> ringNext;
    bool keepFaceLabels = true;
    std::vector<CollapseVertex> vertices;
    std::vector<PositionQuadricRecord> quadrics;
    std::vector<std::int32_t> opposite;
    double scale = 1.0;
    std::vector<double>* attrValues = nullptr;
    std::vector<std::uint32_t>* attrPartEnds = nullptr;
    std::vector<double> attrQuadrics;
    std::vector<double>* attr2Values = nullptr;
    std::vector<std::uint32_t>* attr2PartEnds = nullptr;
    std::vector<double> attr2Quadrics;
    // Per vertex, with texture coordinates kept or over positions only: its
    // place on the texture chart's or the mesh's open borders
    // (TexCoordBorders.h); empty otherwise. Over positions only with
    // quadrics, each quadric record keeps a copy (setBorderClass writes both).
    std::vector<std::uint8_t> texBorder;
    // Per vertex, the vertex it was merged into, kNoMerge for a
    // representative: the merge links of the vertex records in 4 bytes a
    // vertex, so that resolving the corners of many triangles touches few
    // cache lines. Sized with `vertices`; mergeVertices writes both.
    std::vector<std::uint32_t> mergedInto;
    // True when texBorder follows the texture charts (folds in texture space
    // count as borders), false when it follows the mesh's open edges.
    bool texBordersFollowTexCoords = false;
    // Per vertex, with texture coordinates kept and seams: kSeamRunsOn for a
    // copy on a texture seam that runs on through it on both sides, with a
    // copy on the other side, and kSeamTurns besides where the seam turns
    // there in its chart (in steps along the triangles' edges); 0 for other
    // vertices, empty without such seams. A collapse along such a seam
    // places the copies' shared position where their quadrics want it, off
    // the seam's segments across them, as the welded vertex over positions
    // alone would move (CollapseCost.h); copies where the seam turns lie on
    // no line the seam should keep, so they take no border plane.
    std::vector<std::uint8_t> seamRuns;
    // The surface the run must keep (SurfaceBound.h), while a run lives.
    SurfaceBound* surfaceBound = nullptr;
    // Per triangle, whether a collapse has removed it, while a run lives.
    std::vector<bool> triangleRemoved;
    // Collapses refused because they would open the surface that unwelded
    // copies draw together (SurfaceOpening.h).
    std::uint64_t openingRefusals = 0;
    // Without the weld, with the surface kept: the vertices at each place,
    // while a run lives (SurfaceOpening.h).
    CoincidentVertices* coincident = nullptr;
};

// Edge list preparation: orient (smaller id first), sort, keep the first of
// equal pairs, a real edge sorting before a virtual one.
void normalizeEdgeList(std::vector<CollapseEdge>& edges);
// Appends the close-by pairs of [first, last) that are not ring partners and
// do not join two parts; with texture coordinates (uvs not null) a pair also
// needs a squared texture-coordinate distance below 2^-22.
void filterVirtualEdges(const DecimationContext& context, const CollapseEdge* first, const CollapseEdge* last,
                        std::vector<CollapseEdge>& edges, const std::vector<double>* uvs);
// The diagonal of the bounding box of the points whose three coordinates
// are finite; 0 without any.
double boundingBoxDiagonal(const std::vector<double>& positions);

// What joinCopiesAcrossLabels works out once per run: which vertices lie
// on an open edge, each vertex's smallest face label, and the diagonal of
// the bounding box.
struct CopyJoinScratch {
    bool ready = false;
    std::vector<std::uint8_t> onOpenEdge;
    std::vector<std::uint32_t> smallestLabel;
    double diagonal = 0.0;
};
// With material borders kept, joins into seam rings the close-by pairs of
// [first, last) whose ends lie on open edges, carry different smallest face
// labels and are one point but for rounding: each coordinate apart by at
// most 2^-20 of its magnitude plus 2^-22 of the bounding box's diagonal (a
// few units in the last place of a single-precision value). Such copies,
// for instance along the border that two meshes decimated together share,
// would otherwise never join: a virtual edge across a kept material border
// is refused, and each side's border then collapses on its own. A group
// whose members share a triangle among the corners [cornerBegin,
// cornerEnd) of the pairs' part is left alone (the weld's rings never do).
// Each ring so joined takes the position of its smallest member.
void joinCopiesAcrossLabels(DecimationContext& context, const CollapseEdge* first, const CollapseEdge* last,
                            std::size_t cornerBegin, std::size_t cornerEnd, CopyJoinScratch& scratch);
void scalePositions(std::vector<double>& values, double factor);

// The candidate queue: an 8-ary heap with the lowest cost at the front.
void pushCollapseCandidate(std::vector<CollapseCandidate>& queue, const CollapseCandidate& candidate);
CollapseCandidate popCollapseCandidate(std::vector<CollapseCandidate>& queue);
void purgeCollapseQueue(std::vector<CollapseCandidate>& queue);
// Restores heap order over the whole array.
void heapifyCollapseQueue(std::vector<CollapseCandidate>& queue);

// Seam rings: walks, merges and removals on `ringNext` (-1: alone).
inline bool hasRingPartners(const DecimationContext& context, std::uint32_t v) {
    return !context.ringNext.empty() && context.ringNext[v] != -1;
}
bool inSameRing(const DecimationContext& context, std::uint32_t u, std::uint32_t v);
// The other members of v's ring, ascending, into `members`.
void collectSeamRing(const DecimationContext& context, std::uint32_t v, std::vector<std::uint32_t>& members);
void mergeColocationRings(DecimationContext& context, std::uint32_t a, std::uint32_t b);
// Moves every member of each cycle of ring to the position of the cycle's
// lowest-numbered member, so that seam copies share one position.
void sharePositionsAlongSeams(std::vector<double>& positions, const std::vector<std::int32_t>& ring);
void removeFromRing(std::vector<std::int32_t>& ring, std::uint32_t v);

constexpr std::uint32_t kNoMerge = 0xFFFFFFFFu;

// The representative of vertex v over the compact merge links; the links on
// the way are pointed straight at it.
inline std::uint32_t mergedRepresentative(std::vector<std::uint32_t>& links, std::uint32_t v) {
    std::uint32_t* link = links.data();
    std::uint32_t r = v;
    while (link[r] != kNoMerge) r = link[r];
    while (link[v] != kNoMerge && link[v] != r) {
        const std::uint32_t next = link[v];
        link[v] = r;
        v = next;
    }
    return r;
}

inline CollapseVertex* representative(CollapseVertex* v) {
    while (v->collapsedInto) v = v->collapsedInto;
    return v;
}

} // namespace tsn
