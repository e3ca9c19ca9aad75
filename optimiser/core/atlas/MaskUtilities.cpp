/*
 * Draws charts into pixel grids and grows, pads and inspects those grids. Both chart rasterisers
 * walk the triangles through forTriangles; one writes a value into a caller's int mask, the other
 * sizes and fills a byte mask of its own. Grids are stored row by row and indexed through at,
 * which checks no bounds, so callers clip coordinates first. The growth steps read from a snapshot
 * while they write.
 */
#include "atlas/MaskUtilities.h"

#include <algorithm>
#include <cmath>

#include "atlas/ChartGeometry.h"
#include "geometry/Predicates2D.h"

namespace tsn {
namespace {

// The product is formed in std::size_t, so large masks do not overflow int. x and y must not be
// negative.
std::size_t at(int x, int y, int width) { return static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y; }

// Takes indices in threes and ignores an incomplete triple at the end; uvs holds u and v
// alternately.
template <typename Visit>
void forTriangles(const Chart& chart, Visit visit) {
    for (std::size_t k = 0; k + 2 < chart.uvIndices.size(); k += 3) {
        UVPoint p[3];
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t i = chart.uvIndices[k + j];
            p[j] = {chart.uvs[2 * i], chart.uvs[2 * i + 1]};
        }
        visit(p);
    }
}

} // namespace

// A mask whose size does not match, or a chart that marks no cell, leaves touched and edgePixels
// empty. The mask grows by twice the margin but touched by the margin alone: with margin 2 and a
// leftmost cell at 5, growth may reach column 1 while touched starts at 3.
void rasterizeChartIntoMask(const Chart& chart, int value, int emptyValue, std::vector<int>& mask, int width,
                            int height, const UVBox& rasterBox, std::uint64_t margin, PixelRectangle& touched,
                            std::vector<MaskPixel>* edgePixels) {
    touched = PixelRectangle{};
    if (edgePixels != nullptr) edgePixels->clear();
    if (width <= 0 || height <= 0 || mask.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return;
    }
    int minX = 2147483647, minY = 2147483647, maxX = -2147483647, maxY = -2147483647, count = 0;
    forTriangles(chart, [&](const UVPoint* p) {
        rasterizeTriangleConservative(p[0], p[1], p[2], rasterBox, mask, width, 0.0, height, count, value, minX, maxX,
                                      minY, maxY);
    });
    dilateMask(mask, width, height, 2 * margin, value, emptyValue);
    if (minX > maxX) return;
    // Capped before the cast so that a huge margin still fits an int.
    const int m = static_cast<int>(std::min<std::uint64_t>(margin, 1u << 30));
    touched = {std::max(0, minX - m), std::max(0, minY - m), std::min(width - 1, maxX + m),
               std::min(height - 1, maxY + m)};
    if (edgePixels == nullptr) return;
    for (int x = touched.minX; x <= touched.maxX; ++x) {
        for (int y = touched.minY; y <= touched.maxY; ++y) {
            if (mask[at(x, y, width)] != value) continue;
            // Cells beyond the mask are not counted as empty, so a filled cell at the mask's
            // border is listed just when an empty cell inside the mask touches it.
            if (countNeighbourCells(mask, width, height, x, y, emptyValue, false) > 0) edgePixels->emplace_back(x, y);
        }
    }
}

