#pragma once
// Models of the sparse optimiser's tests and benchmark: a linear problem
// whose optimum a dense least-squares solve gives, and a pinhole camera with
// five distortion coefficients (A block) seeing a planar board from several
// poses (B blocks, a rotation matrix and translation updated by a rotation
// vector), the board corners as C blocks.
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "Math/KRVRotationFunctions.h"
#include "SBA/KRVSparseLMOptimizerModelBase.h"

namespace SBATest {

/// prediction = JA a + JB b + offset, the constants of a measurement in its
/// C block: JA (2 x dimA), JB (2 x dimB), offset (2).
struct LinearModel : KRV::SparseLMOptimizerModelBase {
  void computePrediction(const double* a, const double* b, double* p, const double* c, const double*) override {
    const std::size_t D = dimA, E = dimB;
    for (std::size_t r = 0; r < 2; ++r) {
      double v = c[4 * D + 2 * E + r];
      for (std::size_t i = 0; i < D; ++i) v += c[r * D + i] * a[i];
      for (std::size_t j = 0; j < E; ++j) v += c[2 * D + r * E + j] * b[j];
      p[r] = v;
    }
  }
  void computeJacobians(const double*, const double*, double* JA, double* JB, const double* c,
                        const double*) override {
    for (std::size_t i = 0; i < 2 * dimA; ++i) JA[i] = c[i];
    for (std::size_t j = 0; j < 2 * dimB; ++j) JB[j] = c[2 * dimA + j];
  }
  void updateParametersA(const double* d, double* a) override {
    for (std::size_t i = 0; i < dimA; ++i) a[i] += d[i];
  }
  void updateParametersB(const double* d, double* b) override {
    for (std::size_t i = 0; i < dimB; ++i) b[i] += d[i];
  }
  void computeParameterNorms(double& NA, double& NB) override {
    NA = NB = 0.0;
    for (const auto& a : paramsA)
      for (double v : a) NA += v * v;
    for (const auto& b : paramsB)
      for (double v : b) NB += v * v;
  }

  /// Appends a measurement on blocks a and b with random constants.
  void addMeasurement(uint32_t a, uint32_t b, std::mt19937& rng) {
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<double> c(4 * dimA + 2 * dimB + 2);
    for (double& v : c) v = n(rng);
    paramsC.push_back(c);
    indexC.push_back(uint32_t(paramsC.size() - 1));
    indexA.push_back(a);
    indexB.push_back(b);
    measurements.push_back({n(rng), n(rng)});
  }

  /// The least-squares optimum of the free blocks (anchored ones fixed),
  /// from the dense normal equations of the whole problem: A values first,
  /// then B values, free blocks only.
  Eigen::VectorXd denseOptimum() const {
    const std::size_t D = dimA, E = dimB;
    const std::size_t freeA = paramsA.size() - std::size_t(iNbA_Anch);
    const std::size_t freeB = paramsB.size() - std::size_t(iNbB_Anch);
    const Eigen::Index nA = Eigen::Index(freeA * D), nB = Eigen::Index(freeB * E);
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(Eigen::Index(2 * measurements.size()), nA + nB);
    Eigen::VectorXd r(Eigen::Index(2 * measurements.size()));
    Eigen::VectorXd x0(nA + nB);
    for (std::size_t a = 0; a < freeA; ++a)
      for (std::size_t i = 0; i < D; ++i) x0[Eigen::Index(a * D + i)] = paramsA[a][i];
    for (std::size_t b = 0; b < freeB; ++b)
      for (std::size_t j = 0; j < E; ++j) x0[nA + Eigen::Index(b * E + j)] = paramsB[b][j];
    for (std::size_t k = 0; k < measurements.size(); ++k) {
      const double* c = paramsC[indexC[k]].data();
      double p[2];
      const_cast<LinearModel*>(this)->computePrediction(paramsA[indexA[k]].data(), paramsB[indexB[k]].data(), p, c,
                                                        nullptr);
      for (std::size_t row = 0; row < 2; ++row) {
        const Eigen::Index R = Eigen::Index(2 * k + row);
        r[R] = measurements[k][row] - p[row];
        if (indexA[k] < freeA && !(skipA.size() == measurements.size() && skipA[k]))
          for (std::size_t i = 0; i < D; ++i) J(R, Eigen::Index(indexA[k] * D + i)) = c[row * D + i];
        if (indexB[k] < freeB && !(skipB.size() == measurements.size() && skipB[k]))
          for (std::size_t j = 0; j < E; ++j) J(R, nA + Eigen::Index(indexB[k] * E + j)) = c[2 * D + row * E + j];
      }
    }
    return x0 + (J.transpose() * J).ldlt().solve(J.transpose() * r);
  }
};

/// The pinhole camera with radial (k1, k2, k3) and tangential (p1, p2)
/// distortion: A = fx, fy, cx, cy, k1, k2, p1, p2, k3 (pixels); B = R row by
/// row, t; C = a board point.
struct PinholeModel : KRV::SparseLMOptimizerModelBase {
  PinholeModel() {
    dimA = 9;
    dimB = 6;
  }

