#include "cli/Command.h"

namespace tsnx {

std::vector<std::shared_ptr<Asset>> assetStack;

// Refusing non-triangular meshes needs the asset's mesh list; until the asset
// model exists every asset is accepted.
bool KELDCommand::isCompatible(const Asset&, std::string&) const { return true; }

} // namespace tsnx
