/*
 * Compares two assets by depth and silhouette and writes the averages and the largest silhouette
 * change as JSON. writeQAReport builds a ray scene for each asset, hands both to the comparison,
 * logs the metrics, and passes them through the qaMetricsToJson overloads to get the file's text.
 * The scenes live as long as the call, so they are released after a failed comparison too.
 */
#include "operations/QualityReport.h"

#include "asset/Asset.h"
#include "geometry/EmbreeScene.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"

#include <picojson.h>

#include <cmath>
#include <fstream>
#include <set>

namespace tsnx {
namespace {

// picojson refuses non-finite numbers with an exception; they become null.
picojson::value number(double v) { return std::isfinite(v) ? picojson::value(v) : picojson::value(); }

// The ray scene of every mesh of an asset, released on every exit path.
struct AssetScene {
    // A negative handle means there is no scene, and the destructor then releases nothing. Keep
    // objects uncopied: each one releases its handle.
    explicit AssetScene(Asset& asset) : handle(asset.buildRayScene({}, nullptr)) {}
    ~AssetScene() {
        if (handle >= 0) tsn::releaseScene(std::uint32_t(handle));
    }
    std::int32_t handle;
};

} // namespace

void qaMetricsToJson(std::string& text, double meanDepthError, double meanSilhouetteChange,
                     double maxSilhouetteChange) {
    if (!std::isfinite(meanSilhouetteChange) || !std::isfinite(maxSilhouetteChange)) {
        logWarning(2) << "Silhouette change is undefined in at least one view: the reference asset covers no pixel "
                         "there."
                      << std::endl;
    }
    // The object is a sorted map, so keys come out alphabetically whatever the order of
    // assignment. An undefined value such as NaN is written as null and its key stays.
    picojson::object members;
    members["avg_depth_error"] = number(meanDepthError);
    members["avg_silh_change"] = number(meanSilhouetteChange);
    members["max_silh_change"] = number(maxSilhouetteChange);
    text = picojson::value(members).serialize(true);
}

} // namespace tsnx

namespace tsnx {

// The maximum depth error is left out of the JSON; writeQAReport only logs it.
void qaMetricsToJson(std::string& text, const tsn::SilhouetteMetrics& metrics) {
    qaMetricsToJson(text, metrics.meanDepthError, metrics.meanSilhouetteChange, metrics.maxSilhouetteChange);
}

tsn::Status writeQAReport(const std::string& path, Asset& first, Asset& second, ProgressListener* listener) {
    tsn::ViewSphereParams params;
    params.azimuthSteps = 16;
    params.elevationSteps = 8;
    const std::int32_t resolution = getIntSetting(IntSettingId::QaSilhouetteResolution)->value;
    // Sizes below one are refused by the comparison with its own status.
    params.imageWidth = params.imageHeight = std::uint32_t(resolution > 0 ? resolution : 0);
    params.diffuse = true;
    params.useViews = false;
    AssetScene a(first), b(second);
    logInfo(3) << "Creating QA report." << std::endl;
    if (listener) listener->setRange(0.0, 100.0);
    ProgressBarUpdateFunc progress(listener);
    tsn::SilhouetteMetrics metrics;
    // Any negative handle is passed on as the one id 0xFFFFFFFF.
    const std::uint32_t ids[2] = {std::uint32_t(a.handle < 0 ? 0xFFFFFFFFu : std::uint32_t(a.handle)),
                                  std::uint32_t(b.handle < 0 ? 0xFFFFFFFFu : std::uint32_t(b.handle))};
    const tsn::Status status =
        tsn::compareDepthAndSilhouettes(&ids[0], &ids[1], params, metrics, listener ? &progress : nullptr);
    // Finishing before the status check closes the progress on failure as well; no report is
    // written in that case.
    if (listener) listener->finish();
    if (!status.ok()) return status;
    // Silhouette changes are fractions: 0.034 is logged as 3.4%, while the JSON keeps 0.034.
    logInfo(3) << " - Average silhouette change: " << metrics.meanSilhouetteChange * 100 << "%" << std::endl;
    logInfo(3) << " - Maximum silhouette change: " << metrics.maxSilhouetteChange * 100 << "%" << std::endl;
    logInfo(3) << " - Average depth error      : " << metrics.meanDepthError << std::endl;
    logInfo(3) << " - Maximum depth error      : " << metrics.maxDepthError << std::endl;
    std::string text;
    qaMetricsToJson(text, metrics);
    // A file that cannot be written is said; the comparison itself stands,
    // so the status stays success.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    // The flush brings write errors into the stream state, so the next check catches a failed
    // write as well as a failed open.
    if (out) out << text << std::flush;
    if (!out) logError(1) << "Cannot write QA report to file \"" << path << "\"." << std::endl;
    return tsn::Status();
}

} // namespace tsnx
