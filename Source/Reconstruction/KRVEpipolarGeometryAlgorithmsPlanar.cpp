/*
 * Estimates a plane-to-plane homography from point pairs and offers two helpers for conditioning
 * points and transferring them. The estimator stacks two linear equations per pair, takes the
 * right singular vector of the smallest singular value as the nine entries of H, then fixes its
 * scale by the determinant and its sign by a vote over the pairs. It does not condition its input
 * itself, so a caller who wants that runs the normalisation on each list first and undoes both
 * transforms on the result.
 */
#include "Reconstruction/KRVEpipolarGeometryAlgorithmsPlanar.h"

#include <algorithm>

#include "Math/KRVLapack.h"
#include "Base/KRVLog.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Reconstruction/KRVEpipolarGeometryAlgorithmsPlanar";
constexpr double kSqrt2 = static_cast<double>(1.41421356f);
constexpr double kEpsilon15 = static_cast<double>(1e-15f);

/// Singular values and right singular vectors of a column-major m x 9 matrix
/// (overwritten). Only V is needed, so U is not computed. Returns false when
/// LAPACK fails.
bool rightSingularVectors(std::vector<double>& a, int m, double* w, double* vt) {
  const int n = 9;
  int info = 0, lwork = -1;
  double query = 0, dummyU = 0;
  const int ldu = 1;
  // With lwork = -1 LAPACK only reports the best workspace size in query; the second call does the
  // decomposition. An ldu of 1 is enough because "N" leaves U unreferenced.
  LAPACK_dgesvd("N", "A", &m, &n, a.data(), &m, w, &dummyU, &ldu, vt, &n, &query, &lwork, &info);
  lwork = std::max(1, static_cast<int>(query));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  LAPACK_dgesvd("N", "A", &m, &n, a.data(), &m, w, &dummyU, &ldu, vt, &n, work.data(), &lwork, &info);
  return info == 0;
}

}  // namespace

OXM::Math::MatrixF<double, 3, 3> EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(
    const DataContainer<HomgPoint2T<double>>& source, const DataContainer<HomgPoint2T<double>>& image) {
  const uint32_t n = static_cast<uint32_t>(std::min(source.size(), image.size()));
  // H has eight degrees of freedom and each pair gives two equations, so four pairs are the
  // minimum.
  if (n <= 3) {
    Log::the().logMessage(string_format("EpipolarGeometryAlgorithmsPlanar: HMatrixLinearSolution: not enough 2D to 2D "
                                        "point correspondences (given: %i, needed: 4)\n",
                                        int(n)),
                          LOG_ERROR, kSource, 22);
    Log::the().logMessage("EpipolarGeometryAlgorithmsPlanar: Return standard matrix\n", LOG_ERROR, kSource, 23);
    return OXM::Math::MatrixF<double, 3, 3>::identity();
  }
  // Four pairs give only eight equations; the ninth row stays zero so that LAPACK returns all nine
  // singular values.
  const int rows = std::max(2 * int(n), 9);
  std::vector<double> a(std::size_t(rows) * 9, 0.0);  // column-major
  const auto at = [&a, rows](int r, int c) -> double& { return a[std::size_t(c) * rows + r]; };
  for (int i = 0; i < int(n); ++i) {
    const HomgPoint2T<double>& s = source[std::size_t(i)];
    const HomgPoint2T<double>& m = image[std::size_t(i)];
    // Row 2i states h0·s - m.x (h2·s) = 0 and row 2i+1 the same for h1 and m.y, with h0 to h2 the
    // rows of H. The w of the image point does not enter, hence the need for w = 1.
    at(2 * i, 0) = s.x(), at(2 * i, 1) = s.y(), at(2 * i, 2) = s.w();
    at(2 * i, 6) = -m.x() * s.x(), at(2 * i, 7) = -m.x() * s.y(), at(2 * i, 8) = -m.x() * s.w();
    at(2 * i + 1, 3) = s.x(), at(2 * i + 1, 4) = s.y(), at(2 * i + 1, 5) = s.w();
    at(2 * i + 1, 6) = -m.y() * s.x(), at(2 * i + 1, 7) = -m.y() * s.y(), at(2 * i + 1, 8) = -m.y() * s.w();
  }
  double w[9] = {}, vt[81] = {};
  rightSingularVectors(a, rows, w, vt);
  // The smallest singular value, compared in single precision.
  float largest = static_cast<float>(std::max(w[0], 0.0));
  for (int i = 1; i < 9; ++i)
    if (w[i] > double(largest)) largest = static_cast<float>(w[i]);
  int k = 0;
  float smallest = largest;
  for (int i = 0; i < 9; ++i)
    if (double(smallest) > w[i]) {
      smallest = static_cast<float>(w[i]);
      k = i;
    }
  // Row k of V^T (column-major 9x9) is the k-th right singular vector.
  OXM::Math::MatrixF<double, 3, 3> H;
  for (int j = 0; j < 9; ++j) H[std::size_t(j)] = vt[std::size_t(j) * 9 + k];
  // Scaling H by c scales its determinant by c cubed, so the cube root is divided out: d = -8
  // divides H by 2 and leaves det H = -1.
  const double d = H[2] * H[3] * H[7] + H[0] * H[4] * H[8] + H[1] * H[5] * H[6] - H[4] * H[6] * H[2] -
                   H[5] * H[7] * H[0] - H[3] * H[8] * H[1];
  if (d != 0) H /= std::pow(std::fabs(d), 1.0 / 3.0);
  uint32_t negative = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const HomgPoint2T<double>& s = source[i];
    const HomgPoint2T<double>& m = image[i];
    const OXM::Math::VectorF<double, 3> hs = H * s.vector();
    if (m.vector().dot(hs) < 0) ++negative;
  }
  // The singular vector's sign is arbitrary. H is flipped only on a strict majority: of four
  // pairs, three negative products flip it, two do not.
  if (negative > n / 2) H = -H;
  return H;
}

OXM::Math::MatrixF<double, 3, 3> computeNormalizationTransform(std::vector<HomgPoint2T<double>>& points) {
  if (points.empty()) return OXM::Math::MatrixF<double, 3, 3>();
  const double n = double(points.size());
  double cx = 0, cy = 0;
  for (const auto& p : points) cx += p.x(), cy += p.y();
  cx /= n, cy /= n;
  double d = 0;
  for (auto& p : points) {
    p.x() -= cx, p.y() -= cy;
    d += std::hypot(p.x(), p.y());
  }
  // For (0,0) and (2,0) the centroid is (1,0), d = 2 and s = 0.707, giving x = -0.707 and 0.707.
  // Coinciding points are only centred.
  const double s = d > kEpsilon15 ? kSqrt2 / d : 1.0;
  for (auto& p : points) p.x() *= s, p.y() *= s;
  return OXM::Math::MatrixF<double, 3, 3>(s, 0, -s * cx, 0, s, -s * cy, 0, 0, 1);
}

void applyHomography(const DynamicMatrix& H, const double* p, HomgPoint2T<double>& out) {
  // The product is collected in q first, so out may share storage with p. p must hold H.cols
  // values.
  double q[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < H.cols; ++c) q[r] += H(r, c) * p[c];
  out.x() = q[0], out.y() = q[1], out.w() = q[2];
  if (out.w() != 1.0 && std::fabs(out.w()) > kEpsilon15) {
    out.x() /= out.w();
    out.y() /= out.w();
    out.w() = 1.0;
  }
}

}  // namespace KRV
