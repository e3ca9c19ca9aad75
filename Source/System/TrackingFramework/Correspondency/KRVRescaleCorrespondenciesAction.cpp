/*
 * Converts the 2-D points of a correspondence container from one camera's pixel frame to
 * another's. The constructor declares the keys, and apply looks up their objects in the data set,
 * gives up at the first one it cannot get, and then either copies the container or maps each point
 * through one 3x3 matrix.
 */
#include "TrackingFramework/Correspondency/KRVRescaleCorrespondenciesAction.h"

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/Correspondency/KRVRescaleCorrespondenciesAction";

using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

// The format must hold exactly one %s, for the key. The constant false lets apply log and leave in
// one statement.
bool refuse(const char* format, const std::string& key) {
  KRV_LOG(LOG_ERROR, kSource, format, key.c_str());
  return false;
}

}  // namespace

RescaleCorrespondenciesAction::RescaleCorrespondenciesAction() {
  initKey(0, "IntrinsicData", "Intrinsics to rescale correspondencies from, in", KeyIn, "");
  initKey(1, "IntrinsicData", "Intrinsics to rescale correspondencies to, in", KeyIn, "");
  initKey(2, "CorrespondencyContainer", "CorrespondencyContainer, in", KeyIn, "");
  initKey(3, "CorrespondencyContainer", "CorrespondencyContainer, out", KeyOut, "");
}

RescaleCorrespondenciesAction::~RescaleCorrespondenciesAction() = default;

bool RescaleCorrespondenciesAction::init(const ActionScope&) { return true; }

bool RescaleCorrespondenciesAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return false;
  DataSet& data = *scope.dataSet;
  const auto source = data.get<IntrinsicDataPerspective>(getKey(0));
  if (!source) return refuse("RescaleCorrespondenciesAction::apply no source intrinsics %s\n", getKey(0));
  const auto target = data.get<IntrinsicDataPerspective>(getKey(1));
  if (!target) return refuse("RescaleCorrespondenciesAction::apply no target intrinsics %s\n", getKey(1));
  const auto from = data.get<Container>(getKey(2));
  if (!from) return refuse("RescaleCorrespondenciesAction::apply no source CorrespondencyContainer %s\n", getKey(2));
  std::shared_ptr<Container> to;
  try {
    // A key that cannot be resolved or created may throw; that is treated like a null result, so
    // apply reports it by returning false.
    to = data.getOrCreate<Container>(getKey(3));
  } catch (const std::exception&) {
    to = nullptr;
  }
  if (!to)
    return refuse("RescaleCorrespondenciesAction::apply no key given for target CorrespondencyContainer %s\n",
                  getKey(3));

  const IntrinsicData& ks = source->getIntrinsicData();
  const IntrinsicData& kt = target->getIntrinsicData();
  // Only width and height decide here; other differences between the intrinsics do not trigger a
  // conversion.
  if (ks.getWidth() == kt.getWidth() && ks.getHeight() == kt.getHeight()) {
    // Assignment copies the data-object state and the correspondences.
    if (to != from) *to = *from;
    return true;
  }
  // Working on a copy leaves the source container unchanged, and still gives the right result when
  // both keys name the same container.
  Container scaled = *from;
  // For example, with focal length 500 and centre 320 going to 1000 and 640, x = 400 becomes 1000
  // * (400 - 320) / 500 + 640 = 800.
  const auto m = kt.getK() * ks.getInverseK();
  for (HomgPointsCovCorrespondency& c : scaled) {
    HomgPoint2d& p = c.get2DPoint();
    // Each output row needs all three old coordinates, so they are saved before p is overwritten.
    const HomgPoint2d before = p;
    for (int r = 0; r < 3; ++r) p[r] = m(r, 0) * before[0] + m(r, 1) * before[1] + m(r, 2) * before[2];
  }
  *to = scaled;
  return true;
}

}  // namespace KRV
