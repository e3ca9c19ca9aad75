// The translation-motion problem (2 cameras, 10 time steps, 400 line
// correspondences with one hypothesis each) solved with ten iterations of
// the sparse Levenberg-Marquardt optimiser, next to Ceres with its dense
// Schur solver on the same residuals, step scalars eliminated.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "../tests/MotionLineScene.h"
#include "EdgeTracker/KRVTranslationMotionLineSLMOptimizer.h"

using namespace KRV;

namespace {

// Both solvers take their iteration limit from here, so a change keeps the comparison even.
constexpr int kIterations = 10;

const EdgeTest::MotionScene& scene() {
  static const EdgeTest::MotionScene s = [] {
    EdgeTest::MotionScene scene = EdgeTest::makeMotionScene(10, 0.05, false);
    // Twenty correspondences per camera and step.
    for (auto& perCamera : scene.correspondences)
      for (auto& container : perCamera) {
        // A new container takes the first twenty entries, or fewer if there are fewer, and
        // replaces the old pointer. Full containers give 2 cameras * 10 steps * 20 = 400
        // correspondences, the number the pool size below counts on.
        auto kept = std::make_shared<LineControlPointCorrespondencyContainer>();
        for (std::size_t i = 0; i < 20 && i < container->size(); ++i) kept->push_back((*container)[i]);
        container = kept;
      }
    return scene;
  }();
  return s;
}

void BM_SparseLM(benchmark::State& state) {
  const EdgeTest::MotionScene& s = scene();
  const auto cameras = s.cameras();
  for (auto _ : state) {
    const auto steps = s.steps();
    // A copy of the start pose per iteration keeps the shared static scene out of the optimiser's
    // reach.
    auto pose = std::make_shared<ExtrinsicData>(*s.startPose);
    TranslationMotionLineSLMOptimizer o;
    // In doubles: 45 for the motion pose, 3 for each of 10 steps, 18 for each of 2 cameras, 60 for
    // each of 20 (camera, step) pairs and 6 + 2 for each correspondence with its one hypothesis,
    // 4511 in total. It has to come before `setData`, which takes its blocks from the pool.
    o.allocateMemory(45 + 3 * 10 + 18 * 2 + 60 * 20 + 400 * 8);
    o.setData(s.intrinsics, s.correspondences, cameras, pose, s.startMotion, steps);
    // Plain least squares corresponds to the null loss function given to Ceres below.
    o.robustifier = MEstimator<1>::make(ROBUSTIFIER_LEASTSQUARES);
    o.Verbose = false;
    o.MaxLMIter = kIterations;
    o.MinErrDiff = 0.0;
    o.MinParameterUpdateRatio = 0.0;
    benchmark::DoNotOptimize(o.LMOptimize());
    benchmark::DoNotOptimize(o.finalMeanError);
  }
}

/// The same line distance: the control point X and direction d of the
/// model, moved by R (angle-axis), t + s m, then into the camera.
struct MotionLineCost {
  std::array<double, 12> camera;  // Rc row-major, tc
  std::array<double, 6> point;    // X, d
  double hx, hy;

