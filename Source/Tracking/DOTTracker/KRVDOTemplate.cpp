/*
 * Computes and stores one template: a grid of cells, one byte each, whose low seven bits mark the
 * gradient orientations found in the cell and whose top bit marks a weak part. computeTemplate
 * cuts a patch out of the magnitude and orientation images, collects the orientations per cell,
 * tests the result, keeps the strongest quarter of the cells and packs an edge image of one bit
 * per pixel. The buffer sizes follow from the grid, so the grid has to be set before a buffer is
 * filled. The object owns both buffers, and copying it duplicates them.
 */
#include "DOTTracker/KRVDOTemplate.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTemplate";

void checkBins(uint32_t numBins) {
  // The reliability bit is the value 128 everywhere, so only 8 bins agree with it.
  if (numBins != 8) throw InternalError("DOTemplate: numBins must be 8, got " + std::to_string(numBins));
}
}  // namespace

DOTemplate::DOTemplate() : DOTemplate(22, 22, 7, 8) {}

DOTemplate::DOTemplate(uint32_t gridWidth, uint32_t gridHeight, uint32_t cellSize, uint32_t numBins)
    : numBins(numBins) {
  checkBins(numBins);
  resize(gridWidth, gridHeight, cellSize);
}

DOTemplate::DOTemplate(const DOTemplate& other)
    : DataBase(),
      camera(other.camera),
      templateDataSize(other.templateDataSize),
      numBins(other.numBins),
      binaryImageSize(other.binaryImageSize),
      gridHeight(other.gridHeight),
      gridWidth(other.gridWidth),
      cellSize(other.cellSize),
      maxSimilarityScore(other.maxSimilarityScore),
      classNr(other.classNr),
      centerX(other.centerX),
      centerY(other.centerY),
      depth(other.depth),
      dataAllocated(other.dataAllocated),
      hasBinaryImage(other.hasBinaryImage),
      poseOnly(other.poseOnly),
      storeBinaryImage(other.storeBinaryImage),
      valid(other.valid) {
  if (other.templateData) {
    templateData = DOTBuffers::allocateBytes(templateDataSize);
    std::memcpy(templateData.get(), other.templateData.get(), templateDataSize);
  }
  if (other.binaryImage) {
    binaryImage = DOTBuffers::allocateBytes(binaryImageSize);
    std::memcpy(binaryImage.get(), other.binaryImage.get(), binaryImageSize);
  }
}

DOTemplate& DOTemplate::operator=(const DOTemplate& other) {
  // setTemplate releases the own buffer before it reads the given one, so assigning an object to
  // itself must stop here.
  if (this == &other) return *this;
  DataBase::operator=(other);
  camera = other.camera;
  centerX = other.centerX;
  centerY = other.centerY;
  numBins = other.numBins;
  maxSimilarityScore = other.maxSimilarityScore;
  classNr = other.classNr;
  depth = other.depth;
  if (other.templateData) {
    setTemplate(other.templateData.get(), other.gridWidth, other.gridHeight, other.cellSize);
  } else {
    releaseBuffers();
    resize(other.gridWidth, other.gridHeight, other.cellSize);
  }
  // Has to follow the resize above, because a size other than the current binaryImageSize is
  // rejected.
  if (other.binaryImage) setDebugImageFrom(other.binaryImage.get(), other.binaryImageSize);
  return *this;
}

DOTemplate::~DOTemplate() = default;

// Must run after each change of the grid or cell size. A grid of 22 × 22 has 484 cells, so the
// highest score is trunc(484 × 0.25) = 121, which is also the number of cells computeTemplate
// keeps.
void DOTemplate::updateSizes() {
  const uint64_t cells = uint64_t(gridWidth) * gridHeight;
  templateDataSize = static_cast<uint32_t>(DOTBuffers::roundUp16(cells));
  const uint64_t pixels = uint64_t(getTemplateImageWidth()) * getTemplateImageHeight();
  binaryImageSize = static_cast<uint32_t>(pixels / 8 + 1);
  maxSimilarityScore = static_cast<int>(static_cast<float>(cells) * 0.25f);
}

// Discards the old cell bytes but not the binary image, whose size may no longer fit; setTemplate
// and the assignment release it first.
void DOTemplate::resize(uint32_t width, uint32_t height, uint32_t cell) {
  gridWidth = width;
  gridHeight = height;
  cellSize = cell;
  updateSizes();
  templateData = DOTBuffers::allocateBytes(templateDataSize);
  dataAllocated = true;
}

// The data must hold the padded templateDataSize of the new grid, not just one byte per cell; null
// leaves the fresh buffer as allocated.
void DOTemplate::setTemplate(const uint8_t* data, uint32_t width, uint32_t height, uint32_t cell) {
  releaseBuffers();
  resize(width, height, cell);
  if (data) std::memcpy(templateData.get(), data, templateDataSize);
}

