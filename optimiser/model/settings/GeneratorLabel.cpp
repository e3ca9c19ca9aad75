/*
 * Joins fixed text around the core's version string.
 */
#include "settings/GeneratorLabel.h"
#include "base/CoreServices.h"

namespace tsnx {

std::string getGeneratorLabel() { return "Created by Tessoran v" + tsn::getVersion() + " | https://www.tessoran.com"; }

} // namespace tsnx
