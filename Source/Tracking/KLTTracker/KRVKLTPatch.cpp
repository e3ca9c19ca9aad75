/*
 * Holds a rectangle of float pixels around a centre, with x and y gradients computed on demand and
 * a cache of small matrices. Pixels and gradients share one row-major layout with stride width_,
 * and the gradients cover only the current region, a half-open range of columns and rows. A change
 * of geometry drops the gradients and resets the region. Whoever changes pixels has to invalidate
 * or recompute the gradients, since updateGradients trusts its flag.
 */
#include "KLTTracker/KRVKLTPatch.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Base/KRVLog.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVKLTPatch";

// One row more than the patch, rounded down to a multiple of four, plus four, which always exceeds
// (height + 1) * width. A 15 x 15 patch gets 4 * (240 / 4) + 4 = 244 floats for its 225 pixels.
int bufferSizeFor(int width, int height) { return 4 * (((height + 1) * width) / 4) + 4; }

using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
  Float4 v;
  // Copying through memcpy allows p to have any alignment; the rows and column offsets used here
  // rarely fall on 16-byte boundaries.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// out[c] = a[c + da] - b[c + db] for c in [c0, c1), halved when `Halved`:
// four columns at a time, the last partial group taken as the last four
// columns (the same values whichever group writes them). `out` overlaps
// neither input.
template <bool Halved>
[[gnu::always_inline]] inline void differenceRow(const float* a, int da, const float* b, int db, int c0, int c1, float* out) {
  if (c1 - c0 >= 4) {
    for (int start = c0; start < c1; start += 4) {
      // For columns 1 to 13 (c0 = 1, c1 = 14) the groups start at 1, 5, 9 and then 10 instead of
      // 13, so nothing is written past c1 and columns 10 to 12 are written twice.
      const int c = std::min(start, c1 - 4);
      Float4 d = load4(a + (c + da)) - load4(b + (c + db));
      if constexpr (Halved) d *= 0.5f;
      std::memcpy(out + c, &d, sizeof d);
    }
    return;
  }
  // With fewer than four columns a shifted group would begin before c0, so they are done singly.
  for (int c = c0; c < c1; ++c) out[c] = Halved ? (a[c + da] - b[c + db]) * 0.5f : a[c + da] - b[c + db];
}
}  // namespace

KLTPatch::KLTPatch(uint32_t halfWidth, uint32_t halfHeight) : KLTPatch(halfWidth, halfWidth, halfHeight, halfHeight) {}

KLTPatch::KLTPatch(uint32_t halfLeft, uint32_t halfRight, uint32_t halfUp, uint32_t halfDown) {
  // The geometry comes first because the buffer size and the region are derived from it.
  setGeometry(halfLeft, halfRight, halfUp, halfDown);
  pixels_.assign(static_cast<std::size_t>(bufferSize_), 0.0f);
  resetRegion();
}

KLTPatch::~KLTPatch() = default;

// The centre pixel is at column halfLeft_, row halfUp_. The buffers are not touched, so the caller
// must bring them to the new bufferSize_.
void KLTPatch::setGeometry(uint32_t halfLeft, uint32_t halfRight, uint32_t halfUp, uint32_t halfDown) {
  halfLeft_ = static_cast<int>(halfLeft);
  halfRight_ = static_cast<int>(halfRight);
  halfUp_ = static_cast<int>(halfUp);
  halfDown_ = static_cast<int>(halfDown);
  width_ = halfLeft_ + halfRight_ + 1;
  height_ = halfUp_ + halfDown_ + 1;
  bufferSize_ = bufferSizeFor(width_, height_);
}

void KLTPatch::resize(uint32_t halfLeft, uint32_t halfRight, uint32_t halfUp, uint32_t halfDown) {
  // An unchanged geometry keeps pixels, region and gradients as they are.
  if (static_cast<int>(halfLeft) == halfLeft_ && static_cast<int>(halfRight) == halfRight_ &&
      static_cast<int>(halfUp) == halfUp_ && static_cast<int>(halfDown) == halfDown_)
    return;
  const int width = static_cast<int>(halfLeft + halfRight + 1);
  const int height = static_cast<int>(halfUp + halfDown + 1);
  // Allocated before any member changes, so a failed allocation leaves the patch as it was.
  std::vector<float> pixels(static_cast<std::size_t>(bufferSizeFor(width, height)), 0.0f);
  setGeometry(halfLeft, halfRight, halfUp, halfDown);
  pixels_.swap(pixels);
  // allocateGradients only checks for null, so buffers of the old size must be released here.
  gradX_.reset();
  gradY_.reset();
  resetRegion();
  gradientsValid_ = false;
}

// Takes over shape and region but no pixel values. The region is set after resize, which may reset
// it, and the flag is cleared here because resize returns early for an equal shape.
void KLTPatch::adoptGeometry(const KLTPatch& other) {
  resize(static_cast<uint32_t>(other.halfLeft_), static_cast<uint32_t>(other.halfRight_),
         static_cast<uint32_t>(other.halfUp_), static_cast<uint32_t>(other.halfDown_));
  setRegion(other.regionX0, other.regionX1, other.regionY0, other.regionY1);
  gradientsValid_ = false;
}

