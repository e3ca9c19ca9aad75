#pragma once

// A feature's rectangular window of grey values in single precision, with
// its gradients, the region of valid samples and the cache of inverse normal
// matrices the Lucas-Kanade trackers reuse for every iteration. Column c and
// row r lie at the offset (c - halfLeft, r - halfUp) from the centre pixel;
// all arrays are row-major with row stride `width` and carry one spare row
// plus up to four elements, so that wide loads may read past the last pixel.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVDynamicMatrix.h"

namespace KRV {

namespace KLTDetail {
struct PatchMoments;
}
class ImageGREY;
class XMLSupport;
class BinarySerializerOutputStream;
class BinarySerializerInputStream;

/// Six lazily filled n × n matrices of doubles, each with a dirty flag.
struct KW_EXPORT KLTPatchMatrixCache {
  enum Entry : int { BI = 0, Scale = 1, RotBI = 2, Affine = 3, AffineBI = 4, Projective = 5, EntryCount = 6 };
  static constexpr std::array<int, EntryCount> kSizes{4, 4, 5, 6, 8, 8};

  std::array<std::unique_ptr<double[]>, EntryCount> storage;
  std::array<bool, EntryCount> dirty{true, true, true, true, true, true};
};

class KW_EXPORT KLTPatch {
 public:
  KLTPatch(uint32_t halfWidth, uint32_t halfHeight);
  KLTPatch(uint32_t halfLeft, uint32_t halfRight, uint32_t halfUp, uint32_t halfDown);
  KLTPatch(const KLTPatch&) = delete;
  KLTPatch& operator=(const KLTPatch&) = delete;
  virtual ~KLTPatch();

  // Geometry.
  void resize(uint32_t halfLeft, uint32_t halfRight, uint32_t halfUp, uint32_t halfDown);
  void resize(uint32_t halfWidth, uint32_t halfHeight) { resize(halfWidth, halfWidth, halfHeight, halfHeight); }
  /// The other patch's extents and region; the pixels are not copied.
  void adoptGeometry(const KLTPatch& other);
  void resetRegion();
  bool isRegionWhole() const;
  /// Sets the region [x0, x1) × [y0, y1).
  void setRegion(int x0, int x1, int y0, int y1);

