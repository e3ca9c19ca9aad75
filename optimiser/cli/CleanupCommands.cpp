/*
 * Runs the geometry removal commands on the top asset; each checks the stack, gathers its options
 * and passes the work on. Duplicate vertices are removed mesh by mesh, whereas the other two
 * commands hand over the whole asset and return the status of that operation.
 */
#include "cli/CleanupCommands.h"

#include "asset/Asset.h"
#include "operations/InvisibleGeometryRemoval.h"
#include "operations/SmallFeatureRemoval.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"

namespace tsnx {

tsn::Status RemoveDuplicateVerticesCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "There is no mesh to remove duplicate vertices from!");
  }
  for (const auto& mesh : assetStack.back()->meshes) {
    if (mesh) cleanupMesh(*mesh);
  }
  return tsn::Status();
}

tsn::Status RemoveInvisibleGeoCommand::execute(tsn::Metrics& metrics) {
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "Unable to remove invisible geometry: no asset available!");
  }
  const int level = visibilityQualityLevel();
  ConsoleProgressBar bar;
  // Below info level 3 the operation gets a null listener, so no bar is drawn.
  const bool showProgress = getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3;
  return removeInvisibleGeometry(*assetStack.back(), level, &metrics, showProgress ? &bar : nullptr);
}

tsn::Status RemoveSmallFeaturesCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "Unable to remove small features: no asset available!");
  }
  double threshold = 0.01;
  bool isFraction = false;
  tsn::Status status;
  // An empty text skips parsing and keeps the values above. A text that fails to parse returns
  // here, before the asset is touched.
  if (!threshold_.empty() && !parseSmallFeatureThreshold(status, threshold_, threshold, isFraction).ok()) {
    return status;
  }
  if (isFraction) {
    // The threshold is a fraction here, so 0.05 is logged as 5%.
    logInfo(3) << "Removing small features with the longest axis smaller than " << threshold * 100
               << "% of the total bounding box longest axis." << std::endl;
  } else {
    logInfo(3) << "Removing small features with longest axis shorter than " << threshold << "." << std::endl;
  }
  return removeSmallFeatures(status, *assetStack.back(), isFraction, threshold);
}

} // namespace tsnx
