// Pose solvers and estimators against the OpenCV and Eigen routines a user
// would otherwise call: LM refinement (solvePnPRefineLM), the iterative pose
// (solvePnP ITERATIVE), the pose pipe of a configuration (point pose, then
// LM refinement: the same work as solvePnP ITERATIVE, its start and its LM,
// on 20 and 100 noisy points and 50 planar ones), the robust pipe (point
// pose, then LM refinement with a Tukey estimator and outlier tagging)
// against solvePnPRansac on points of which 30 % are outliers, the planar
// pose (solvePnP IPPE), Umeyama (Eigen::umeyama) and the minimum-norm
// least-squares solve (Eigen's complete orthogonal decomposition). The pose
// pairs report their rotation errors (degrees) against the truth.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <algorithm>
#include <memory>
#include <numeric>
#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Math/KRVDynamicMatrix.h"
#include "TrackingFramework/Correspondency/KRVLinearLeastSquares.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"
#include "TrackingFramework/PoseCalculation/KRVPlanarPose.h"
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"
#include "TrackingFramework/PoseCalculation/KRVPoseIterAction.h"
#include "TrackingFramework/PoseCalculation/KRVPoseLMAction.h"

using namespace KRV;

namespace {

IntrinsicData camera() { return IntrinsicData(Resolution(640, 480), 1.25, 1.6, 0.5, 0.5, 0.0); }

const Eigen::Matrix3d kR = Eigen::AngleAxisd(0.4, Eigen::Vector3d(0.3, 1.0, -0.2).normalized()).toRotationMatrix();
const Eigen::Vector3d kT(0.1, -0.2, 6.0);

struct Scene {
  HomgPointsCovCorrespondencyContainer container;
  std::vector<cv::Point3d> object;
  std::vector<cv::Point2d> image;
  cv::Mat k;
};

/// n points seen at (kR, kT) with image noise of 0.5 px; outlierShare·n of
/// them, chosen at random, have their image point replaced by a point
/// anywhere in the image.
Scene scene(int n, bool planar, double outlierShare = 0.0) {
  std::mt19937 engine(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> g(0.0, 0.5);
  const IntrinsicData intrinsics = camera();
  std::uniform_real_distribution<double> anyX(0.0, intrinsics.getResolution().getWidth());
  std::uniform_real_distribution<double> anyY(0.0, intrinsics.getResolution().getHeight());
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  const int outliers = static_cast<int>(outlierShare * n);
  Scene s;
  for (int i = 0; i < n; ++i) {
    const Eigen::Vector3d p(u(engine), u(engine), planar ? 0.0 : u(engine));
    const Eigen::Vector3d c = kR * p + kT;
    double x = intrinsics.getFx() * c.x() / c.z() + intrinsics.getCx() + g(engine);
    double y = intrinsics.getFy() * c.y() / c.z() + intrinsics.getCy() + g(engine);
    if (order[static_cast<std::size_t>(i)] < outliers) x = anyX(engine), y = anyY(engine);
    HomgPointsCovCorrespondency corr(HomgPoint2d(x, y, 1.0), HomgPoint3d(p.x(), p.y(), p.z(), 1.0));
    corr.setInlier(true);
    s.container.push_back(corr);
    s.object.emplace_back(p.x(), p.y(), p.z());
    s.image.emplace_back(x, y);
  }
  s.k = (cv::Mat_<double>(3, 3) << intrinsics.getFx(), 0, intrinsics.getCx(), 0, intrinsics.getFy(),
         intrinsics.getCy(), 0, 0, 1);
  return s;
}

// The start of the refinements: 2 degrees and 2 % off the truth.
EuclideanTransform start() {
  const Eigen::Matrix3d r = kR * Eigen::AngleAxisd(0.0349, Eigen::Vector3d(1, 0.5, 0).normalized()).toRotationMatrix();
  OXM::Math::MatrixF<double, 3, 3> m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r(i, j);
  EuclideanTransform pose;
  pose.setRotationMatrix(m);
  const Eigen::Vector3d t = 1.02 * kT;
  pose.setTranslation(OXM::Math::VectorF<double, 3>(t.x(), t.y(), t.z()));
  pose.setValid(true);
  return pose;
}

Eigen::Matrix3d rotationOf(const EuclideanTransform& pose) {
  const auto m = pose.getRotationMatrix();
  Eigen::Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i, j);
  return r;
}

Eigen::Matrix3d rotationOf(const cv::Mat& rvec) {
  cv::Mat m;
  cv::Rodrigues(rvec, m);
  Eigen::Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m.at<double>(i, j);
  return r;
}

double rotationErrorDegrees(const Eigen::Matrix3d& r) {
  return Eigen::AngleAxisd(r * kR.transpose()).angle() * 180.0 / 3.14159265358979323846;
}

/// The pose pipe of a configuration on one data set: the point pose (planar
/// or iterative by the model points' shape) writes "Start", the LM
/// refinement of it over the correspondences writes "Pose". The robust pipe
/// refines with Tukey's estimator and tags the outliers: the pose actions
/// have no sampling (RANSAC) path, so its start comes from all points.
class PosePipe {
 public:
  PosePipe(const Scene& s, bool robust)
      : data_(std::make_shared<DataSet>()),
        scope_(data_, std::make_shared<ActionPipe>()),
        container_(std::make_shared<HomgPointsCovCorrespondencyContainer>(s.container)) {
    auto k = std::make_shared<IntrinsicDataPerspective>();
    k->getIntrinsicData() = camera();
    data_->set("K", k);
    data_->set("C", container_);
    point_.setKey(0, "K");
    point_.setKey(1, "C");
    point_.setKey(2, "Start");
    lm_.setKey(0, "K");
    lm_.setKey(1, "C");
    lm_.setKey(2, "Pose");
    lm_.setKey(3, "Start");
    auto& attributes = lm_.getAttributes();
    if (robust) {
      // Of Tukey's, Huber's and the pseudo-Huber estimators with thresholds
      // of 4 to 10^4 px², the one that comes closest to the truth here.
      attributes.setAttributeS("RobustifierType", "TUKEYSYM");
      attributes.setAttributeS("RobustifierThres", "1000");
      attributes.setAttributeS("OutlierThres", "4");
      attributes.setAttributeS("UseOnlyInliers", "0");
    } else {
      attributes.setAttributeS("UseOnlyInliers", "0");
      attributes.setAttributeS("TagOutliers", "0");
    }
    point_.init(scope_);
    lm_.init(scope_);
  }

