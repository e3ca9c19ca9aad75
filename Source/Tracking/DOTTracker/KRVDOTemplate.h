#pragma once

// One learned view of an object reduced to a grid of descriptor bytes. Each
// byte holds, as a bit set, the dominant gradient orientations of one square
// cell (bits 0..6, 180/7 degrees each, orientations modulo 180 degrees) and
// the reliability bit (128) for cells in which parts had no gradient above
// the threshold. Beside the grid the template keeps the camera of the view it
// was learned from, the image position of its centre, a class number, an
// optional depth and an optional one-bit edge image of the template area.
//
// Sizes: the template image a template is computed from is
// (gridWidth + 1) · cellSize + 2 by (gridHeight + 1) · cellSize + 2 pixels
// (163 × 163 for 22 × 22 cells of 7 pixels); the descriptor buffer holds
// gridWidth · gridHeight bytes rounded up to a multiple of 16.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTBuffers.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVDataBase.h"
#include "DataBases/KRVImage.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVPoint.h"

namespace KRV {

class KW_EXPORT DOTemplate : public DataBase {
 public:
  /// A new 22 × 22 template of 7-pixel cells with 8 bins.
  DOTemplate();
  /// `numBins` must be 8 (seven orientation bins and the reliability bit);
  /// another count throws InternalError.
  DOTemplate(uint32_t gridWidth, uint32_t gridHeight, uint32_t cellSize, uint32_t numBins);
  DOTemplate(const DOTemplate& other);
  DOTemplate& operator=(const DOTemplate& other);
  ~DOTemplate() override;

  // ---- buffers ----
  /// New dimensions and derived sizes; the descriptor data becomes a zeroed buffer of the new size.
  void resize(uint32_t gridWidth, uint32_t gridHeight, uint32_t cellSize);
  /// Releases both buffers, resizes and copies getTemplateDataSize() bytes from `data`.
  void setTemplate(const uint8_t* data, uint32_t gridWidth, uint32_t gridHeight, uint32_t cellSize);
  /// Copies `count` bytes (at most getTemplateDataSize()) into the descriptor data.
  void copyTemplateData(const uint8_t* data, int count);
  void allocateTemplateData(uint32_t size);
  void releaseBuffers();
  void setTemplateData(DOTBuffers::ByteBuffer buffer);
  void setBinaryImage(DOTBuffers::ByteBuffer buffer);
  const uint8_t* getTemplateData() const { return templateData.get(); }
  uint8_t* getTemplateData() { return templateData.get(); }
  const uint8_t* getBinaryImage() const { return binaryImage.get(); }
  /// Copies a binary template image of exactly getBinaryImageSize() bytes; any
  /// other size prints a line on standard output and leaves no binary image.
  void setDebugImageFrom(const uint8_t* data, uint32_t size);

  // ---- learning ----
  /// Computes the template of the view centred on `center` from a gradient
  /// image pair; on success also stores the centre, camera, class and the
  /// binary template image. Throws InternalError when the template image
  /// does not lie inside the view.
  bool computeTemplate(const ImageFLOAT& magnitude, const ImageFLOAT& orientation, const Point& center, int classNr,
                       const Camera& camera, bool useReliabilityFlag, float threshold);
  /// Copies destination's width × height pixels of `source` from column x, row y.
  static void copyImageSegment(const ImageFLOAT& source, ImageFLOAT& destination, int x, int y);
  /// Enough cells carry orientations and one orientation clearly apart from
  /// the dominant one reaches a fifth of its strength.
  bool isValidTemplate(const std::vector<int>& binCounts) const;

  // ---- accessors ----
  uint32_t getGridWidth() const { return gridWidth; }
  uint32_t getGridHeight() const { return gridHeight; }
  uint32_t getCellSize() const { return cellSize; }
  uint32_t getNumBins() const { return numBins; }
  uint32_t getTemplateDataSize() const { return templateDataSize; }
  uint32_t getTemplateSize() const { return templateDataSize; }
  uint32_t getBinaryImageSize() const { return binaryImageSize; }
  int getMaxSimilarityScore() const { return maxSimilarityScore; }
  uint32_t getWidthInPixels() const { return gridWidth * cellSize; }
  uint32_t getHeightInPixels() const { return gridHeight * cellSize; }
  uint32_t getTemplateImageWidth() const { return (gridWidth + 1) * cellSize + 2; }
  uint32_t getTemplateImageHeight() const { return (gridHeight + 1) * cellSize + 2; }
  int getClassNr() const { return classNr; }
  void setClassNr(int value) { classNr = value; }
  float getDepth() const { return depth; }
  void setDepth(float value) { depth = value; }
  bool isPoseOnly() const { return poseOnly; }
  void setPoseOnly(bool value) { poseOnly = value; }
  bool isStoreBinaryImage() const { return storeBinaryImage; }
  void setStoreBinaryImage(bool value) { storeBinaryImage = value; }
  bool hasBinaryImageFlag() const { return hasBinaryImage; }
  bool isDataAllocated() const { return dataAllocated; }
  bool isValid() const { return valid; }
  Camera& getCamera() { return camera; }
  const Camera& getCamera() const { return camera; }
  void setCamera(const Camera& value) { camera = value; }
  void getBoundingBoxCenter(float& x, float& y) const {
    x = centerX;
    y = centerY;
  }
  void setBoundingBoxCenter(float x, float y) {
    centerX = x;
    centerY = y;
  }

  // ---- records ----
  int getMemUsage() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  std::string print() const;

  // ---- debug drawing ----
  /// Replaces the content of `output` by the template's drawing with the top
  /// left corner of its cell grid at (x, y), shrunk by `scale`: the grid frame
  /// in (r, g, b), the template-image frame in white, and per cell one line
  /// along the edge of each set orientation bin and a circle for the
  /// reliability bit. A null `output` is logged and ignored.
  void renderTemplate(int x, int y, const std::shared_ptr<GeometryContainer>& output, int r, int g, float scale,
                      int b) const;
  /// Paints the set pixels of the binary template image into `image` in
  /// (r, g, b), the cell grid's top left corner at (x, y), shrunk by `scale`;
  /// pixels outside the image are skipped.
  void drawBinaryImage(const std::shared_ptr<ImageRGB>& image, int x, int y, int r, int g, int b,
                       float scale) const;

 private:
  void updateSizes();

  Camera camera;
  DOTBuffers::ByteBuffer binaryImage;
  DOTBuffers::ByteBuffer templateData;
  uint32_t templateDataSize = 16;
  uint32_t numBins = 8;
  uint32_t binaryImageSize = 1;
  uint32_t gridHeight = 0;
  uint32_t gridWidth = 0;
  uint32_t cellSize = 0;
  int maxSimilarityScore = 0;
  int classNr = -1;
  float centerX = 0.0f;
  float centerY = 0.0f;
  float depth = 0.0f;
  bool dataAllocated = false;
  bool hasBinaryImage = true;
  bool poseOnly = false;
  bool storeBinaryImage = true;
  bool valid = false;
};

}  // namespace KRV