// Turns and scales a copy, so the chart itself stays unchanged. On a box that is not finite, is
// inverted or needs too many pixels, the mask is empty and width, height and minimum are zero.
void rasterizeChartByteMask(const Chart& chart, double angle, double scale, std::vector<std::uint8_t>& mask,
                            int& width, int& height, UVPoint& minimum) {
    Chart turned;
    turned.uvIndices = chart.uvIndices;
    turned.uvs = chart.uvs;
    rotateUVs(turned.uvs, angle);
    for (double& x : turned.uvs) x *= scale;
    UVBox box;
    chartUVBounds(turned, box);
    const double w = std::ceil(box.maxU - box.minU), h = std::ceil(box.maxV - box.minV);
    mask.clear();
    width = height = 0;
    minimum = {0.0, 0.0};
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0 || (std::max(w, 1.0) * std::max(h, 1.0)) > 268435456.0) {
        return;
    }
    // A flat chart still gets one row or column: a box of 2.3 by 0 gives a 3 x 1 mask.
    width = std::max(1, static_cast<int>(w));
    height = std::max(1, static_cast<int>(h));
    minimum = {box.minU, box.minV};
    mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    forTriangles(turned, [&](const UVPoint* p) {
        UVBox tb;
        // Bounds relative to the box corner serve as pixel indices, while the centre below is
        // shifted back to the triangle's coordinates. In a box exactly 3 wide, maxU 3 is clamped
        // to column 2.
        for (int j = 0; j < 3; ++j) tb.extend(p[j].u - box.minU, p[j].v - box.minV);
        const int x0 = std::max(0, static_cast<int>(std::floor(tb.minU))), x1 = std::min(width - 1, static_cast<int>(tb.maxU));
        const int y0 = std::max(0, static_cast<int>(std::floor(tb.minV))), y1 = std::min(height - 1, static_cast<int>(tb.maxV));
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                const UVPoint centre{box.minU + x + 0.5, box.minV + y + 0.5};
                // A small tolerance sets centres that lie on a shared edge.
                if (pointInTriangle2D(centre, p[0], p[1], p[2], 1e-9)) {
                    mask[at(x, y, width)] = 1;
                }
            }
        }
    });
}

// The added frame is as wide as the growth, so no grown pixel is lost at the rim: a single set
// pixel with border 2 becomes a full 5 x 5 block.
void padByteMask(std::vector<std::uint8_t>& mask, int& width, int& height, int border) {
    if (border <= 0) return;
    const int w = width + 2 * border, h = height + 2 * border;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) padded[at(x + border, y + border, w)] = mask[at(x, y, width)];
    }
    for (int step = 0; step < border; ++step) {
        // Reading from a copy limits each step to one ring; reading padded itself would smear
        // pixels along the scan direction.
        const std::vector<std::uint8_t> copy = padded;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (padded[at(x, y, w)] != 0) continue;
                for (int dy = -1; dy <= 1 && padded[at(x, y, w)] == 0; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h && copy[at(nx, ny, w)] != 0) {
                            padded[at(x, y, w)] = 1;
                            break;
                        }
                    }
                }
            }
        }
    }
    mask.swap(padded);
    width = w;
    height = h;
}

void drawMaskSegment(std::vector<std::uint8_t>& image, int size, UVPoint a, UVPoint b) {
    if (size <= 0) return;
    const double s = size;
    const double x0 = a.u * s, y0 = a.v * s, x1 = b.u * s, y1 = b.v * s;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    // Sample the segment at least twice per pixel it spans.
    const double span = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
    // From x 16 to 48 the span is 32, which gives 65 steps. The second limit bounds the work for
    // segments that reach far outside the image.
    const std::size_t steps = static_cast<std::size_t>(std::min(2.0 * span + 1.0, 4.0 * s + 1.0));
    for (std::size_t i = 0; i <= steps; ++i) {
        const double t = steps == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(steps);
        const int x = static_cast<int>(std::floor(x0 + t * (x1 - x0)));
        const int y = static_cast<int>(std::floor(y0 + t * (y1 - y0)));
        if (x >= 0 && y >= 0 && x < size && y < size) image[at(x, y, size)] = 255;
    }
}

// A pixel is part of its own neighbourhood, so other non-zero values also turn into 255.
void dilateByteMask(std::vector<std::uint8_t>& image, int size) {
    const std::vector<std::uint8_t> copy = image;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool any = false;
            for (int dy = -1; dy <= 1 && !any; ++dy) {
                for (int dx = -1; dx <= 1 && !any; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    any = nx >= 0 && ny >= 0 && nx < size && ny < size && copy[at(nx, ny, size)] != 0;
                }
            }
            if (any) image[at(x, y, size)] = 255;
        }
    }
}

int countNeighbourCells(const std::vector<int>& mask, int width, int height, int x, int y, int value,
                        bool countOthers) {
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const bool holds = mask[at(nx, ny, width)] == value;
            // The inequality flips the test when countOthers is set. At a corner of a larger mask
            // four cells are looked at, so the count is at most 4.
            count += holds != countOthers ? 1 : 0;
        }
    }
    return count;
}

} // namespace tsn