  // Ceres calls this with `double` for values and with its dual numbers for derivatives, so
  // constants are wrapped in `T`.
  template <typename T>
  bool operator()(const T* rotation, const T* t, const T* m, const T* s, T* residual) const {
    T X[3] = {T(point[0]), T(point[1]), T(point[2])};
    T d[3] = {T(point[3]), T(point[4]), T(point[5])};
    T RX[3], Rd[3];
    ceres::AngleAxisRotatePoint(rotation, X, RX);
    // The direction is rotated but never translated. In the loop below it likewise skips the
    // camera translation that `c` starts from.
    ceres::AngleAxisRotatePoint(rotation, d, Rd);
    T world[3];
    for (int i = 0; i < 3; ++i) world[i] = RX[i] + t[i] + s[0] * m[i];
    T c[3], a[3];
    for (int r = 0; r < 3; ++r) {
      c[r] = T(camera[9 + r]);
      a[r] = T(0.0);
      for (int k = 0; k < 3; ++k) {
        c[r] += T(camera[3 * r + k]) * world[k];
        a[r] += T(camera[3 * r + k]) * Rd[k];
      }
    }
    // K = [600 0 320; 0 600 240; 0 0 1].
    const T x = T(600.0) * c[0] + T(320.0) * c[2];
    const T y = T(600.0) * c[1] + T(240.0) * c[2];
    const T z = c[2];
    const T a0 = T(600.0) * a[0] + T(320.0) * a[2];
    const T a1 = T(600.0) * a[1] + T(240.0) * a[2];
    const T a2 = a[2];
    // Quotient rule: (du, dv) is how the projected point (x / z, y / z) moves when X moves along
    // d, which is the tangent of the projected edge.
    const T du = a0 / z - x * a2 / (z * z);
    const T dv = a1 / z - y * a2 / (z * z);
    // Cross product of the offset from the hypothesis with the unit tangent. For c = (0, 0, 1) and
    // a = (1, 0, 0) the point projects to (320, 240) with tangent (600, 0); a hypothesis at (320,
    // 238) gives (2 * 600 - 0) / 600 = 2 pixels.
    residual[0] = ((y / z - T(hy)) * du - (x / z - T(hx)) * dv) / ceres::sqrt(du * du + dv * dv);
    return true;
  }
};

void BM_SparseLM_Reference(benchmark::State& state) {
  const EdgeTest::MotionScene& s = scene();
  std::array<double, 3> startRotation{};
  {
    const auto R = s.startPose->getRotationMatrix();
    double columnMajor[9];
    // Given a plain pointer, the Ceres conversion reads the matrix column by column, so element
    // (r, c) goes to 3 * c + r. Row order would yield the inverse rotation.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) columnMajor[3 * c + r] = R(std::size_t(r), std::size_t(c));
    ceres::RotationMatrixToAngleAxis(columnMajor, startRotation.data());
  }
  for (auto _ : state) {
    std::array<double, 3> rotation = startRotation;
    std::array<double, 3> t{};
    std::array<double, 3> m{};
    for (std::size_t i = 0; i < 3; ++i) {
      t[i] = s.startPose->getT()[i];
      m[i] = s.startMotion->getT()[i];
    }
    // Ceres writes its solution into the parameter blocks, so it works on copies. The vector must
    // not be resized afterwards, because the problem keeps the addresses `&steps[k]`.
    std::vector<double> steps = s.startSteps;
    ceres::Problem problem;
    for (std::size_t i = 0; i < s.cameraPoses.size(); ++i) {
      std::array<double, 12> camera{};
      PoseParameters::writeExtrinsic(s.cameraPoses[i], camera.data());
      for (std::size_t k = 0; k < steps.size(); ++k)
        for (const LineControlPointCorrespondency& c : *s.correspondences[i][k]) {
          const auto& X = c.controlPoint();
          const auto& d = c.direction3D();
          // One residual over blocks of 3 (rotation), 3 (t), 3 (m) and 1 (step). The problem owns
          // the cost object by default and deletes it.
          auto* cost = new ceres::AutoDiffCostFunction<MotionLineCost, 1, 3, 3, 3, 1>(new MotionLineCost{
              camera, {X[0], X[1], X[2], d[0], d[1], d[2]}, c.hypotheses()[0].x, c.hypotheses()[0].y});
          problem.AddResidualBlock(cost, nullptr, rotation.data(), t.data(), m.data(), &steps[k]);
        }
    }
    auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
    // Group 0 is eliminated first. No residual contains two step scalars, so that part of the
    // system is diagonal and a 9 x 9 system in rotation, t and m remains.
    for (double& step : steps) ordering->AddElementToGroup(&step, 0);
    for (double* block : {rotation.data(), t.data(), m.data()}) ordering->AddElementToGroup(block, 1);
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_SCHUR;
    options.linear_solver_ordering = ordering;
    options.max_num_iterations = kIterations;
    // Zero tolerances keep convergence checks from ending the solve ahead of the iteration limit,
    // like the zero thresholds of the other benchmark.
    options.function_tolerance = 0.0;
    options.gradient_tolerance = 0.0;
    options.parameter_tolerance = 0.0;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    benchmark::DoNotOptimize(summary.final_cost);
  }
}

}  // namespace

BENCHMARK(BM_SparseLM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseLM_Reference)->Unit(benchmark::kMillisecond);
