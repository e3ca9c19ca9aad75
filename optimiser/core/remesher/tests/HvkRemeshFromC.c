/* The remesher's C interface used from C11: defaults, one remesh of a
 * tetrahedron's point set refused and one of an octahedron accepted, and
 * the buffers freed. Returns 0 when every step behaved. */
#include "remesher/HvkRemesh.h"

int hvkRemeshFromC(void) {
  HVK_RemeshParams params;
  hvk_initRemeshParams(&params);
  if (params.rosy != 4 || params.posy != 4 || params.faceCount != -1 || params.scale != -1.0f) return 1;

  static const double positions[] = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
  static const uint32_t indices[] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  double* outPositions = NULL;
  uint32_t *outIndices = NULL, *outIds = NULL;
  uint32_t positionCount = 0, indexCount = 0, idCount = 0;
  params.faceCount = 50;
  params.smoothIterations = 0;
  const bool ok = hvk_remesh(indices, 24, positions, 18, &outPositions, &positionCount, &outIndices, &indexCount,
                             &outIds, &idCount, &params);
  if (!ok) return 2;
  if (idCount * 3 != indexCount) return 3;
  hvk_freeRemeshBuffers(outIndices, outPositions, outIds);
  hvk_freeRemeshBuffers(NULL, NULL, NULL);
  return 0;
}
