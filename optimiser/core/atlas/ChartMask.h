#pragma once
// Pixel footprints of charts for the packers: a chart's UV triangles are
// rasterised conservatively into an integer mask at the atlas resolution,
// grown by the padding, and the pixels on the footprint's rim are listed.
#include "base/HandleLists.h"
#include "geometry/Predicates2D.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tsn {

using MaskPixel = std::pair<int, int>; // (x, y)

// The mask is W x H values, pixel (x, y) at x + W * y: value where the chart
// is, emptyValue elsewhere. W and H are the chart's UV box times the pixels
// per unit (at least 1 each) plus 4 * padding. count receives the number of
// distinct pixels the triangles touch before growth. A chart box that is not
// finite, or a mask of more than 2^28 pixels, gives W = H = 0, an empty mask,
// a count of 0 and no edge pixels.
void rasterizeChartMask(const Chart& chart, int value, int emptyValue, std::vector<int>& mask, int& width,
                        int& height, double pixelsPerU, double pixelsPerV, int& count, std::uint64_t padding,
                        std::vector<MaskPixel>* edgePixels);

// Sets every pixel of the W x H mask that the triangle touches, the mask
// covering the raster box with the triangle shifted by offset pixels. count
// grows by the pixels that did not hold the value yet; the trackers widen to
// the touched columns and rows.
void rasterizeTriangleConservative(UVPoint a, UVPoint b, UVPoint c, const UVBox& rasterBox, std::vector<int>& mask,
                                   int width, double offset, int height, int& count, int value, int& minColumn,
                                   int& maxColumn, int& minRow, int& maxRow);

// floor(padding / 2) rings of 3 x 3 growth, then a half step when padding is odd.
void dilateMask(std::vector<int>& mask, int width, int height, std::uint64_t padding, int value, int emptyValue);
// One ring of growth towards larger x and y only.
void dilateMaskHalfStep(std::vector<int>& mask, int width, int height, int value, int emptyValue);

} // namespace tsn
