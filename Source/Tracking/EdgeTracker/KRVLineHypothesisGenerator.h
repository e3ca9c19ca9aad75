#pragma once

// The line hypothesis search of edge tracking: along the image normal of each
// projected control point, the places where the image intensity changes
// strongly become the point's edge hypotheses (position, gradient value,
// weight). Stateless; calls on disjoint point lists may run in parallel.

#include <cstdint>
#include <vector>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

/// A list of non-owning pointers to control points of a container.
using LineControlPointList = std::vector<LineControlPointCorrespondency*>;

/// Which hypotheses a control point keeps: 0 "MULTIPLE", 1 "STRONGEST",
/// 2 "CLOSEST"; any other id behaves as "MULTIPLE".
KW_EXPORT Enum makeHypothesisModeEnum();

class KW_EXPORT LineHypothesisGenerator {
 public:
  enum HypothesisMode : int { MULTIPLE = 0, STRONGEST = 1, CLOSEST = 2 };

  struct KW_EXPORT Settings {
    Settings();
    /// Half length of the search line as a fraction of the smaller image side.
    float searchLengthRelative = 0.0625f;
    /// The gradient value of weight 0.5; base of the acceptance threshold.
    float gradientThreshold = 50.0f;
    /// Fraction below the threshold still accepted, and width of the weight
    /// ramp (0: every weight is 1).
    float thresholdTolerance = 0.0f;
    bool logScaling = false;
    /// Carried for the caller; the search does not read it.
    bool reservedFlag = true;
    bool subPixelPeaks = false;
    /// Border without control points: above 1 pixels, else a fraction of the
    /// smaller image side.
    float borderVoidRange = 0.0f;
    Enum hypothesisMode;
    /// Carried for the caller; the search does not read it.
    double reservedFactor = 3.0;
    /// Carried for the caller; the selection takes the limit as an argument.
    uint32_t maxControlPoints = 0;
  };

  /// Replaces the hypotheses of every point of the list. Throws InternalError
  /// "Unsupported image type" for images other than GREY and RGB (before any
  /// point changes; an empty list never throws).
  static void generateHypotheses(const Image& image, const LineControlPointList& points, const Settings& settings);
  /// The half length L of the search line in samples (at least 3).
  static int32_t searchLength(const Settings& settings, const Image& image);
  /// The border width in pixels; warns when it covers the whole image.
  static int32_t checkBorderVoidRange(const Settings& settings, const Image& image);
};

}  // namespace KRV