  int getHalfLeft() const { return halfLeft_; }
  int getHalfRight() const { return halfRight_; }
  int getHalfUp() const { return halfUp_; }
  int getHalfDown() const { return halfDown_; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  int getBufferSize() const { return bufferSize_; }

  float* getPixels() { return pixels_.data(); }
  const float* getPixels() const { return pixels_.data(); }
  /// Null while absent.
  float* getGradX() { return gradX_.get(); }
  const float* getGradX() const { return gradX_.get(); }
  float* getGradY() { return gradY_.get(); }
  const float* getGradY() const { return gradY_.get(); }
  bool hasGradients() const { return gradX_ && gradY_; }
  bool areGradientsValid() const { return gradientsValid_; }

  // Gradients.
  void allocateGradients();
  /// Computes both gradients over the region unless they are valid already.
  void updateGradients();
  void computeGradientX();
  void computeGradientY();

  // Matrix cache.
  void invalidateCache();
  bool isCacheEntryDirty(KLTPatchMatrixCache::Entry entry) const { return cache_.dirty[entry]; }
  /// The entry's matrix; a dirty entry is (created zero-filled and) filled by
  /// `fill` first. A clean entry is returned as it is.
  double* getCachedMatrix(KLTPatchMatrixCache::Entry entry, const std::function<void(double*)>& fill);

  // Copying and arithmetic.
  /// Requires the same half-extents; copies values, gradients and region and
  /// marks the cache dirty.
  void copyFrom(const KLTPatch& source);
  /// Every value := value; the region becomes empty.
  void fill(float value);
  /// Element-wise product into `output`; false when the sizes differ.
  bool multiply(KLTPatch& output, const KLTPatch& other) const;
  float sum() const;
  uint32_t getMemUsage() const;

  // Records: the values as XML text and as one binary FLOAT_ARRAY.
  virtual void write(XMLSupport& xml) const;
  virtual void read(XMLSupport& xml);
  void writeBinary(BinarySerializerOutputStream& out) const;
  void readBinary(BinarySerializerInputStream& in);

  // Sampling from an 8-bit grey image (centres of pixels at integer positions).
  /// Translation, clipped region; false when nothing could be sampled.
  bool sample(const ImageGREY& image, double px, double py);
  /// As fill(0) followed by sample: every value the sample does not write
  /// (outside the region, the spare row) becomes 0, without writing the
  /// sampled values twice.
  bool sampleCleared(const ImageGREY& image, double px, double py);
  /// As sample, without the integer-position shortcut and with the brightness
  /// and contrast mapping; always true.
  bool sampleBI(const ImageGREY& image, double px, double py, double brightness, double contrast);
  /// As sample without the integer-position shortcut, and also fills `mask`
  /// (made the same geometry when it is not): all its values become 0, its
  /// region becomes this patch's clipped region, and each sampled pixel gets
  /// 1 when none of its four image neighbours equals `maskValue`, else 0.
  void sampleMasked(const ImageGREY& image, KLTPatch& mask, uint8_t maskValue, double px, double py);
  /// Axis scales about (cx, cy); pixels outside the image are marked −1.
  /// True when some pixel changed between valid and invalid.
  bool sampleScale(const ImageGREY& image, double cx, double cy, double sx, double sy);
  /// Affine warp A (row order) about (cx, cy), marking pixels outside.
  bool sampleAffine(const ImageGREY& image, const double* A, double cx, double cy);
  bool sampleAffineBI(const ImageGREY& image, const double* A, double cx, double cy, double brightness,
                      double contrast);
  /// Affine warp in single precision; false unless every warped corner and its
  /// lower-right neighbour lie inside; on success the region is the whole patch.
  bool sampleAffineBIInside(const ImageGREY& image, const double* A, double cx, double cy, double brightness,
                            double contrast);
  /// Rotation by theta (radians) about (cx, cy) with the brightness and
  /// contrast mapping; false unless all four rotated corners lie inside the
  /// image; on success the region is the whole patch.
  bool sampleRotationBI(const ImageGREY& image, double cx, double cy, double theta, double brightness,
                        double contrast);
  /// Homography H (nine entries, row order) applied to the offset from the
  /// centre, pixels outside marked −1; true when some pixel changed between
  /// valid and invalid. The region is kept.
  bool sampleProjective(const ImageGREY& image, const double* H);
  /// False unless w > 0 and the mapped position lies inside the image at all
  /// four corners; then samples the region, which is kept.
  bool sampleProjectiveInside(const ImageGREY& image, const double* H);
  /// The same, giving on success the mean and variance that
  /// computeMeanVariance gives for the sampled region.
  bool sampleProjectiveInside(const ImageGREY& image, const double* H, double& mean, double& variance);
  /// False unless h0 > 0, h4 > 0 and the four mapped corners lie inside the
  /// image; then samples the region (which is kept) with the brightness and
  /// contrast mapping.
  bool sampleProjectiveBIInside(const ImageGREY& image, const double* H, double brightness, double contrast);

  // Photometric statistics over the valid (non-negative) pixels of the region.
  void computeMeanVariance(double& mean, double& variance) const;
  /// other ≈ contrast · this + brightness.
  void estimateBrightnessContrast(const KLTPatch& other, double& brightness, double& contrast) const;
  void applyBrightnessContrast(double brightness, double contrast);
  int32_t integerSum(const KLTPatch& other) const;
  double ssd(const KLTPatch& other) const;
  double maskedSsd(const KLTPatch& other, const KLTPatch& mask, int32_t& count) const;
  /// Entropy of the whole patch's histogram, in bits.
  double entropy() const;
  /// Fills `jacobian` with one row per region pixel (row order) of the
  /// projective model, (gx·dx, gy·dx, −(gx·dx + gy·dy)·dx, gx·dy, gy·dy,
  /// −(gx·dx + gy·dy)·dy, gx, gy, 0), and `normalMatrix` with JᵀJ.
  void computeProjectiveJacobian();
  /// Writes the whole patch into the image at column x, row y (clipped).
  void drawInto(const std::shared_ptr<ImageGREY>& image, int32_t x, int32_t y) const;

  /// Filled by computeProjectiveJacobian; empty until then.
  DynamicMatrix jacobian;
  DynamicMatrix normalMatrix;

  int regionX0 = 0;
  int regionX1 = 0;
  int regionY0 = 0;
  int regionY1 = 0;

 protected:
  void markGradientsInvalid() { gradientsValid_ = false; }

 private:
  void setGeometry(uint32_t halfLeft, uint32_t halfRight, uint32_t halfUp, uint32_t halfDown);
  void recomputeGradients();
  template <typename Position, typename Store>
  bool sampleMarked(const ImageGREY& image, Position position, Store store);
  /// sampleProjectiveInside, adding every sampled value to `moments` when
  /// given.
  bool sampleProjectiveInside(const ImageGREY& image, const double* H, KLTDetail::PatchMoments* moments);

  std::vector<float> pixels_;
  std::unique_ptr<float[]> gradX_;
  std::unique_ptr<float[]> gradY_;
  int halfLeft_ = 0;
  int halfRight_ = 0;
  int halfUp_ = 0;
  int halfDown_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bufferSize_ = 0;
  KLTPatchMatrixCache cache_;
  bool gradientsValid_ = false;
};

/// True when border ≤ x ≤ W − 1 − border and border ≤ y ≤ H − 1 − border;
/// false for an image without pixels.
KW_EXPORT bool isInImage(const ImageGREY& image, double x, double y, int32_t border);

}  // namespace KRV
