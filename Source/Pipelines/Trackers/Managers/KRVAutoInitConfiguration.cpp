/*
 * Overrides the matcher's default threshold whenever a configuration is constructed.
 */
#include "Managers/KRVAutoInitConfiguration.h"

namespace KRV {

AutoInitConfiguration::AutoInitConfiguration() { matching.threshold = 0.7f; }

}  // namespace KRV
