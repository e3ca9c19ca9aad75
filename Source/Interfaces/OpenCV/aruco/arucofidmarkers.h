#pragma once

// The built-in square fiducial markers: 7x7 cells, a black outer ring and a
// 5x5 code of five two-bit words carrying a 10-bit id (0 to 1023). Stateless
// operations to draw a marker, build its bit matrix, read id and orientation
// back from a rectified image (the marker detector's default id reader) and
// draw random lists of distinct ids.

#include <vector>

#include <opencv2/core.hpp>

namespace aruco {

class FiducidalMarkers {
 public:
  /// size x size grey image of the marker (cells of size / 7 pixels, the rest
  /// black); addWaterMark writes "#<id>" over the bottom-left border; locked
  /// adds a white margin of size / 4 with black corner squares. Error 9004
  /// for an id outside 0..1023.
  static cv::Mat createMarker(int id, int size, bool addWaterMark = true, bool locked = false);

  /// 5x5 CV_8UC1 matrix of 0/1 code bits; error 9189 for an id outside 0..1023.
  static cv::Mat createMarkerMat(int id);

  /// Id and clockwise quarter turns (0..3) of a rectified marker image, or -1.
  /// A colour image is converted to grey first; an 8-bit grey image is
  /// binarised in place, so the caller's pixels change.
  static int getMarkerId(const cv::Mat& in, int& nRotations);

  /// Id of a binarised marker image, or -1. A white ring cell ends the read
  /// without writing nRotations; otherwise the best orientation is written
  /// even when the code has bit errors.
  static int readMarkerCode(const cv::Mat& binarised, int& nRotations);

  /// Bit errors of a 5x5 code against the nearest words, row by row.
  static int codeDistance(const cv::Mat& bits);

  /// The square matrix turned a quarter turn clockwise.
  static cv::Mat rotateCodeClockwise(const cv::Mat& in);

  /// n distinct ids, shuffled with the calling thread's random engine,
  /// avoiding `excluded`; error 8888 when n plus the excluded count exceeds
  /// 1024. Excluded ids outside 0..1023 exclude nothing but still count.
  static std::vector<int> getListOfValidMarkersIds_random(int n, const std::vector<int>* excluded = nullptr);
};

}  // namespace aruco
