#pragma once

// ZXINGCameraImage: shows an SDK grey image to zxing-cpp without owning it
// (the caller keeps the image alive while the adapter is used). `view` is
// what the decoder reads, without a copy; the row and whole-image copies
// serve callers that want the luminance bytes themselves.

#include <cstdint>
#include <vector>

#include <ZXing/ImageView.h>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"

namespace KRV {

class KW_EXPORT ZXINGCameraImage {
 public:
  explicit ZXINGCameraImage(const ImageGREY& image);

  int getWidth() const;
  int getHeight() const;
  /// A copy of row y (width bytes); an empty array for a row outside the image.
  std::vector<uint8_t> getRow(int y) const;
  /// A copy of all width × height bytes, row after row.
  std::vector<uint8_t> getMatrix() const;
  bool isCropSupported() const { return false; }
  bool isRotateSupported() const { return false; }

  /// The grey buffer as a luminance view (one byte per pixel, row stride =
  /// width).
  ZXing::ImageView view() const;

 private:
  const ImageGREY& image_;
};

}  // namespace KRV
