#pragma once

// A dictionary of marker codes of one side length, with `tau0`, the distance
// figure stored with it from which the decoder derives how many wrong bits it
// corrects. Stored as an OpenCV storage document (XML, YAML or JSON by the
// file name): "nmarkers", "markersize", "tau0", then "marker_<i>" as the bit
// string of code i.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/persistence.hpp>

#include "aruco/rotatedbitcode.h"

namespace aruco {

class CodeDictionary {
 public:
  /// Largest "nmarkers" and "markersize" a dictionary document may give; a
  /// document outside 0…kMaxCodes codes or 1…kMaxSide cells a side adds
  /// nothing (62 cells and the border keep the decoder's warp at 512 px).
  static constexpr int kMaxCodes = 65536;
  static constexpr int kMaxSide = 62;
  /// Largest number of cells (codes × side²) a document may give; beyond it
  /// it adds nothing. 2²² cells hold 65536 codes of 8 × 8 cells or 1091 of
  /// 62 × 62, far more than any marker set in use, and keep reading and
  /// searching a document within milliseconds.
  static constexpr int64_t kMaxCells = int64_t{1} << 22;

  /// Appends the codes of the document at the path to the list and takes its
  /// `tau0`. A file that cannot be opened adds nothing; the result is true.
  bool readFromFile(const std::string& path);
  /// The same from an open storage (for example one read from memory).
  bool readFromStorage(const cv::FileStorage& storage);
  /// Writes the document; a file that cannot be created is not written. True.
  bool saveToFile(const std::string& path) const;

  /// The smallest distance of a dictionary code's rotation 0 to one of the
  /// given code's rotations, with the code's position and that rotation.
  /// Starts at the given code's n·n and takes only strictly smaller values
  /// (the first code and the lowest rotation win ties); the outputs stay
  /// untouched when nothing is below n·n.
  uint32_t distance(const RotatedBitCode& code, int& position, int& rotation) const;
  /// The smallest of every code's distance to its own rotations and of the
  /// distances between any two codes in any rotation; 0 for an empty
  /// dictionary. Nothing stores it into `tau0`.
  uint32_t computeMinimumDistance() const;

  std::vector<RotatedBitCode> codes;
  uint32_t tau0 = 0;
};

}  // namespace aruco
