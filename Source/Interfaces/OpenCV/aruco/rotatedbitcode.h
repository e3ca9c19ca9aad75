#pragma once

// A square bit pattern of n×n cells kept in all four quarter-turn rotations,
// with one 32-bit id per rotation. Dictionary markers are read into such a
// code and looked up by id; the ids keep only the positions below 32, so
// codes with more than 32 cells (n ≥ 6) can share an id although they differ.
//
// Positions are row-major (row y, column x is y·n + x). Rotation r is the
// code turned r quarter turns clockwise: cell (y, x) of rotation 0 sits at
//   1: x·n + (n − 1 − y),  2: (n − 1 − y)·n + (n − 1 − x),  3: (n − 1 − x)·n + y.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace aruco {

using BitVector = std::vector<bool>;

/// The number of positions, over the length of a, in which a and b differ;
/// positions beyond the end of b count as different.
uint32_t hammingDistance(const BitVector& a, const BitVector& b);

class RotatedBitCode {
 public:
  /// A code of side n with every bit and every id 0.
  explicit RotatedBitCode(uint32_t side = 0);

  /// Sets position p of rotation 0 (and the matching positions of the other
  /// rotations) to the value; with updateIds each rotation's id follows.
  /// Positions at or beyond n·n, and bits that already hold the value, change
  /// nothing.
  void set(uint32_t position, bool value, bool updateIds = true);

  uint32_t getId(int rotation) const { return ids_[static_cast<std::size_t>(rotation) & 3u]; }
  const BitVector& getBits(int rotation) const { return bits_[static_cast<std::size_t>(rotation) & 3u]; }
  uint32_t getSide() const { return side_; }
  uint32_t cellCount() const { return side_ * side_; }

  /// The smallest Hamming distance between rotation 0 and rotations 1 to 3.
  /// Starts at n·n and takes only strictly smaller values, so ties keep the
  /// lower rotation and `rotation` is left untouched when none is below n·n.
  uint32_t rotationDistance(int& rotation) const;
  /// The smallest Hamming distance between this code's rotation 0 and the
  /// other code's rotations 0 to 3, with the same rule.
  uint32_t distanceTo(const RotatedBitCode& other, int& rotation) const;

  /// Character i sets position i: '0' clears it, any other character sets
  /// it. Characters beyond n·n are ignored; missing ones leave their bits.
  void setFromString(const std::string& text);
  /// n·n characters '0'/'1' of rotation 0, row by row.
  std::string toBitString() const;

  /// The code drawn inside a black border one cell wide: an 8-bit image of
  /// P×P pixels, P rounded up to a multiple of n + 2; set bits are 255.
  cv::Mat renderImage(int pixelSize) const;

 private:
  std::array<uint32_t, 4> ids_{};
  std::array<BitVector, 4> bits_;
  uint32_t side_ = 0;
};

}  // namespace aruco
