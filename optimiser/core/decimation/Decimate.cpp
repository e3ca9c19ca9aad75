/*
 * Checks a triangle mesh with its optional texture coordinates, normals, face labels and part
 * ends, then hands it to the edge collapse built for the attributes it carries. The mesh entry
 * points all lead into one routine, which validates, turns the targets into a list of stages,
 * fills a context with pointers to the caller's arrays and picks the template by the number of
 * doubles per vertex. Nothing is changed before the last check has passed, so a refused call
 * leaves the arrays as they were. A separate loader reads a stored intermediate result back into
 * the same kinds of arrays.
 */
#include "decimation/Decimate.h"

#include "decimation/EdgeCollapseDriver.h"
#include "decimation/IntermediateResult.h"

#include "base/CoreLog.h"

#include <cmath>
#include <limits>

namespace tsn {
namespace {

// Refusals all carry code 1, so only the message tells one from another.
Status invalid(const char* message) { return Status(1, message); }

// Ends that never decrease, stay within the array, fall on element
// boundaries and end at the array's length.
bool validEnds(const std::vector<std::uint32_t>& ends, std::size_t length, std::size_t element) {
    // An end equal to the one before it passes and stands for an empty part. For a length of 12
    // and an element of 3, the ends 6, 6, 12 pass, while 6, 9 fail at the final comparison because
    // the last 3 values belong to no part. An empty list passes only for a length of 0.
    std::uint64_t previous = 0;
    for (std::uint32_t end : ends) {
        if (end < previous || end > length || end % element != 0) return false;
        previous = end;
    }
    return previous == length;
}

// Tests run from sizes to contents, since later ones rely on earlier ones: the index test needs
// the vertex count, and the part tests need every array to have its full length. The first failure
// decides the message.
Status validate(const DoubleVector& positions, const UIntVector& indices, const DoubleVector* uvs,
                const DoubleVector* normals, const UIntVector* partCornerEnds, const UIntVector* partCoordEnds,
                const UIntVector* partUVEnds, const UIntVector* partNormalEnds, const UIntVector* faceLabels) {
    // A given but empty array is refused here because, for a mesh without vertices, the size
    // comparison further down would let it through. To leave an attribute out, pass null.
    if (uvs && uvs->empty()) return invalid("Invalid UV data.");
    if (normals && normals->empty()) return invalid("Invalid normal data.");
    // The limit on the count keeps each vertex number within the 32 bits of an index.
    if (positions.size() % 3 != 0 || positions.size() / 3 > std::numeric_limits<std::uint32_t>::max())
        return invalid("Invalid position data.");
    for (double p : positions)
        if (!std::isfinite(p)) return invalid("Invalid position data.");
    const std::size_t vertexCount = positions.size() / 3;
    // Corners are addressed by signed 32-bit half-edge links.
    if (indices.size() % 3 != 0 || indices.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return invalid("Invalid index data.");
    // With no vertices, any index at all fails here, so an empty position array goes only with an
    // empty index array.
    for (std::uint32_t i : indices)
        if (i >= vertexCount) return invalid("Invalid index data.");
    if (uvs && uvs->size() != 2 * vertexCount) return invalid("Invalid UV data.");
    if (normals && normals->size() != 3 * vertexCount) return invalid("Invalid normal data.");
    // An empty label array is accepted and later treated as no labels; otherwise there is one
    // label per triangle.
    if (faceLabels && !faceLabels->empty() && faceLabels->size() != indices.size() / 3)
        return invalid("Invalid face label data.");
    if (partCornerEnds) {
        const std::size_t n = partCornerEnds->size();
        if (!partCoordEnds || n == 0 || partCoordEnds->size() != n) return invalid("Invalid mesh offset data.");
        if (uvs && (!partUVEnds || partUVEnds->size() != n)) return invalid("Invalid mesh UV offset data.");
        if (normals && (!partNormalEnds || partNormalEnds->size() != n))
            return invalid("Invalid mesh normal offset data.");
        if (!validEnds(partCornerEnds->vec(), indices.size(), 3) || !validEnds(partCoordEnds->vec(), positions.size(), 3))
            return invalid("Invalid mesh offset data.");
        // Each part may use its own vertices only. The corner cursor runs on from part to part, so
        // the indices are walked once in total. With coordinate ends 9 and 21, part 0 owns
        // vertices 0 to 2 and part 1 owns 3 to 6; an index of 2 among the corners of part 1 is
        // refused.
        std::uint32_t corner = 0, coord = 0;
        for (std::size_t p = 0; p < n; ++p) {
            const std::uint32_t first = coord / 3, last = (*partCoordEnds)[p] / 3;
            for (; corner < (*partCornerEnds)[p]; ++corner)
                if (indices[corner] < first || indices[corner] >= last) return invalid("Invalid mesh offset data.");
            coord = (*partCoordEnds)[p];
        }
        if (uvs) {
            if (!validEnds(partUVEnds->vec(), uvs->size(), 2)) return invalid("Invalid mesh UV offset data.");
            // Both ends must give the same vertex count: a coordinate end of 9 means 3 vertices
            // and needs a UV end of 6.
            for (std::size_t p = 0; p < n; ++p)
                if ((*partUVEnds)[p] / 2 != (*partCoordEnds)[p] / 3) return invalid("Invalid mesh UV offset data.");
        }
        if (normals) {
            if (!validEnds(partNormalEnds->vec(), normals->size(), 3))
                return invalid("Invalid mesh normal offset data.");
            // Normals and positions both take three doubles per vertex, so their ends must be
            // equal as they stand.
            for (std::size_t p = 0; p < n; ++p)
                if ((*partNormalEnds)[p] != (*partCoordEnds)[p]) return invalid("Invalid mesh normal offset data.");
        }
    }
    return Status();
}

} // namespace

// Runs the same checks as a decimation without starting one. The part arrays count only together
// with the corner ends; without those the others are ignored.
Status checkDecimationInput(const DoubleVector& positions, const UIntVector& indices, const DoubleVector* uvs,
                            const DoubleVector* normals, const UIntVector* partCornerEnds,
                            const UIntVector* partCoordEnds, const UIntVector* partUVEnds,
                            const UIntVector* partNormalEnds, const UIntVector* faceLabels) {
    if (!partCornerEnds) partCoordEnds = partUVEnds = partNormalEnds = nullptr;
    return validate(positions, indices, uvs, normals, partCornerEnds, partCoordEnds, partUVEnds, partNormalEnds,
                    faceLabels);
}

// Returns the doubles per vertex: 3 for the position, plus 2 for UVs and 3 for normals. The
// context keeps only pointers, so the parameters, stages and arrays must outlive its use. Fields
// without a matching array are partly left untouched, so the context should be a fresh one.
int attachDecimationArrays(DecimationContext& context, DecimationParams& params,
                           std::vector<DecimationStage>& stages, const DecimationArrays& arrays) {
    context.params = &params;
    context.stages = &stages;
    context.indices = arrays.indices;
    context.positions = arrays.positions;
    // Weights take part only when the quality weight is above zero; otherwise the context sees
    // none.
    context.weights = (arrays.weights && params.qualityWeight > 0.0) ? arrays.weights : nullptr;
    if (arrays.partCornerEnds) {
        context.partCornerEnds = arrays.partCornerEnds;
        context.partCoordEnds = arrays.partCoordEnds;
    }
    context.faceLabels = (arrays.faceLabels && !arrays.faceLabels->empty()) ? arrays.faceLabels : nullptr;
    context.keepFaceLabels = true;
    context.scale = 1.0;
    // Tested first, since a mesh with both attributes would also match either single case below.
    // The first attribute slot holds UVs here and in the case of 5, but normals in the case of 6,
    // so its meaning follows from the returned number.
    if (arrays.uvs && arrays.normals) {
        logInfo(4) << "Preserving texture coordinates and normals." << std::endl;
        context.attrValues = arrays.uvs;
        context.attrPartEnds = arrays.partUVEnds;
        context.attr2Values = arrays.normals;
        context.attr2PartEnds = arrays.partNormalEnds;
        return 8;
    }
    if (arrays.uvs) {
        logInfo(4) << "Preserving texture coordinates." << std::endl;
        context.attrValues = arrays.uvs;
        context.attrPartEnds = arrays.partUVEnds;
        return 5;
    }
    if (arrays.normals) {
        logInfo(4) << "Preserving vertex normals." << std::endl;
        context.attrValues = arrays.normals;
        context.attrPartEnds = arrays.partNormalEnds;
        return 6;
    }
    return 3;
}

Status decimate(DoubleVector& positions, UIntVector& indices, DoubleVector* uvs, DoubleVector* normals,
                UIntVector* partCornerEnds, UIntVector* partCoordEnds, UIntVector* partUVEnds,
                UIntVector* partNormalEnds, DecimationParams& params, DoubleVector* weights, UIntVector* faceLabels,
                SimplificationProgressUpdate* progress, Metrics* metrics) {
    if (!partCornerEnds) partCoordEnds = partUVEnds = partNormalEnds = nullptr;
    Status status = validate(positions, indices, uvs, normals, partCornerEnds, partCoordEnds, partUVEnds,
                             partNormalEnds, faceLabels);
    if (!status.ok()) return status;
    std::vector<DecimationStage> stages;
    for (std::uint64_t i = 0; i < params.intermediateTargetCount; ++i) {
        if (!params.intermediateTargets || !params.intermediateTargets[i].fileName)
            return invalid("Invalid intermediate target filename.");
        stages.push_back(params.intermediateTargets[i]);
    }
    // Walked from the last stage back, so that each count must be strictly above the one after it
    // and the last one above the final target. For a target of 500, counts of 5000 and 2000 pass;
    // 2000 and 5000, or a last count of 500, are refused.
    std::uint64_t below = params.target;
    for (std::size_t i = stages.size(); i-- > 0;) {
        if (!(stages[i].count > below)) return invalid("Invalid intermediate target.");
        below = stages[i].count;
    }
    // The final target becomes the last stage. Its null file name sets it apart from the
    // intermediate ones, which must have a name.
    stages.push_back(DecimationStage{params.target, nullptr});

    DecimationContext context;
    DecimationArrays arrays;
    arrays.positions = &positions.vec();
    arrays.indices = &indices.vec();
    arrays.uvs = uvs ? &uvs->vec() : nullptr;
    arrays.normals = normals ? &normals->vec() : nullptr;
    arrays.weights = weights ? &weights->vec() : nullptr;
    if (partCornerEnds) {
        arrays.partCornerEnds = &partCornerEnds->vec();
        arrays.partCoordEnds = &partCoordEnds->vec();
        arrays.partUVEnds = partUVEnds ? &partUVEnds->vec() : nullptr;
        arrays.partNormalEnds = partNormalEnds ? &partNormalEnds->vec() : nullptr;
    }
    arrays.faceLabels = faceLabels ? &faceLabels->vec() : nullptr;
    // The number of doubles is a template argument, so the value known only at run time is mapped
    // to one of four instantiations here. A new attribute combination needs both a return value
    // above and a case here.
    switch (attachDecimationArrays(context, params, stages, arrays)) {
    case 8: runEdgeCollapse<8>(status, context, progress, metrics); break;
    case 5: runEdgeCollapse<5>(status, context, progress, metrics); break;
    case 6: runEdgeCollapse<6>(status, context, progress, metrics); break;
    default: runEdgeCollapse<3>(status, context, progress, metrics); break;
    }
    return status;
}

// The four nulls stand for a mesh without parts. Indices come before positions here, the other way
// round than in the call below.
void decimateMesh(Status& status, UIntVector& indices, DoubleVector& positions, DoubleVector* uvs,
                  DoubleVector* normals, DecimationParams& params, DoubleVector* weights, UIntVector* faceLabels,
                  SimplificationProgressUpdate* progress, Metrics* metrics) {
    status = decimate(positions, indices, uvs, normals, nullptr, nullptr, nullptr, nullptr, params, weights,
                      faceLabels, progress, metrics);
}

// The offsets are the ends of the parts, not their starts, counted in array entries rather than
// triangles or vertices; the last one must equal the length of its array.
void decimateMeshParts(Status& status, UIntVector& indices, DoubleVector& positions, DoubleVector* uvs,
                       DoubleVector* normals, UIntVector& indexOffsets, UIntVector& positionOffsets,
                       UIntVector* uvOffsets, UIntVector* normalOffsets, DecimationParams& params,
                       DoubleVector* weights, UIntVector* faceLabels, SimplificationProgressUpdate* progress,
                       Metrics* metrics) {
    status = decimate(positions, indices, uvs, normals, &indexOffsets, &positionOffsets, uvOffsets, normalOffsets,
                      params, weights, faceLabels, progress, metrics);
}

void loadDecimationIntermediate(Status& status, const char* path, UIntVector& indices, DoubleVector& positions,
                                DoubleVector* uvs, DoubleVector* normals, UIntVector* indexOffsets,
                                UIntVector* positionOffsets, UIntVector* uvOffsets, UIntVector* normalOffsets,
                                UIntVector* faceLabels) {
    // Arrays the caller did not ask for are replaced by these locals, so the result has a vector
    // for each member; what lands in them is dropped on return.
    std::vector<double> tmpUVs, tmpNormals;
    std::vector<std::uint32_t> tmpLabels, tmpIndexOffsets, tmpPositionOffsets, tmpUVOffsets, tmpNormalOffsets;
    // The values must keep the member order of the result: several neighbours share a type, so
    // swapping two of them would still compile.
    IntermediateResult result{indices.vec(),
                              positions.vec(),
                              uvs ? uvs->vec() : tmpUVs,
                              normals ? normals->vec() : tmpNormals,
                              faceLabels ? faceLabels->vec() : tmpLabels,
                              indexOffsets ? indexOffsets->vec() : tmpIndexOffsets,
                              positionOffsets ? positionOffsets->vec() : tmpPositionOffsets,
                              uvOffsets ? uvOffsets->vec() : tmpUVOffsets,
                              normalOffsets ? normalOffsets->vec() : tmpNormalOffsets};
    status = loadIntermediateResult(path, result);
}

} // namespace tsn
