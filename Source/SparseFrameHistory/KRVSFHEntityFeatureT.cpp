/*
 * Draws markers and adapters as closed red outlines projected through a camera, and computes a
 * marker's centre. The behaviour that depends on the entity type is given as specializations for
 * Marker and Adapter, while reset and the type id come from one shared template body. Drawing a
 * marker or taking its centre first refreshes its correspondences if they are dirty, so these
 * calls can modify the shared entity.
 */
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"

#include <iostream>
#include <vector>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVLine.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

namespace {

const char* const kSource = "Source/SparseFrameHistory/KRVSFHEntityFeatureTemplate";

void red(Line& line) { line.setColor(1.0f, 0.0f, 0.0f); }

}  // namespace

template <>
std::string SFHEntityFeatureT<Marker>::getClassName() {
  return "SFHMarkerEntityFeature";
}
template <>
std::string SFHEntityFeatureT<Adapter>::getClassName() {
  return "SFHEFTAdapter";
}

template <typename T>
void SFHEntityFeatureT<T>::reset() {
  std::cout << "SFHEntityFeatureT::reset()" << std::endl;
}

// Resolved separately for each instantiation, so marker and adapter features get their ids from
// different item types.
template <typename T>
int32_t SFHEntityFeatureT<T>::getContainerItemTypeID() const {
  return TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeatureT<T>>>();
}

template <>
void SFHEntityFeatureT<Marker>::appendToGeometryContainer(GeometryContainer& container, const Camera& camera) {
  std::cout << "** SFHEntityFeatureT<Marker>::appendToGeometryContainer()**" << std::endl;
  if (!entity) return;
  entity->isFixed();
  // Markers with an alignment state id below 3 are not drawn.
  if (entity->getAlignmentState().getId() < 3) return;
  const std::size_t n = entity->getPoints3D().size();
  if (n == 0) return;
  // The camera arrives const, so projection works on a local copy.
  Camera projecting = camera;
  auto corner = [this, &projecting](std::size_t i) {
    if (entity->isCorrespondencesDirty()) entity->updateCorrespondencies();
    const auto& correspondences = *entity->getCorrespondences();
    // An index beyond the correspondences gives the image origin instead of reading past the list,
    // as n comes from the marker's 3D points and not from this list.
    if (i >= correspondences.size()) return HomgPoint2T<double>(0.0, 0.0, 1.0);
    return projecting.project(correspondences[i].get3DPoint(), false);
  };
  HomgPoint2T<double> previous = corner(0);
  // Running to n inclusive closes the outline: for n = 4 the lines are 0-1, 1-2, 2-3 and 3-0.
  for (std::size_t i = 1; i <= n; ++i) {
    const HomgPoint2T<double> current = corner(i == n ? 0 : i);
    auto* line = new Line(previous.x(), previous.y(), current.x(), current.y());
    red(*line);
    container.push_back(line);
    previous = current;
  }
}

template <>
void SFHEntityFeatureT<Adapter>::appendToGeometryContainer(GeometryContainer& container, const Camera& camera) {
  if (!entity) return;
  const int state = entity->getAlignmentState();
  // Adapters are drawn only in alignment states 1 and 2, unlike markers, which need at least 3.
  if (state != 1 && state != 2) return;
  std::vector<std::shared_ptr<Marker>> markers;
  entity->getMarkers(markers);
  Camera projecting = camera;
  const SimilarityTransform& moved = entity->getSRt().getSimilarityTransform();
  for (const auto& marker : markers) {
    const auto& samples = marker->getPoints3D();
    const std::size_t n = samples.size();
    // corner(0) below needs at least one sample.
    if (n == 0) continue;
    auto corner = [&](std::size_t i) {
      // The adapter's similarity transform is applied to the marker's points before projection;
      // the result is then rebuilt as a plain point from its four coordinates.
      const HomgPoint3CovT<double> p = moved * samples[i];
      return projecting.project(HomgPoint3T<double>(p.x(), p.y(), p.z(), p.w()), false);
    };
    HomgPoint2T<double> previous = corner(0);
    for (std::size_t i = 1; i <= n; ++i) {
      const HomgPoint2T<double> current = corner(i == n ? 0 : i);
      auto* line = new Line(previous.x(), previous.y(), current.x(), current.y());
      red(*line);
      container.push_back(line);
      previous = current;
    }
  }
}

template <>
HomgPoint3T<double> SFHEntityFeatureT<Marker>::getCenterPt3D() {
  if (!entity) return HomgPoint3T<double>(0.0, 0.0, 0.0, 1.0);
  if (entity->isCorrespondencesDirty()) entity->updateCorrespondencies();
  const auto& correspondences = *entity->getCorrespondences();
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (const auto& c : correspondences) {
    const HomgPoint3d& p = c.get3DPoint();
    // Homogeneous points are divided by w before they are averaged, so (2, 4, 6, 2) counts as (1,
    // 2, 3). For w equal to 1 the division is skipped.
    if (p.w() == 1.0) {
      sx += p.x();
      sy += p.y();
      sz += p.z();
    } else {
      sx += p.x() / p.w();
      sy += p.y() / p.w();
      sz += p.z() / p.w();
    }
  }
  const double n = static_cast<double>(correspondences.size());
  return HomgPoint3T<double>(sx / n, sy / n, sz / n, 1.0);
}

template <>
HomgPoint3T<double> SFHEntityFeatureT<Adapter>::getCenterPt3D() {
  KRV_LOG(LOG_ERROR, kSource, "SFHEntityFeatureT<Adapter>::getCenterPt3D, not implemented yet.");
  return HomgPoint3T<double>(0.0, 0.0, 0.0, 1.0);
}

// The header declares these two instantiations extern, so their code must be generated here.
// Another entity type would need its own specializations and a line like these.
template class SFHEntityFeatureT<Marker>;
template class SFHEntityFeatureT<Adapter>;

}  // namespace KRV
