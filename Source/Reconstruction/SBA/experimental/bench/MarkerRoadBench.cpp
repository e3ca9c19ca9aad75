// The per-key-frame steps of the marker road, each on one core:
// - one ALIGNED marker adjusted against three anchors over 40 frames by the
//   sparse optimiser, next to Ceres on the same problem (dense Schur, frame
//   poses eliminated first, the anchors constant);
// - the alignment with scale of one LOCAL marker from 60 observations (the
//   action with its defaults), next to Ceres refining the same 7-value
//   similarity from the same initial estimate with the cameras held;
// - the alignment without scale of one LOCAL marker from 60, 120 and 240
//   observations (second argument), every observation a candidate (first
//   argument 0) or with both camera solutions (1, the marker-SLAM
//   template's), no reference;
// - the key-frame vote of a newest frame with 8 markers against 60 key
//   frames (no reference).
// The counters show the mean squared residual per corner component (ours)
// or per corner (Ceres), and the iteration counts.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "Actions/KRVSFHMarkerAlignAction.h"
#include "KwBenchBrief.h"
#include "MarkerAdjustmentRuns.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSFHMarkerKeyFrameTaggingAction.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"
#include "../tests/KeyFrameTagTestScene.h"
#include "../tests/MarkerAlignTestScene.h"

using namespace KRV;

namespace {

// ---- one marker against its anchors

const SLMOMMarkerBAExtrOnly& singleMarkerProblem() {
  static const SLMOMMarkerBAExtrOnly model = [] {
    MarkerBATest::SceneOptions o;
    o.markersX = 2;
    o.markersY = 2;
    o.patchX = o.patchY = 0.6;
    o.standEvery = 0;
    o.frames = 40;
    o.freeState = Marker::BUNDLED;
    MarkerBATest::Scene s = MarkerBATest::makeScene(o);
    s.markers[3]->setAlignmentState(Marker::ALIGNED);
    const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
    const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
    SLMOMMarkerBAExtrOnly m;
    for (auto f = s.history->framesBegin(fClass); f != s.history->framesEnd(fClass); ++f) {
      auto link = f->second.relationMap->find(rClass, 3);
      if (link == f->second.relationMap->end(rClass)) continue;
      m.setSFHSingleMarkerData(link, true);
      break;
    }
    return m;
  }();
  return model;
}

void BM_SingleMarkerAdjust(benchmark::State& state) {
  const SLMOMMarkerBAExtrOnly& problem = singleMarkerProblem();
  if (problem.paramsA.size() != 4 || problem.iNbA_Anch != 3) {
    state.SkipWithError("the set-up did not give one marker and three anchors");
    return;
  }
  MarkerBABench::runSparseAdjustment(state, problem);
}

void BM_SingleMarkerAdjust_Reference(benchmark::State& state) {
  MarkerBABench::runCeresAdjustment(state, singleMarkerProblem());
}

// ---- alignment with scale

struct AlignBench {
  MarkerBATest::AlignObservations scene{60, 0.09};
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  SFHMarkerAlignAction action;
  SimilarityTransform initial;

