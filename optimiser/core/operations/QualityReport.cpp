#include "operations/QualityReport.h"

#include "settings/Logging.h"

#include <picojson.h>

#include <cmath>

namespace tsnx {
namespace {

// picojson refuses non-finite numbers with an exception; they become null.
picojson::value number(double v) { return std::isfinite(v) ? picojson::value(v) : picojson::value(); }

} // namespace

void qaMetricsToJson(std::string& text, double meanDepthError, double meanSilhouetteChange,
                     double maxSilhouetteChange) {
    if (!std::isfinite(meanSilhouetteChange) || !std::isfinite(maxSilhouetteChange)) {
        logWarning(2) << "Silhouette change is undefined in at least one view: the reference asset covers no pixel "
                         "there."
                      << std::endl;
    }
    picojson::object members;
    members["avg_depth_error"] = number(meanDepthError);
    members["avg_silh_change"] = number(meanSilhouetteChange);
    members["max_silh_change"] = number(maxSilhouetteChange);
    text = picojson::value(members).serialize(true);
}

} // namespace tsnx
