#pragma once

// Marker boards: a BoardConfiguration is a rigid arrangement of square
// markers (each marker's id and the 3-D coordinates of its corners, in board
// image pixels or metres); a Board is one detection of it (the markers found
// in an image, the configuration they were matched against and the board's
// pose). Both are written and read through OpenCV's file storage, which picks
// YAML, XML or JSON by the file name.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "aruco/marker.h"

namespace aruco {

/// One configured marker: its id (-1 in a new entry) and its corners, in the
/// order the marker detector reports a marker's corners (the board images
/// write top-left, top-right, bottom-right, bottom-left of the printed marker).
class MarkerInfo : public std::vector<cv::Point3f> {
 public:
  int id = -1;

  MarkerInfo() = default;
  explicit MarkerInfo(int idIn) : id(idIn) {}
};

class BoardConfiguration : public std::vector<MarkerInfo> {
 public:
  enum MarkerInfoType { INFO_NONE = -1, INFO_PIXELS = 0, INFO_METERS = 1 };

  /// Unit of all corner coordinates (a MarkerInfoType value).
  int mInfoType = INFO_NONE;

  BoardConfiguration() = default;
  /// Reads the file (readFromFile).
  explicit BoardConfiguration(const std::string& path);

  /// Writes "aruco_bc_nmarkers", "aruco_bc_mInfoType" and "aruco_bc_markers"
  /// into a new file; a file that cannot be created is silently not written.
  void writeToFile(const std::string& path) const;
  void writeToFile(cv::FileStorage& storage) const;

  /// Replaces the content by the file's. Any standard error while opening or
  /// reading becomes error 81818 with the error's text, " file=)" and the path.
  void readFromFile(const std::string& path);
  /// Reads the configuration keys of an open storage: error 81818 "invalid
  /// file type" without "aruco_bc_nmarkers" or with a count outside
  /// 0..65536, "invalid file type 3" for a corner without three values, and
  /// std::out_of_range for more listed markers than the count. A failed read
  /// leaves the object partly filled.
  void readFromFile(cv::FileStorage& storage);

  /// Index of the first entry with the id, -1 when there is none.
  int indexOfMarkerId(int id) const;
  /// The first entry with the id; error 111 when there is none.
  const MarkerInfo& getMarkerInfo(int id) const;
  MarkerInfo& getMarkerInfo(int id);
  /// Appends every entry's id in order, clearing `ids` first unless append.
  void collectIds(std::vector<int>& ids, bool append = false) const;
};

/// The markers of one board detection, with the configuration and the pose.
///
/// Copies of a Board share the storage of rvec and tvec with their source
/// (OpenCV matrix header copies): a board copied from a board detector's
/// result changes when that detector computes its next pose. Clone rvec and
/// tvec when the copy must keep its values.
class Board : public std::vector<Marker> {
 public:
  BoardConfiguration config;
  /// Rodrigues rotation and translation (3x1 CV_32FC1, metres) of the board
  /// in camera coordinates; every element -999999 while unset.
  cv::Mat rvec;
  cv::Mat tvec;

  Board();

  /// Writes "aruco_bo_rvec", "aruco_bo_tvec", "aruco_bo_nmarkers" and
  /// "aruco_bo_markers", then the configuration keys of `config`, into a new
  /// file; a file that cannot be created is silently not written.
  void writeToFile(const std::string& path) const;
  void writeToFile(cv::FileStorage& storage) const;
  /// Replaces the content by the file's board and configuration keys: error
  /// 81818 "invalid file type:" without "aruco_bo_nmarkers" or with a count
  /// outside 0..65536, "invalid file type 2" for a corner without two values;
  /// the configuration reader's errors pass unchanged. A failed read leaves
  /// the object partly filled.
  void readFromFile(const std::string& path);
  void readFromFile(cv::FileStorage& storage);

  /// Column-major model-view matrix of the pose (see poseToModelViewMatrix).
  void getModelViewMatrix(double modelview[16]) const;
  /// Position and orientation quaternion (w, x, y, z) of the pose (see
  /// poseToPoseParameters).
  void getPoseParameters(double position[3], double orientation[4]) const;

  /// Marker::draw of every marker with the same arguments.
  void drawMarkers(cv::Mat& image, cv::Scalar color, int lineWidth = 1, bool writeId = true) const;
};

}  // namespace aruco