  AlignBench() {
    data->set("SFH", scene.history);
    action.setKey(0, "SFH");
    action.getAttributes().setAttributeS("Verbose", "0");
    // Without iterations the refinement fails and the marker keeps the
    // initial estimate from the pose pairs: the start of the reference.
    action.getAttributes().setAttributeS("LMMaxIter", "0");
    run();
    initial = scene.marker->getSRt().getSimilarityTransform();
    action.getAttributes().setAttributeS("LMMaxIter", "60");
  }
  bool run() {
    scene.marker->setAlignmentState(Marker::LOCAL);
    scene.marker->getSRt().getSimilarityTransform() = SimilarityTransform::identity();
    action.apply(ActionScope(data, nullptr));
    return scene.marker->getAlignmentState().getId() == Marker::ALIGNED;
  }
};

AlignBench& alignBench() {
  static AlignBench bench;
  return bench;
}

void BM_MarkerAlign(benchmark::State& state) {
  AlignBench& b = alignBench();
  for (auto _ : state) {
    if (!b.run()) {
      state.SkipWithError("the marker was not aligned");
      break;
    }
  }
}

// Corner k of one observation: u = K (Rc (s R X + t) + tc), with the
// similarity as (s, angle-axis, t).
struct AlignCost {
  double X[3], Rc[9], tc[3], u, v;
  template <typename T>
  bool operator()(const T* p, T* residual) const {
    const T x[3] = {T(X[0]), T(X[1]), T(X[2])};
    T w[3];
    ceres::AngleAxisRotatePoint(p + 1, x, w);
    for (int i = 0; i < 3; ++i) w[i] = p[0] * w[i] + p[4 + i];
    T c[3];
    for (int r = 0; r < 3; ++r)
      c[r] = T(Rc[3 * r]) * w[0] + T(Rc[3 * r + 1]) * w[1] + T(Rc[3 * r + 2]) * w[2] + T(tc[r]);
    residual[0] = T(u) - (T(600.0) * c[0] / c[2] + T(320.0));
    residual[1] = T(v) - (T(600.0) * c[1] / c[2] + T(240.0));
    return true;
  }
};

void BM_MarkerAlign_Reference(benchmark::State& state) {
  AlignBench& b = alignBench();
  std::array<double, 7> start{};
  start[0] = b.initial.getScale();
  {
    const auto R = b.initial.getRotationMatrix();
    double columnMajor[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) columnMajor[3 * c + r] = R(r, c);
    ceres::RotationMatrixToAngleAxis(columnMajor, start.data() + 1);
    for (int i = 0; i < 3; ++i) start[std::size_t(4 + i)] = b.initial.getTranslation()[i];
  }
  std::vector<AlignCost> costs;
  for (std::size_t f = 0; f < b.scene.relations.size(); ++f) {
    const EuclideanTransform& C = b.scene.frames[f]->second.item->getCamera().getExtrinsicData();
    const auto R = C.getRotationMatrix();
    for (std::size_t k = 0; k < 4; ++k) {
      AlignCost c{};
      const auto& X = b.scene.marker->getPoints3D()[k];
      c.X[0] = X.x();
      c.X[1] = X.y();
      c.X[2] = X.z();
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) c.Rc[3 * r + col] = R(r, col);
      for (int i = 0; i < 3; ++i) c.tc[i] = C.getTranslation()[i];
      const auto& m = b.scene.relations[f]->getMeasurements()[k];
      c.u = m.x() / m.w();
      c.v = m.y() / m.w();
      costs.push_back(c);
    }
  }
  for (auto _ : state) {
    std::array<double, 7> p = start;
    ceres::Problem problem;
    for (const AlignCost& c : costs)
      problem.AddResidualBlock(new ceres::AutoDiffCostFunction<AlignCost, 2, 7>(new AlignCost(c)), nullptr,
                               p.data());
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    if (!summary.IsSolutionUsable()) {
      state.SkipWithError(summary.message.c_str());
      break;
    }
    state.counters["iterations"] = double(summary.num_successful_steps + summary.num_unsuccessful_steps);
    state.counters["meanError"] = 2.0 * summary.final_cost / double(costs.size());
  }
}

// ---- alignment without scale

void BM_MarkerAlignNoScale(benchmark::State& state) {
  MarkerBATest::AlignObservations scene(int(state.range(1)), 0.1);
  auto data = std::make_shared<DataSet>();
  data->set("SFH", scene.history);
  SFHMarkerAlignAction action;
  action.setKey(0, "SFH");
  action.getAttributes().setAttributeS("Verbose", "0");
  action.getAttributes().setAttributeS("ScaleFixed", "1");
  action.getAttributes().setAttributeS("PseudoRansacMethod", state.range(0) ? "1" : "0");
  const ActionScope scope(data, nullptr);
  for (auto _ : state) {
    scene.marker->setAlignmentState(Marker::LOCAL);
    scene.marker->getSRt().getSimilarityTransform() = SimilarityTransform::identity();
    action.apply(scope);
    if (scene.marker->getAlignmentState().getId() != Marker::ALIGNED) {
      state.SkipWithError("the marker was not aligned");
      break;
    }
  }
}

// ---- key-frame vote

void BM_KeyFrameTagging(benchmark::State& state) {
  MarkerBATest::TagObservations scene(8);
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int f = 0; f < 60; ++f) scene.frame(f, -30.0 + f, true, all);
  SFHFrame& newest = scene.frame(60, 12.5, false, all);
  SFHMarkerKeyFrameTaggingAction action;
  action.setKey(0, "SFH");
  action.setKey(1, "K");
  action.getAttributes().setAttributeS("Verbose", "0");
  const ActionScope scope(scene.data, nullptr);
  for (auto _ : state) {
    newest.setKeyFrame(false);
    action.apply(scope);
    benchmark::DoNotOptimize(newest.isKeyFrame());
  }
}

}  // namespace

BENCHMARK(BM_SingleMarkerAdjust)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleMarkerAdjust_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerAlign)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerAlign_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerAlignNoScale)->ArgsProduct({{0, 1}, {60, 120, 240}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyFrameTagging)->Unit(benchmark::kMicrosecond);
