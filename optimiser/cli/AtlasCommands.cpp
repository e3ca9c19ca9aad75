#include "cli/AtlasCommands.h"

#include "asset/Asset.h"
#include "operations/UnwrapOperation.h"
#include "settings/Logging.h"
#include "settings/Progress.h"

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
