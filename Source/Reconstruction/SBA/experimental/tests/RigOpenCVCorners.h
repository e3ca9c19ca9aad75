/*
 * Follows the relations of each frame to their linked entities and turns every usable pair of
 * board point and measured corner into OpenCV's float points.
 */
#pragma once

// A rig camera's frame history as OpenCV's calibration takes it: per frame,
// in frame order, the board points and their corners.

#include <vector>

#include <opencv2/core.hpp>

#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace RigTest {

// Results are appended and nothing is cleared, so the caller passes empty vectors to get one entry
// per frame.
inline void cornersOf(const KRV::SparseFrameHistory& h, std::vector<std::vector<cv::Point3f>>& objects,
                      std::vector<std::vector<cv::Point2f>>& images) {
  using namespace KRV;
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  for (auto f = h.framesBegin(fClass); f != h.framesEnd(fClass); ++f) {
    std::vector<cv::Point3f> o;
    std::vector<cv::Point2f> i;
    for (auto l = f->second.relationMap->begin(rClass); l != f->second.relationMap->end(rClass); ++l) {
      auto r = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(l->second.relationFeature);
      bool ok = false;
      auto e = typedItem<SFHHomgPointEntityFeature>(l->second.entityPosition, ok);
      // Skipping before either list grows keeps o and i equally long, with the same index meaning
      // the same corner.
      if (!r || !ok) continue;
      const auto& P = e.item->getPoint();
      // Homogeneous coordinates are divided out, so w must not be zero.
      o.emplace_back(float(P.x() / P.w()), float(P.y() / P.w()), float(P.z() / P.w()));
      i.emplace_back(float(r->imagePoint.x() / r->imagePoint.w()), float(r->imagePoint.y() / r->imagePoint.w()));
    }
    // A frame without usable relations still adds two empty lists, which keeps frame positions
    // aligned between cameras.
    objects.push_back(o);
    images.push_back(i);
  }
}

}  // namespace RigTest
