/*
 * Turns the caller's target size into a whole percentage and builds the array that runReduction
 * starts tsnx with. The percentage decides whether decimation options appear at all, while the
 * removal of hidden geometry is added independently of it.
 */
#include "ReductionArguments.h"

#include <cmath>
#include <limits>

namespace orv {
namespace {

std::string pathArgument(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

} // namespace

int targetPercentage(float targetSize) {
  const double size = targetSize;
  if (std::isnan(size)) return 100;
  // A size up to 1.0 is a fraction, above that a percentage: 0.5 and 50 both give 50, 1.0 gives
  // 100, but 1.5 gives 1.
  const double percentage = std::trunc(size <= 1.0 ? size * 100.0 : size);
  // The clamps come before the cast because converting an out-of-range double to int is undefined;
  // infinities end here too.
  if (percentage >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (percentage <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(percentage);
}

std::vector<std::string> reductionArguments(const std::string& programPath, const std::string& inputPath,
                                            const std::string& outputPath, float targetSize,
                                            bool removeHiddenGeometry, bool preserveUVs) {
  std::vector<std::string> arguments{programPath, "-i", pathArgument(inputPath)};
  const int percentage = targetPercentage(targetSize);
  // At 100 or more, NaN included, no decimation is asked for, so preserveUVs has no effect.
  if (percentage < 100) {
    arguments.insert(arguments.end(), {"-s", "decimation:preserveMaterialBorders", "true"});
    if (preserveUVs) arguments.insert(arguments.end(), {"-s", "decimation:preserveUVs", "true"});
    arguments.insert(arguments.end(), {"-d", "v:" + std::to_string(percentage) + "%"});
  }
  if (removeHiddenGeometry)
    arguments.insert(arguments.end(), {"-s", "compact:removeInvisibleGeometry", "true", "-s", "visibility:quality",
                                       "fast", "-c", "100%"});
  arguments.insert(arguments.end(), {"-e", pathArgument(outputPath)});
  return arguments;
}

} // namespace orv
