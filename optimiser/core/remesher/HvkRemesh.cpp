/*
 * Offers the remesher through a C interface. hvk_remesh checks and converts the caller's arrays,
 * runs process() inside a task arena, turns the resulting faces into triangles with polygon ids,
 * and hands back malloc'd copies. Failures inside it are thrown as exceptions and end there as a
 * false result, with the outputs given left null and zero. After success the caller owns the three
 * arrays and releases them with hvk_freeRemeshBuffers.
 */
#include "remesher/HvkRemesh.h"

#include "remesher/Driver.h"
#include "remesher/SymmetryPair.h"

#include <tbb/task_arena.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace instantMeshes {

bool checkTriangle(uint32_t a, uint32_t b, uint32_t c) { return a != b && b != c && a != c; }
bool checkQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a != b && a != c && a != d && b != c && b != d && c != d;
}

// A faceCount of -1 asks for half the input triangles: 6000 indices are 2000 triangles and give a
// target of 1000. Incomplete trailing triples are dropped by the divisions, and input without a
// whole triangle counts as a point cloud.
RemeshArguments mapRemeshArguments(size_t indexCount, size_t positionCount, const HVK_RemeshParams& params) {
  RemeshArguments args;
  if (params.useFaceCount != 0)
    args.faceTarget = params.faceCount == -1 ? int(std::min<size_t>(indexCount / 6, INT32_MAX)) : params.faceCount;
  args.triangles = indexCount / 3;
  args.vertices = positionCount / 3;
  args.pointCloud = args.triangles == 0;
  return args;
}

// Reads faces column by column, rows indices each. The polygon counter advances only for faces
// that are kept, so ids have no gaps, and polygonIds holds one entry per output triangle.
PackedFaces packFaces(const uint32_t* faces, size_t rows, size_t columns) {
  PackedFaces out;
  uint32_t polygon = 0;
  for (size_t f = 0; f < columns; ++f) {
    const uint32_t* c = faces + f * rows;
    // A four-row column that repeats its third index as its fourth stands for a triangle. Testing
    // rows first avoids reading c[3] when there are only three.
    if (rows == 3 || c[2] == c[3]) {
      if (!checkTriangle(c[0], c[1], c[2])) continue;
      out.indices.insert(out.indices.end(), {c[0], c[1], c[2]});
      out.polygonIds.push_back(polygon);
    } else {
      if (!checkQuad(c[0], c[1], c[2], c[3])) continue;
      // The quad 0, 1, 2, 3 becomes 0, 1, 2 and 2, 3, 0: the winding is kept and both halves share
      // one id.
      out.indices.insert(out.indices.end(), {c[0], c[1], c[2], c[2], c[3], c[0]});
      out.polygonIds.insert(out.polygonIds.end(), {polygon, polygon});
    }
    ++polygon;
  }
  return out;
}

namespace {

void fail(const char* message) { throw std::runtime_error(message); }

// The input checks, in order; fills F (valid triangles only) and V.
void buildInput(const uint32_t* indices, size_t indexCount, const double* positions, size_t positionCount,
                const HVK_RemeshParams& params, MatrixXu& F, MatrixXf& V, int& knn) {
  if (positionCount < 3) fail("Mesh data is empty!");
  const RemeshArguments args = mapRemeshArguments(indexCount, positionCount, params);
  constexpr uint64_t kMaxIndex = 0xFFFFFFFEull;
  // Dividing the limit by 3 makes sure that the corner count, three per triangle, also fits in 32
  // bits.
  if (args.vertices > kMaxIndex || args.triangles > kMaxIndex / 3) fail("Mesh data exceeds 32-bit indices!");
  // Has to come before F is handed on, as later stages use these values as vertex indices.
  for (size_t i = 0; i < args.triangles * 3; ++i)
    if (indices[i] >= args.vertices) fail("Mesh data contains an out-of-bounds vertex reference!");
  V.resize(3, Eigen::Index(args.vertices));
  for (size_t i = 0; i < args.vertices * 3; ++i) {
    const float x = float(positions[i]);
    // Both tests matter: 1e300 is finite as a double but overflows to infinity as a float.
    if (!std::isfinite(positions[i]) || !std::isfinite(x)) fail("Mesh data contains a position that is not finite!");
    V.data()[i] = x;
  }
  if ((params.rosy != 2 && params.rosy != 4 && params.rosy != 6) || (params.posy != 3 && params.posy != 4))
    fail("Unsupported symmetry!");
  requireFittingSymmetryPair(params.rosy, params.posy);
  // Counted first so that F gets its exact size; the filling loop below must apply the same test.
  size_t valid = 0;
  for (size_t f = 0; f < args.triangles; ++f)
    valid += checkTriangle(indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]);
  // Without this, a mesh of only degenerate triangles would go on with an empty F although it is
  // not a point cloud.
  if (args.triangles > 0 && valid == 0) fail("Mesh data contains no valid triangle!");
  // Triangles with a repeated corner carry no area; they would only give the
  // adjacency self-links.
  F.resize(3, Eigen::Index(valid));
  for (size_t f = 0, out = 0; f < args.triangles; ++f) {
    const uint32_t* c = indices + 3 * f;
    if (checkTriangle(c[0], c[1], c[2])) F.col(Eigen::Index(out++)) << c[0], c[1], c[2];
  }
  knn = params.knnPoints;
  if (args.pointCloud) {
    if (knn < 1) fail("Point cloud needs knnPoints of at least 1!");
    // A search cannot return more than the other points.
    knn = int(std::max<size_t>(1, std::min<size_t>(size_t(knn), args.vertices - 1)));
  }
}