void KLTPatch::resetRegion() { setRegion(0, width_, 0, height_); }

bool KLTPatch::isRegionWhole() const {
  return regionX0 == 0 && regionY0 == 0 && regionX1 == width_ && regionY1 == height_;
}

// The upper bounds are exclusive and nothing is checked: the caller keeps the region within the
// patch. The gradient flag is not changed, so gradients already computed still belong to the
// former region.
void KLTPatch::setRegion(int x0, int x1, int y0, int y1) {
  regionX0 = x0;
  regionX1 = x1;
  regionY0 = y0;
  regionY1 = y1;
}

void KLTPatch::allocateGradients() {
  // New buffers start as zeros, so gradients outside the region read 0 until a wider region is
  // computed.
  if (!gradX_) gradX_ = std::make_unique<float[]>(static_cast<std::size_t>(bufferSize_));
  if (!gradY_) gradY_ = std::make_unique<float[]>(static_cast<std::size_t>(bufferSize_));
}

void KLTPatch::updateGradients() {
  if (gradientsValid_) return;
  recomputeGradients();
}

void KLTPatch::recomputeGradients() {
  gradientsValid_ = false;
  allocateGradients();
  const int x0 = regionX0, x1 = regionX1, y0 = regionY0, y1 = regionY1;
  // A region one pixel thick has no difference across it. The separate functions each check their
  // own direction, so a 1 x 5 region still gets its y gradient.
  if (x1 - x0 < 2 || y1 - y0 < 2) {
    computeGradientX();
    computeGradientY();
    gradientsValid_ = true;
    return;
  }
  // Both gradients in one pass over the rows, each value as computeGradientX
  // and computeGradientY give it.
  const std::size_t w = static_cast<std::size_t>(width_);
  for (int r = y0; r < y1; ++r) {
    const float* p = pixels_.data() + static_cast<std::size_t>(r) * w;
    float* gx = gradX_.get() + static_cast<std::size_t>(r) * w;
    float* gy = gradY_.get() + static_cast<std::size_t>(r) * w;
    // Border columns use the one-sided difference over one pixel, inner ones half the difference
    // over two. Pixels 2, 4, 8 give 2, 3, 4.
    gx[x0] = p[x0 + 1] - p[x0];
    differenceRow<true>(p, 1, p, -1, x0 + 1, x1 - 1, gx);
    gx[x1 - 1] = p[x1 - 1] - p[x1 - 2];
    // The first and last rows differ because the region has at least two, so no row outside it is
    // read.
    if (r == y0)
      differenceRow<false>(p + w, 0, p, 0, x0, x1, gy);
    else if (r == y1 - 1)
      differenceRow<false>(p, 0, p - w, 0, x0, x1, gy);
    else
      differenceRow<true>(p + w, 0, p - w, 0, x0, x1, gy);
  }
  gradientsValid_ = true;
}

void KLTPatch::computeGradientX() {
  const int x0 = regionX0, x1 = regionX1, y0 = regionY0, y1 = regionY1;
  if (!gradX_ || x1 - x0 < 2 || y1 <= y0) return;
  for (int r = y0; r < y1; ++r) {
    const float* p = pixels_.data() + static_cast<std::size_t>(r) * width_;
    float* g = gradX_.get() + static_cast<std::size_t>(r) * width_;
    g[x0] = p[x0 + 1] - p[x0];
    for (int c = x0 + 1; c < x1 - 1; ++c) g[c] = (p[c + 1] - p[c - 1]) * 0.5f;
    g[x1 - 1] = p[x1 - 1] - p[x1 - 2];
  }
}

void KLTPatch::computeGradientY() {
  const int x0 = regionX0, x1 = regionX1, y0 = regionY0, y1 = regionY1;
  if (!gradY_ || y1 - y0 < 2 || x1 - x0 < 1) return;
  const float* p = pixels_.data();
  float* g = gradY_.get();
  const int w = width_;
  for (int c = x0; c < x1; ++c) g[y0 * w + c] = p[(y0 + 1) * w + c] - p[y0 * w + c];
  for (int r = y0 + 1; r < y1 - 1; ++r)
    for (int c = x0; c < x1; ++c) g[r * w + c] = (p[(r + 1) * w + c] - p[(r - 1) * w + c]) * 0.5f;
  for (int c = x0; c < x1; ++c) g[(y1 - 1) * w + c] = p[(y1 - 1) * w + c] - p[(y1 - 2) * w + c];
}

// Only marks the entries; their memory stays and is filled again on the next request.
void KLTPatch::invalidateCache() { cache_.dirty.fill(true); }