void DOTemplate::copyTemplateData(const uint8_t* data, int count) {
  if (count <= 0 || !data) return;
  if (static_cast<uint32_t>(count) > templateDataSize)
    throw InternalError("DOTemplate::copyTemplateData: " + std::to_string(count) + " bytes exceed the template data size");
  if (!templateData) allocateTemplateData(templateDataSize);
  std::memcpy(templateData.get(), data, static_cast<std::size_t>(count));
}

void DOTemplate::allocateTemplateData(uint32_t size) {
  templateData = DOTBuffers::allocateBytes(size);
  dataAllocated = true;
}

void DOTemplate::releaseBuffers() {
  templateData.reset();
  binaryImage.reset();
  dataAllocated = false;
}

// Takes over the buffer without looking at its size: it must hold templateDataSize bytes, since
// the copy constructor reads that many.
void DOTemplate::setTemplateData(DOTBuffers::ByteBuffer buffer) {
  templateData = std::move(buffer);
  dataAllocated = templateData != nullptr;
}

void DOTemplate::setBinaryImage(DOTBuffers::ByteBuffer buffer) { binaryImage = std::move(buffer); }

void DOTemplate::setDebugImageFrom(const uint8_t* data, uint32_t size) {
  binaryImage.reset();
  if (size != binaryImageSize || !data) {
    std::cout << "DOTemplate::setDebugImageFrom() debug images size is not equal!" << std::endl;
    return;
  }
  binaryImage = DOTBuffers::allocateBytes(size);
  std::memcpy(binaryImage.get(), data, size);
  hasBinaryImage = true;
}

void DOTemplate::copyImageSegment(const ImageFLOAT& source, ImageFLOAT& destination, int x, int y) {
  const int64_t width = static_cast<int64_t>(destination.getWidth());
  const int64_t height = static_cast<int64_t>(destination.getHeight());
  // Adding the 64-bit width keeps a large offset from overflowing the int range. An offset that
  // just fits passes: x = 90 with width 10 in a source 100 wide.
  if (x < 0 || y < 0 || x + width > static_cast<int64_t>(source.getWidth()) ||
      y + height > static_cast<int64_t>(source.getHeight())) {
    const char* text = "DOTemplate::copyImageSegment() incorect offset value. Exit!...";
    KRV_LOG(LOG_ERROR, kSource, "%s\n", text);
    throw InternalError(text);
  }
  if (width == 0 || height == 0) return;
  const std::size_t sourceStride = source.getWidth();
  const PixelFLOAT* from = source.getPixels() + std::size_t(y) * sourceStride + std::size_t(x);
  PixelFLOAT* to = destination.getPixels();
  for (int64_t r = 0; r < height; ++r)
    std::memcpy(to + r * width, from + std::size_t(r) * sourceStride, std::size_t(width) * sizeof(PixelFLOAT));
}

// Accepts the grid when at least maxSimilarityScore cells carry an orientation and a second
// direction is clearly present: the largest count at least two bins away from the strongest bin
// must reach a fifth of the strongest count. For counts 10, 9, 0, 3, 0, 0, 8 the strongest is bin
// 0; bins 1 and 6 are its neighbours, so bin 3 decides with 3 / 10 = 0.3.
bool DOTemplate::isValidTemplate(const std::vector<int>& binCounts) const {
  const std::size_t cells = std::size_t(gridWidth) * gridHeight;
  int carrying = 0;
  for (std::size_t i = 0; i < cells; ++i)
    if (templateData && (templateData[i] & 127) != 0) ++carrying;
  const int orientationBins = static_cast<int>(numBins) - 1;
  int k = 0;
  int strongest = 0;
  for (int i = 0; i < orientationBins && i < static_cast<int>(binCounts.size()); ++i)
    if (binCounts[i] > strongest) {
      strongest = binCounts[i];
      k = i;
    }
  float ratio = 0.0f;
  if (strongest != 0 && numBins != 1) {
    for (int i = 0; i < orientationBins && i < static_cast<int>(binCounts.size()); ++i) {
      const int distance = std::abs(i - k);
      // Bins next to each other on the 180-degree circle do not count as apart.
      if (distance < 2 || distance == static_cast<int>(numBins) - 2) continue;
      ratio = std::max(ratio, static_cast<float>(binCounts[i]) / static_cast<float>(strongest));
    }
  }
  return carrying >= maxSimilarityScore && ratio >= 0.2f;
}

