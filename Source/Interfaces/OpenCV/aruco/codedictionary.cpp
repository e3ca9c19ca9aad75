/*
 * Reads, writes and searches a list of square marker codes kept in an OpenCV storage document.
 * Reading checks the sizes before it changes anything, then appends to `codes` and replaces
 * `tau0`. The read and save methods return true on every path, so a caller has to look at `codes`
 * to see whether something was loaded.
 */
#include "aruco/codedictionary.h"

#include <algorithm>
#include <iostream>

namespace aruco {

bool CodeDictionary::readFromFile(const std::string& path) {
  const cv::FileStorage storage(path, cv::FileStorage::READ);
  return readFromStorage(storage);
}

bool CodeDictionary::readFromStorage(const cv::FileStorage& storage) {
  // An unopened storage answers every key with an empty node, read as 0.
  const int count = static_cast<int>(storage["nmarkers"]);
  const int side = static_cast<int>(storage["markersize"]);
  const int distance = static_cast<int>(storage["tau0"]);
  // Both counts come from the file: unchecked they would allocate without
  // bound (count codes of side² bits in four rotations).
  if (count < 0 || count > kMaxCodes || (count > 0 && (side < 1 || side > kMaxSide))) {
    std::cerr << "CodeDictionary::readFromFile: nmarkers " << count << " or markersize " << side
              << " out of range, nothing read" << std::endl;
    return true;
  }
  const int64_t cells = static_cast<int64_t>(count) * side * side;
  if (count > 0 && cells > kMaxCells) {
    std::cerr << "CodeDictionary::readFromFile: nmarkers " << count << " of markersize " << side << " give " << cells
              << " cells, more than " << kMaxCells << ", nothing read" << std::endl;
    return true;
  }
  // Reached only after the size checks, so a rejected document leaves the former value, while an
  // accepted one without codes still replaces it.
  tau0 = static_cast<uint32_t>(distance);
  if (count < 1) return true;
  codes.reserve(codes.size() + static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    RotatedBitCode code(static_cast<uint32_t>(side));
    code.setFromString(static_cast<std::string>(storage["marker_" + std::to_string(i)]));
    codes.push_back(std::move(code));
  }
  return true;
}

bool CodeDictionary::saveToFile(const std::string& path) const {
  cv::FileStorage storage(path, cv::FileStorage::WRITE);
  if (!storage.isOpened()) return true;
  storage << "nmarkers" << static_cast<int>(codes.size());
  // One side length is written for the whole list, taken from the first code, so all codes must
  // share it.
  storage << "markersize" << (codes.empty() ? 0 : static_cast<int>(codes.front().getSide()));
  storage << "tau0" << static_cast<int>(tau0);
  for (std::size_t i = 0; i < codes.size(); ++i) storage << "marker_" + std::to_string(i) << codes[i].toBitString();
  return true;
}

uint32_t CodeDictionary::distance(const RotatedBitCode& code, int& position, int& rotation) const {
  uint32_t best = code.cellCount();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The rotation goes into a local first, so that the caller's outputs change only together with
    // a better distance.
    int r = 0;
    const uint32_t d = codes[i].distanceTo(code, r);
    if (d < best) {
      best = d;
      position = static_cast<int>(i);
      rotation = r;
    }
  }
  return best;
}

uint32_t CodeDictionary::computeMinimumDistance() const {
  if (codes.empty()) return 0;
  uint32_t best = codes.front().cellCount();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    int unused = 0;
    best = std::min(best, codes[i].rotationDistance(unused));
    // Fixing code i at rotation 0 is enough, since turning both codes together does not change
    // their distance, and starting at i + 1 visits each pair once. Three codes need 3 x 4 = 12
    // comparisons besides their own rotations.
    for (std::size_t j = i + 1; j < codes.size(); ++j)
      for (int r = 0; r < 4; ++r) best = std::min(best, hammingDistance(codes[i].getBits(0), codes[j].getBits(r)));
  }
  return best;
}

}  // namespace aruco
