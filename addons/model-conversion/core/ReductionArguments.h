#pragma once
// The argument array of one reduction run of tsnx.

#include <string>
#include <vector>

namespace orv {

// The target percentage: targetSize x 100 when it is at most 1.0, else
// targetSize, truncated toward zero. Computed in double precision: NaN counts
// as 100 and values beyond the 32-bit range are clamped into it.
int targetPercentage(float targetSize);

// program, -i, input, [-s decimation:preserveMaterialBorders true [-s
// decimation:preserveUVs true] -d v:<p>%] when p < 100 (the texture
// coordinates kept when preserveUVs is set), [-s compact:removeInvisibleGeometry true -s
// visibility:quality fast -c 100%] when hidden geometry is removed, -e,
// output. Each path is one element; a path beginning with "-" is given as
// "./" and the path, so that tsnx does not read it as an option.
std::vector<std::string> reductionArguments(const std::string& programPath, const std::string& inputPath,
                                            const std::string& outputPath, float targetSize,
                                            bool removeHiddenGeometry, bool preserveUVs = false);

} // namespace orv