// Returns false if the patch fails isValidTemplate; the cell bytes are replaced by then, while
// camera, class, centre and binary image keep their former values. A patch that leaves the images
// throws instead.
bool DOTemplate::computeTemplate(const ImageFLOAT& magnitude, const ImageFLOAT& orientation, const Point& center,
                                 int classNumber, const Camera& viewCamera, bool useReliabilityFlag, float threshold) {
  const int patchWidth = static_cast<int>(getTemplateImageWidth());
  const int patchHeight = static_cast<int>(getTemplateImageHeight());
  const int offsetX = static_cast<int>(center.getX() - static_cast<double>(patchWidth / 2));
  const int offsetY = static_cast<int>(center.getY() - static_cast<double>(patchHeight / 2));
  if (orientation.getWidth() != magnitude.getWidth() || orientation.getHeight() != magnitude.getHeight())
    throw InternalError("DOTemplate::computeTemplate: magnitude and orientation images differ in size");

  ImageFLOAT magnitudePatch;
  ImageFLOAT orientationPatch;
  magnitudePatch.allocate(patchWidth, patchHeight);
  orientationPatch.allocate(patchWidth, patchHeight);
  copyImageSegment(magnitude, magnitudePatch, offsetX, offsetY);
  copyImageSegment(orientation, orientationPatch, offsetX, offsetY);
  // The pixels are walked as a plain float array from here on, which needs PixelFLOAT to consist
  // of its one value.
  float* mag = &magnitudePatch.getPixels()[0].value;
  const float* ori = &orientationPatch.getPixels()[0].value;

  const std::size_t cells = std::size_t(gridWidth) * gridHeight;
  // The loops below OR bits into these bytes, so they have to start at zero.
  templateData = DOTBuffers::allocateBytes(templateDataSize);
  dataAllocated = true;
  uint8_t* bytes = templateData.get();
  std::vector<float> energy(cells, 0.0f);
  std::vector<int> binCounts(numBins, 0);

  const int cell = static_cast<int>(cellSize);
  const int half = cell / 2;
  const int orientationBins = static_cast<int>(numBins) - 1;
  const float binWidth = 180.0f / static_cast<float>(orientationBins);
  const uint8_t reliabilityBit = static_cast<uint8_t>(1u << (numBins - 1));
  struct Suppressed {
    std::size_t index;
    float value;
  };
  std::vector<Suppressed> suppressed;
  suppressed.reserve(numBins);
  // Each cell looks at up to nine overlapping windows: with 7-pixel cells those of the first cell
  // start at 1, 4 and 7 on each axis.
  const int shifts[3] = {-half, 0, half};

  for (uint32_t r = 0; r < gridHeight; ++r) {
    for (uint32_t c = 0; c < gridWidth; ++c) {
      const std::size_t cellIndex = std::size_t(r) * gridWidth + c;
      uint8_t& byte = bytes[cellIndex];
      const int originX = half + 1 + static_cast<int>(c) * cell;
      const int originY = half + 1 + static_cast<int>(r) * cell;
      for (int dy : shifts) {
        const int top = originY + dy;
        if (top < 0 || top + cell > patchHeight) break;
        for (int dx : shifts) {
          const int left = originX + dx;
          // The smallest start is 1 and the shifts grow, so only the right edge can end this loop,
          // and the remaining shifts would not fit either.
          if (left < 0 || left + cell > patchWidth) break;
          float* region = mag + std::size_t(top) * patchWidth + left;
          const float strongest = DOTBuffers::maxOfRegion(region, patchWidth, cell, cell);
          energy[cellIndex] += strongest;
          if (strongest < threshold) {
            byte |= reliabilityBit;
            continue;
          }
          suppressed.clear();
          for (int extraction = 0; extraction < orientationBins; ++extraction) {
            int mx = 0, my = 0;
            const float v = DOTBuffers::maxWithPosition(region, patchWidth, cell, cell, mx, my);
            // Takes peaks down to 90 % of the window's maximum: with a maximum of 0.5 a peak of
            // 0.46 is used and one of 0.44 ends the search.
            if (v < 0.9f * strongest) break;
            const int px = left + mx;
            const int py = top + my;
            std::vector<int> counter(numBins, 0);
            std::vector<int> sum(numBins, 0);
            for (int ny = py - 1; ny <= py + 1; ++ny) {
              if (ny < 0 || ny >= patchHeight) continue;
              for (int nx = px - 1; nx <= px + 1; ++nx) {
                if (nx < 0 || nx >= patchWidth) continue;
                const std::size_t i = std::size_t(ny) * patchWidth + nx;
                if (!std::isfinite(mag[i]) || !(mag[i] >= threshold)) continue;
                int degrees = 0;
                const int bin = quantizeOrientation(ori[i], numBins, degrees);
                if (bin < 0) continue;
                ++counter[bin];
                sum[bin] += degrees;
              }
            }
            int bin = 0;
            for (int b = 1; b < orientationBins; ++b)
              if (counter[b] > counter[bin]) bin = b;
            if (counter[bin] >= 2) {
              const uint8_t bit = static_cast<uint8_t>(1u << bin);
              // Counted once per cell and bin, before the bit is set; the neighbour bits added
              // below are not counted.
              if (!(byte & bit)) ++binCounts[bin];
              byte |= bit;
              const float mean = static_cast<float>(sum[bin]) / static_cast<float>(counter[bin]);
              if (bin != orientationBins) {
                // A mean within a tenth of the bin width of a bin's edge also sets the adjoining
                // bin. Bins are 180 / 7 ≈ 25.7 degrees wide: for bin 2 a mean of 53 is below 2.1 ×
                // 25.7 ≈ 54 and adds bin 1, and one of 75 is above 2.9 × 25.7 ≈ 74.6 and adds bin
                // 3. Bins 0 and 6 adjoin each other.
                if (mean < (static_cast<float>(bin) + 0.1f) * binWidth)
                  byte |= static_cast<uint8_t>(1u << (bin == 0 ? orientationBins - 1 : bin - 1));
                if (mean > (static_cast<float>(bin) + 0.9f) * binWidth)
                  byte |= static_cast<uint8_t>(1u << (bin == orientationBins - 1 ? 0 : bin + 1));
              }
            }
            const std::size_t at = std::size_t(py) * patchWidth + px;
            suppressed.push_back({at, mag[at]});
            // Hides the peak from the next search, and from later votes as long as the threshold
            // is larger than FLT_MIN.
            mag[at] = FLT_MIN;
          }
          // The next windows overlap this one and the binary image reads the patch again, so the
          // hidden peaks must be put back.
          for (const Suppressed& s : suppressed) mag[s.index] = s.value;
        }
      }
      // Cells with three or more orientations are reliable whatever their parts say.
      if (byte > kDOTReliabilityBit && std::popcount(static_cast<unsigned>(byte & 127)) > 2)
        byte &= static_cast<uint8_t>(~kDOTReliabilityBit);
      if (byte == kDOTReliabilityBit) byte = 0;
    }
  }

  // Tested before the weak cells are cleared: the clearing leaves at most maxSimilarityScore cells
  // with data, and a single empty one among them would fail the test.
  valid = isValidTemplate(binCounts);
  if (!valid) return false;

  if (cells > static_cast<std::size_t>(std::max(maxSimilarityScore, 0))) {
    // Clears the cells with the least summed energy, one per pass: 484 - 121 = 363 for a 22 × 22
    // grid. FLT_MAX keeps a cleared cell from being chosen again.
    const std::size_t clearCount = cells - static_cast<std::size_t>(maxSimilarityScore);
    for (std::size_t n = 0; n < clearCount; ++n) {
      std::size_t weakest = 0;
      float lowest = FLT_MAX;
      for (std::size_t i = 0; i < cells; ++i)
        if (energy[i] < lowest) {
          lowest = energy[i];
          weakest = i;
        }
      bytes[weakest] = 0;
      energy[weakest] = FLT_MAX;
    }
  }
  if (!useReliabilityFlag)
    for (std::size_t i = 0; i < cells; ++i) bytes[i] &= static_cast<uint8_t>(~kDOTReliabilityBit);

  centerX = static_cast<float>(center.getX());
  centerY = static_cast<float>(center.getY());
  camera = viewCamera;
  classNr = classNumber;
  binaryImage = DOTBuffers::allocateBytes(binaryImageSize);
  const std::size_t pixels = std::size_t(patchWidth) * patchHeight;
  // Bit b of a byte stands for pixel p + b, lowest bit first, in row order.
  for (std::size_t p = 0; p + 8 <= pixels; p += 8) {
    uint8_t packed = 0;
    for (int b = 0; b < 8; ++b)
      if (mag[p + b] >= threshold) packed |= static_cast<uint8_t>(1u << b);
    binaryImage[p / 8] = packed;
  }
  hasBinaryImage = true;
  return true;
}

// Counts the computed sizes, not the buffers held: the cell data is included even after a release.
int DOTemplate::getMemUsage() const {
  uint64_t usage = sizeof(DOTemplate) + uint64_t(templateDataSize);
  if (hasBinaryImage) usage += binaryImageSize;
  return static_cast<int>(usage);
}

std::string DOTemplate::print() const {
  std::ostringstream out;
  out << "DOTemplate:";
  out << "\n #descriptor's dimension: " << 7 << "x" << 7 << " pixels";
  out << "\n #template's grid width: " << gridWidth;
  out << "\n #template's grid height: " << gridHeight;
  out << "\n #max possible energy of template: " << maxSimilarityScore;
  out << "\n #contains binary images flag: " << (hasBinaryImage ? 1 : 0);
  out << "\n #binary image memory usage: " << binaryImageSize << " bytes";
  out << "\n #template binary data memory usage: " << templateDataSize << " bytes";
  out << "\n #memory usage: " << getMemUsage() << " bytes";
  return out.str();
}

}  // namespace KRV