  EuclideanTransform run() {
    // The outlier tagging of the last run is undone, so that every run
    // starts from the same correspondences.
    for (HomgPointsCovCorrespondency& c : *container_) c.setInlier(true);
    point_.apply(scope_);
    lm_.apply(scope_);
    return data_->getOrThrow<ExtrinsicData>("Pose")->getTransform();
  }

 private:
  std::shared_ptr<DataSet> data_;
  ActionScope scope_;
  std::shared_ptr<HomgPointsCovCorrespondencyContainer> container_;
  PointPoseAction point_;
  PoseLMAction lm_;
};

// Arguments: the number of points, whether they lie on a plane.
void BM_PosePipe(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  PosePipe pipe(s, false);
  EuclideanTransform pose;
  for (auto _ : state) {
    pose = pipe.run();
    benchmark::DoNotOptimize(pose);
  }
  state.counters["rotErrDeg"] = rotationErrorDegrees(rotationOf(pose));
}
BENCHMARK(BM_PosePipe)->Args({20, 0})->Args({100, 0})->Args({50, 1});

void BM_PosePipe_Reference(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  cv::Mat rvec, tvec;
  for (auto _ : state) {
    cv::solvePnP(s.object, s.image, s.k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE);
    benchmark::DoNotOptimize(rvec.data);
  }
  state.counters["rotErrDeg"] = rotationErrorDegrees(rotationOf(rvec));
}
BENCHMARK(BM_PosePipe_Reference)->Args({20, 0})->Args({100, 0})->Args({50, 1});

// 100 points of which 30 % are outliers.
void BM_RobustPose(benchmark::State& state) {
  const Scene s = scene(100, false, 0.3);
  PosePipe pipe(s, true);
  EuclideanTransform pose;
  for (auto _ : state) {
    pose = pipe.run();
    benchmark::DoNotOptimize(pose);
  }
  state.counters["rotErrDeg"] = rotationErrorDegrees(rotationOf(pose));
}
BENCHMARK(BM_RobustPose);

void BM_RobustPose_Reference(benchmark::State& state) {
  const Scene s = scene(100, false, 0.3);
  cv::Mat rvec, tvec;
  for (auto _ : state) {
    cv::solvePnPRansac(s.object, s.image, s.k, cv::noArray(), rvec, tvec);
    benchmark::DoNotOptimize(rvec.data);
  }
  state.counters["rotErrDeg"] = rotationErrorDegrees(rotationOf(rvec));
}
BENCHMARK(BM_RobustPose_Reference);

void BM_PoseLMAction(benchmark::State& state) {
  Scene s = scene(100, false);
  auto data = std::make_shared<DataSet>();
  ActionScope scope(data, std::make_shared<ActionPipe>());
  auto k = std::make_shared<IntrinsicDataPerspective>();
  k->getIntrinsicData() = camera();
  data->set("K", k);
  auto container = std::make_shared<HomgPointsCovCorrespondencyContainer>(s.container);
  data->set("C", container);
  auto initial = std::make_shared<ExtrinsicData>();
  initial->setTransform(start());
  data->set("InputPose", initial);
  PoseLMAction action;
  action.setKey(0, "K");
  action.setKey(1, "C");
  action.getAttributes().setAttributeS("TagOutliers", "0");
  action.getAttributes().setAttributeS("ExperimentalIterMethod", "0");
  action.getAttributes().setAttributeS("MaxLMIter", "20");
  for (auto _ : state) {
    action.apply(scope);
    benchmark::DoNotOptimize(data->get<ExtrinsicData>("ExtrCalcByCorrespondences"));
  }
}
BENCHMARK(BM_PoseLMAction);

void BM_PoseLMAction_Reference(benchmark::State& state) {
  const Scene s = scene(100, false);
  const EuclideanTransform pose = start();
  cv::Mat r0(3, 3, CV_64F);
  const auto m = pose.getRotationMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r0.at<double>(i, j) = m(i, j);
  cv::Mat rvec0, tvec0 = (cv::Mat_<double>(3, 1) << pose.getTranslation()[0], pose.getTranslation()[1],
                          pose.getTranslation()[2]);
  cv::Rodrigues(r0, rvec0);
  const cv::TermCriteria criteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 20, 1e-9);
  for (auto _ : state) {
    cv::Mat rvec = rvec0.clone(), tvec = tvec0.clone();
    cv::solvePnPRefineLM(s.object, s.image, s.k, cv::noArray(), rvec, tvec, criteria);
    benchmark::DoNotOptimize(rvec.data);
  }
}
BENCHMARK(BM_PoseLMAction_Reference);

