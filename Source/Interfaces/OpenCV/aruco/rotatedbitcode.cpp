/*
 * Keeps a square bit pattern in four quarter-turn copies, so that comparing codes in different
 * orientations is a plain bit-by-bit comparison of stored vectors. After construction, changes
 * pass through set, which writes the four copies together with their ids; setFromString calls it
 * once per character. The distance searches compare rotation 0 with the stored rotations, while
 * text and image output read rotation 0 alone.
 */
#include "aruco/rotatedbitcode.h"

#include <algorithm>

namespace aruco {

uint32_t hammingDistance(const BitVector& a, const BitVector& b) {
  const std::size_t common = std::min(a.size(), b.size());
  uint32_t distance = static_cast<uint32_t>(a.size() - common);
  for (std::size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) ++distance;
  return distance;
}

RotatedBitCode::RotatedBitCode(uint32_t side) : side_(side) {
  for (BitVector& bits : bits_) bits.assign(static_cast<std::size_t>(side) * side, false);
}

void RotatedBitCode::set(uint32_t position, bool value, bool updateIds) {
  const uint32_t n = side_;
  // The range test also covers side 0, where the divisions below would divide by zero. Returning
  // on an equal bit keeps an id from gaining or losing the same weight twice.
  if (position >= n * n || bits_[0][position] == value) return;
  const uint32_t y = position / n;
  const uint32_t x = position % n;
  // For n = 5, position 1 (y 0, x 1) maps to 1, 9, 23 and 15.
  const std::array<uint32_t, 4> positions = {y * n + x, x * n + (n - 1 - y), (n - 1 - y) * n + (n - 1 - x),
                                             (n - 1 - x) * n + y};
  for (std::size_t r = 0; r < 4; ++r) {
    const uint32_t p = positions[r];
    bits_[r][p] = value;
    // Ids are sums of 2^p modulo 2^32 over the set positions below 32.
    if (updateIds && p < 32) {
      const uint32_t weight = uint32_t{1} << p;
      ids_[r] = value ? ids_[r] + weight : ids_[r] - weight;
    }
  }
}

uint32_t RotatedBitCode::rotationDistance(int& rotation) const {
  uint32_t best = cellCount();
  for (int r = 1; r < 4; ++r) {
    const uint32_t d = hammingDistance(bits_[0], bits_[r]);
    if (d < best) {
      best = d;
      rotation = r;
    }
  }
  return best;
}

uint32_t RotatedBitCode::distanceTo(const RotatedBitCode& other, int& rotation) const {
  uint32_t best = cellCount();
  for (int r = 0; r < 4; ++r) {
    const uint32_t d = hammingDistance(bits_[0], other.bits_[r]);
    if (d < best) {
      best = d;
      rotation = r;
    }
  }
  return best;
}

void RotatedBitCode::setFromString(const std::string& text) {
  const std::size_t count = std::min<std::size_t>(text.size(), cellCount());
  for (std::size_t i = 0; i < count; ++i) set(static_cast<uint32_t>(i), text[i] != '0', true);
}

std::string RotatedBitCode::toBitString() const {
  std::string text;
  text.reserve(bits_[0].size());
  for (bool bit : bits_[0]) text.push_back(bit ? '1' : '0');
  return text;
}

cv::Mat RotatedBitCode::renderImage(int pixelSize) const {
  const int cells = static_cast<int>(side_) + 2;
  // With side 5 there are 7 cells across: 50 pixels become (50 / 7 + 1) * 7 = 56, so a cell is 8
  // whole pixels wide.
  const int size = pixelSize % cells == 0 ? pixelSize : (pixelSize / cells + 1) * cells;
  const int c = size / cells;
  cv::Mat image(size, size, CV_8UC1, cv::Scalar(0));
  const int n = static_cast<int>(side_);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (bits_[0][static_cast<std::size_t>(i * n + j)])
        image(cv::Rect((j + 1) * c, (i + 1) * c, c, c)).setTo(cv::Scalar(255));
  return image;
}

}  // namespace aruco