  static void project(const double* A, const double* B, const double* P, double& x, double& y, double* a,
                      double& Z) {
    for (int r = 0; r < 3; ++r) a[r] = B[3 * r] * P[0] + B[3 * r + 1] * P[1] + B[3 * r + 2] * P[2];
    Z = a[2] + B[11];
    x = (a[0] + B[9]) / Z;
    y = (a[1] + B[10]) / Z;
    (void)A;
  }
  void computePrediction(const double* A, const double* B, double* p, const double* P, const double*) override {
    double x, y, a[3], Z;
    project(A, B, P, x, y, a, Z);
    const double r2 = x * x + y * y;
    const double f = 1 + A[4] * r2 + A[5] * r2 * r2 + A[8] * r2 * r2 * r2;
    const double xd = x * f + 2 * A[6] * x * y + A[7] * (r2 + 2 * x * x);
    const double yd = y * f + A[6] * (r2 + 2 * y * y) + 2 * A[7] * x * y;
    p[0] = A[0] * xd + A[2];
    p[1] = A[1] * yd + A[3];
  }
  void computeJacobians(const double* A, const double* B, double* JA, double* JB, const double* P,
                        const double*) override {
    double x, y, a[3], Z;
    project(A, B, P, x, y, a, Z);
    const double fx = A[0], fy = A[1], k1 = A[4], k2 = A[5], p1 = A[6], p2 = A[7], k3 = A[8];
    const double r2 = x * x + y * y;
    const double f = 1 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
    const double xd = x * f + 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
    const double yd = y * f + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
    const double ju[9] = {xd, 0, 1, 0, fx * x * r2, fx * x * r2 * r2, 2 * fx * x * y, fx * (r2 + 2 * x * x),
                          fx * x * r2 * r2 * r2};
    const double jv[9] = {0, yd, 0, 1, fy * y * r2, fy * y * r2 * r2, fy * (r2 + 2 * y * y), 2 * fy * x * y,
                          fy * y * r2 * r2 * r2};
    for (int i = 0; i < 9; ++i) {
      JA[i] = ju[i];
      JA[9 + i] = jv[i];
    }
    const double g = 2 * (k1 + 2 * k2 * r2 + 3 * k3 * r2 * r2);
    const double D11 = fx * (f + x * x * g + 2 * p1 * y + 6 * p2 * x);
    const double D12 = fx * (x * y * g + 2 * p1 * x + 2 * p2 * y);
    const double D21 = fy * (x * y * g + 2 * p1 * x + 2 * p2 * y);
    const double D22 = fy * (f + y * y * g + 6 * p1 * y + 2 * p2 * x);
    const double N[2][3] = {{1 / Z, 0, -x / Z}, {0, 1 / Z, -y / Z}};
    const double M[3][6] = {{0, a[2], -a[1], 1, 0, 0}, {-a[2], 0, a[0], 0, 1, 0}, {a[1], -a[0], 0, 0, 0, 1}};
    double NM[2][6];
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 6; ++c) NM[r][c] = N[r][0] * M[0][c] + N[r][1] * M[1][c] + N[r][2] * M[2][c];
    for (int c = 0; c < 6; ++c) {
      JB[c] = D11 * NM[0][c] + D12 * NM[1][c];
      JB[6 + c] = D21 * NM[0][c] + D22 * NM[1][c];
    }
  }
  void updateParametersA(const double* d, double* A) override {
    for (std::size_t i = 0; i < dimA; ++i) A[i] += d[i];
  }
  void updateParametersB(const double* d, double* B) override {
    const OXM::Math::MatrixF<double, 3, 3> dR =
        KRV::rotationMatrixFromRotationVector(OXM::Math::VectorF<double, 3>{d[0], d[1], d[2]});
    double R[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        R[3 * r + c] = dR(std::size_t(r), 0) * B[c] + dR(std::size_t(r), 1) * B[3 + c] + dR(std::size_t(r), 2) * B[6 + c];
    for (int i = 0; i < 9; ++i) B[i] = R[i];
    for (int i = 0; i < 3; ++i) B[9 + i] += d[3 + i];
  }
  void computeParameterNorms(double& NA, double& NB) override {
    NA = 0.0;
    for (const auto& a : paramsA)
      for (double v : a) NA += v * v;
    NB = 0.0;
    for (const auto& b : paramsB) NB += 2.4674012660980225 + b[9] * b[9] + b[10] * b[10] + b[11] * b[11];
  }
};

/// A rendered calibration: the true camera, `poses` board poses at 0.4 to
/// 0.8 m seen by a 640 x 480 camera, the corners of a 9 x 6 board of 3 cm
/// squares, each corner a measurement with Gaussian noise of `noise` pixels.
/// The model starts from a wrong camera (focal lengths 10 % off, principal
/// point 15 px off, no distortion) and perturbed poses.
struct PinholeScene {
  std::vector<double> trueCamera{800.0, 820.0, 322.0, 236.0, -0.2, 0.05, 0.001, -0.0005, 0.0};
  std::vector<std::vector<double>> truePoses;
  PinholeModel model;

