/*
 * Keeps the measured points of a marker together with one inlier flag per point, and compares them
 * with the marker's projected samples. Correspondences are loaded with setMeasurements; the
 * residual, distance and drawing methods then work on the stored copy, and getMeasurements writes
 * it back. Points, flags, correspondences and marker samples are matched purely by index, so their
 * order and count have to agree. Pose solutions are held by shared pointer and can be expressed
 * relative to the marker. The adapter feature just stores several point outlines and draws them.
 */
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"

#include <iostream>
#include <limits>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVLine.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVSimilarityTransform.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

namespace {

const char* const kSource = "Source/SparseFrameHistory/KRVSFHMarkerRelationFeature";

// Divides by w, which must not be zero; (10, 4, 2) becomes (5, 2).
void dehomogenise(const HomgPoint2T<double>& p, double& x, double& y) {
  if (p.w() == 1.0) {
    x = p.x();
    y = p.y();
  } else {
    const double s = 1.0 / p.w();
    x = p.x() * s;
    y = p.y() * s;
  }
}

}  // namespace

// --- marker ------------------------------------------------------------------

SFHMarkerRelationFeature::SFHMarkerRelationFeature()
    : measurements(4, HomgPoint2T<double>(0.0, 0.0, 1.0)), inlierFlags(4, true) {}

SFHMarkerRelationFeature::SFHMarkerRelationFeature(const SFHMarkerRelationFeature& other) : SFHRelationFeature() {
  SFHRelationFeature::operator=(other);
}

SFHMarkerRelationFeature::~SFHMarkerRelationFeature() = default;

// Uses the copy constructor, so the new object has no measurements or solutions. Assignment
// behaves differently: it copies all members and leaves both objects sharing the same pose
// objects.
SFHMarkerRelationFeature* SFHMarkerRelationFeature::clone() const { return new SFHMarkerRelationFeature(*this); }

int32_t SFHMarkerRelationFeature::getInternalItemTypeID() const {
  return TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
}

void SFHMarkerRelationFeature::reset() {
  SFHRelationFeature::reset();
  solution1.reset();
  solution2.reset();
  markerState = 1;
}

void SFHMarkerRelationFeature::setMeasurements(const std::shared_ptr<Correspondences>& correspondences) {
  // A null container counts as empty, so passing one clears the measurements and flags.
  const std::size_t n = correspondences ? correspondences->size() : 0;
  measurements.resize(n, HomgPoint2T<double>(0.0, 0.0, 1.0));
  // Both vectors are resized together because the other methods use one index for both. The fill
  // values do not survive, since the loop overwrites each entry.
  inlierFlags.resize(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const HomgPoint2d& p = (*correspondences)[i].get2DPoint();
    measurements[i] = HomgPoint2T<double>(p.x(), p.y(), p.w());
    inlierFlags[i] = (*correspondences)[i].isInlier();
  }
}

void SFHMarkerRelationFeature::getMeasurements(const std::shared_ptr<Correspondences>& correspondences) const {
  // Points are matched by index, so a null container or a different size leaves the
  // correspondences untouched instead of filling some of them.
  if (!correspondences || correspondences->size() != measurements.size()) {
    KRV_LOG(LOG_ERROR, kSource, "Size mismatch when getting measurements of SFHMarkerRelationFeature!\n");
    return;
  }
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    (*correspondences)[i].set2DPoint(measurements[i]);
    (*correspondences)[i].setInlier(inlierFlags[i]);
  }
}

