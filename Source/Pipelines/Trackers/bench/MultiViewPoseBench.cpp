// The cube's pose in a three-camera rig from 200 corners per camera (0.3 px
// noise, a start 1 degree and 1 cm off): our estimate from the cameras' frame
// histories (gathering and the robust pose refinement) against Ceres on the
// same reprojection residuals with the same pseudo-Huber loss (delta 2 px),
// start and iteration limit.
#include <benchmark/benchmark.h>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "Trackers/KRVModelToSceneEstimate.h"

using namespace KRV;

namespace {

constexpr int kCorners = 200;

// The direction of w is the rotation axis and its length the angle in radians, so {0, 0.35, 0}
// turns about 20 degrees around y. A zero vector has no axis and gives the identity.
EuclideanTransform pose(const Eigen::Vector3d& w, const Eigen::Vector3d& t) {
  const Eigen::Matrix3d R = w.norm() > 0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix()
                                         : Eigen::Matrix3d::Identity();
  OXM::Math::MatrixF<double, 3, 3> M;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M(i, j) = R(i, j);
  EuclideanTransform p;
  p.setRotationMatrix(M);
  p.setTranslation(OXM::Math::VectorF<double, 3>(t.x(), t.y(), t.z()));
  p.setValid(true);
  return p;
}

struct Scene {
  std::vector<IntrinsicData> intrinsics;
  // Each extrinsic takes scene coordinates to its camera's. The first camera is the identity, so
  // the scene frame is that camera's frame.
  std::vector<EuclideanTransform> extrinsics = {EuclideanTransform::identity(),
                                                pose({0, -0.35, 0}, {0.25, 0, 0.05}),
                                                pose({0, 0.35, 0}, {-0.25, 0, 0.05})};
  std::vector<std::shared_ptr<SparseFrameHistory>> histories;
  EuclideanTransform truth = pose({0.3, -0.2, 0.1}, {0.02, -0.03, 0.8});
  // Declared after truth because its initialiser reads it. The offset is applied on the scene
  // side: 0.01 rad on three axes is about 1 degree in total, and turning about the scene origin
  // also moves the cube, which with the 1 cm along x leaves its centre roughly 8 mm off.
  EuclideanTransform start = pose({0.01, -0.01, 0.01}, {0.01, 0, 0}) * truth;
  std::vector<Eigen::Vector3d> points;
  std::vector<std::vector<Eigen::Vector2d>> observed;

  Scene() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-0.1, 0.1);
    std::normal_distribution<double> n(0.0, 0.3);
    const IntrinsicData K(Resolution(1280, 720), IntrinsicData::Matrix3(1000, 0, 640, 0, 1000, 360, 0, 0, 1));
    for (int i = 0; i < kCorners; ++i) points.emplace_back(u(rng), u(rng), u(rng));
    for (std::size_t c = 0; c < extrinsics.size(); ++c) {
      intrinsics.push_back(K);
      auto history = std::make_shared<SparseFrameHistory>();
      auto frame = history->createFrame<SFHFrame>(0);
      // The frame's camera carries the start pose, not the truth, so the histories reveal the true
      // pose only through the noisy image points.
      frame->second.item->setCamera(Camera(K, extrinsics[c] * start));
      observed.emplace_back();
      for (int i = 0; i < kCorners; ++i) {
        const Eigen::Vector3d& P = points[std::size_t(i)];
        auto entity = history->createEntityFeature<SFHHomgPointEntityFeature>(i);
        std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(entity->second.item)
            ->setPoint(HomgPoint3T<double>(P.x(), P.y(), P.z(), 1.0));
        const auto Z = (extrinsics[c] * truth) * OXM::Math::VectorF<double, 3>(P.x(), P.y(), P.z());
        // Pinhole projection with the focal length and centre of K written out; Reprojection
        // repeats the same numbers, so all three must agree. The model's origin, at (0.02, -0.03,
        // 0.8) in the first camera, lands at (665, 322.5) before noise.
        const Eigen::Vector2d uv(1000 * Z[0] / Z[2] + 640 + n(rng), 1000 * Z[1] / Z[2] + 360 + n(rng));
        observed.back().push_back(uv);
        auto links = history->createRelationFeature<SFHHomgPointRelationFeature>(frame, entity);
        std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(links.first->second.relationFeature)->imagePoint =
            HomgPoint2T<double>(uv.x(), uv.y(), 1.0);
      }
      histories.push_back(history);
    }
  }
};

// Built once on first use. The benchmarks call this before their timed loops, so building the
// scene is not measured, and they all work on the same points and noise.
const Scene& scene() {
  static const Scene s;
  return s;
}

