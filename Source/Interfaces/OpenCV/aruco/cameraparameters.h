#pragma once

// Intrinsic calibration of one camera as the square-marker library keeps it:
// a single-precision camera matrix, the lens distortion coefficients and the
// image size they refer to. The detector, detected markers and board
// detection take it by value. It reads and writes a plain text format and an
// OpenCV storage document, rescales itself to another image size and gives an
// OpenGL projection matrix.

#include <istream>
#include <string>

#include <opencv2/core.hpp>

namespace aruco {

class CameraParameters {
 public:
  /// 3x3 CV_32FC1 [fx 0 cx; 0 fy cy; 0 0 1]; empty when unset.
  cv::Mat cameraMatrix;
  /// CV_32FC1 k1, k2, p1, p2[, k3, ...], addressed by storage position: a 4x1
  /// column from the text reader, a 1x5 row from the storage reader, the
  /// given shape from setParams.
  cv::Mat distorsionCoeff;
  /// (-1, -1) when not set.
  cv::Size imageSize{-1, -1};

  CameraParameters() = default;
  /// Fills the object with setParams; its errors leave the constructor.
  CameraParameters(const cv::Mat& cameraMatrix, const cv::Mat& distorsionCoeff, cv::Size size);
  /// Copies never share matrix data.
  CameraParameters(const CameraParameters& other);
  CameraParameters& operator=(const CameraParameters& other);

  /// Camera matrix 3x3 (error 9000), stored as float before the 4 to 6
  /// distortion coefficients are checked (error 9000), then the size.
  void setParams(const cv::Mat& cameraMatrix, const cv::Mat& distorsionCoeff, cv::Size size);

  /// Both matrices non-empty and neither image dimension -1.
  bool isValid() const;

  /// Reads the text format headed "# Aruco 1.0 CameraParameters" (error 9005
  /// when the file cannot be opened; the object is then unchanged).
  void readFromFile(const std::string& path);
  /// The text reader on an open stream: K = I and four zero coefficients
  /// first, then "name = value" lines of at most 1023 characters until the
  /// end or the first longer line; unknown and malformed lines are skipped.
  void readFromFile(std::istream& in);

  /// The storage document (inXML true, format by file name) or the text
  /// format. The object must be valid (error 9006).
  void saveToFile(const std::string& path, bool inXML = true) const;

  /// Reads the storage document ("image_width", "image_height",
  /// "camera_matrix", "distortion_coefficients"); errors 9007.
  void readFromXML(const std::string& path);
  /// The same on an open storage (for example one read from memory); `name`
  /// stands for the path in the error texts.
  void readFromXML(const cv::FileStorage& storage, const std::string& name);

  /// Rescales fx, cx by size.width / imageSize.width and fy, cy by the height
  /// ratio; imageSize stays (error 9007 when not valid).
  void resize(cv::Size size);

  /// OpenGL projection matrix (column-major) for rendering at `size` an image
  /// taken at `orgImgSize`; invert false flips the y axis. Error 9100 when not
  /// valid; distortion is reported on standard error and otherwise ignored.
  void glGetProjectionMatrix(cv::Size orgImgSize, cv::Size size, double proj[16], double gnear, double gfar,
                             bool invert = false) const;
  /// The same matrix row by row with its first three columns negated.
  void getTransposedProjectionMatrix(cv::Size orgImgSize, cv::Size size, double proj[16], double gnear,
                                     double gfar, bool invert = false) const;
};

/// [R | T; 0 0 0 1] from a Rodrigues vector or a 3x3 matrix R and the first
/// three elements of T, in R's precision (CV_64FC1 or 32-bit float depth;
/// empty for any other type), converted to `type` unless it is -1.
cv::Mat composePoseMatrix(const cv::Mat& R, const cv::Mat& T, int type = -1);

}  // namespace aruco