// Returns a matrix of n x n doubles owned by the cache, calling fill only when the entry is dirty.
// On a refill the memory still holds the previous matrix, so fill must write every element it does
// not want to inherit.
double* KLTPatch::getCachedMatrix(KLTPatchMatrixCache::Entry entry, const std::function<void(double*)>& fill) {
  auto& storage = cache_.storage[entry];
  if (!cache_.dirty[entry]) return storage.get();
  const auto n = static_cast<std::size_t>(KLTPatchMatrixCache::kSizes[entry]);
  if (!storage) storage = std::make_unique<double[]>(n * n);  // value-initialised: zeros
  fill(storage.get());
  // Cleared after fill, so an exception there leaves the entry dirty.
  cache_.dirty[entry] = false;
  return storage.get();
}

void KLTPatch::copyFrom(const KLTPatch& source) {
  if (source.halfLeft_ != halfLeft_ || source.halfRight_ != halfRight_ || source.halfUp_ != halfUp_ ||
      source.halfDown_ != halfDown_)
    resize(static_cast<uint32_t>(source.halfLeft_), static_cast<uint32_t>(source.halfRight_),
           static_cast<uint32_t>(source.halfUp_), static_cast<uint32_t>(source.halfDown_));
  allocateGradients();
  std::copy_n(source.pixels_.data(), bufferSize_, pixels_.data());
  if (source.gradX_) std::copy_n(source.gradX_.get(), bufferSize_, gradX_.get());
  if (source.gradY_) std::copy_n(source.gradY_.get(), bufferSize_, gradY_.get());
  setRegion(source.regionX0, source.regionX1, source.regionY0, source.regionY1);
  gradientsValid_ = source.gradientsValid_;
  // The source's matrices are not copied; the ones held here belong to the old pixels and must be
  // recomputed.
  invalidateCache();
}

void KLTPatch::fill(float value) {
  std::fill(pixels_.begin(), pixels_.end(), value);
  // Leaves an empty region, so loops over the region visit nothing until it is set again.
  setRegion(0, 0, 0, 0);
}

bool KLTPatch::multiply(KLTPatch& output, const KLTPatch& other) const {
  // Only the total size has to match; the centres may differ, and the output takes this patch's
  // centre and region. All pixels are multiplied, not just those in the region.
  if (other.width_ != width_ || other.height_ != height_) return false;
  output.resize(static_cast<uint32_t>(halfLeft_), static_cast<uint32_t>(halfRight_), static_cast<uint32_t>(halfUp_),
                static_cast<uint32_t>(halfDown_));
  output.setRegion(regionX0, regionX1, regionY0, regionY1);
  output.gradientsValid_ = false;
  const int n = width_ * height_;
  for (int i = 0; i < n; ++i) output.pixels_[i] = pixels_[i] * other.pixels_[i];
  return true;
}

float KLTPatch::sum() const {
  float total = 0.0f;
  // Covers the whole patch whatever the region, but stops before the padding of the buffer.
  const int n = width_ * height_;
  for (int i = 0; i < n; ++i) total += pixels_[i];
  return total;
}

uint32_t KLTPatch::getMemUsage() const {
  // Twelve bytes per buffer entry: one float each for pixel, x gradient and y gradient, counted
  // even while the gradients are not allocated.
  return static_cast<uint32_t>(bufferSize_) * 12u + static_cast<uint32_t>(sizeof(KLTPatch));
}

void KLTPatch::write(XMLSupport& xml) const {
  std::ostringstream text;
  // The padding is written as well. Default stream formatting keeps six significant digits, so
  // 0.12345678 is stored as 0.123457.
  for (float value : pixels_) text << value << ' ';
  xml.addText(text.str());
  xml.leaveElement();
}

void KLTPatch::read(XMLSupport& xml) {
  std::string text;
  xml.getText(text);
  if (pixels_.size() != static_cast<std::size_t>(bufferSize_)) pixels_.assign(static_cast<std::size_t>(bufferSize_), 0.0f);
  std::istringstream in(text);
  for (int i = 0; i < bufferSize_; ++i) {
    float value = 0.0f;
    // Short or malformed text ends the loop, and the remaining pixels keep their earlier values.
    // The shape is not in the text and must be set beforehand.
    if (!(in >> value)) break;
    pixels_[i] = value;
  }
  // Recomputed without asking the flag, which may still be true from the former pixels.
  recomputeGradients();
}

void KLTPatch::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeFloatArray(pixels_.data(), bufferSize_);
}

void KLTPatch::readBinary(BinarySerializerInputStream& in) {
  uint16_t type = 0;
  int32_t length = 0;
  in.getElementBytes(type, length);
  // The length is in bytes: 976 bytes are 244 floats. A shorter array fills only the front of the
  // buffer; a longer one is refused and the pixels stay unchanged.
  const int32_t count = length / 4;
  if (count > bufferSize_) {
    KRV_LOG(LOG_ERROR, kSource,
            "KLTPatch::readBinary:Expected more bytes than defined .. KLT Patch not read.. tracking will not work\n");
    return;
  }
  in.readFloatArray(pixels_.data(), count);
  recomputeGradients();
}

}  // namespace KRV