// A malloc'd copy; zero elements give null, which is not a failure.
template <typename T>
bool copyOut(const T* values, size_t count, T*& out) {
  // Set before anything can fail, so the caller can pass the pointer to free whatever the result.
  out = nullptr;
  if (count == 0) return true;
  out = static_cast<T*>(std::malloc(count * sizeof(T)));
  if (!out) return false;
  std::memcpy(out, values, count * sizeof(T));
  return true;
}

} // namespace
} // namespace instantMeshes

using namespace instantMeshes;

// The values are positional and must follow the field order of HVK_RemeshParams. A null pointer is
// ignored.
extern "C" void hvk_initRemeshParams(HVK_RemeshParams* params) {
  if (!params) return;
  *params = HVK_RemeshParams{1, 0, 0, 1, 4, 4, 1, -1, -1, 10, 2, -1.0f, -1.0f};
}

extern "C" bool hvk_remesh(const uint32_t* indices, size_t indexCount, const double* positions, size_t positionCount,
                           double** outPositions, uint32_t* outPositionCount, uint32_t** outIndices,
                           uint32_t* outIndexCount, uint32_t** outPolygonIds, uint32_t* outPolygonIdCount,
                           const HVK_RemeshParams* params) {
  const bool outputsGiven = outPositions && outPositionCount && outIndices && outIndexCount && outPolygonIds &&
                            outPolygonIdCount;
  // A refused call leaves null arrays and zero counts in every output given.
  if (outPositions) *outPositions = nullptr;
  if (outIndices) *outIndices = nullptr;
  if (outPolygonIds) *outPolygonIds = nullptr;
  if (outPositionCount) *outPositionCount = 0;
  if (outIndexCount) *outIndexCount = 0;
  if (outPolygonIdCount) *outPolygonIdCount = 0;
  // Exceptions must not cross the C boundary, so everything that can throw stays inside this
  // block.
  try {
    if (!params || !outputsGiven || (!indices && indexCount > 0) || (!positions && positionCount > 0))
      fail("hvk_remesh: missing argument");
    // A positive nprocs caps the threads of this call; otherwise TBB chooses.
    tbb::task_arena arena(nprocs >= 1 ? nprocs : tbb::task_arena::automatic);
    MatrixXf Vout;
    MatrixXu Fout;
    // execute() waits for the work and rethrows its exceptions here, so failed input checks reach
    // the handlers below. F and V are local to the lambda, which frees the input copies before the
    // output is assembled.
    arena.execute([&] {
      MatrixXu F;
      MatrixXf V;
      int knn = 0;
      buildInput(indices, indexCount, positions, positionCount, *params, F, V, knn);
      const RemeshArguments args = mapRemeshArguments(indexCount, positionCount, *params);
      // Flags count as set only when they equal 1, and quadDominant is passed on inverted.
      process(F, V, Fout, Vout, params->rosy, params->posy, params->scale, args.faceTarget, params->vertexCount,
              params->creaseAngle, params->extrinsic == 1, params->alignToBoundaries == 1, params->smoothIterations,
              knn, params->quadDominant != 1, params->deterministic == 1);
    });
    const PackedFaces packed = packFaces(Fout.data(), size_t(Fout.rows()), size_t(Fout.cols()));
    const size_t positionValues = size_t(Vout.size());
    // The counts are returned as 32-bit numbers. The position count is in single coordinates,
    // three per vertex, not in points.
    if (positionValues > UINT32_MAX || packed.indices.size() > UINT32_MAX) return false;
    std::vector<double> widened(Vout.data(), Vout.data() + positionValues);
    // The copies stay in locals until all three succeed, so a failure part way leaves the caller's
    // outputs null.
    double* positionsOut = nullptr;
    uint32_t *indicesOut = nullptr, *idsOut = nullptr;
    if (!copyOut(widened.data(), widened.size(), positionsOut) ||
        !copyOut(packed.indices.data(), packed.indices.size(), indicesOut) ||
        !copyOut(packed.polygonIds.data(), packed.polygonIds.size(), idsOut)) {
      // Copies not reached are still null, which free() ignores.
      hvk_freeRemeshBuffers(indicesOut, positionsOut, idsOut);
      return false;
    }
    *outPositions = positionsOut;
    *outIndices = indicesOut;
    *outPolygonIds = idsOut;
    *outPositionCount = uint32_t(positionValues);
    *outIndexCount = uint32_t(packed.indices.size());
    *outPolygonIdCount = uint32_t(packed.polygonIds.size());
    return true;
  } catch (const std::exception& e) {
    std::cerr << "Caught runtime error : " << e.what() << std::endl;
  } catch (...) {
  }
  return false;
}

// Any of the pointers may be null, as an empty result array is returned that way.
extern "C" void hvk_freeRemeshBuffers(uint32_t* indices, double* positions, uint32_t* polygonIds) {
  std::free(indices);
  std::free(positions);
  std::free(polygonIds);
}
