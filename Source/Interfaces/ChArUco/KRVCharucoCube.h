#pragma once

// CharucoCube: a calibration cube, a rigid body with ChArUco boards on its
// faces. It is a tracked object whose CharucoBoard entries are its boards,
// each placed in cube coordinates by its similarity transform (third column
// of the rotation: the board's normal; translation: the board's origin).
// Other entries (the cube's pose record, the pipelines' "Correspondences")
// may sit beside them. XML reading and writing are the tracked object's.
//
// getCharucoBoards and collectCorrespondencies hold the cube's entry mutex
// for their whole walk.

#include <vector>

#include "Base/KRVExport.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"

namespace KRV {

class KW_EXPORT CharucoCube : public TrackedObject {
 public:
  CharucoCube();
  ~CharucoCube() override;
};

/// The CharucoBoard entries of a data set, in key order; the set keeps
/// ownership.
KW_EXPORT std::vector<CharucoBoard*> getCharucoBoards(const DataSet& cube);

/// Copies of the correspondences of every marker entry (boards included)
/// whose detected and inlier flags are both set, in key order, each
/// marker's brought up to date first.
KW_EXPORT Marker::CorrespondenceContainer collectCorrespondencies(const DataSet& cube);

}  // namespace KRV
