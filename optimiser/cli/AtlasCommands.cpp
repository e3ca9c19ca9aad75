#include "cli/AtlasCommands.h"

#include "asset/Asset.h"
#include "operations/BakePipeline.h"
#include "operations/UnwrapOperation.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"

namespace tsnx {

std::shared_ptr<Asset> assetAt(std::size_t position) {
  if (assetStack.empty()) {
    logError(1) << "Unable to access asset list at index " << position << ": Asset list is empty!" << std::endl;
    return nullptr;
  }
  if (position >= assetStack.size()) {
    logError(1) << "Unable to access asset list at index " << position << ": Index too large!" << std::endl;
    return nullptr;
  }
  return assetStack[position];
}

tsn::Status UnwrapCMD::execute(tsn::Metrics& metrics) {
  logInfo(3) << "Executing unwrapping command." << std::endl;
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "Unable to create UV atlas: no asset given.");
  }
  ConsoleProgressBar bar;
  const tsn::Status status = unwrapAsset(*assetStack.back(), &metrics, &bar);
  logInfo(3) << "Done." << std::endl;
  return status;
}

tsn::Status BakeMapsCommand::execute(tsn::Metrics&) {
  logInfo(3) << "Baking textures for current mesh, using data from previously loaded mesh. " << std::endl;
  if (assetStack.size() < 2) {
    return tsn::Status(tsn::Status::Error, "There must be at least two meshes for transferring attributes.");
  }
  const std::shared_ptr<Asset> target = assetStack.back();
  const std::shared_ptr<Asset> source = assetAt(assetStack.size() - 2);
  if (!source || !target) {
    return tsn::Status(tsn::Status::Error, "There must be at least two meshes for transferring attributes.");
  }
  ConsoleProgressBar bar;
  const bool showBar = getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3;
  return bakeMapsForAllMeshes(*source, *target, SlotResolutionMap{}, showBar ? &bar : nullptr);
}

tsn::Status TriangulateCMD::execute(tsn::Metrics&) {
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "Unable to triangulate: no mesh available.");
  }
  logInfo(3) << "Triangulating mesh." << std::endl;
  bool changed = false;
  for (const auto& mesh : assetStack.back()->meshes) {
    if (!mesh || mesh->nonTriangular == 0) continue;
    mesh->polygonIds.clear();
    mesh->nonTriangular = 0;
    changed = true;
  }
  if (!changed) {
    logWarning(2) << "Triangulate was called on an already triangulated mesh. This had no effect." << std::endl;
  }
  return tsn::Status();
}

} // namespace tsnx
