#include "remesher/Normals.h"

#include "remesher/Atomics.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/spin_mutex.h>

#include <atomic>
#include <stdexcept>

namespace instantMeshes {
namespace {

using Range = tbb::blocked_range<uint32_t>;
const Vector3f kFallback(1.0f, 0.0f, 0.0f);

Vector3f faceNormal(const MatrixXu& F, const MatrixXf& V, uint32_t f, float* lengthOut = nullptr) {
  const Vector3f p0 = V.col(F(0, f)), p1 = V.col(F(1, f)), p2 = V.col(F(2, f));
  Vector3f n = (p1 - p0).cross(p2 - p0);
  const float len = n.norm();
  if (lengthOut) *lengthOut = len;
  if (len >= kSmall) n /= len;
  return n;
}

Vector3f normalised(const Vector3f& s) {
  const float len = s.norm();
  return len > kSmall ? Vector3f(s / len) : kFallback;
}

MatrixXf faceNormals(const MatrixXu& F, const MatrixXf& V) {
  MatrixXf FN(3, F.cols());
  tbb::parallel_for(Range(0u, uint32_t(F.cols()), 1024u), [&](const Range& r) {
    for (uint32_t f = r.begin(); f != r.end(); ++f) {
      float len = 0.0f;
      const Vector3f n = faceNormal(F, V, f, &len);
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      FN.col(f) = len >= kSmall ? n : kFallback;
      #pragma GCC diagnostic pop
    }
  });
  return FN;
}

float creaseThreshold(float angle) { return float(std::cos(double(angle) * M_PI / 180.0)); }

// Angle at vertex i of the face of directed edge e (between the edge's target
// and the corner of its previous edge), read through `corner` so that the
// splitting form can load corners atomically.
template <typename Corner>
float fanAngle(const MatrixXf& V, const Vector3f& v, uint32_t e, Corner&& corner) {
  const uint32_t f = e / 3;
  const Vector3f a = V.col(corner(f, dedge_next_3(e) % 3));
  const Vector3f b = V.col(corner(f, dedge_prev_3(e) % 3));
  return fast_corner_angle(v, a, b);
}

} // namespace

float fast_corner_angle(const Vector3f& v, const Vector3f& a, const Vector3f& b) {
  const Vector3f da = a - v, db = b - v;
  const float x = da.dot(db) / std::sqrt(da.squaredNorm() * db.squaredNorm());
  const float t = std::abs(x);
  const float r = std::sqrt(1.0f - t) * (((-0.0187293f * t + 0.0742610f) * t - 0.2121144f) * t + 1.5707288f);
  return x >= 0.0f ? r : 3.1415927f - r;
}

void generate_smooth_normals(const MatrixXu& F, const MatrixXf& V, MatrixXf& N, bool deterministic,
                             const ProgressCallback&) {
  N.setZero(V.rows(), V.cols());
  auto body = [&](uint32_t f) {
    float len = 0.0f;
    const Vector3f fn = faceNormal(F, V, f, &len);
    if (len < kSmall) return;
    for (int j = 0; j < 3; ++j) {
      const Vector3f v = V.col(F(j, f)), a = V.col(F((j + 1) % 3, f)), b = V.col(F((j + 2) % 3, f));
      const float angle = fast_corner_angle(v, a, b);
      for (int c = 0; c < 3; ++c) atomicAdd(N(c, F(j, f)), fn[c] * angle);
    }
  };
  if (deterministic) {
    for (uint32_t f = 0; f < uint32_t(F.cols()); ++f) body(f);
  } else {
    tbb::parallel_for(Range(0u, uint32_t(F.cols()), 1024u), [&](const Range& r) {
      for (uint32_t f = r.begin(); f != r.end(); ++f) body(f);
    });
  }
  tbb::parallel_for(Range(0u, uint32_t(N.cols()), 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const float len = N.col(i).norm();
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      if (len >= kSmall) N.col(i) /= len;
      else N.col(i) = kFallback;
      #pragma GCC diagnostic pop
    }
  });
}

void generate_smooth_normals(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E, const VectorXu& E2E,
                             const VectorXb& nonManifold, MatrixXf& N, const ProgressCallback&) {
  const MatrixXf FN = faceNormals(F, V);
  const uint32_t n = uint32_t(V2E.size());
  N.resize(3, n);
  auto corner = [&](uint32_t f, uint32_t c) { return F(c, f); };
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t start = V2E[i];
      if (start == INVALID || nonManifold[i]) {
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        N.col(i) = kFallback;
        #pragma GCC diagnostic pop
        continue;
      }
      const Vector3f v = V.col(i);
      Vector3f sum = Vector3f::Zero();
      uint32_t e = start;
      do {
        const float angle = fanAngle(V, v, e, corner);
        if (std::isfinite(angle)) sum += FN.col(e / 3) * angle;
        if (E2E[e] == INVALID) break;
        e = dedge_next_3(E2E[e]);
      } while (e != start);
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      N.col(i) = normalised(sum);
      #pragma GCC diagnostic pop
    }
  });
}

