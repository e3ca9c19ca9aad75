#pragma once

// The log line's text of a refused initial pose: each measured figure beside
// the bar it is judged against, with the side of the bar it fell on, so that
// a quality above its bar does not read as the reason of the refusal.

#include <string>

#include "ModelTracker/KRVTrackingStateInfo.h"

namespace KRV {

/// "(<reason>): quality 0.936 meets minInitQuality 0.600, 120
/// correspondences meet minNumOfCorrespondences 50, appearance 0.412 is
/// below 0.500" (the appearance only for the reason "appearance").
std::string describeInitRefusal(const InitRefusal& refusal);

}  // namespace KRV
