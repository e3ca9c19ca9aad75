#pragma once
// Bake resolutions of 32 for every map, put before a test's own tsnx
// arguments, so that compactions with bakes stay short under the sanitizers.

#include <string>
#include <vector>

namespace tsnx::testing {

inline const std::vector<std::string> kSmallBakes = {
    "-s", "baking:baseColorMapResolution", "32", "-s", "baking:normalMapResolution",    "32",
    "-s", "baking:genericMapResolution",   "32", "-s", "baking:metallicMapResolution",  "32",
    "-s", "baking:roughnessMapResolution", "32", "-s", "baking:occlusionMapResolution", "32",
    "-s", "baking:emissiveMapResolution",  "32"};

inline std::vector<std::string> withSmallBakes(std::vector<std::string> args) {
  args.insert(args.begin(), kSmallBakes.begin(), kSmallBakes.end());
  return args;
}

}  // namespace tsnx::testing