void generate_crease_normals(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E, const VectorXu& E2E,
                             VectorXb boundary, const VectorXb& nonManifold, float angleThreshold,
                             MatrixXf& N, std::set<uint32_t>& creases, const ProgressCallback&) {
  const float c = creaseThreshold(angleThreshold);
  creases.clear();
  VectorXu start = V2E;
  const MatrixXf FN = faceNormals(F, V);
  const uint32_t n = uint32_t(V2E.size());
  auto isCrease = [&](uint32_t e, uint32_t e2) { return FN.col(e / 3).dot(FN.col(e2 / 3)) < c; };
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t s = start[i];
      if (s == INVALID || nonManifold[i]) continue;
      uint32_t e = s, largest = INVALID;
      bool found = false;
      while (E2E[e] != INVALID) {
        const uint32_t e2 = dedge_next_3(E2E[e]);
        if (isCrease(e, e2)) {
          largest = found ? std::max(largest, e2) : e2;
          found = true;
        }
        e = e2;
        if (e == s) break;
      }
      if (found && !boundary[i]) start[i] = largest;
    }
  });
  N.resize(3, n);
  tbb::spin_mutex creaseLock;
  auto corner = [&](uint32_t f, uint32_t k) { return F(k, f); };
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t s = start[i];
      if (s == INVALID || nonManifold[i]) {
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        N.col(i) = kFallback;
        #pragma GCC diagnostic pop
        continue;
      }
      const Vector3f v = V.col(i);
      Vector3f sum = Vector3f::Zero();
      uint32_t e = s;
      for (;;) {
        const float angle = fanAngle(V, v, e, corner);
        if (std::isfinite(angle)) sum += FN.col(e / 3) * angle;
        if (E2E[e] == INVALID) break;
        const uint32_t e2 = dedge_next_3(E2E[e]);
        if (isCrease(e, e2)) {
          tbb::spin_mutex::scoped_lock lock(creaseLock);
          creases.insert(i);
          break;
        }
        e = e2;
        if (e == s) break;
      }
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      N.col(i) = normalised(sum);
      #pragma GCC diagnostic pop
    }
  });
}

void generate_crease_normals(MatrixXu& F, MatrixXf& V, const VectorXu& V2E, const VectorXu& E2E,
                             VectorXb boundary, const VectorXb& nonManifold, float angleThreshold,
                             MatrixXf& N, std::map<uint32_t, uint32_t>& creases, const ProgressCallback&) {
  const float c = creaseThreshold(angleThreshold);
  creases.clear();
  const uint32_t n = uint32_t(V2E.size());
  std::atomic<uint64_t> extra{0};
  std::atomic<uint32_t> nextVertex{n};
  VectorXu start = V2E;
  const MatrixXf FN = faceNormals(F, V);
  auto isCrease = [&](uint32_t e, uint32_t e2) { return FN.col(e / 3).dot(FN.col(e2 / 3)) < c; };
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t s = start[i];
      if (s == INVALID || nonManifold[i]) continue;
      uint32_t e = s, largest = 0, k = 0;
      while (E2E[e] != INVALID) {
        const uint32_t e2 = dedge_next_3(E2E[e]);
        if (isCrease(e, e2)) {
          largest = k == 0 ? e2 : std::max(largest, e2);
          ++k;
        }
        e = e2;
        if (e == s) break;
      }
      if (k == 0) continue;
      if (!boundary[i]) {
        start[i] = largest;
        extra += k - 1;
      } else {
        extra += k;
      }
    }
  });
  if (uint64_t(n) + extra.load() >= INVALID)
    throw std::length_error("Vertex splitting would exceed 32-bit indices");
  const uint32_t total = n + uint32_t(extra.load());
  V.conservativeResize(V.rows(), total);
  N.resize(3, total);
  tbb::spin_mutex mapLock;
  // Corners are published atomically (release after the new vertex's
  // position is written) because other vertices' tasks read them.
  auto corner = [&](uint32_t f, uint32_t k) {
    return std::atomic_ref<uint32_t>(F(k, f)).load(std::memory_order_acquire);
  };
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t s = start[i];
      if (s == INVALID || nonManifold[i]) {
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        N.col(i) = kFallback;
        #pragma GCC diagnostic pop
        continue;
      }
      const Vector3f v = V.col(i);
      uint32_t t = i, e = s;
      Vector3f sum = Vector3f::Zero();
      for (;;) {
        if (t != i) std::atomic_ref<uint32_t>(F(e % 3, e / 3)).store(t, std::memory_order_release);
        const float angle = fanAngle(V, v, e, corner);
        if (std::isfinite(angle)) sum += FN.col(e / 3) * angle;
        if (E2E[e] == INVALID) {
          // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
          #pragma GCC diagnostic push
          #pragma GCC diagnostic ignored "-Warray-bounds"
          N.col(t) = normalised(sum);
          #pragma GCC diagnostic pop
          break;
        }
        const uint32_t e2 = dedge_next_3(E2E[e]);
        if (e2 == s || isCrease(e, e2)) {
          // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
          #pragma GCC diagnostic push
          #pragma GCC diagnostic ignored "-Warray-bounds"
          N.col(t) = normalised(sum);
          #pragma GCC diagnostic pop
          if (e2 == s) break;
          const uint32_t t2 = nextVertex.fetch_add(1);
          if (t2 >= total) throw std::runtime_error("Internal error (incorrect final vertex count)!");
          // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
          #pragma GCC diagnostic push
          #pragma GCC diagnostic ignored "-Warray-bounds"
          V.col(t2) = v;
          #pragma GCC diagnostic pop
          {
            tbb::spin_mutex::scoped_lock lock(mapLock);
            creases[t2] = i;
          }
          t = t2;
          sum.setZero();
        }
        e = e2;
      }
    }
  });
  if (nextVertex.load() != uint32_t(V.cols()))
    throw std::runtime_error("Internal error (incorrect final vertex count)!");
}

} // namespace instantMeshes
