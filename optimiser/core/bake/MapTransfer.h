#pragma once
// Baking maps from a source mesh onto the target's UV layout: every texel
// casts sub-texel samples into the layout, each sample that lands on a
// target triangle (or its seam gutter) is transferred to the source along
// the target normal and sampled for every map; the texel gets the mean (a
// robust mean for tangent-space normals) and its coverage is set.
#include "bake/BakeContext.h"
#include "base/ProgressUpdate.h"
#include "image/Color.h"

#include <array>
#include <utility>
#include <vector>

namespace tsn {

// The sub-texel positions (texel units from the lower corner) of the
// standard multisample patterns of 1, 2, 4, 8 and 16 samples: the largest
// not above count (0 gives 1).
std::vector<std::pair<double, double>> makeSamplePattern(std::uint64_t count);

// Samples every map at a transferred sample and appends the values, moved
// up by each map's channel offset, to the map's list.
void accumulateMapSamples(const BakeContext& context, const TexelSample& sample,
                          std::vector<std::vector<Color>>& lists);

// The mean of the entries (the list padded with (0, 0, 1, 1) to n entries)
// whose direction lies within 60 degrees of the plain mean's.
Color averageTangentNormals(const std::vector<Color>& list, std::size_t n);

// The largest gutter depth below the chart plane that still counts:
// -0.1 x min(2^-9, 2 x min(1/width, 1/height)).
double gutterLimit(std::uint64_t width, std::uint64_t height);

// Bakes every map of the context into its output (all width x height) and
// writes coverage 255 for each texel the texel pass filled. displacement
// range is widened by every signed transfer distance. Sets probeOffset to
// D / 100. Outputs of 2^31 texels or more are refused with an error log and
// nothing written; skip returns at once. An exception thrown by the progress
// object reaches the caller after the parallel loop.
void transferMaps(BakeContext& context, std::array<double, 2>& displacementRange, CommonProgressUpdate* progress,
                  bool skip);

} // namespace tsn
