// Arbitrary output graphs (ids below the vertex count, twins possibly
// missing, duplicates allowed) through face extraction with both lattices,
// pure quads on and off, 0 to 2 smoothing rounds and a small surface or
// none. It must end, and every face index must name a returned vertex.
#include "remesher/Bvh.h"
#include "remesher/ExtractFaces.h"

#include <stdexcept>

using namespace instantMeshes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const uint32_t n = std::min<uint32_t>(data[1] % 200 + 1, uint32_t((size - 2) / 6) + 1);
  size_t at = 2;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  MatrixXf O(3, n), N(3, n);
  for (uint32_t v = 0; v < n; ++v) {
    for (int c = 0; c < 3; ++c) O(c, v) = float(next()) / 32.0f;
    for (int c = 0; c < 3; ++c) N(c, v) = float(int(next()) - 128) / 128.0f;
  }
  OutputGraph adj(n);
  while (at + 1 < size) {
    const uint32_t from = next() % n, degree = next() % 8;
    for (uint32_t k = 0; k < degree && at < size; ++k) adj[from].emplace_back(next() % n);
  }

  MatrixXu TF(3, 2);
  TF.col(0) << 0, 1, 2;
  TF.col(1) << 0, 2, 3;
  MatrixXf TV(3, 4), TN;
  TV.col(0) = Vector3f(0, 0, 4);
  TV.col(1) = Vector3f(8, 0, 4);
  TV.col(2) = Vector3f(8, 8, 4);
  TV.col(3) = Vector3f(0, 8, 4);
  BVH surface(&TF, &TV, &TN, AABB(Vector3f(0, 0, 4), Vector3f(8, 8, 4)));
  surface.build();

  const int posy = (mode & 1) ? 3 : 4;
  const bool pureQuad = mode & 2;
  const int smoothing = (mode >> 2) % 3;
  const BVH* bvh = (mode & 16) ? &surface : nullptr;
  MatrixXf Nf;
  MatrixXu F;
  std::set<uint32_t> creases;
  try {
    extract_faces(adj, O, N, Nf, F, posy, 1.0f, creases, true, pureQuad, bvh, smoothing);
  } catch (const std::runtime_error&) {
    return 0; // a loop with repeated corners may leave a triangle under pure quads
  }
  if (F.rows() != posy || O.cols() != N.cols() || Nf.cols() != F.cols()) __builtin_trap();
  for (Eigen::Index i = 0; i < F.size(); ++i)
    if (F.data()[i] >= O.cols()) __builtin_trap();
  return 0;
}
