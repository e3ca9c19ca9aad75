#pragma once
// The visibility-ratio analysis that write_info runs when info:analyzeAsset
// is on: copies of the asset decimated to fifteen face percentages (100, 90,
// ..., 10, then halving down to 0.3125), each copy's invisible triangles
// removed, and for each level the triangle count and the percentage of its
// triangles that stayed visible, written as a small plotting script.
#include <ostream>
#include <vector>

namespace tsnx {

class Asset;

// The face percentages of the analysis, in the order they are run.
std::vector<double> visibilityRatioLevels();

// Fills counts (triangles after decimation) and ratios (visible share in
// percent) level by level. Returns false, leaving the lists as far as they
// got, when a decimation fails; the asset itself is not changed.
bool analyzeVisibilityRatios(const Asset& asset, std::vector<double>& counts, std::vector<double>& ratios);

// The four-line matplotlib script of the two lists. The counts are left out
// when the lists differ in length; a value that is not finite is written as
// float('nan') so that the script still runs.
void writeVisibilityRatioScript(std::ostream& out, const std::vector<double>& counts,
                                const std::vector<double>& ratios);

} // namespace tsnx