void BM_PoseIterSolve(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)), false);
  const IntrinsicData k = camera();
  EuclideanTransform pose;
  for (auto _ : state) {
    pose = PoseIterAction::solve(s.container, k, false);
    benchmark::DoNotOptimize(pose);
  }
  state.counters["rotErrDeg"] = rotationErrorDegrees(rotationOf(pose));
}
BENCHMARK(BM_PoseIterSolve)->Arg(20)->Arg(100);

void BM_PoseIterSolve_Reference(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)), false);
  cv::Mat rvec, tvec;
  for (auto _ : state) {
    cv::solvePnP(s.object, s.image, s.k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE);
    benchmark::DoNotOptimize(rvec.data);
  }
  state.counters["rotErrDeg"] = rotationErrorDegrees(rotationOf(rvec));
}
BENCHMARK(BM_PoseIterSolve_Reference)->Arg(20)->Arg(100);

void BM_ComputePoseFromHomography(benchmark::State& state) {
  const Scene s = scene(50, true);
  std::vector<OXM::Math::VectorF<double, 3>> points3D, points2D;
  for (std::size_t i = 0; i < s.object.size(); ++i) {
    points3D.emplace_back(s.object[i].x, s.object[i].y, s.object[i].z);
    points2D.emplace_back(s.image[i].x, s.image[i].y, 1.0);
  }
  const IntrinsicData k = camera();
  for (auto _ : state) benchmark::DoNotOptimize(computePoseFromHomography(points3D, points2D, k, 1000.0));
}
BENCHMARK(BM_ComputePoseFromHomography);

