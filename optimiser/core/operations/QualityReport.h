#pragma once
// The quality report: a comparison of two assets, and the text of its file: the mean depth error and the mean and
// largest silhouette change of a comparison of two assets, as a JSON object
// in picojson's pretty layout.
#include "base/Status.h"
#include "raycast/SilhouetteComparison.h"

#include <string>

namespace tsnx {

class Asset;
class ProgressListener;

// Members "avg_depth_error", "avg_silh_change", "max_silh_change" (changes
// as ratios). A value that is not finite is written as null; an undefined
// silhouette change (a view the reference does not cover) also warns once.
void qaMetricsToJson(std::string& text, double meanDepthError, double meanSilhouetteChange,
                     double maxSilhouetteChange);
void qaMetricsToJson(std::string& text, const tsn::SilhouetteMetrics& metrics);

// Renders the reference (first) and the compared asset from 16 x 8 views at
// qa:silhouette_resolution squared, prints the four summary lines and writes
// the JSON text to path. A failed comparison is returned and nothing is
// written; a file that cannot be opened is not reported.
tsn::Status writeQAReport(const std::string& path, Asset& first, Asset& second, ProgressListener* listener);

} // namespace tsnx
