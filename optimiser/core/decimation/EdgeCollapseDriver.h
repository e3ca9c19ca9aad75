#pragma once
// One decimation run from start to end on a filled context, for the
// attribute set of dimension D (3, 5, 6 or 8).
#include "decimation/Decimate.h"

namespace tsn {

// The arrays of one run; positions, indices and stages must be given, the
// others may be null.
struct DecimationArrays {
    std::vector<double>* positions = nullptr;
    std::vector<std::uint32_t>* indices = nullptr;
    std::vector<double>* uvs = nullptr;
    std::vector<double>* normals = nullptr;
    std::vector<double>* weights = nullptr;
    std::vector<std::uint32_t>* partCornerEnds = nullptr;
    std::vector<std::uint32_t>* partCoordEnds = nullptr;
    std::vector<std::uint32_t>* partUVEnds = nullptr;
    std::vector<std::uint32_t>* partNormalEnds = nullptr;
    std::vector<std::uint32_t>* faceLabels = nullptr;
};

// Points the context at the parameters, stages and arrays (weights only when
// the parameters weigh them, face labels only when there are any), logs the
// attributes the run preserves and gives the dimension of the run they call
// for: 8 with texture coordinates and normals, 5 with texture coordinates,
// 6 with normals, else 3.
int attachDecimationArrays(DecimationContext& context, DecimationParams& params,
                           std::vector<DecimationStage>& stages, const DecimationArrays& arrays);

template <int D>
void runEdgeCollapse(Status& status, DecimationContext& context, SimplificationProgressUpdate* progress,
                     Metrics* metrics);

} // namespace tsn
