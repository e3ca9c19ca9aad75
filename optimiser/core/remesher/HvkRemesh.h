/* The remesher's C interface: a triangle mesh (or, with fewer than three
 * indices, a point cloud) as flat arrays in, a remeshed triangle mesh with
 * one polygon id per triangle out (the two triangles of a quad share one).
 * This header compiles as C. */
#ifndef TSN_REMESHER_HVK_REMESH_H
#define TSN_REMESHER_HVK_REMESH_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Integer flags are on only when 1, except useFaceCount (on when nonzero). */
typedef struct HVK_RemeshParams {
  int32_t extrinsic;         /* 1 */
  int32_t quadDominant;      /* 0: pure quads */
  int32_t alignToBoundaries; /* 0 */
  int32_t deterministic;     /* 1: the same arrays on any thread count */
  int32_t rosy;              /* 4; 2 or 4 with posy 4, 2 or 6 with posy 3 */
  int32_t posy;              /* 4 quads; 3 triangles */
  int32_t useFaceCount;      /* 1 */
  int32_t faceCount;         /* -1: index count / 6 */
  int32_t vertexCount;       /* -1: none */
  int32_t knnPoints;         /* 10, point clouds only */
  int32_t smoothIterations;  /* 2 */
  float creaseAngle;         /* -1: smooth normals, no creases */
  float scale;               /* -1: derived from the face or vertex target */
} HVK_RemeshParams;

/* Writes the thirteen defaults into *params.
 * The record stays the caller's. */
void hvk_initRemeshParams(HVK_RemeshParams* params);

/* Remeshes; counts are element counts (3 per vertex, 3 per triangle, 1 id per triangle).
 * On true the three arrays are the caller's, released with hvk_freeRemeshBuffers; on false they are null. */
bool hvk_remesh(const uint32_t* indices, size_t indexCount, const double* positions, size_t positionCount,
                double** outPositions, uint32_t* outPositionCount, uint32_t** outIndices, uint32_t* outIndexCount,
                uint32_t** outPolygonIds, uint32_t* outPolygonIdCount, const HVK_RemeshParams* params);

/* Frees the arrays hvk_remesh returned; null pointers are skipped.
 * The pointers are invalid afterwards. */
void hvk_freeRemeshBuffers(uint32_t* indices, double* positions, uint32_t* polygonIds);

#ifdef __cplusplus
}

static_assert(sizeof(HVK_RemeshParams) == 52, "HVK_RemeshParams is 13 fields of 4 bytes");
static_assert(offsetof(HVK_RemeshParams, extrinsic) == 0, "layout");
static_assert(offsetof(HVK_RemeshParams, quadDominant) == 4, "layout");
static_assert(offsetof(HVK_RemeshParams, alignToBoundaries) == 8, "layout");
static_assert(offsetof(HVK_RemeshParams, deterministic) == 12, "layout");
static_assert(offsetof(HVK_RemeshParams, rosy) == 16, "layout");
static_assert(offsetof(HVK_RemeshParams, posy) == 20, "layout");
static_assert(offsetof(HVK_RemeshParams, useFaceCount) == 24, "layout");
static_assert(offsetof(HVK_RemeshParams, faceCount) == 28, "layout");
static_assert(offsetof(HVK_RemeshParams, vertexCount) == 32, "layout");
static_assert(offsetof(HVK_RemeshParams, knnPoints) == 36, "layout");
static_assert(offsetof(HVK_RemeshParams, smoothIterations) == 40, "layout");
static_assert(offsetof(HVK_RemeshParams, creaseAngle) == 44, "layout");
static_assert(offsetof(HVK_RemeshParams, scale) == 48, "layout");

#include <vector>

namespace instantMeshes {

bool checkTriangle(uint32_t a, uint32_t b, uint32_t c);
bool checkQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// The driver arguments hvk_remesh derives from its inputs.
struct RemeshArguments {
  int faceTarget = 0;
  size_t triangles = 0; // indexCount / 3
  size_t vertices = 0;  // positionCount / 3
  bool pointCloud = false;
};
RemeshArguments mapRemeshArguments(size_t indexCount, size_t positionCount, const HVK_RemeshParams& params);

// The output faces (3 or 4 rows per column) as triangles and polygon ids.
struct PackedFaces {
  std::vector<uint32_t> indices, polygonIds;
};
PackedFaces packFaces(const uint32_t* faces, size_t rows, size_t columns);

} // namespace instantMeshes
#endif

#endif
