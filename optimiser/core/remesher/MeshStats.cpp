/*
 * Reduces a mesh or point cloud to one statistics record in parallel, and walks the face fan of
 * each manifold vertex to sum its dual area. While the reduction runs, centroid and meanEdgeLength
 * hold plain sums; they become means only in the final divisions of compute_mesh_stats. The area
 * pass relies on V2E and E2E describing the same F.
 */
#include "remesher/MeshStats.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

namespace instantMeshes {
namespace {

MeshStats join(const MeshStats& l, const MeshStats& r) {
  MeshStats s;
  s.bounds = AABB::merge(l.bounds, r.bounds);
  s.centroid = l.centroid + r.centroid;
  s.meanEdgeLength = l.meanEdgeLength + r.meanEdgeLength;
  s.maxEdgeLength = std::max(l.maxEdgeLength, r.maxEdgeLength);
  s.surfaceArea = l.surfaceArea + r.surfaceArea;
  return s;
}

template <typename Body>
MeshStats reduce(uint32_t count, bool deterministic, const Body& body) {
  const tbb::blocked_range<uint32_t> range(0u, count, 1024u);
  auto apply = [&](const tbb::blocked_range<uint32_t>& r, MeshStats s) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) body(i, s);
    return s;
  };
  // Float sums depend on how they are grouped. The simple partitioner splits by the grain size
  // alone and the deterministic reduce fixes the join tree, so rounding does not vary with
  // scheduling; the automatic partitioner may split differently from run to run.
  if (deterministic)
    return tbb::parallel_deterministic_reduce(range, MeshStats(), apply, join, tbb::simple_partitioner());
  return tbb::parallel_reduce(range, MeshStats(), apply, join, tbb::auto_partitioner());
}

} // namespace

MeshStats compute_mesh_stats(const MatrixXu& F, const MatrixXf& V, bool deterministic,
                             const ProgressCallback&) {
  if (F.size() > 0) {
    MeshStats s = reduce(uint32_t(F.cols()), deterministic, [&](uint32_t f, MeshStats& st) {
      const Vector3f p0 = V.col(F(0, f)), p1 = V.col(F(1, f)), p2 = V.col(F(2, f));
      const double l0 = double((p0 - p1).norm()), l1 = double((p1 - p2).norm()), l2 = double((p2 - p0).norm());
      st.maxEdgeLength = std::max(std::max(std::max(st.maxEdgeLength, l0), l1), l2);
      st.meanEdgeLength += l0;
      st.meanEdgeLength += l1;
      st.meanEdgeLength += l2;
      const float area = 0.5f * (p1 - p0).cross(p2 - p0).norm();
      st.surfaceArea += area;
      // The area weight keeps finely triangulated regions from pulling the centroid towards them.
      st.centroid += (p0 + p1 + p2) * 0.33333334f * area;
      st.bounds.expandBy(p0);
      st.bounds.expandBy(p1);
      st.bounds.expandBy(p2);
    });
    // An edge shared by two faces is summed twice: two triangles with a common edge give six
    // lengths, divided by 3 * 2.
    s.meanEdgeLength /= 3.0 * double(F.cols());
    s.centroid /= float(s.surfaceArea);
    return s;
  }
  MeshStats s = reduce(uint32_t(V.cols()), deterministic, [&](uint32_t i, MeshStats& st) {
    const Vector3f p = V.col(i);
    st.bounds.expandBy(p);
    st.centroid += p;
  });
  s.meanEdgeLength = s.maxEdgeLength = s.surfaceArea = 0.0;
  s.centroid /= float(V.cols());
  return s;
}

void compute_dual_vertex_areas(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E,
                               const VectorXu& E2E, const VectorXb& nonManifold, VectorXf& A,
                               const ProgressCallback&) {
  A.setZero(V.cols());
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, uint32_t(V.cols()), 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t start = V2E[i];
      if (start == INVALID || nonManifold[i]) continue;
      float sum = 0.0f;
      uint32_t e = start;
      const Vector3f v = V.col(i);
      do {
        const uint32_t f = e / 3;
        const Vector3f p = V.col(F(dedge_prev_3(e) % 3, f));
        const Vector3f q = V.col(F(dedge_next_3(e) % 3, f));
        const Vector3f mp = (p + v) * 0.5f, mq = (q + v) * 0.5f;
        const Vector3f c = (q + (p + v)) * 0.33333334f;
        // The two small triangles at v make up a third of the face: v (0,0), p (1,0), q (0,1) give
        // (1/6 + 1/6) * 0.5 = 1/6 of an area of 1/2.
        sum += ((v - mq).cross(v - c).norm() + (v - mp).cross(v - c).norm()) * 0.5f;
        if (E2E[e] == INVALID) break;
        // Crossing to the neighbouring face and stepping once gives its edge that leaves the same
        // vertex.
        e = dedge_next_3(E2E[e]);
      } while (e != start);
      A[i] = sum;
    }
  });
}

} // namespace instantMeshes