// Ceres evaluates this with plain doubles or with its derivative type, hence the template and the
// T(...) conversions. The six parameters are a rotation vector followed by a translation, model to
// scene; Rc, stored row by row, and tc then lead into the camera.
struct Reprojection {
  Eigen::Vector3d X;
  Eigen::Vector2d uv;
  double Rc[9], tc[3];
  template <typename T>
  bool operator()(const T* pose, T* residual) const {
    T P[3] = {T(X.x()), T(X.y()), T(X.z())}, Q[3];
    ceres::AngleAxisRotatePoint(pose, P, Q);
    for (int i = 0; i < 3; ++i) Q[i] += pose[3 + i];
    T Z[3];
    for (int i = 0; i < 3; ++i) Z[i] = T(Rc[3 * i]) * Q[0] + T(Rc[3 * i + 1]) * Q[1] + T(Rc[3 * i + 2]) * Q[2] + T(tc[i]);
    residual[0] = T(1000.0) * Z[0] / Z[2] + T(640.0) - T(uv.x());
    residual[1] = T(1000.0) * Z[1] / Z[2] + T(360.0) - T(uv.y());
    return true;
  }
};

// rho(s) = 2 d^2 (sqrt(1 + s / d^2) - 1), the pseudo-Huber cost of our estimate.
class PseudoHuber : public ceres::LossFunction {
 public:
  explicit PseudoHuber(double delta) : d2_(delta * delta) {}
  // Ceres passes the squared residual length s and expects the cost with its first and second
  // derivatives. With delta 2 and s = 12, q is 2, so the cost is 8, the slope 0.5 and the second
  // derivative -1/64.
  void Evaluate(double s, double rho[3]) const override {
    const double q = std::sqrt(1.0 + s / d2_);
    rho[0] = 2.0 * d2_ * (q - 1.0);
    rho[1] = 1.0 / q;
    rho[2] = -0.5 / (d2_ * q * q * q);
  }

 private:
  double d2_;
};

void BM_MultiViewPose(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    const EuclideanTransform estimate = estimateModelToScene(s.intrinsics, s.extrinsics, s.histories, {0});
    benchmark::DoNotOptimize(estimate);
  }
}
BENCHMARK(BM_MultiViewPose)->Unit(benchmark::kMicrosecond);

// The gathering alone, to tell it from the refinement.
void BM_MultiViewPoseGathering(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    const ModelToSceneObservations gathered = gatherModelToSceneObservations(s.extrinsics, s.histories, {0});
    benchmark::DoNotOptimize(gathered);
  }
}
BENCHMARK(BM_MultiViewPoseGathering)->Unit(benchmark::kMicrosecond);

void BM_MultiViewPoseCeres(benchmark::State& state) {
  const Scene& s = scene();
  const auto R0 = s.start.getRotationMatrix();
  // Filled row by row, the array would hold the transpose, and Ceres would start from the inverse
  // rotation.
  double R0c[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R0c[3 * j + i] = R0(i, j);  // column-major for Ceres
  double start[6];
  ceres::RotationMatrixToAngleAxis(R0c, start);
  for (int i = 0; i < 3; ++i) start[3 + i] = s.start.getTranslation()[i];
  for (auto _ : state) {
    double parameters[6];
    // Solve overwrites its parameters with the solution, so each iteration needs a fresh copy;
    // otherwise later ones would start already converged.
    std::copy(start, start + 6, parameters);
    ceres::Problem::Options options;
    // One loss on the stack serves all 600 residual blocks, so the problem must not delete it.
    options.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(options);
    PseudoHuber loss(2.0);
    for (std::size_t c = 0; c < s.extrinsics.size(); ++c) {
      const auto Rc = s.extrinsics[c].getRotationMatrix();
      const auto tc = s.extrinsics[c].getTranslation();
      for (int i = 0; i < kCorners; ++i) {
        // Not leaked: the cost function takes over the functor, and the problem takes over the
        // cost function.
        auto* cost = new Reprojection{s.points[std::size_t(i)], s.observed[c][std::size_t(i)], {}, {}};
        for (int r = 0; r < 3; ++r) {
          for (int k = 0; k < 3; ++k) cost->Rc[3 * r + k] = Rc(r, k);
          cost->tc[r] = tc[r];
        }
        problem.AddResidualBlock(new ceres::AutoDiffCostFunction<Reprojection, 2, 6>(cost), &loss, parameters);
      }
    }
    ceres::Solver::Options solver;
    // Six unknowns against 1200 residuals make a small dense Jacobian, with no sparsity to
    // exploit.
    solver.linear_solver_type = ceres::DENSE_QR;
    solver.max_num_iterations = 60;
    solver.num_threads = 1;
    solver.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(solver, &problem, &summary);
    benchmark::DoNotOptimize(parameters);
  }
}
BENCHMARK(BM_MultiViewPoseCeres)->Unit(benchmark::kMicrosecond);

}  // namespace


