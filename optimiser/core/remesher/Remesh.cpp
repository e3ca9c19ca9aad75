/*
 * Translates a remesh request into remesher parameters, runs the remesher through its C interface
 * and copies the result into the caller's arrays. Requests with an unsupported method return
 * before any parameters are built, and the outputs are resized only once the remesher has
 * succeeded.
 */
#include "remesher/Remesh.h"

namespace tsn {

HVK_RemeshParams remeshParameters(const RemeshRequest& request, size_t indexCount, size_t positionCount) {
  HVK_RemeshParams params;
  hvk_initRemeshParams(&params);
  params.quadDominant = request.quadDominant == 1 ? 1 : 0;
  const bool quadDominant = params.quadDominant == 1;
  const double T = double(indexCount / 3), P = double(positionCount / 3);
  // Without quad dominance the target is divided by four, matching the four quads that pure-quad
  // subdivision makes of each quad. The division is integral: 1000 becomes 250, and 3 becomes 0.
  auto quartered = [&](int32_t value) { return quadDominant ? value : value / 4; };
  switch (request.targetKind) {
  case 1:
    params.useFaceCount = 1;
    params.faceCount = quartered(request.faceCount);
    break;
  case 2:
    params.useFaceCount = 1;
    // 3000 indices are 1000 triangles, so a ratio of 0.5 asks for 500 faces with quad dominance
    // and 125 without.
    params.faceCount = int32_t(T * (quadDominant ? 1.0 : 0.25) * request.faceRatio);
    break;
  case 3:
    params.useFaceCount = 0;
    params.vertexCount = quartered(request.vertexCount);
    break;
  case 4:
    params.useFaceCount = 0;
    params.vertexCount = quartered(int32_t(P * request.vertexRatio));
    break;
  default:
    // Any other target kind keeps the target set by hvk_initRemeshParams.
    break;
  }
  return params;
}

Status remesh(const UIntVector& indices, const DoubleVector& positions, UIntVector& outIndices,
              DoubleVector& outPositions, UIntVector& outPolygonIds, const RemeshRequest& request) {
  if (request.method == 1) return Status(3, "The build you are using does not support the requested remesh feature.");
  if (request.method != 0) return Status(1);
  const HVK_RemeshParams params = remeshParameters(request, indices.size(), positions.size());
  double* resultPositions = nullptr;
  uint32_t *resultIndices = nullptr, *resultIds = nullptr;
  uint32_t positionCount = 0, indexCount = 0, idCount = 0;
  if (!hvk_remesh(indices.data(), indices.size(), positions.data(), positions.size(), &resultPositions,
                  &positionCount, &resultIndices, &indexCount, &resultIds, &idCount, &params))
    return Status(4);
  // The counts are array elements, so positionCount counts coordinates rather than points. The
  // buffers are released only after all three copies.
  outIndices.resize(indexCount);
  outPositions.resize(positionCount);
  outPolygonIds.resize(idCount);
  for (uint32_t i = 0; i < indexCount; ++i) outIndices[i] = resultIndices[i];
  for (uint32_t i = 0; i < positionCount; ++i) outPositions[i] = resultPositions[i];
  for (uint32_t i = 0; i < idCount; ++i) outPolygonIds[i] = resultIds[i];
  hvk_freeRemeshBuffers(resultIndices, resultPositions, resultIds);
  return Status();
}

} // namespace tsn
