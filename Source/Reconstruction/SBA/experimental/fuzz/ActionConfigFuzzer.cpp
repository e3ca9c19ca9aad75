// The four bundle-adjustment and calibration actions read from a pipe
// document that comes from the input: their element names, keys and
// "ActionConfig" attributes (deprecated numeric enumerations included) are
// the input's. Every action read is applied to a fixed data set: a small
// marker history under "SparseFrameHistory" with its "IntrinsicData", and
// two point histories of a two-camera rig under
// "DS_FrameHistories.FrameHistory0" and "...FrameHistory1". Other element
// names are skipped, so only these actions are created. Any document must
// be read or refused and every apply must end, without a crash, a hang or a
// large allocation.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"
#include "Actions/KRVSFHMarkerAlignAction.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "experimental/KRVSFHMarkerBundleAdjustAction.h"
#include "experimental/KRVSFHMarkerKeyFrameTaggingAction.h"
#include "experimental/KRVSFHStereoCalibrationAction.h"

using namespace KRV;

namespace {

IntrinsicData pinhole() {
  IntrinsicData::Matrix3 K;
  for (int k = 0; k < 9; ++k) K[k] = 0.0;
  K(0, 0) = 600.0;
  K(1, 1) = 600.0;
  K(0, 2) = 320.0;
  K(1, 2) = 240.0;
  K(2, 2) = 1.0;
  return IntrinsicData(Resolution(640, 480), K);
}

Camera frameCamera(double tx, double ty, double tz) {
  EuclideanTransform pose;
  pose.setTranslation(OXM::Math::VectorF<double, 3>(tx, ty, tz));
  pose.setValid(true);
  return Camera(pinhole(), pose);
}

// Two cameras 0.1 m apart see a plane of 12 points in three exposures.
std::shared_ptr<SparseFrameHistory> pointHistory(double baseline) {
  auto h = std::make_shared<SparseFrameHistory>();
  std::vector<SparseFrameHistory::EntityPosition> points;
  for (int e = 0; e < 12; ++e) {
    auto p = h->createEntityFeature<SFHHomgPointEntityFeature>(e);
    std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(p->second.item)
        ->setPoint(HomgPoint3T<double>(0.05 * (e % 4), 0.05 * (e / 4), 0, 1));
    points.push_back(p);
  }
  for (int f = 0; f < 3; ++f) {
    auto frame = h->createFrame<SFHFrame>(f);
    const double tx = baseline - 0.08 + 0.01 * f, ty = -0.05 + 0.01 * f, tz = 0.8 + 0.05 * f;
    frame->second.item->setCamera(frameCamera(tx, ty, tz));
    for (int e = 0; e < 12; ++e) {
      auto links = h->createRelationFeature<SFHHomgPointRelationFeature>(frame, points[std::size_t(e)]);
      const double x = 0.05 * (e % 4) + tx, y = 0.05 * (e / 4) + ty;
      auto rel = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(links.first->second.relationFeature);
      rel->imagePoint = HomgPoint2T<double>(320 + 600 * x / tz, 240 + 600 * y / tz, 1);
    }
  }
  return h;
}

// Two markers in three frames: marker 1 FIXED, marker 2 ALIGNED; frame 0 is
// a key frame.
std::shared_ptr<SparseFrameHistory> markerHistory() {
  auto h = std::make_shared<SparseFrameHistory>();
  std::vector<SparseFrameHistory::EntityPosition> entities;
  for (int m = 1; m <= 2; ++m) {
    auto marker = std::make_shared<Marker>();
    const double x = 0.15 * (m - 1);
    marker->getPoints3D() = {HomgPoint3Covd(x - 0.05, -0.05, 0), HomgPoint3Covd(x + 0.05, -0.05, 0),
                             HomgPoint3Covd(x + 0.05, 0.05, 0), HomgPoint3Covd(x - 0.05, 0.05, 0)};
    marker->setAlignmentState(m == 1 ? Marker::FIXED : Marker::ALIGNED);
    auto entity = h->createEntityFeature<SFHMarkerEntityFeature>(m);
    bool ok = false;
    typedItem<SFHMarkerEntityFeature>(entity, ok).item->setEntity(marker);
    entities.push_back(entity);
  }
  for (int f = 0; f < 3; ++f) {
    auto frame = h->createFrame<SFHFrame>(f);
    const double tx = -0.05 + 0.03 * f, tz = 1.0;
    frame->second.item->setCamera(frameCamera(tx, 0, tz));
    const EuclideanTransform pose = frame->second.item->getCamera().getExtrinsicData();
    frame->second.item->setKeyFrame(f == 0);
    for (std::size_t m = 0; m < entities.size(); ++m) {
      auto links = h->createRelationFeature<SFHMarkerRelationFeature>(frame, entities[m]);
      auto rel = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(links.first->second.relationFeature);
      const double x = 0.15 * double(m) + tx;
      rel->getMeasurements() = {HomgPoint2T<double>(320 + 600 * (x - 0.05), 240 - 30, 1),
                                HomgPoint2T<double>(320 + 600 * (x + 0.05), 240 - 30, 1),
                                HomgPoint2T<double>(320 + 600 * (x + 0.05), 240 + 30, 1),
                                HomgPoint2T<double>(320 + 600 * (x - 0.05), 240 + 30, 1)};
      rel->setSolution1(pose);
    }
  }
  return h;
}

std::shared_ptr<DataSet> fixedDataSet() {
  auto set = std::make_shared<DataSet>();
  set->set("SparseFrameHistory", markerHistory());
  set->set("IntrinsicData", std::make_shared<IntrinsicDataPerspective>(pinhole()));
  auto rig = std::make_shared<DataSet>();
  rig->set("FrameHistory0", pointHistory(0.0));
  rig->set("FrameHistory1", pointHistory(0.1));
  set->set("DS_FrameHistories", rig);
  return set;
}

bool isFuzzedAction(const std::string& name) {
  return name == "SFHMarkerBundleAdjustAction" || name == "SFHMarkerKeyFrameTaggingAction" ||
         name == "SFHMarkerAlignAction" || name == "SFHStereoCalibrationAction";
}

// Reads the fuzzed actions among the pipe's members as the pipe reader does.
std::vector<std::shared_ptr<Action>> readActions(XMLSupport& xml) {
  std::vector<std::shared_ptr<Action>> actions;
  if (!xml.hasChildren()) return actions;
  std::string name;
  while (xml.nextElement(name) && actions.size() < 8) {
    if (!isFuzzedAction(name)) continue;
    std::shared_ptr<Action> action(TypeFactory::createAction(name));
    if (!action) continue;
    action->readKeys(xml);
    action->getAttributes().readAttributes(xml);
    action->read(xml);
    // The result file goes to the project directory of the machine; the
    // fuzzed documents write nothing there.
    if (auto stereo = std::dynamic_pointer_cast<SFHStereoCalibrationAction>(action))
      stereo->getAttributes().setAttributeS("WriteJSONFile", "0");
    actions.push_back(action);
  }
  return actions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Testing::quietFuzzOutput();
  if (size > 8192) return 0;
  std::istringstream in("<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\"><ActionPipe category='Action' name='P'>" +
                        std::string(reinterpret_cast<const char*>(data), size) + "</ActionPipe></Korvelle2>");
  std::vector<std::shared_ptr<Action>> actions;
  try {
    XMLSupport xml;
    xml.parse(in);
    if (!xml.hasChildren()) return 0;
    std::string name;
    if (!xml.nextElement(name) || name != "ActionPipe") return 0;
    actions = readActions(xml);
  } catch (const std::exception&) {
    return 0;
  }
  const ActionScope scope(fixedDataSet(), nullptr);
  for (const auto& action : actions) {
    if (auto stereo = std::dynamic_pointer_cast<SFHStereoCalibrationAction>(action)) (void)stereo->getKeyList(0);
    action->apply(scope);
  }
  return 0;
}
