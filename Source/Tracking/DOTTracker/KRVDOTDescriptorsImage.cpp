/*
 * Turns a magnitude and orientation image pair into a grid of one-byte cell descriptors, and can
 * rotate such a grid or draw it. The constructor centres the grid, fills the cells from a working
 * copy of the magnitudes and finally lets addBorder pad the result, which also changes width and
 * height to the padded size. Later calls therefore index the descriptors with the padded width,
 * and subtract the border to get back to image pixels.
 */
#include "DOTTracker/KRVDOTDescriptorsImage.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Base/KRVException.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVLine.h"

namespace KRV {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Turns the seven orientation bits cyclically by three places and keeps bit 7. A quarter turn is
// 3.5 bins of 180 / 7 degrees, so three is a whole-bin approximation. Bits 0 to 3 move up to 3 to
// 6 and bits 4 to 6 wrap to 0 to 2: 17 (bits 0 and 4) becomes 9 (bits 3 and 0).
uint8_t rotateBits(uint8_t b) {
  if ((b & 127) == 0) return b;
  return static_cast<uint8_t>(((b >> 4) & 7) | (b & 0x80) | ((b << 3) & 0x78));
}
}  // namespace

DOTDescriptorsImage::DOTDescriptorsImage(const ImageFLOAT& magnitude, const ImageFLOAT& orientation, int cell,
                                         int orientationsPerCell, int borderCellsX, int borderCellsY,
                                         float threshold, float levelScale)
    : scale(levelScale), cellSize(cell) {
  if (cell < 1) throw std::invalid_argument("DOTDescriptorsImage: cell size must be at least 1");
  if (borderCellsX < 0 || borderCellsY < 0) throw std::invalid_argument("DOTDescriptorsImage: negative border");
  if (magnitude.getWidth() != orientation.getWidth() || magnitude.getHeight() != orientation.getHeight())
    throw InternalError("DOTDescriptorsImage: magnitude and orientation images differ in size");
  const int imageWidth = static_cast<int>(magnitude.getWidth());
  const int imageHeight = static_cast<int>(magnitude.getHeight());
  // At least two pixels per direction stay outside the cells. An image 168 pixels wide with cells
  // of 7 gets 166 / 7 = 23 cells, and the 7 pixels left over give an offset of 3.
  const int cellsX = imageWidth >= 2 ? (imageWidth - 2) / cell : 0;
  const int cellsY = imageHeight >= 2 ? (imageHeight - 2) / cell : 0;
  offsetX = (imageWidth - cellsX * cell) / 2;
  offsetY = (imageHeight - cellsY * cell) / 2;
  width = cellsX;
  height = cellsY;

  const std::size_t pixels = std::size_t(imageWidth) * std::size_t(imageHeight);
  // The magnitudes are copied because the suppression of strong pixels further down writes to
  // them; the input image stays as it is.
  magnitudes = DOTBuffers::allocateFloats(pixels);
  if (pixels > 0) std::memcpy(magnitudes.get(), magnitude.getPixels(), pixels * sizeof(float));
  DOTBuffers::ByteBuffer cells = DOTBuffers::allocateBytes(std::size_t(cellsX) * std::size_t(cellsY));

  const float* orientations = pixels > 0 ? &orientation.getPixels()[0].value : nullptr;
  const uint8_t reliability = static_cast<uint8_t>(1u << (binCount - 1));
  for (int j = 0; j < cellsY; ++j) {
    for (int i = 0; i < cellsX; ++i) {
      const std::size_t origin = std::size_t(offsetY + j * cell) * imageWidth + std::size_t(offsetX + i * cell);
      float* region = magnitudes.get() + origin;
      const float* regionOrientation = orientations + origin;
      uint8_t& byte = cells[std::size_t(j) * cellsX + i];
      const int passes = orientationsPerCell < 1 ? 0 : orientationsPerCell;
      for (int pass = 0; pass < passes; ++pass) {
        int mx = 0, my = 0;
        // The result is never below the smallest normal float, so a threshold of 0 or less never
        // sets the reliability bit.
        const float strongest = DOTBuffers::maxWithPosition(region, imageWidth, cell, cell, mx, my);
        if (threshold > strongest) {
          // Further passes would meet the same magnitudes, so the loop ends here. If this happens
          // after an earlier pass, the byte holds that pass's orientation bit as well as the
          // reliability bit.
          byte |= reliability;
          break;
        }
        // The orientation histogram of the cell (as computeOrientationHistogram
        // counts it) and its largest bin without the reliability bin.
        int histogram[8] = {};
        for (int r = 0; r < cell; ++r) {
          const float* m = region + std::size_t(r) * imageWidth;
          const float* o = regionOrientation + std::size_t(r) * imageWidth;
          for (int c = 0; c < cell; ++c) {
            if (!(m[c] >= threshold) || !std::isfinite(m[c])) continue;
            int degrees = 0;
            const int b = quantizeOrientation(o[c], static_cast<uint32_t>(binCount), degrees);
            if (b >= 0) ++histogram[b];
          }
        }
        int bin = 0;
        // Bin 7 belongs to the reliability bit and is left out. The strict comparison lets the
        // lowest of equally full bins win.
        for (int b = 1; b < binCount - 1; ++b)
          if (histogram[b] > histogram[bin]) bin = b;
        byte |= static_cast<uint8_t>(1u << bin);
        // This is the start value of maxWithPosition, which looks for strictly larger values, so
        // the pixel can't be the strongest again. With a single pass the working copy keeps the
        // input magnitudes.
        if (passes >= 2) region[std::size_t(my) * imageWidth + mx] = 1.1754944e-38f;
      }
    }
  }
  descriptors = addBorder(cells.get(), borderCellsX, borderCellsY);
}

