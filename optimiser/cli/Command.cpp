/*
 * Holds the shared asset stack and the default compatibility check, which refuses an asset at its
 * first non-triangular mesh.
 */
#include "cli/Command.h"

#include "asset/Asset.h"

namespace tsnx {

std::vector<std::shared_ptr<Asset>> assetStack;

bool KELDCommand::isCompatible(const Asset& topAsset, std::string& reason) const {
  for (const auto& mesh : topAsset.meshes) {
    if (mesh && mesh->nonTriangular) {
      reason = "Only supports triangle meshes.";
      return false;
    }
  }
  return true;
}

} // namespace tsnx