void BM_ComputePoseFromHomography_Reference(benchmark::State& state) {
  const Scene s = scene(50, true);
  for (auto _ : state) {
    cv::Mat rvec, tvec;
    cv::solvePnP(s.object, s.image, s.k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE);
    benchmark::DoNotOptimize(rvec.data);
  }
}
BENCHMARK(BM_ComputePoseFromHomography_Reference);

TransformationOfPointCorrespondences::Points cloud(int n) {
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  TransformationOfPointCorrespondences::Points points;
  for (int i = 0; i < n; ++i) points.emplace_back(u(engine), u(engine), u(engine), 1.0);
  return points;
}

void BM_Umeyama(benchmark::State& state) {
  const auto first = cloud(static_cast<int>(state.range(0)));
  TransformationOfPointCorrespondences::Points second;
  for (const HomgPoint3d& p : first) {
    const Eigen::Vector3d y = 1.5 * kR * Eigen::Vector3d(p.x(), p.y(), p.z()) + kT;
    second.emplace_back(y.x(), y.y(), y.z(), 1.0);
  }
  TransformationOfPointCorrespondences::Matrix3 r;
  TransformationOfPointCorrespondences::Vector3 t;
  double s = 0;
  for (auto _ : state) {
    TransformationOfPointCorrespondences::calculateTransformation_SVD_Umeyama(first, second, r, t, s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Umeyama)->Arg(10)->Arg(1000);

void BM_Umeyama_Reference(benchmark::State& state) {
  const auto points = cloud(static_cast<int>(state.range(0)));
  Eigen::Matrix3Xd src(3, points.size()), dst(3, points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    src.col(static_cast<Eigen::Index>(k)) << points[k].x(), points[k].y(), points[k].z();
    dst.col(static_cast<Eigen::Index>(k)) = 1.5 * kR * src.col(static_cast<Eigen::Index>(k)) + kT;
  }
  for (auto _ : state) {
    // The same input form as the estimator above: point lists turned into
    // the matrices Eigen works on.
    Eigen::Matrix4d m = Eigen::umeyama(src, dst, true);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_Umeyama_Reference)->Arg(10)->Arg(1000);

void BM_SolveLinearLeastSquares(benchmark::State& state) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  DynamicMatrix a(200, 6);
  std::vector<double> b(200);
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 6; ++c) a(r, c) = u(engine);
    b[static_cast<std::size_t>(r)] = u(engine);
  }
  for (auto _ : state) benchmark::DoNotOptimize(solveLinearLeastSquares(a, b));
}
BENCHMARK(BM_SolveLinearLeastSquares);

void BM_SolveLinearLeastSquares_Reference(benchmark::State& state) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd a(200, 6);
  Eigen::VectorXd b(200);
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 6; ++c) a(r, c) = u(engine);
    b[r] = u(engine);
  }
  for (auto _ : state) {
    Eigen::VectorXd x = a.completeOrthogonalDecomposition().solve(b);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SolveLinearLeastSquares_Reference);

}  // namespace
