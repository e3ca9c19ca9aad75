// The four bundle-adjustment and calibration actions under keys taken from
// the input (one key text per line: history list, intrinsics list,
// extrinsics list), applied to a fixed two-camera data set that also holds
// a small marker history: bad keys must end in a refusal, never in a crash,
// a hang or a large allocation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Actions/KRVSFHMarkerAlignAction.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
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

// Builds a plane of 8 points, 4 by 2 with 0.1 spacing, seen in two frames. `shift` enters both the
// camera translation and the projected x, so histories built with different shifts describe the
// same board seen from cameras displaced along x. The depth is 1.0 throughout, which is why the
// projection has no division: with shift 0.2, point 5 in frame 1 has x = 0.15 and y = 0.07 and
// lands at pixel (395, 275).
std::shared_ptr<SparseFrameHistory> pointHistory(double shift) {
  auto h = std::make_shared<SparseFrameHistory>();
  std::vector<SparseFrameHistory::EntityPosition> points;
  for (int e = 0; e < 8; ++e) {
    auto p = h->createEntityFeature<SFHHomgPointEntityFeature>(e);
    std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(p->second.item)
        ->setPoint(HomgPoint3T<double>(0.1 * (e % 4), 0.1 * (e / 4), 0, 1));
    points.push_back(p);
  }
  for (int f = 0; f < 2; ++f) {
    auto frame = h->createFrame<SFHFrame>(f);
    EuclideanTransform pose;
    pose.setTranslation(OXM::Math::VectorF<double, 3>(shift - 0.15, -0.05 + 0.02 * f, 1.0));
    pose.setValid(true);
    // Only the pose is set here; the 500 px focal length and the centre (320, 240) exist solely in
    // the image points below.
    frame->second.item->getCamera().setExtrinsicData(pose);
    for (int e = 0; e < 8; ++e) {
      auto links = h->createRelationFeature<SFHHomgPointRelationFeature>(frame, points[std::size_t(e)]);
      const double x = 0.1 * (e % 4) + shift - 0.15, y = 0.1 * (e / 4) - 0.05 + 0.02 * f;
      std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(links.first->second.relationFeature)->imagePoint =
          HomgPoint2T<double>(320 + 500 * x, 240 + 500 * y, 1);
    }
  }
  return h;
}

// One ALIGNED marker in three frames, with no FIXED marker beside it. The four measured corners
// are identical in each frame while the pose moves 0.01 along x per frame, so poses and
// measurements cannot all agree exactly.
std::shared_ptr<SparseFrameHistory> markerHistory() {
  auto h = std::make_shared<SparseFrameHistory>();
  auto marker = std::make_shared<Marker>();
  marker->getPoints3D() = {HomgPoint3Covd(-0.05, -0.05, 0), HomgPoint3Covd(0.05, -0.05, 0),
                           HomgPoint3Covd(0.05, 0.05, 0), HomgPoint3Covd(-0.05, 0.05, 0)};
  marker->setAlignmentState(Marker::ALIGNED);
  auto entity = h->createEntityFeature<SFHMarkerEntityFeature>(1);
  bool ok = false;
  typedItem<SFHMarkerEntityFeature>(entity, ok).item->setEntity(marker);
  for (int f = 0; f < 3; ++f) {
    auto frame = h->createFrame<SFHFrame>(f);
    EuclideanTransform pose;
    pose.setTranslation(OXM::Math::VectorF<double, 3>(0.01 * f, 0, 1.0));
    pose.setValid(true);
    frame->second.item->getCamera().setExtrinsicData(pose);
    frame->second.item->setKeyFrame(f == 0);
    auto links = h->createRelationFeature<SFHMarkerRelationFeature>(frame, entity);
    auto rel = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(links.first->second.relationFeature);
    rel->getMeasurements() = {HomgPoint2T<double>(290, 210, 1), HomgPoint2T<double>(350, 210, 1),
                              HomgPoint2T<double>(350, 270, 1), HomgPoint2T<double>(290, 270, 1)};
    rel->setSolution1(pose);
  }
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Testing::quietFuzzOutput();
  // Bounds the key text, and with it the work that one input can ask for.
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines(3);
  std::size_t line = 0;
  for (char c : text) {
    if (c == '\n') {
      // Stops at the third newline, before `line` could index past the three strings; later text
      // is dropped. Absent lines stay empty: "A;B\nK" gives "A;B", "K" and "".
      if (++line == 3) break;
    } else {
      lines[line] += c;
    }
  }
  // Built anew for each input, so nothing an action stores in the set reaches the next run. The
  // one-letter names let very short inputs hit existing entries.
  auto set = std::make_shared<DataSet>();
  set->set("A", pointHistory(0.0));
  set->set("B", pointHistory(0.2));
  set->set("M", markerHistory());
  set->set("K", std::make_shared<IntrinsicDataPerspective>());
  const ActionScope scope(set, nullptr);

  SFHStereoCalibrationAction stereo;
  stereo.setKey(0, lines[0]);
  stereo.setKey(1, lines[1]);
  stereo.setKey(2, lines[2]);
  (void)stereo.getKeyList(0);
  // The result is ignored here and below, since a refusal is as acceptable as a success.
  stereo.apply(scope);

  // The remaining actions reuse the first line as their history key and share the same data set,
  // so each one works on whatever the earlier ones left there.
  SFHMarkerKeyFrameTaggingAction tagging;
  tagging.setKey(0, lines[0]);
  tagging.setKey(1, lines[1]);
  tagging.apply(scope);
  SFHMarkerAlignAction align;
  align.setKey(0, lines[0]);
  align.getAttributes().setAttributeS("Verbose", "0");
  align.getAttributes().setAttributeS("MinNumberOfFrames", "1");
  align.apply(scope);
  SFHMarkerBundleAdjustAction adjust;
  adjust.setKey(0, lines[0]);
  adjust.apply(scope);
  return 0;
}