// Packs the residuals of the inliers without gaps. With flags 1, 0, 1, 1 there are k = 3 inliers
// and 6 values, and point 2 lands in entries 2 and 3. The vector is sized before the marker is
// checked, so a caller gets the expected length even when the check fails.
std::vector<double> SFHMarkerRelationFeature::computeResiduals(const std::shared_ptr<Marker>& marker,
                                                               const Camera& camera,
                                                               const SimilarityTransform* extra) const {
  std::size_t k = 0;
  for (std::size_t i = 0; i < inlierFlags.size() && i < measurements.size(); ++i)
    if (inlierFlags[i]) ++k;
  std::vector<double> result(2 * k, 0.0);
  if (!marker || marker->getPoints3D().size() != measurements.size()) {
    std::cout << "!! Measurement / reference point vector size mismatch!" << std::endl;
    return result;
  }
  SimilarityTransform t = marker->getSRt().getSimilarityTransform();
  // The extra transform stands on the left, so it acts after the marker's own placement.
  if (extra) t = *extra * t;
  // Set on the local copy whatever flag the marker's transform carried; the marker itself is not
  // changed.
  t.setValid(true);
  // The projection runs on a copy, which leaves the caller's camera untouched.
  Camera projecting = camera;
  std::size_t j = 0;
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    if (i >= inlierFlags.size() || !inlierFlags[i]) continue;
    const HomgPoint3CovT<double> p = t * marker->getPoints3D()[i];
    const HomgPoint2T<double> q = projecting.project(HomgPoint3T<double>(p.x(), p.y(), p.z(), p.w()), false);
    double mx = 0.0, my = 0.0, px = 0.0, py = 0.0;
    dehomogenise(measurements[i], mx, my);
    dehomogenise(q, px, py);
    // A measurement at (5, 2) and a projection at (4, 2.5) give 1 and -0.5.
    result[2 * j] = mx - px;
    result[2 * j + 1] = my - py;
    // Advances for inliers alone, unlike i, which also has to step over the outliers to stay
    // aligned with the marker's samples.
    ++j;
  }
  return result;
}

// With inliers at (0, 0), (4, 0), (4, 4) and (0, 4) the centroid is (2, 2), so the query (5, 6)
// gives 9 + 16 = 25. Without any inlier the result is the largest double, which keeps the marker
// from winning a search for the nearest feature.
double SFHMarkerRelationFeature::sqrdDistance2d(const HomgPoint2T<double>& point) const {
  const double none = std::numeric_limits<double>::max();
  if (measurements.empty()) return none;
  double sx = 0.0, sy = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < measurements.size() && i < inlierFlags.size(); ++i) {
    if (!inlierFlags[i]) continue;
    double x = 0.0, y = 0.0;
    dehomogenise(measurements[i], x, y);
    sx += x;
    sy += y;
    ++count;
  }
  // Also protects the divisions by count below.
  if (count == 0) return none;
  double qx = 0.0, qy = 0.0;
  dehomogenise(point, qx, qy);
  const double cx = sx / static_cast<double>(count);
  const double cy = sy / static_cast<double>(count);
  return (qx - cx) * (qx - cx) + (qy - cy) * (qy - cy);
}

void SFHMarkerRelationFeature::appendToGeometryContainer(GeometryContainer& container) {
  const std::size_t n = measurements.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Wraps around to close the outline: with four points the last edge runs from point 3 to point
    // 0.
    const std::size_t j = (i + 1) % n;
    auto* line = new Line(measurements[i].x(), measurements[i].y(), measurements[j].x(), measurements[j].y());
    const bool first = i == 0;
    // The state picks the base colour: cyan for 0, green for 1 and yellow for anything else. The
    // first edge gets 0.3 in a channel that is 0 on the other edges, which makes the starting
    // point and direction visible.
    float r = 1.0f, g = 1.0f, b = 0.0f;
    if (markerState == 0) {
      r = first ? 0.3f : 0.0f;
      b = 1.0f;
    } else if (markerState == 1) {
      r = first ? 0.3f : 0.0f;
      b = first ? 0.3f : 0.0f;
    } else {
      b = first ? 0.3f : 0.0f;
    }
    if (!first && markerState == 0 && j < inlierFlags.size() && !inlierFlags[j]) {
      auto* circle = new Circle(measurements[j].x(), measurements[j].y(), 4.0);
      circle->setColor(1.0f, 1.0f, 0.0f);
      container.push_back(circle);
    }
    line->setColor(r, g, b);
    // The shapes are allocated here and handed to the container as raw pointers; this method keeps
    // none of them.
    container.push_back(line);
  }
}

// Writing through an existing pointer also changes the pose seen by features that share it after
// an assignment.
void SFHMarkerRelationFeature::store(std::shared_ptr<EuclideanTransform>& slot, const EuclideanTransform& pose) {
  if (slot)
    *slot = pose;
  else
    slot = std::make_shared<EuclideanTransform>(pose);
}

