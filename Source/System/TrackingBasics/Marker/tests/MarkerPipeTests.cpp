// The marker pose pipe of the built-in multi-marker template, read from its
// file: local poses, then the global part (collect the aligned markers, pick
// the pose by RANSAC and, when it is valid, refine it on the markers'
// correspondences), frame after frame on one data set.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Actions/KRVActionPipe.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "MarkerScene.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

// The element of the pipe named `name` in the template text, nested pipes included.
std::string pipeElement(const std::string& text, const std::string& name) {
  const std::size_t begin = text.rfind("<ActionPipe", text.find("name='" + name + "'"));
  std::size_t at = begin;
  int depth = 0;
  while (true) {
    const std::size_t open = text.find("<ActionPipe", at + 1);
    const std::size_t close = text.find("</ActionPipe>", at + 1);
    if (open < close) {
      ++depth;
      at = open;
    } else if (depth-- > 0) {
      at = close;
    } else {
      return text.substr(begin, close + 13 - begin);
    }
  }
}

std::shared_ptr<ActionPipe> readPipe(const std::string& element) {
  std::istringstream in("<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\">" + element + "</Korvelle2>");
  XMLSupport xml;
  xml.parse(in);
  std::string name;
  xml.hasChildren();
  xml.nextElement(name);
  auto pipe = std::make_shared<ActionPipe>();
  pipe->read(xml);
  return pipe;
}

}  // namespace

TEST(MarkerPipe, TemplateGlobalPoseRunsEveryFrame) {
  std::ifstream in(std::string(KW_RESOURCE_DIR) + "/tracking-pipelines/MultiMarkerSLAM_v1/APTemplate_MultiMarkerSLAM.kwt");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string global = pipeElement(text.str(), "MarkerGlobalPoseAP");
  ASSERT_NE(global.find("MarkersToCorrespondenciesAction"), std::string::npos) << global;
  auto pipe = std::make_shared<ActionPipe>();
  {
    // The local poses of the template's detection pipe come first.
    const std::string single = pipeElement(text.str(), "SingleMarkerTrackAP");
    const std::string local = single.substr(single.find("<MarkerLocalPoseAction"));
    pipe = readPipe("<ActionPipe name='test'>" + local.substr(0, local.find("</MarkerLocalPoseAction>") + 24) +
                    global + "</ActionPipe>");
  }

  // The data template's world: four markers in tracked objects of their own,
  // and World_Aligned with its tracked object.
  auto data = std::make_shared<DataSet>();
  const IntrinsicData k = camera640();
  auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
  intrinsics->getIntrinsicData() = k;
  data->set("IntrinsicData", intrinsics);
  auto world = std::make_shared<World>();
  data->set("World", world);
  std::shared_ptr<Marker> markers[4];
  for (int i = 0; i < 4; ++i) {
    auto object = std::make_shared<TrackedObject>();
    markers[i] = makeMarker(0.05, placedAt(i % 2 ? 0.15 : -0.15, i / 2 ? 0.15 : -0.15, 0.0));
    markers[i]->setAlignmentState(Marker::ALIGNED);
    object->set("Marker", markers[i]);
    world->set("Marker_" + std::to_string(i), object);
  }
  auto aligned = std::make_shared<World>();
  aligned->set("TrackedObject", std::make_shared<TrackedObject>());
  data->set("World_Aligned", aligned);

  const ActionScope scope(data, pipe);
  ASSERT_TRUE(pipe->init(scope));
  std::mt19937 engine(5);
  const EuclideanTransform frames[] = {viewPose(0.8, 0.3, 0.2, 0.5), viewPose(1.1, 0.5, 2.0, -1.0),
                                       viewPose(0.6, 0.1, -1.0, 3.0)};
  for (const EuclideanTransform& truth : frames) {
    for (auto& marker : markers) observe(*marker, k, truth, Eigen::Vector2d::Zero(), 0.2, &engine);
    CapturedLog log;
    ASSERT_TRUE(pipe->apply(scope));
    EXPECT_EQ(log.lines, "");
    const auto object = data->get<TrackedObject>("World_Aligned.TrackedObject");
    ASSERT_TRUE(object);
    const ExtrinsicData& pose = *object->getExtrinsicData();
    ASSERT_TRUE(pose.isValid());
    const PoseError e = poseError(pose.getTransform(), truth);
    EXPECT_LT(e.rotation, 0.01);
    EXPECT_LT(e.translation, 0.01);
    // The refinement ran on the sixteen corners of the four markers.
    EXPECT_EQ(object->getCorrespondences()->size(), 16u);
    EXPECT_FALSE(object->hasAlternativeSolution());
  }
}
