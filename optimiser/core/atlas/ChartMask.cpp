/*
 * Turns a chart into a pixel footprint. The mask size comes from the box of the UVs its corners
 * use, each UV triangle is stamped into the mask, the stamped area is grown by the padding, and
 * the rim is read from the grown result. The order matters, because the pixel count belongs to the
 * stamped area and the rim to the grown one. The growth functions rely on width and height
 * matching the mask array.
 */
#include "atlas/ChartMask.h"

#include <algorithm>
#include <cmath>

#include "atlas/ChartGeometry.h"
#include "atlas/TriangleCellSpans.h"

namespace tsn {
namespace {

constexpr double kMaxMaskPixels = 268435456.0; // 2^28

// Looks at the eight surrounding pixels, not at (x, y) itself. Positions outside the mask are
// skipped, so they count neither as chart nor as empty.
bool neighbourHolds(const std::vector<int>& mask, int width, int height, int x, int y, int wanted) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            if (mask[static_cast<std::size_t>(nx) + static_cast<std::size_t>(width) * ny] == wanted) return true;
        }
    }
    return false;
}

// Pixels along one axis: ceil(extent * scale), at least 1, plus 4 * padding;
// negative when the result is not usable.
double axisPixels(double low, double high, double scale, std::uint64_t padding) {
    // An extent of 0.25 at 100 pixels per unit with padding 3 gives 25 + 12 = 37. A zero extent
    // still gets one pixel before the padding is added.
    double pixels = std::ceil((high - low) * scale);
    if (!std::isfinite(pixels) || pixels < 0.0) return -1.0;
    if (pixels == 0.0) pixels = 1.0;
    return std::trunc(pixels + 4.0 * static_cast<double>(padding));
}

} // namespace

void rasterizeTriangleConservative(UVPoint a, UVPoint b, UVPoint c, const UVBox& rasterBox, std::vector<int>& mask,
                                   int width, double offset, int height, int& count, int value, int& minColumn,
                                   int& maxColumn, int& minRow, int& maxRow) {
    const double w = width, h = height;
    const double spanU = rasterBox.maxU - rasterBox.minU, spanV = rasterBox.maxV - rasterBox.minV;
    auto map = [&](UVPoint p) {
        return UVPoint{(p.u - rasterBox.minU) / spanU + offset / w, (p.v - rasterBox.minV) / spanV + offset / h};
    };
    const UVPoint t[3] = {map(a), map(b), map(c)};
    UVBox box;
    for (const UVPoint& p : t) {
        // A raster box of zero width or height makes the mapped point non-finite, and the triangle
        // is then dropped before anything is counted or written.
        if (!std::isfinite(p.u) || !std::isfinite(p.v)) return;
        box.extend(p.u, p.v);
    }
    // The limits are clamped while still doubles, so after the empty test the casts to int stay
    // inside the mask. With w = 10, u from 0.23 to 0.41 gives columns 2 to 5; visit then decides
    // pixel by pixel.
    const double firstX = std::max(0.0, std::trunc(box.minU * w));
    const double lastX = std::min(std::ceil(box.maxU * w), w - 1);
    const double firstY = std::max(0.0, std::trunc(box.minV * h));
    const double lastY = std::min(std::ceil(box.maxV * h), h - 1);
    if (firstX > lastX || firstY > lastY) return;
    auto visit = [&](int x, int y) {
        if (!cellTouchesTriangle(x, y, w, h, t, box.minU, box.minV, box.maxU, box.maxV)) return;
        minColumn = std::min(minColumn, x);
        maxColumn = std::max(maxColumn, x);
        minRow = std::min(minRow, y);
        maxRow = std::max(maxRow, y);
        int& pixel = mask[static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y];
        // Compared before the write, so a pixel shared by two triangles is counted once.
        if (pixel != value) ++count;
        pixel = value;
    };
    // Each pixel is tested once, so the result does not depend on the order
    // of the tests; a thin triangle's box is tested row by row near the
    // triangle only (TriangleCellSpans).
    const int columnFrom = static_cast<int>(firstX), columnTo = static_cast<int>(lastX);
    const int rowFrom = static_cast<int>(firstY), rowTo = static_cast<int>(lastY);
    const TriangleCellSpans spans(t, w, h);
    if (!spans.bounded()) {
        for (int x = columnFrom; x <= columnTo; ++x)
            for (int y = rowFrom; y <= rowTo; ++y) visit(x, y);
        return;
    }
    for (int y = rowFrom; y <= rowTo; ++y) {
        long first = 0, last = -1;
        spans.columns(y, columnFrom, columnTo, first, last);
        for (long x = first; x <= last; ++x) visit(static_cast<int>(x), y);
    }
}

void dilateMaskHalfStep(std::vector<int>& mask, int width, int height, int value, int emptyValue) {
    // The tests read this copy; reading the mask being written would let one pixel spread along
    // its whole row in a single pass. A lone value pixel at (2, 2) also fills (3, 2), (2, 3) and
    // (3, 3).
    const std::vector<int> copy = mask;
    auto at = [&](int x, int y) { return copy[static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int& pixel = mask[static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y];
            if (pixel != emptyValue) continue;
            if (at(x, y) == value || (x > 0 && at(x - 1, y) == value) || (y > 0 && at(x, y - 1) == value) ||
                (x > 0 && y > 0 && at(x - 1, y - 1) == value)) {
                pixel = value;
            }
        }
    }
}

