#pragma once

// The built-in square fiducial markers: 7x7 cells, a black outer ring and a
// 5x5 code of five two-bit words carrying a 10-bit id (0 to 1023). Stateless
// operations to draw a marker, build its bit matrix, read id and orientation
// back from a rectified image (the marker detector's default id reader) and
// draw random lists of distinct ids; and printable boards of them in three
// layouts, each filling a board configuration in board-image pixels.

#include <vector>

#include <opencv2/core.hpp>

#include "aruco/board.h"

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

  // Board images. Cells of gridSize (columns, rows) are visited row by row;
  // random ids (avoiding `excluded`) are drawn as markers of markerSize
  // pixels with their watermark on a white 8-bit image. Each placed marker's
  // configuration entry gets its corners clockwise from the top-left, z = 0,
  // in pixels (mInfoType INFO_PIXELS), less half the image size (integer
  // halves) when centred. Error 8888 of the id list passes unchanged.

  /// Every cell, markerDistance pixels apart; the configuration becomes
  /// exactly one entry per cell; always centred.
  static cv::Mat createGridBoardImage(cv::Size gridSize, int markerSize, int markerDistance,
                                      BoardConfiguration& config, const std::vector<int>* excluded = nullptr);
  /// Markers on the cells with an even x + y, touching corner to corner, so
  /// that they and the white cells form a chessboard; entries are appended.
  /// Error 999 when the (3 w h) / 4 ids requested run out (a 1x1 board).
  static cv::Mat createBoardImage_ChessBoard(cv::Size gridSize, int markerSize, BoardConfiguration& config,
                                             bool centerData, const std::vector<int>* excluded = nullptr);
  /// The outer ring of cells, markerDistance pixels apart; entries are
  /// appended. It requests 4 w h ids.
  static cv::Mat createFrameBoardImage(cv::Size gridSize, int markerSize, int markerDistance,
                                       BoardConfiguration& config, bool centerData,
                                       const std::vector<int>* excluded = nullptr);
};

}  // namespace aruco
