#pragma once

// Entity features whose entity is an SDK object held by shared pointer:
// SFHEntityFeatureT<Marker> ("SFHMarkerEntityFeature") puts a square marker
// into the history, SFHEntityFeatureT<Adapter> ("SFHEFTAdapter") a marker
// adapter. The entity is shared with its owner, never copied, and is not
// part of either stored record.

#include <memory>
#include <string>

#include "Marker/KRVAdapter.h"
#include "Marker/KRVMarker.h"
#include "SparseFrameHistory/KRVSFHEntityFeature.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"

namespace KRV {

template <typename T>
class KW_EXPORT SFHEntityFeatureT : public SFHEntityFeature {
 public:
  SFHEntityFeatureT() = default;
  ~SFHEntityFeatureT() override = default;

  /// The type-factory name.
  static std::string getClassName();

  /// Prints a line and changes nothing: the feature keeps its id, key flag
  /// and entity, also in the history's pool.
  void reset() override;
  /// Red outlines of the entity; nothing without an entity.
  void appendToGeometryContainer(GeometryContainer& container, const Camera& camera) override;
  /// (0, 0, 0, 1) without an entity.
  HomgPoint3T<double> getCenterPt3D() override;
  int32_t getContainerItemTypeID() const override;

  const std::shared_ptr<T>& getEntity() const { return entity; }
  void setEntity(std::shared_ptr<T> value) { entity = std::move(value); }

 private:
  std::shared_ptr<T> entity;
};

using SFHMarkerEntityFeature = SFHEntityFeatureT<Marker>;
using SFHAdapterEntityFeature = SFHEntityFeatureT<Adapter>;

/// Registry names of the template features: the wrapped class's name plus
/// "Templ" ("MarkerTempl", "MarkerTemplPtr", "MarkerTemplCItem").
template <>
struct TypeIDPlainName<SFHEntityFeatureT<Marker>> {
  static std::string get() { return std::string("Marker") + TypeIDResolver::getTemplateSuffix(); }
};
template <>
struct TypeIDPlainName<SFHEntityFeatureT<Adapter>> {
  static std::string get() { return std::string("Adapter") + TypeIDResolver::getTemplateSuffix(); }
};

template <>
std::string SFHEntityFeatureT<Marker>::getClassName();
template <>
std::string SFHEntityFeatureT<Adapter>::getClassName();
template <>
void SFHEntityFeatureT<Marker>::appendToGeometryContainer(GeometryContainer& container, const Camera& camera);
template <>
void SFHEntityFeatureT<Adapter>::appendToGeometryContainer(GeometryContainer& container, const Camera& camera);
template <>
HomgPoint3T<double> SFHEntityFeatureT<Marker>::getCenterPt3D();
template <>
HomgPoint3T<double> SFHEntityFeatureT<Adapter>::getCenterPt3D();

extern template class SFHEntityFeatureT<Marker>;
extern template class SFHEntityFeatureT<Adapter>;

}  // namespace KRV