DOTDescriptorsImage::~DOTDescriptorsImage() = default;

DOTBuffers::ByteBuffer DOTDescriptorsImage::addBorder(const uint8_t* source, int newBorderX, int newBorderY) {
  const int paddedWidth = width + 2 * newBorderX;
  const int paddedHeight = height + 2 * newBorderY;
  DOTBuffers::ByteBuffer padded = DOTBuffers::allocateBytes(std::size_t(paddedWidth) * std::size_t(paddedHeight));
  // Copies with the unpadded width and height, which is why the members are updated only after the
  // loop. With a 23-cell wide grid and borders of 2 and 1, rows become 27 bytes long and the first
  // source cell lands at 1 · 27 + 2 = 29.
  for (int j = 0; j < height; ++j)
    std::memcpy(padded.get() + std::size_t(j + newBorderY) * paddedWidth + newBorderX,
                source + std::size_t(j) * width, std::size_t(width));
  borderX = newBorderX;
  borderY = newBorderY;
  width = paddedWidth;
  height = paddedHeight;
  return padded;
}

void DOTDescriptorsImage::rotate(uint8_t* data, int mode) const {
  if (mode < 1 || mode > 3) throw std::invalid_argument("DOTDescriptorsImage::rotate: mode must be 1, 2 or 3");
  const int w = width;
  const int h = height;
  // Cells move to places that have not been read yet, so the source has to be a copy.
  const std::vector<uint8_t> copy(data, data + std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t b = copy[std::size_t(y) * w + x];
      switch (mode) {
        case 1:
          // The top left cell goes to the bottom left, a counterclockwise quarter turn as
          // displayed. In modes 1 and 3 the result has rows of h cells and w rows, while
          // getWidth() and getHeight() stay unchanged, so the caller must swap them when reading
          // data.
          data[std::size_t(w - 1 - x) * h + y] = rotateBits(b);
          break;
        case 2:
          // A half turn maps an orientation over 180 degrees onto itself, so the byte is moved
          // without turning its bits.
          data[std::size_t(w) * (h - 1 - y) + (w - 1 - x)] = b;
          break;
        default:
          // The clockwise counterpart of mode 1: the top left cell goes to the top right. The bits
          // turn the same way, as the two directions differ by a half turn.
          data[std::size_t(x) * h + (h - 1 - y)] = rotateBits(b);
          break;
      }
    }
}

std::shared_ptr<GeometryContainer> DOTDescriptorsImage::createDebugGeometry() const {
  auto geometry = std::make_shared<GeometryContainer>();
  if (!descriptors) return geometry;
  const double c = cellSize;
  // offsetX and offsetY locate the first cell inside the border, so the padded grid starts borderX
  // and borderY cells earlier, possibly at negative image coordinates.
  const double x0 = offsetX - borderX * c;
  const double y0 = offsetY - borderY * c;
  for (int j = 0; j <= height; ++j) {
    const double y = (j - borderY) * c + offsetY;
    auto* line = new Line(x0, y, x0 + width * c, y);
    line->setColor(0, 0, 50);
    geometry->push_back(line);
  }
  for (int i = 0; i <= width; ++i) {
    const double x = (i - borderX) * c + offsetX;
    auto* line = new Line(x, y0, x, y0 + height * c);
    line->setColor(0, 0, 50);
    geometry->push_back(line);
  }
  const double half = c / 2.0;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const uint8_t b = descriptors[std::size_t(j) * width + i];
      const double cx = (i - borderX) * c + offsetX + half;
      const double cy = (j - borderY) * c + offsetY + half;
      for (int k = 0; k < binCount; ++k) {
        if (!(b & (1u << k))) continue;
        if (k < 7) {
          // Adding 90 degrees draws the needle at right angles to the gradient, thus along the
          // edge. Bin 0 points along y, bin 1 lies about 25.7 degrees further.
          const double theta = (k * 180.0 / (binCount - 1) + 90.0) * kPi / 180.0;
          auto* needle = new Line(cx, cy, cx + half * std::cos(theta), cy + half * std::sin(theta));
          needle->setColor(0, 128, 255);
          geometry->push_back(needle);
          auto* circle = new Circle(cx, cy, half);
          circle->setColor(0, 128, 255);
          geometry->push_back(circle);
        } else {
          auto* circle = new Circle(cx, cy, half);
          circle->setColor(0, 0, 64);
          geometry->push_back(circle);
        }
      }
    }
  return geometry;
}

}  // namespace KRV
