#include "remesher/Reorder.h"

#include "remesher/DirectedEdges.h"

#include <deque>
#include <stdexcept>

namespace instantMeshes {

void reorder_mesh(MatrixXu& F, std::vector<MatrixXf>& vertexAttributes, std::vector<MatrixXf>& faceAttributes,
                  const ProgressCallback& progress) {
  if (vertexAttributes.empty()) throw std::runtime_error("reorder_mesh: inconsistent input!");
  const MatrixXf& V = vertexAttributes[0];
  for (const MatrixXf& a : vertexAttributes)
    if (a.cols() != V.cols()) throw std::runtime_error("reorder_mesh: inconsistent input!");
  for (const MatrixXf& a : faceAttributes)
    if (a.cols() != F.cols()) throw std::runtime_error("reorder_mesh: inconsistent input!");

  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  build_dedge(F, V, V2E, E2E, boundary, nonManifold, {}, true);

  const uint32_t faces = uint32_t(F.cols()), deg = uint32_t(F.rows());
  // The unvisited faces as bits, with a cursor that only moves down: the seed
  // is always the highest-numbered unvisited face.
  std::vector<bool> unvisited(faces, true);
  uint32_t unvisitedCount = faces;
  int64_t cursor = int64_t(faces) - 1;
  VectorXu vertexMap = VectorXu::Constant(V.cols(), INVALID);

  MatrixXu newF(F.rows(), F.cols());
  std::vector<MatrixXf> newVertex, newFace;
  for (const MatrixXf& a : vertexAttributes) newVertex.emplace_back(a.rows(), a.cols());
  for (const MatrixXf& a : faceAttributes) newFace.emplace_back(a.rows(), a.cols());

  uint32_t nextFace = 0, nextVertex = 0;
  std::deque<uint32_t> queue;
  while (unvisitedCount > 0) {
    while (!unvisited[size_t(cursor)]) --cursor;
    unvisited[size_t(cursor)] = false;
    --unvisitedCount;
    queue.push_back(uint32_t(cursor));
    while (!queue.empty()) {
      const uint32_t f = queue.front();
      queue.pop_front();
      for (size_t a = 0; a < faceAttributes.size(); ++a) newFace[a].col(nextFace) = faceAttributes[a].col(f);
      for (uint32_t k = 0; k < deg; ++k) {
        const uint32_t v = F(k, f);
        uint32_t mapped = vertexMap[v];
        if (mapped == INVALID) {
          mapped = vertexMap[v] = nextVertex++;
          for (size_t a = 0; a < vertexAttributes.size(); ++a) newVertex[a].col(mapped) = vertexAttributes[a].col(v);
        }
        newF(k, nextFace) = mapped;
        const uint32_t opposite = E2E[deg * f + k];
        if (opposite != INVALID) {
          const uint32_t g = opposite / deg;
          if (unvisited[g]) {
            unvisited[g] = false;
            --unvisitedCount;
            queue.push_back(g);
          }
        }
      }
      if (progress && unvisitedCount % 10000 == 0)
        progress("Reordering mesh indices", 1.0f - float(unvisitedCount) / float(faces));
      ++nextFace;
    }
  }

  F = std::move(newF);
  for (size_t a = 0; a < vertexAttributes.size(); ++a) {
    newVertex[a].conservativeResize(newVertex[a].rows(), nextVertex);
    vertexAttributes[a] = std::move(newVertex[a]);
  }
  for (size_t a = 0; a < faceAttributes.size(); ++a) {
    newFace[a].conservativeResize(newFace[a].rows(), nextFace);
    faceAttributes[a] = std::move(newFace[a]);
  }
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
