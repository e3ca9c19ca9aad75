#pragma once

// The marker id reader for dictionary markers: turns the warped, square
// image of a marker candidate into the dictionary position of its code and
// the rotation it was read in, correcting a bounded number of wrong bits.
//
// The installed dictionary, its search tree and correction distance are
// process-wide: the dictionary one caller loads is the one the next
// detection reads. One process-wide recursive mutex guards them:
// `loadDictionary` and `detect` take it, and a caller that installs a
// dictionary and then runs a detection with it holds `getMutex()` across
// both, so that another thread cannot replace the dictionary in between.
// Detections of several trackers therefore run one after the other (a few
// milliseconds each).

#include <cstdint>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>

#include "aruco/codedictionary.h"
#include "aruco/codesearchtree.h"
#include "aruco/rotatedbitcode.h"

namespace aruco {

class DictionaryMarkerDecoder {
 public:
  /// Installs a copy of the dictionary with the correction distance
  /// trunc(float((tau0 − 1) / 2) · rate) (integer division toward zero) and
  /// its search tree. An empty dictionary returns false and changes nothing.
  static bool loadDictionary(const CodeDictionary& dictionary, float correctionRate);
  /// Reads the dictionary document at the path and installs it as above;
  /// false when the file gives no codes.
  static bool loadDictionary(const std::string& path, float correctionRate);

  /// The dictionary position of the code read from the image, or −1. The
  /// image is binarised with Otsu's method and cut into (n + 2)² cells of
  /// rows / (n + 2) pixels; the code matches by id in rotations 0…3, else
  /// the nearest code within the correction distance. `rotation` is written
  /// only when a position is returned. An image narrower than tall, an
  /// empty image and a decoder without a dictionary give −1.
  static int detect(const cv::Mat& image, int& rotation);

  /// The code in the cells of a binarised image of cell width w: a cell's
  /// bit is set when more than ⌊w²/2⌋ of its pixels are non-zero.
  static RotatedBitCode readCode(const cv::Mat& binary, int cellWidth);
  /// True when no cell of the one-cell ring around the code has more than
  /// ⌊w²/2⌋ non-zero pixels. `detect` does not test it.
  static bool hasBlackBorder(const cv::Mat& binary, int cellWidth);

  /// The lock of the process-wide decoder state.
  static std::recursive_mutex& getMutex();

  // The installed state, for inspection (hold the mutex while using it).
  static const CodeDictionary& getDictionary();
  static const CodeSearchTree& getSearchTree();
  static uint32_t getCodeSide();
  static uint32_t getCellsWithBorder();
  static uint32_t getCorrectionDistance();
};

}  // namespace aruco
