#pragma once
// Placing all charts of a list into one atlas over the unit square, each
// chart scaled by its weight, with the metrics of the result.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Metrics.h"
#include "base/ProgressUpdate.h"
#include "base/Status.h"
#include "facade/AtlasParams.h"

#include <cstdint>

namespace tsn {

// Code 1 for a padding outside [0, 1). Records "packingEfficiency" (covered
// fraction of the unit square) and "t_packing" (seconds) into metrics.
Status packCharts(const DoubleVector& weights, ChartList& charts, const PackingParams& params,
                  CommonProgressUpdate* progress, Metrics* metrics);

// Weights are the charts' 3D areas over positions.
Status packChartsBy3DArea(ChartList& charts, const DoubleVector& positions, const PackingParams& params,
                          CommonProgressUpdate* progress, Metrics* metrics);

// One atlas: every chart's atlas index 0, count 1 (with a warning). Code 1
// for a padding outside [0, 1) or an aspect outside [2^-10, 1024].
Status packChartsSingleAtlas(ChartList& charts, const DoubleVector& weights, const PackingParams& params,
                             UIntVector& atlasIndices, std::uint32_t& atlasCount, CommonProgressUpdate* progress);

// Sum of the absolute UV areas of every chart triangle.
double chartsUVArea(const ChartList& charts);

// The two power-of-two grid dimensions (product 2^16) of the hierarchy
// packer for an aspect; returns the exponent (within [0, 16]) and leaves both
// untouched for aspect 1.
double atlasGridForAspect(std::uint32_t& first, std::uint32_t& second, double aspect);

} // namespace tsn
