#pragma once

// Pipeline action for wide-angle cameras: cuts a centred rectangle out of the
// image under key 0 so that the larger field of view of the result is at
// most "FovMax" degrees, without letting the shorter side fall below
// `minSize` pixels and without enlarging. The cut-out goes under key 1 and
// the matching intrinsics (from key 2) under key 3. The rectangle follows
// from the intrinsics' resolution, which the image must not fall short of.

#include <cstdint>

#include "Actions/KRVAction.h"
#include "DataBases/Camera/KRVBoxTypes.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"

namespace KRV {

class KW_EXPORT ImageCropToFitFovAction : public Action {
 public:
  ImageCropToFitFovAction();

  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

  /// A non-finite value is refused with a WARNING; the previous one stays.
  void setFovMax(double degrees);
  double getFovMax() const { return fovMax_; }

  /// The factor at which the wider field of view equals FovMax (1 at 180° and more).
  double getFovScale(const IntrinsicData& intrinsics) const;
  /// minSize over the shorter side of the intrinsics.
  double getMinSizeScale(const IntrinsicData& intrinsics) const;
  IntRect computeCropRect(const IntrinsicData& intrinsics) const;
  /// Copies the rectangle of an RGBA, GREY or RGB input into an output of the
  /// same type; other types leave the output as it was.
  static void cropToFov(const Image& input, Image& output, const IntRect& rect);

  static constexpr int32_t minSize = 480;

 private:
  double fovMax_ = 70.0;
};

}  // namespace KRV
