#pragma once
// The geometry core's remesh entry: a request (method, target, quad
// dominance) turned into remesher parameters, and the result into core arrays.

#include "base/ArrayHandles.h"
#include "base/Status.h"
#include "remesher/HvkRemesh.h"

#include <cstdint>

namespace tsn {

struct RemeshRequest {
  int32_t method = 0;     // 0 field-aligned; 1 not provided by this build; other: refused
  int32_t targetKind = 0; // 1 face count, 2 face ratio, 3 vertex count, 4 vertex ratio
  int32_t quadDominant = 0;
  int32_t faceCount = 1000;
  double faceRatio = 1.0;
  int32_t vertexCount = 1000;
  double vertexRatio = 1.0;
};

// The parameters a request gives for an input of indexCount indices and
// positionCount position values.
HVK_RemeshParams remeshParameters(const RemeshRequest& request, size_t indexCount, size_t positionCount);

// The outputs are replaced only on success (status 0); a failed remesh gives
// status 4, method 1 status 3 with a message, other methods status 1.
Status remesh(const UIntVector& indices, const DoubleVector& positions, UIntVector& outIndices,
              DoubleVector& outPositions, UIntVector& outPolygonIds, const RemeshRequest& request);

} // namespace tsn
