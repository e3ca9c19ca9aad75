#pragma once
// Further raster utilities beside the packing masks: rasterising into a
// caller's mask, byte masks of turned and scaled charts, padding, segment
// drawing, byte growth and neighbour counts.
#include "atlas/ChartMask.h"
#include "base/HandleLists.h"

#include <cstdint>
#include <vector>

namespace tsn {

struct PixelRectangle {
    int minX = 0, minY = 0, maxX = -1, maxY = -1; // inclusive; empty when max < min
};

// Rasterises the chart into the given W x H mask over rasterBox (offset 0),
// grows the footprint by 2 * margin rings and reports the touched pixel
// rectangle grown by the margin and clamped to the mask, and the edge pixels
// inside it (when edgePixels is given).
void rasterizeChartIntoMask(const Chart& chart, int value, int emptyValue, std::vector<int>& mask, int width,
                            int height, const UVBox& rasterBox, std::uint64_t margin, PixelRectangle& touched,
                            std::vector<MaskPixel>* edgePixels);

// One byte per pixel (1 where the pixel centre lies in a triangle) of the
// chart turned by angle and scaled by scale pixels per unit; width, height
// and the turned and scaled UV box's minimum corner are reported.
void rasterizeChartByteMask(const Chart& chart, double angle, double scale, std::vector<std::uint8_t>& mask,
                            int& width, int& height, UVPoint& minimum);

// Adds border pixels on every side and grows the set pixels border times by
// a 3 x 3 step.
void padByteMask(std::vector<std::uint8_t>& mask, int& width, int& height, int border);

// Sets to 255 every pixel of the size x size image the segment (given in the
// unit box) passes through.
void drawMaskSegment(std::vector<std::uint8_t>& image, int size, UVPoint a, UVPoint b);

// One 3 x 3 growth step of a size x size image: 255 where any pixel of the
// neighbourhood is non-zero.
void dilateByteMask(std::vector<std::uint8_t>& image, int size);

// Cells of the clipped 3 x 3 neighbourhood of (x, y), the cell itself
// included, that hold value (or, with countOthers, that do not).
int countNeighbourCells(const std::vector<int>& mask, int width, int height, int x, int y, int value,
                        bool countOthers);

} // namespace tsn