  PinholeScene(int poses, double noise, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> n(0.0, noise > 0 ? noise : 1.0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) model.paramsC.push_back({0.03 * (x - 4), 0.03 * (y - 2.5), 0.0});
    model.paramsA.push_back({720.0, 740.0, 307.0, 251.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    for (int i = 0; i < poses; ++i) {
      const OXM::Math::MatrixF<double, 3, 3> R = KRV::rotationMatrixFromRotationVector(
          OXM::Math::VectorF<double, 3>{0.5 * u(rng), 0.5 * u(rng), 0.4 * u(rng)});
      const double z = 0.6 + 0.2 * u(rng);
      std::vector<double> pose(12);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) pose[std::size_t(3 * r + c)] = R(std::size_t(r), std::size_t(c));
      pose[9] = 0.05 * u(rng);
      pose[10] = 0.05 * u(rng);
      pose[11] = z;
      truePoses.push_back(pose);
      std::vector<double> start = pose;
      const double d[6] = {0.03 * u(rng), 0.03 * u(rng), 0.03 * u(rng), 0.01 * u(rng), 0.01 * u(rng), 0.02 * u(rng)};
      model.updateParametersB(d, start.data());
      model.paramsB.push_back(start);
      for (std::size_t k = 0; k < model.paramsC.size(); ++k) {
        double p[2];
        model.computePrediction(trueCamera.data(), pose.data(), p, model.paramsC[k].data(), nullptr);
        if (noise > 0) {
          p[0] += n(rng);
          p[1] += n(rng);
        }
        model.measurements.push_back({p[0], p[1]});
        model.indexA.push_back(0);
        model.indexB.push_back(uint32_t(i));
        model.indexC.push_back(uint32_t(k));
      }
    }
  }
};

}  // namespace SBATest
