#pragma once

// The descriptor grid of one scale level: every cell of cellSize × cellSize
// pixels of a gradient image pair gets a bit mask of its dominant gradient
// orientation(s), quantised into seven bins over 180 degrees, or the
// reliability bit alone when even its strongest gradient is below the
// threshold. The grid is centred in the image and surrounded by a border of
// zero cells, so that template windows can slide over the image edges.

#include <cstdint>
#include <memory>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTBuffers.h"
#include "DataBases/KRVImage.h"
#include "Geometry/KRVGeometryContainer.h"

namespace KRV {

class KW_EXPORT DOTDescriptorsImage {
 public:
  /// `cellSize` below 1 throws std::invalid_argument; the two images must be
  /// of one size (InternalError otherwise). With `orientationsPerCell` n ≥ 2
  /// up to n orientations are taken per cell, the strongest pixel suppressed
  /// after each; with n < 1 no cell is computed.
  DOTDescriptorsImage(const ImageFLOAT& magnitude, const ImageFLOAT& orientation, int cellSize,
                      int orientationsPerCell, int borderX, int borderY, float threshold, float scale);
  virtual ~DOTDescriptorsImage();
  DOTDescriptorsImage(const DOTDescriptorsImage&) = delete;
  DOTDescriptorsImage& operator=(const DOTDescriptorsImage&) = delete;

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getBorderX() const { return borderX; }
  int getBorderY() const { return borderY; }
  int getOffsetX() const { return offsetX; }
  int getOffsetY() const { return offsetY; }
  int getCellSize() const { return cellSize; }
  float getScale() const { return scale; }
  const uint8_t* getDescriptorData() const { return descriptors.get(); }
  /// The working copy of the magnitude image as construction left it.
  const float* getMagnitudeData() const { return magnitudes.get(); }

  /// A new zero-filled buffer of the grid plus the borders with `source`
  /// (width × height bytes) in its centre; sets the borders and the padded size.
  DOTBuffers::ByteBuffer addBorder(const uint8_t* source, int borderX, int borderY);
  /// Rotates a getWidth() × getHeight() grid in place: mode 1 and 3 a quarter
  /// turn (orientation bits turned by three bins), mode 2 a half turn. Other
  /// modes throw std::invalid_argument.
  void rotate(uint8_t* data, int mode) const;
  /// The grid lines and the orientations of every cell as drawable primitives.
  std::shared_ptr<GeometryContainer> createDebugGeometry() const;

 private:
  float scale;
  int cellSize;
  int width = 0;
  int height = 0;
  int binCount = 8;
  int borderX = 0;
  int borderY = 0;
  int offsetX = 0;
  int offsetY = 0;
  DOTBuffers::ByteBuffer descriptors;
  DOTBuffers::FloatBuffer magnitudes;
};

}  // namespace KRV
