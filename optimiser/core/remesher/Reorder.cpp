#include "remesher/Reorder.h"

#include "remesher/DirectedEdges.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <stdexcept>

namespace instantMeshes {

namespace {

// The breadth-first walk over the faces, with faces of `Deg` corners (0: of
// F.rows() corners): fills faceOrder (the visit order), vertexOrder (old
// vertices in order of first use) and newF. A fixed degree lets the
// compiler turn the edge-to-face divisions into multiplications.
template <uint32_t Deg>
void walkFaces(const MatrixXu& F, const VectorXu& E2E, uint32_t vertexCount, std::vector<uint32_t>& faceOrder,
               std::vector<uint32_t>& vertexOrder, MatrixXu& newF, const ProgressCallback& progress) {
  const uint32_t faces = uint32_t(F.cols()), deg = Deg ? Deg : uint32_t(F.rows());
  const uint32_t* const corners = F.data();
  uint32_t* const newCorners = newF.data();
  // The unvisited faces as bits, with a cursor that only moves down: the seed
  // is always the highest-numbered unvisited face. Every face enters the
  // queue once, so the queue is the new face order itself.
  std::vector<bool> unvisited(faces, true);
  uint32_t unvisitedCount = faces;
  int64_t cursor = int64_t(faces) - 1;
  VectorXu vertexMap = VectorXu::Constant(vertexCount, INVALID);
  uint32_t nextFace = 0, queued = 0;
  while (unvisitedCount > 0) {
    while (!unvisited[size_t(cursor)]) --cursor;
    unvisited[size_t(cursor)] = false;
    --unvisitedCount;
    faceOrder[queued++] = uint32_t(cursor);
    while (nextFace < queued) {
      // The queue runs ahead of the visit: fetch the corners and opposite
      // edges of a face a few steps early, and its vertices' map entries a
      // little later, so that the scattered reads overlap.
      if (nextFace + 32 < queued) {
        const uint32_t g = faceOrder[nextFace + 32];
        __builtin_prefetch(corners + deg * g);
        __builtin_prefetch(&E2E[deg * g]);
      }
      if (nextFace + 16 < queued) {
        const uint32_t g = faceOrder[nextFace + 16];
        for (uint32_t k = 0; k < deg; ++k) __builtin_prefetch(&vertexMap[corners[deg * g + k]]);
      }
      const uint32_t f = faceOrder[nextFace];
      for (uint32_t k = 0; k < deg; ++k) {
        const uint32_t v = corners[deg * f + k];
        uint32_t mapped = vertexMap[v];
        if (mapped == INVALID) {
          mapped = vertexMap[v] = uint32_t(vertexOrder.size());
          vertexOrder.push_back(v);
        }
        newCorners[deg * nextFace + k] = mapped;
        const uint32_t opposite = E2E[deg * f + k];
        if (opposite != INVALID) {
          const uint32_t g = opposite / deg;
          if (unvisited[g]) {
            unvisited[g] = false;
            --unvisitedCount;
            faceOrder[queued++] = g;
          }
        }
      }
      if (progress && unvisitedCount % 10000 == 0)
        progress("Reordering mesh indices", 1.0f - float(unvisitedCount) / float(faces));
      ++nextFace;
    }
  }

}

} // namespace

void reorder_mesh(MatrixXu& F, std::vector<MatrixXf>& vertexAttributes, std::vector<MatrixXf>& faceAttributes,
                  const ProgressCallback& progress) {
  if (vertexAttributes.empty()) throw std::runtime_error("reorder_mesh: inconsistent input!");
  const MatrixXf& V = vertexAttributes[0];
  for (const MatrixXf& a : vertexAttributes)
    if (a.cols() != V.cols()) throw std::runtime_error("reorder_mesh: inconsistent input!");
  for (const MatrixXf& a : faceAttributes)
    if (a.cols() != F.cols()) throw std::runtime_error("reorder_mesh: inconsistent input!");

  // Only the opposite edges of build_dedge are needed to step across faces.
  VectorXu E2E;
  VectorXb nonManifold;
  build_opposite_edges(F, V, E2E, nonManifold);

  const uint32_t faces = uint32_t(F.cols());
  std::vector<uint32_t> faceOrder(faces), vertexOrder;
  vertexOrder.reserve(size_t(V.cols()));
  MatrixXu newF(F.rows(), F.cols());
  if (F.rows() == 3) walkFaces<3>(F, E2E, uint32_t(V.cols()), faceOrder, vertexOrder, newF, progress);
  else if (F.rows() == 4) walkFaces<4>(F, E2E, uint32_t(V.cols()), faceOrder, vertexOrder, newF, progress);
  else walkFaces<0>(F, E2E, uint32_t(V.cols()), faceOrder, vertexOrder, newF, progress);

  // The attributes follow the new numbering: column i of a new matrix is
  // column order[i] of the old one.
  auto gather = [](const MatrixXf& from, const std::vector<uint32_t>& order) {
    MatrixXf to(from.rows(), Eigen::Index(order.size()));
    const size_t rows = size_t(from.rows());
    const float* src = from.data();
    float* dst = to.data();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, order.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) {
        if (i + 16 < r.end()) __builtin_prefetch(src + rows * order[i + 16]);
        const float* column = src + rows * order[i];
        if (rows == 3) {
          dst[3 * i] = column[0], dst[3 * i + 1] = column[1], dst[3 * i + 2] = column[2];
        } else {
          std::copy_n(column, rows, dst + rows * i);
        }
      }
    });
    return to;
  };
  F = std::move(newF);
  for (MatrixXf& a : vertexAttributes) a = gather(a, vertexOrder);
  for (MatrixXf& a : faceAttributes) a = gather(a, faceOrder);
}

void replicate_vertices(MatrixXu& F, std::vector<MatrixXf>& vertexAttributes) {
  std::vector<MatrixXf> replicated;
  for (const MatrixXf& a : vertexAttributes) replicated.emplace_back(a.rows(), F.size());
  for (Eigen::Index f = 0; f < F.cols(); ++f) {
    for (Eigen::Index k = 0; k < F.rows(); ++k) {
      const uint32_t i = uint32_t(f * F.rows() + k);
      for (size_t a = 0; a < vertexAttributes.size(); ++a) replicated[a].col(i) = vertexAttributes[a].col(F(k, f));
      F(k, f) = i;
    }
  }
  vertexAttributes = std::move(replicated);
}

} // namespace instantMeshes
