#pragma once
// The door into the decimator: reduces a triangle mesh (or several meshes
// concatenated with per-part end offsets) in place to a vertex or face target
// by collapsing the cheapest edges first. Texture coordinates and normals,
// when given, are carried per vertex with the positions' indexing.
#include "decimation/DecimationContext.h"

#include "base/ArrayHandles.h"
#include "base/Metrics.h"
#include "base/Status.h"

#include <cstdint>

namespace tsn {

// Receives the current count (vertices or faces, by the target kind) after
// every collapse.
class SimplificationProgressUpdate {
public:
    virtual ~SimplificationProgressUpdate() = default;
    virtual void update(std::uint64_t count) = 0;
};

// Code 1 with a one-line message when the arrays do not fit together (nothing
// is changed then); otherwise success, with the arrays holding the result and
// params.resultCount the count reached. Code 4 when an intermediate result
// could not be saved (the final result is in the arrays all the same).
Status decimate(DoubleVector& positions, UIntVector& indices, DoubleVector* uvs, DoubleVector* normals,
                UIntVector* partCornerEnds, UIntVector* partCoordEnds, UIntVector* partUVEnds,
                UIntVector* partNormalEnds, DecimationParams& params, DoubleVector* weights, UIntVector* faceLabels,
                SimplificationProgressUpdate* progress, Metrics* metrics);

// The checks decimate() makes before it changes anything: code 1 with its
// message, or success.
Status checkDecimationInput(const DoubleVector& positions, const UIntVector& indices, const DoubleVector* uvs,
                            const DoubleVector* normals, const UIntVector* partCornerEnds,
                            const UIntVector* partCoordEnds, const UIntVector* partUVEnds,
                            const UIntVector* partNormalEnds, const UIntVector* faceLabels);

// The core interface's two forms (indices before positions).
void decimateMesh(Status& status, UIntVector& indices, DoubleVector& positions, DoubleVector* uvs,
                  DoubleVector* normals, DecimationParams& params, DoubleVector* weights, UIntVector* faceLabels,
                  SimplificationProgressUpdate* progress, Metrics* metrics);
void decimateMeshParts(Status& status, UIntVector& indices, DoubleVector& positions, DoubleVector* uvs,
                       DoubleVector* normals, UIntVector& indexOffsets, UIntVector& positionOffsets,
                       UIntVector* uvOffsets, UIntVector* normalOffsets, DecimationParams& params,
                       DoubleVector* weights, UIntVector* faceLabels, SimplificationProgressUpdate* progress,
                       Metrics* metrics);

// Reads an intermediate-result file; arrays given as null are read into
// temporaries and dropped.
void loadDecimationIntermediate(Status& status, const char* path, UIntVector& indices, DoubleVector& positions,
                                DoubleVector* uvs, DoubleVector* normals, UIntVector* indexOffsets,
                                UIntVector* positionOffsets, UIntVector* uvOffsets, UIntVector* normalOffsets,
                                UIntVector* faceLabels);

} // namespace tsn
