#pragma once
// The text of the quality report file: the mean depth error and the mean and
// largest silhouette change of a comparison of two assets, as a JSON object
// in picojson's pretty layout.
#include <string>

namespace tsnx {

// Members "avg_depth_error", "avg_silh_change", "max_silh_change" (changes
// as ratios). A value that is not finite is written as null; an undefined
// silhouette change (a view the reference does not cover) also warns once.
void qaMetricsToJson(std::string& text, double meanDepthError, double meanSilhouetteChange,
                     double maxSilhouetteChange);

} // namespace tsnx
