/*
 * Measures how much of an asset stays visible as it is simplified, and writes the result as a
 * plotting script. Each level decimates its own copy, counts triangles, removes the invisible ones
 * and counts again. The two lists grow in step, so equal indices describe the same level.
 */
#include "cli/VisibilityRatioAnalysis.h"

#include <cmath>

#include "asset/Asset.h"
#include "base/Metrics.h"
#include "mesh/Mesh.h"
#include "operations/DecimationOperation.h"
#include "operations/InvisibleGeometryRemoval.h"

namespace tsnx {
namespace {

double triangleCount(const Asset& asset) {
  double count = 0;
  for (const auto& mesh : asset.meshes) {
    if (mesh) count += double(mesh->triangleCount());
  }
  return count;
}

void writeList(std::ostream& out, const std::vector<double>& values) {
  out << "[";
  for (double value : values) {
    if (std::isfinite(value)) {
      // Python accepts the comma left after the last value.
      out << value << ",";
    } else {
      out << "float('nan'),";
    }
  }
  out << "]";
}

} // namespace

std::vector<double> visibilityRatioLevels() {
  std::vector<double> levels;
  double percent = 100.0;
  for (int pass = 0; pass < 15; ++pass) {
    levels.push_back(percent);
    // At 10, 10 - 10 is not above 0.1, so halving takes over: 5, 2.5, 1.25, 0.625, 0.3125.
    percent = percent - 10.0 > 0.1 ? percent - 10.0 : percent * 0.5;
  }
  return levels;
}

bool analyzeVisibilityRatios(const Asset& asset, std::vector<double>& counts, std::vector<double>& ratios) {
  const int level = visibilityQualityLevel();
  for (double percent : visibilityRatioLevels()) {
    Asset copy;
    // A fresh copy keeps each percentage relative to the full asset instead of compounding with
    // the previous level.
    copyAsset(asset, copy);
    const DecimationTarget target{3, percent, false, 1.0};
    DecimationResult result;
    tsn::Metrics decimation;
    tsn::Metrics::create(decimation);
    if (!decimateAsset(copy, target, result, &decimation, nullptr).ok()) return false;
    const double before = triangleCount(copy);
    tsn::Metrics visibility;
    tsn::Metrics::create(visibility);
    (void)removeInvisibleGeometry(copy, level, &visibility, nullptr);
    const double after = triangleCount(copy);
    counts.push_back(before);
    // A level without triangles has no share to give.
    ratios.push_back(before > 0 ? after / before * 100.0 : std::nan(""));
  }
  return true;
}

void writeVisibilityRatioScript(std::ostream& out, const std::vector<double>& counts,
                                const std::vector<double>& ratios) {
  out << "import matplotlib.pyplot as plt\n";
  out << "plt.plot(";
  if (counts.size() == ratios.size()) {
    writeList(out, counts);
    out << ", ";
  }
  writeList(out, ratios);
  out << ")\n";
  // Counts fall from level to level, so the inverted axis runs from the full model on the left to
  // the coarsest.
  out << "plt.gca().invert_xaxis()\n";
  out << "plt.show()\n";
}

} // namespace tsnx