namespace {

// Every pixel within [-low, high] of a value pixel along x (rows) or y
// (columns), from running counts: one pass per line, whatever the reach.
void growLines(std::vector<char>& set, int width, int height, bool alongX, std::uint64_t low, std::uint64_t high) {
    const int length = alongX ? width : height, lines = alongX ? height : width;
    const std::size_t step = alongX ? 1 : static_cast<std::size_t>(width);
    // prefix[i] counts the set pixels before i, so prefix[to + 1] - prefix[from] counts those in
    // from..to. The counts are complete before the second loop starts, which lets that loop
    // overwrite set in place.
    std::vector<int> prefix(static_cast<std::size_t>(length) + 1);
    for (int line = 0; line < lines; ++line) {
        const std::size_t first = alongX ? static_cast<std::size_t>(width) * line : static_cast<std::size_t>(line);
        for (int i = 0; i < length; ++i) {
            prefix[static_cast<std::size_t>(i) + 1] = prefix[static_cast<std::size_t>(i)] + set[first + step * i];
        }
        for (int i = 0; i < length; ++i) {
            // A pixel at i is reached from sources in [i - high, i + low].
            const long from = std::max<long>(0, static_cast<long>(i) - static_cast<long>(std::min<std::uint64_t>(high, length)));
            const long to = std::min<long>(length - 1, static_cast<long>(i) + static_cast<long>(std::min<std::uint64_t>(low, length)));
            set[first + step * i] = prefix[static_cast<std::size_t>(to) + 1] - prefix[static_cast<std::size_t>(from)] > 0;
        }
    }
}

} // namespace

void dilateMask(std::vector<int>& mask, int width, int height, std::uint64_t padding, int value, int emptyValue) {
    if (padding == 0 || width <= 0 || height <= 0) return;
    // A mask of only value and empty pixels grows by a box: floor(padding / 2)
    // rings of 3 x 3 growth reach that far in every direction, the half step
    // one more towards larger x and y. The box is separable, so rows and then
    // columns are grown once each instead of ring after ring over the whole
    // mask (which costs padding times the mask's size).
    const bool twoValued = value != emptyValue && std::all_of(mask.begin(), mask.end(), [&](int pixel) {
                               return pixel == value || pixel == emptyValue;
                           });
    if (twoValued) {
        std::vector<char> set(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i) set[i] = mask[i] == value;
        // Padding 5 gives reach 2 and further 3, so a lone pixel away from the border becomes a 6
        // x 6 block. The column pass works on the result of the row pass, which is what fills the
        // corners.
        const std::uint64_t reach = padding / 2, further = reach + padding % 2;
        growLines(set, width, height, true, reach, further);
        growLines(set, width, height, false, reach, further);
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = set[i] ? value : emptyValue;
        return;
    }
    // Other values block the growth: ring by ring.
    for (std::uint64_t ring = 0; ring < padding / 2; ++ring) {
        // A fresh copy for each ring limits growth to one pixel per ring. Only empty pixels are
        // filled, so the growth has to go round other values.
        const std::vector<int> copy = mask;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int& pixel = mask[static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y];
                if (pixel == emptyValue && neighbourHolds(copy, width, height, x, y, value)) pixel = value;
            }
        }
    }
    if (padding % 2 == 1) dilateMaskHalfStep(mask, width, height, value, emptyValue);
}

void rasterizeChartMask(const Chart& chart, int value, int emptyValue, std::vector<int>& mask, int& width,
                        int& height, double pixelsPerU, double pixelsPerV, int& count, std::uint64_t padding,
                        std::vector<MaskPixel>* edgePixels) {
    UVBox bounds;
    chartUVBounds(chart, bounds);
    const double w = axisPixels(bounds.minU, bounds.maxU, pixelsPerU, padding);
    const double h = axisPixels(bounds.minV, bounds.maxV, pixelsPerV, padding);
    count = 0;
    if (edgePixels != nullptr) edgePixels->clear();
    // The product is checked as a double before any cast. Both sides are at least 1 once the first
    // two tests pass, so a product within the limit also keeps each side within int.
    if (!(w > 0.0) || !(h > 0.0) || w * h > kMaxMaskPixels) {
        width = height = 0;
        mask.clear();
        return;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), emptyValue);

    // The box is rebuilt from whole pixels so that the rounded-up size does not stretch the chart:
    // 0.253 units at 100 pixels per unit without padding gives 26 pixels and a box 0.26 wide.
    const double endU = bounds.minU + width / pixelsPerU, endV = bounds.minV + height / pixelsPerV;
    const UVBox rasterBox{std::min(bounds.minU, endU), std::min(bounds.minV, endV), std::max(bounds.minU, endU),
                          std::max(bounds.minV, endV)};
    int minColumn = 2147483647, minRow = 2147483647, maxColumn = -2147483647, maxRow = -2147483647;
    // Half the padding stays free before the chart to take the growth towards smaller x and y.
    // With padding 4 the chart starts at column 2 and grows back to column 0; the 4 * padding in
    // the size leaves room on the far side.
    const double offset = static_cast<double>(padding) / 2.0;
    for (std::size_t k = 0; k + 2 < chart.uvIndices.size(); k += 3) {
        UVPoint p[3];
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t i = chart.uvIndices[k + j];
            p[j] = {chart.uvs[2 * i], chart.uvs[2 * i + 1]};
        }
        rasterizeTriangleConservative(p[0], p[1], p[2], rasterBox, mask, width, offset, height, count, value,
                                      minColumn, maxColumn, minRow, maxRow);
    }
    dilateMask(mask, width, height, padding, value, emptyValue);
    if (edgePixels == nullptr) return;
    // A chart pixel on the mask's border is listed only when an empty pixel inside the mask
    // touches it. The list comes out ordered by x, then y.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (mask[static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y] != value) continue;
            if (neighbourHolds(mask, width, height, x, y, emptyValue)) edgePixels->emplace_back(x, y);
        }
    }
}

} // namespace tsn