EuclideanTransform SFHMarkerRelationFeature::local(const std::shared_ptr<EuclideanTransform>& solution,
                                                   const SFHInternalItem<SFHRelationFeature>& item) {
  EuclideanTransform none;
  none.setValid(false);
  if (!solution) return none;
  bool ok = false;
  // The item's position leads to the marker entity feature; the lookup flag, the item and its
  // entity are each checked before the marker's transform is used.
  SFHContainerItem<SFHMarkerEntityFeature> marker = typedItem<SFHMarkerEntityFeature>(item.entityPosition, ok);
  if (!ok || !marker.item || !marker.item->getEntity()) return none;
  const SimilarityTransform& s = marker.item->getEntity()->getSRt().getSimilarityTransform();
  // Removes the marker's own placement: a solution of the form P x s yields P. The product is
  // formed as a similarity because s can carry a scale, and the Euclidean part is taken
  // afterwards.
  return (*solution * s.inverse()).getEuclideanTransform();
}

EuclideanTransform SFHMarkerRelationFeature::getLocalSolution1(const SFHInternalItem<SFHRelationFeature>& item) const {
  return local(solution1, item);
}

EuclideanTransform SFHMarkerRelationFeature::getLocalSolution2(const SFHInternalItem<SFHRelationFeature>& item) const {
  return local(solution2, item);
}

void SFHMarkerRelationFeature::swapSolutions() {
  if (!solution1 || !solution2) {
    std::cout << "SFHMarkerRelationFeature::swapSolutions(): one or both solutions are missing, no swapping possible!"
              << std::endl;
    return;
  }
  // Exchanges the pointers and not the poses, so someone holding one of them keeps the same pose,
  // which now sits in the other slot.
  solution1.swap(solution2);
}

// --- adapter -------------------------------------------------------------------

SFHAdapterRelationFeature::SFHAdapterRelationFeature() = default;

SFHAdapterRelationFeature::SFHAdapterRelationFeature(const SFHAdapterRelationFeature& other) : SFHRelationFeature() {
  *this = other;
}

SFHAdapterRelationFeature::~SFHAdapterRelationFeature() = default;

SFHAdapterRelationFeature& SFHAdapterRelationFeature::operator=(const SFHAdapterRelationFeature& other) {
  SFHRelationFeature::operator=(other);
  KRV_LOG(LOG_ERROR, kSource, "SFHAdapterRelationFeature::operator,  not implemented yet.");
  return *this;
}

SFHAdapterRelationFeature* SFHAdapterRelationFeature::clone() const { return new SFHAdapterRelationFeature(*this); }

int32_t SFHAdapterRelationFeature::getInternalItemTypeID() const {
  return TypeIDResolver::resolveID<SFHInternalItem<SFHAdapterRelationFeature>>();
}

void SFHAdapterRelationFeature::reset() {
  KRV_LOG(LOG_ERROR, kSource, "SFHAdapterRelationFeature::reset,  not implemented yet.");
}

// Clearing first drops the old points, as resize alone would keep the lists that still fit. Call
// this before setMeasurements, which ignores an index beyond the current count.
void SFHAdapterRelationFeature::resizeMeasurements(unsigned count) {
  measurementLists.clear();
  measurementLists.resize(count);
}

void SFHAdapterRelationFeature::setMeasurements(unsigned index, const std::vector<HomgPoint2T<double>>& points) {
  if (index >= measurementLists.size()) return;
  measurementLists[index].assign(points.begin(), points.end());
}

// Draws each list as its own closed outline, with the first edge slightly lighter. An empty list
// skips the inner loop, so the modulo is never taken with zero.
void SFHAdapterRelationFeature::appendToGeometryContainer(GeometryContainer& container) {
  for (const auto& list : measurementLists) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      auto* line = new Line(list[i].x(), list[i].y(), list[j].x(), list[j].y());
      line->setColor(i == 0 ? 0.3f : 0.0f, 1.0f, 1.0f);
      container.push_back(line);
    }
  }
}

}  // namespace KRV
