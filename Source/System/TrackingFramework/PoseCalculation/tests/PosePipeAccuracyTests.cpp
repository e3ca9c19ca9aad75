// The pose pipe of point pose and LM refinement against OpenCV's iterative
// PnP on the same noisy scenes: the mean rotation and translation errors
// stay within 1.1 times OpenCV's.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <random>
#include <sstream>

#include "Actions/KRVActionPipe.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"
#include "TrackingFramework/PoseCalculation/KRVPoseLMAction.h"

using namespace KRV;

namespace {

// The pipe as a configuration gives it: the point pose, then the LM
// refinement of it over every correspondence.
const char* const kPipe =
    "<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\"><ActionPipe name='pose'>"
    "<PointPoseAction><Keys><key val='K'/><key val='C'/><key val='Start'/></Keys></PointPoseAction>"
    "<PoseLMAction><Keys><key val='K'/><key val='C'/><key val='Pose'/><key val='Start'/></Keys>"
    "<ActionConfig UseOnlyInliers='0' TagOutliers='0'/></PoseLMAction>"
    "</ActionPipe></Korvelle2>";

// Builds the pipe through the same XML reading a configuration uses. The parser is moved from the
// root to its child element before the pipe reads itself from there.
std::shared_ptr<ActionPipe> readPipe() {
  std::istringstream in(kPipe);
  XMLSupport xml;
  xml.parse(in);
  std::string name;
  xml.hasChildren();
  xml.nextElement(name);
  auto pipe = std::make_shared<ActionPipe>();
  pipe->read(xml);
  return pipe;
}

struct Errors {
  double rotation = 0, translation = 0;
};

// The rotation error is the angle, in radians, of the rotation left over between estimate and
// truth, 0 when they agree. The translation error is the distance in scene units.
Errors errorOf(const Eigen::Matrix3d& r, const Eigen::Vector3d& t, const Eigen::Matrix3d& gr, const Eigen::Vector3d& gt) {
  return {Eigen::AngleAxisd(r * gr.transpose()).angle(), (t - gt).norm()};
}

}  // namespace

TEST(PosePipeAccuracy, MatchesOpenCvIterativePnP) {
  // In pixels this is fx = 800, fy = 768, cx = 320, cy = 240. The skew is 0, which the OpenCV
  // matrix below relies on.
  const IntrinsicData k(Resolution(640, 480), 1.25, 1.6, 0.5, 0.5, 0.0);
  const cv::Mat kcv = (cv::Mat_<double>(3, 3) << k.getFx(), 0, k.getCx(), 0, k.getFy(), k.getCy(), 0, 0, 1);
  // A fixed seed repeats the same 50 scenes from run to run with a given standard library, so the
  // comparison does not flicker.
  std::mt19937 engine(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.5);
  Errors ours, reference;
  // One pipe serves all scenes, so its actions must not let results of an earlier scene leak into
  // the next.
  const std::shared_ptr<ActionPipe> pipe = readPipe();
  ASSERT_EQ(pipe->size(), 2u);
  for (int sceneIndex = 0; sceneIndex < 50; ++sceneIndex) {
    const Eigen::Matrix3d gr =
        Eigen::AngleAxisd(u(engine) * 0.8, Eigen::Vector3d(u(engine), u(engine), u(engine)).normalized()).toRotationMatrix();
    // The depth of the centre is 5 to 7, and the model points lie at most 1.73 from it, so every
    // point is in front of the camera and the division by c.z() holds.
    const Eigen::Vector3d gt(0.3 * u(engine), 0.3 * u(engine), 6.0 + u(engine));
    auto container = std::make_shared<HomgPointsCovCorrespondencyContainer>();
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
    for (int i = 0; i < 40; ++i) {
      const Eigen::Vector3d p(u(engine), u(engine), u(engine));
      const Eigen::Vector3d c = gr * p + gt;
      // Pinhole projection plus noise of 0.5 px: a camera point (0.3, 0, 6) lands at x = 800 *
      // 0.05 + 320 = 360 before noise.
      const double x = k.getFx() * c.x() / c.z() + k.getCx() + noise(engine);
      const double y = k.getFy() * c.y() / c.z() + k.getCy() + noise(engine);
      // Both solvers receive the very same noisy points, so a difference in error comes from the
      // solvers and not from the data.
      container->push_back(HomgPointsCovCorrespondency(HomgPoint2d(x, y, 1), HomgPoint3d(p.x(), p.y(), p.z(), 1)));
      object.emplace_back(p.x(), p.y(), p.z());
      image.emplace_back(x, y);
    }
    // A new data set per scene: a pose stored under "Pose" for the previous scene cannot be
    // mistaken for this one's result.
    auto data = std::make_shared<DataSet>();
    auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
    intrinsics->getIntrinsicData() = k;
    // The names must match the keys in kPipe: the actions look up "K" and "C" there, and the
    // result is fetched as "Pose" below.
    data->set("K", intrinsics);
    data->set("C", container);
    const ActionScope scope(data, pipe);
    // The order matters: the first action writes "Start", which the second one refines. Each is
    // initialised again for every scene, since the scope is new.
    for (std::size_t a = 0; a < pipe->size(); ++a) {
      ASSERT_TRUE(pipe->at(a)->init(scope));
      ASSERT_TRUE(pipe->at(a)->apply(scope));
    }
    const EuclideanTransform pose = data->getOrThrow<ExtrinsicData>("Pose")->getTransform();
    ASSERT_TRUE(pose.isValid()) << sceneIndex;
    Eigen::Matrix3d r;
    const auto m = pose.getRotationMatrix();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r(i, j) = m(i, j);
    const Eigen::Vector3d t(pose.getTranslation()[0], pose.getTranslation()[1], pose.getTranslation()[2]);
    const Errors e = errorOf(r, t, gr, gt);
    // Dividing each term by the number of scenes makes the sums means; the 50 has to follow the
    // loop bound.
    ours.rotation += e.rotation / 50;
    ours.translation += e.translation / 50;

    cv::Mat rvec, tvec, rcv;
    // The false means that no initial guess is passed, so OpenCV finds its own start, just as the
    // pipe does with its first action.
    cv::solvePnP(object, image, kcv, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE);
    // OpenCV returns a rotation vector; as a matrix it goes through the same error measure as the
    // pipe's pose.
    cv::Rodrigues(rvec, rcv);
    Eigen::Matrix3d rr;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rr(i, j) = rcv.at<double>(i, j);
    const Errors er = errorOf(rr, Eigen::Vector3d(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)), gr, gt);
    reference.rotation += er.rotation / 50;
    reference.translation += er.translation / 50;
  }
  // The bound applies to the means, so a single scene may turn out worse than OpenCV's. On failure
  // the reference mean is printed beside the pipe's.
  EXPECT_LE(ours.rotation, 1.1 * reference.rotation) << reference.rotation;
  EXPECT_LE(ours.translation, 1.1 * reference.translation) << reference.translation;
}
