#pragma once

// PixelLineWindow: a one-dimensional strip of image samples taken along the
// normal of a projected edge, one pixel apart, centred on a point. The
// hypothesis search fills one window per control point, takes its gradient
// profile and turns sample indices back into image positions.
//
// Sample i lies at center + (i - midPoint) * normalDirection; only the indices
// firstPixel ... lastPixel hold image data (samples keep 5 pixels away from
// the border), the others are 0. Pixel centres lie at half-integer
// coordinates.
//
// XML: children "Center", "Direction", "NormalDirection" (x, y), "Pixels"
// (firstPixel, lastPixel, midPoint) and "Values" (size, "Value" children with
// "val"). Binary: INT32 1, 6 FLOAT, 3 INT32, INT32 n, n FLOAT. Colour samples
// are in neither record.

#include <array>
#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"

namespace KRV {

class XMLSupport;
class BinarySerializerOutputStream;
class BinarySerializerInputStream;

class KW_EXPORT PixelLineWindow {
 public:
  using Point2f = std::array<float, 2>;
  using Point2d = std::array<double, 2>;
  using Color = std::array<float, 3>;

  PixelLineWindow() = default;
  PixelLineWindow(const PixelLineWindow&) = default;
  PixelLineWindow& operator=(const PixelLineWindow&) = default;
  virtual ~PixelLineWindow();

  /// Fills 2L + 1 grey samples around `center` along (direction.y, -direction.x).
  void sampleGrey(double centerX, double centerY, double directionX, double directionY, const ImageGREY& image,
                  int32_t halfLength);
  /// The same for the three channels of an RGB image.
  void sampleColor(double centerX, double centerY, double directionX, double directionY, const ImageRGB& image,
                   int32_t halfLength);

  /// Bilinear grey value at p (pixel centres at half-integers); p must lie
  /// inside the valid area. Sets isGrey.
  float greyValueAt(const Point2f& p, const ImageGREY& image);
  Color colorValueAt(const Point2f& p, const ImageRGB& image) const;

  /// Kernel (-1, -2, 0, 2, 1) around i, for firstPixel + 2 <= i <= lastPixel - 2;
  /// colour windows return the channel of largest magnitude.
  float gradientAt(int32_t i) const;
  /// out[i] = gradientAt(i) for from <= i <= to, in one pass.
  void gradients(int32_t from, int32_t to, float* out) const;
  /// v = ln(v + 1) * 255 / ln 256 over the valid grey samples.
  void applyLogScaling();

  Point2f positionAt(int32_t i) const;
  Point2d positionAtD(int32_t i) const;
  Point2f positionAtFraction(float t) const;
  Point2d positionAtFraction(double t) const;

  /// Comparisons with `pattern` laid with its midPoint on index `index` of
  /// this window. NaN when the pattern has no valid sample or does not fit
  /// inside this window's samples there.
  float meanSquaredDifference(const PixelLineWindow& pattern, int32_t index) const;
  float normalizedCrossCorrelation(const PixelLineWindow& pattern, int32_t index) const;

  void write(XMLSupport& xml) const;
  /// Reads the children by name; "Values" appends to the grey samples.
  void read(XMLSupport& xml);
  void writeBinary(BinarySerializerOutputStream& out) const;
  /// Throws BinarySerializerError for a version other than 1 and for a
  /// negative sample count or one larger than the bytes left; the window is
  /// then unchanged.
  void readBinary(BinarySerializerInputStream& in);

  std::vector<float> values;
  std::vector<Color> colorValues;
  Point2f center{0.0f, 0.0f};
  Point2f direction{0.0f, 0.0f};
  Point2f normalDirection{0.0f, 0.0f};
  int32_t firstPixel = 0;
  int32_t lastPixel = 0;
  int32_t midPoint = 0;
  bool isGrey = true;

 private:
  void start(double centerX, double centerY, double directionX, double directionY, int32_t halfLength);
  template <typename SampleFunction>
  void walk(int32_t halfLength, int64_t width, int64_t height, SampleFunction sample);
};

// The position helpers are inline: the hypothesis search calls them once per
// candidate.
inline PixelLineWindow::Point2f PixelLineWindow::positionAt(int32_t i) const {
  const float d = float(i - midPoint);
  return {d * normalDirection[0] + center[0], d * normalDirection[1] + center[1]};
}

inline PixelLineWindow::Point2d PixelLineWindow::positionAtD(int32_t i) const {
  const Point2f p = positionAt(i);
  return {double(p[0]), double(p[1])};
}

inline PixelLineWindow::Point2d PixelLineWindow::positionAtFraction(double t) const {
  const double d = t - double(midPoint);
  const float x = float(d * double(normalDirection[0])) + center[0];
  const float y = float(d * double(normalDirection[1])) + center[1];
  return {double(x), double(y)};
}

}  // namespace KRV
