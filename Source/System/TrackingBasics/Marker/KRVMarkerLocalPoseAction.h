#pragma once

// MarkerLocalPoseAction: after the marker detection, computes both planar
// pose solutions of every detected marker from its corner correspondences
// (camera poses relative to the markers' common frame). Works on one Marker,
// on the markers of a TrackedObject, or on those of every tracked object of a
// World, whichever key 1 names. A marker without a valid pose loses its
// detected flag, so the later marker actions ignore it for the frame.
//
// Keys: 0 "IntrinsicDataPerspective, in", 1 "World, TrackedObject or Marker, in".
// Attribute "UseInliersOnly" (default true).

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT MarkerLocalPoseAction : public Action {
 public:
  MarkerLocalPoseAction();
  ~MarkerLocalPoseAction() override;

  /// Sets the attribute "val" of the current element to the type name.
  void write(XMLSupport& xml) const override;
  /// Changes nothing.
  void read(XMLSupport& xml) override;
  bool init(const ActionScope& scope) override;
  /// Always true; missing inputs log a WARNING.
  bool apply(const ActionScope& scope) override;

 private:
  bool useInliersOnly_ = true;
};

}  // namespace KRV
