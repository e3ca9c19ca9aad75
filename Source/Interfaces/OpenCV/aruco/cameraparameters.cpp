/*
 * Loads, saves, rescales and converts the calibration of one camera, and builds 4x4 pose matrices.
 * Both readers and setParams leave a 3x3 single-precision camera matrix, which the element
 * accesses in the other methods depend on. For OpenGL, the intrinsics are scaled to the viewport,
 * written as a 3x4 projection, split again into an upper-triangular and a rigid part and combined
 * with the clipping planes; the transposed variant only rearranges that result. The pose
 * composition at the end uses no camera state.
 */
#include "aruco/cameraparameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>

#include <opencv2/calib3d.hpp>

#include "aruco/arucoerror.h"

namespace aruco {

namespace {

const char* const kUnit = "Source/Interfaces/OpenCV/aruco/cameraparameters";

// Longest text line the reader accepts, without its line feed.
constexpr std::streamsize kMaxLine = 1023;

cv::Mat identity3x3() { return cv::Mat::eye(3, 3, CV_32FC1); }

// Splits a 3x4 projection P into an upper-triangular K (K22 = 1) and a rigid
// transform T with P ~ K * T, by Gram-Schmidt on the rows of P.
void decomposeProjection(const double P[12], double K[9], double T[12]) {
  // The rows are solved from the bottom up because K is upper triangular: the last row of P
  // involves only K22, the middle row two entries of K and the top row three.
  double C[12];
  // A projection is defined only up to a factor, so the whole matrix may change sign to make P[11]
  // non-negative; zero leaves it as it is.
  const double sign = P[11] >= 0 ? 1.0 : -1.0;
  for (int i = 0; i < 12; ++i) C[i] = sign * P[i];
  auto row = [&](int r) { return &C[4 * r]; };
  auto dot3 = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  auto norm3 = [&](const double* a) { return std::sqrt(dot3(a, a)); };
  for (int i = 0; i < 9; ++i) K[i] = 0;

  K[8] = norm3(row(2));
  for (int j = 0; j < 4; ++j) T[8 + j] = row(2)[j] / K[8];

  // The part of the row along the third axis becomes K[5], the length of the remainder K[4]. For a
  // row (0, 500, -240) and a third axis (0, 0, -1), K[5] is 240, the remainder (0, 500, 0) and
  // K[4] 500.
  K[5] = dot3(&T[8], row(1));
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = row(1)[j] - K[5] * T[8 + j];
  K[4] = norm3(r);
  for (int j = 0; j < 3; ++j) T[4 + j] = r[j] / K[4];

  K[2] = dot3(&T[8], row(0));
  K[1] = dot3(&T[4], row(0));
  for (int j = 0; j < 3; ++j) r[j] = row(0)[j] - K[1] * T[4 + j] - K[2] * T[8 + j];
  K[0] = norm3(r);
  for (int j = 0; j < 3; ++j) T[j] = r[j] / K[0];

  // Back substitution for the translation: T[11] is known, T[7] needs it, and T[3] needs both. It
  // uses K before the division by K22 below.
  T[7] = (row(1)[3] - K[5] * T[11]) / K[4];
  T[3] = (row(0)[3] - K[1] * T[7] - K[2] * T[11]) / K[0];

  const double k22 = K[8];
  for (int i = 0; i < 9; ++i) K[i] /= k22;
}

// Column-major OpenGL projection from a 3x4 camera projection for a w x h
// viewport between the clipping planes n and f.
void convertToGLProjection(const double Pin[12], double w, double h, double n, double f, double m[16],
                           bool invert) {
  double P[12];
  std::memcpy(P, Pin, sizeof(P));
  // Negating the third column turns the viewing direction to -z, as OpenGL expects. The sign ends
  // up in T, while K keeps positive focal lengths and the same principal point.
  P[2] = -P[2];
  P[6] = -P[6];
  P[10] = -P[10];
  double K[9], T[12];
  decomposeProjection(P, K, T);

  // Q takes pixels and depth to clip space. Pixel x = 0 goes to -1 and x = w to 1. With n = 1 and
  // f = 3 the depth row is (2, -3), so after division by the depth 1 becomes -1 and 3 becomes 1; n
  // and f must differ.
  const double Q[16] = {2 * K[0] / w, 2 * K[1] / w, 2 * K[2] / w - 1, 0,  //
                        0, 2 * K[4] / h, 2 * K[5] / h - 1, 0,             //
                        0, 0, (f + n) / (f - n), -2 * f * n / (f - n),    //
                        0, 0, 1, 0};
  // This is the product Q * T stored by columns. T has no fourth row; the implied (0, 0, 0, 1) is
  // why the sums stop at k = 2 and the last column adds Q's own fourth entry.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += Q[4 * i + k] * T[4 * k + j];
      m[i + 4 * j] = s;
    }
    double s = 0;
    for (int k = 0; k < 3; ++k) s += Q[4 * i + k] * T[4 * k + 3];
    m[i + 12] = s + Q[4 * i + 3];
  }
  // Entries 1, 5, 9 and 13 form the clip-space y row; negating it turns image rows, which grow
  // downwards, into OpenGL's upward y.
  if (!invert) {
    m[1] = -m[1];
    m[5] = -m[5];
    m[9] = -m[9];
    m[13] = -m[13];
  }
}

// Width and height lines hold integers; a value outside int (or NaN) would
// make the conversion undefined, so such a line is skipped.
bool toImageDimension(float value, int& out) {
  // NaN fails both comparisons, so the negated test refuses it too. On refusal `out` keeps its
  // earlier value; 640.7 is cut to 640.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return false;
  out = static_cast<int>(value);
  return true;
}

// Reads a matrix entry, or leaves `out` empty when the entry declares more
// elements than its data holds: OpenCV sizes the matrix from the declared
// rows and columns before it reads the data, so a few bytes of file could
// otherwise reserve gigabytes.
void readMatrix(const cv::FileNode& node, cv::Mat& out) {
  // Emptied first, so each early return looks to the caller like a missing entry.
  out.release();
  if (node.empty()) return;
  if (node.isMap()) {
    const cv::FileNode rows = node["rows"], cols = node["cols"], data = node["data"];
    if (!rows.isInt() || !cols.isInt()) return;
    const long long declared = static_cast<long long>(static_cast<int>(rows)) * static_cast<int>(cols);
    // The signs are tested separately because two negative sizes give a positive product: -3 by -3
    // would pass as 9. The product is formed in 64 bits, since 65536 by 65536 overflows an int.
    if (static_cast<int>(rows) < 0 || static_cast<int>(cols) < 0 || declared > static_cast<long long>(data.size()))
      return;
  }
  cv::read(node, out);
}

}  // namespace

CameraParameters::CameraParameters(const cv::Mat& cameraMatrixIn, const cv::Mat& distorsionCoeffIn,
                                   cv::Size size) {
  setParams(cameraMatrixIn, distorsionCoeffIn, size);
}

// Copying a cv::Mat shares its data, and resize changes the camera matrix in place, so without the
// clones rescaling one object would alter its copies.
CameraParameters::CameraParameters(const CameraParameters& other)
    : cameraMatrix(other.cameraMatrix.clone()),
      distorsionCoeff(other.distorsionCoeff.clone()),
      imageSize(other.imageSize) {}

CameraParameters& CameraParameters::operator=(const CameraParameters& other) {
  if (this != &other) {
    cameraMatrix = other.cameraMatrix.clone();
    distorsionCoeff = other.distorsionCoeff.clone();
    imageSize = other.imageSize;
  }
  return *this;
}

void CameraParameters::setParams(const cv::Mat& cameraMatrixIn, const cv::Mat& distorsionCoeffIn,
                                 cv::Size size) {
  if (cameraMatrixIn.rows != 3 || cameraMatrixIn.cols != 3)
    throwError(9000, "invalid input cameraMatrix", "CameraParameters::setParams", kUnit);
  cameraMatrixIn.convertTo(cameraMatrix, CV_32FC1);
  const size_t coefficients = distorsionCoeffIn.total();
  if (coefficients < 4 || coefficients > 6)
    throwError(9000, "invalid input distorsionCoeff", "CameraParameters::setParams", kUnit);
  distorsionCoeffIn.convertTo(distorsionCoeff, CV_32FC1);
  imageSize = size;
}

bool CameraParameters::isValid() const {
  // Only the exact value -1 counts as an unset dimension. After the text reader both matrices are
  // filled, so there the image size alone decides.
  return cameraMatrix.rows != 0 && cameraMatrix.cols != 0 && distorsionCoeff.rows != 0 &&
         distorsionCoeff.cols != 0 && imageSize.width != -1 && imageSize.height != -1;
}

void CameraParameters::readFromFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throwError(9005, "could not open file:" + path, "CameraParameters::readFromFile", kUnit);
  readFromFile(file);
}

void CameraParameters::readFromFile(std::istream& in) {
  distorsionCoeff = cv::Mat::zeros(4, 1, CV_32FC1);
  cameraMatrix = identity3x3();
  char line[kMaxLine + 1];
  // The name is bounded like the line, so it cannot overflow its buffer.
  char name[kMaxLine + 1];
  while (in.getline(line, sizeof(line))) {
    float value = 0;
    // The name ends at white space, so a blank must precede the equals sign: "fx = 500" gives two
    // conversions, while "fx=500" is taken whole as the name and skipped. Blank lines fail the
    // count as well.
    if (std::sscanf(line, "%1023s = %f", name, &value) != 2) continue;
    auto& K = cameraMatrix;
    auto& D = distorsionCoeff;
    if (std::strcmp(name, "fx") == 0) K.at<float>(0, 0) = value;
    else if (std::strcmp(name, "cx") == 0) K.at<float>(0, 2) = value;
    else if (std::strcmp(name, "fy") == 0) K.at<float>(1, 1) = value;
    else if (std::strcmp(name, "cy") == 0) K.at<float>(1, 2) = value;
    else if (std::strcmp(name, "k1") == 0) D.at<float>(0) = value;
    else if (std::strcmp(name, "k2") == 0) D.at<float>(1) = value;
    else if (std::strcmp(name, "p1") == 0) D.at<float>(2) = value;
    else if (std::strcmp(name, "p2") == 0) D.at<float>(3) = value;
    else if (std::strcmp(name, "width") == 0) toImageDimension(value, imageSize.width);
    else if (std::strcmp(name, "height") == 0) toImageDimension(value, imageSize.height);
  }
}

void CameraParameters::saveToFile(const std::string& path, bool inXML) const {
  // Tested before any file is opened, so an invalid object does not truncate an existing file.
  if (!isValid()) throwError(9006, "invalid object", "CameraParameters::saveToFile", kUnit);
  if (inXML) {
    cv::FileStorage storage;
    // A file that cannot be created is silently not written.
    try {
      if (!storage.open(path, cv::FileStorage::WRITE)) return;
    } catch (const cv::Exception&) {
      return;
    }
    storage << "image_width" << imageSize.width;
    storage << "image_height" << imageSize.height;
    storage << "camera_matrix" << cameraMatrix;
    storage << "distortion_coefficients" << distorsionCoeff;
    return;
  }
  std::ofstream file(path);
  if (!file) throwError(9006, "could not open file:" + path, "CameraParameters::saveToFile", kUnit);
  const cv::Mat K = cameraMatrix;
  const float* D = distorsionCoeff.ptr<float>();
  const size_t count = distorsionCoeff.total();
  // Positions beyond the stored coefficients are written as 0. The text format has four of them,
  // so a fifth coefficient is not saved.
  auto coefficient = [&](size_t i) { return i < count ? D[i] : 0.0f; };
  // The reader skips this line by itself: it takes "#" as the name and finds no equals sign after
  // it.
  file << "# Aruco 1.0 CameraParameters\n";
  // The stream's default precision keeps six significant digits: 1234.567 is written as 1234.57.
  file << "fx = " << K.at<float>(0, 0) << "\n";
  file << "cx = " << K.at<float>(0, 2) << "\n";
  file << "fy = " << K.at<float>(1, 1) << "\n";
  file << "cy = " << K.at<float>(1, 2) << "\n";
  file << "k1 = " << coefficient(0) << "\n";
  file << "k2 = " << coefficient(1) << "\n";
  file << "p1 = " << coefficient(2) << "\n";
  file << "p2 = " << coefficient(3) << "\n";
  file << "width = " << imageSize.width << "\n";
  file << "height = " << imageSize.height << "\n";
}

void CameraParameters::readFromXML(const std::string& path) {
  cv::FileStorage storage;
  try {
    storage.open(path, cv::FileStorage::READ);
  } catch (const std::exception&) {
    // Unreadable like missing: the camera-matrix error below reports it.
    // (OpenCV's parser throws cv::Exception and, on some malformed
    // documents, standard exceptions such as std::length_error.)
    storage.release();
  }
  readFromXML(storage, path);
}

void CameraParameters::readFromXML(const cv::FileStorage& storage, const std::string& name) {
  // Everything is read into locals first, so a refused matrix or size leaves the object unchanged.
  // The coefficients are checked after the camera matrix has been stored.
  int width = -1;
  int height = -1;
  cv::Mat distortion;
  cv::Mat matrix;
  if (storage.isOpened()) {
    cv::read(storage["image_width"], width, -1);
    cv::read(storage["image_height"], height, -1);
    readMatrix(storage["distortion_coefficients"], distortion);
    readMatrix(storage["camera_matrix"], matrix);
  }
  // Every later use reads a 3x3 single-channel matrix, so any other shape is
  // refused like a missing one.
  if (matrix.rows != 3 || matrix.cols != 3 || matrix.channels() != 1)
    throwError(9007, "File :" + name + " does not contains valid camera matrix", "CameraParameters::readFromXML",
               kUnit);
  if (width == -1 || height == 0)
    throwError(9007, "File :" + name + " does not contains valid camera dimensions",
               "CameraParameters::readFromXML", kUnit);
  if (matrix.type() == CV_32FC1)
    cameraMatrix = matrix;
  else
    matrix.convertTo(cameraMatrix, CV_32FC1);
  const cv::Mat coefficients = distortion.empty() ? distortion : distortion.reshape(1, 1);
  if (coefficients.total() < 4)
    throwError(9007, "File :" + name + " does not contains valid distortion_coefficients",
               "CameraParameters::readFromXML", kUnit);
  cv::Mat asFloat;
  coefficients.convertTo(asFloat, CV_32FC1);
  // The result has five entries whatever the document holds: four coefficients are padded with a
  // zero, eight are cut to the first five.
  distorsionCoeff = cv::Mat::zeros(1, 5, CV_32FC1);
  for (int i = 0; i < 5 && i < static_cast<int>(asFloat.total()); ++i)
    distorsionCoeff.at<float>(i) = asFloat.at<float>(i);
  imageSize = cv::Size(width, height);
}

void CameraParameters::resize(cv::Size size) {
  if (!isValid()) throwError(9007, "invalid object", "CameraParameters::resize", kUnit);
  if (size == imageSize) return;
  // The casts keep the ratio fractional: going from 640 to 320 gives 0.5, where integer division
  // would give 0. A focal length of 500 then becomes 250.
  const float ax = static_cast<float>(size.width) / static_cast<float>(imageSize.width);
  const float ay = static_cast<float>(size.height) / static_cast<float>(imageSize.height);
  cameraMatrix.at<float>(0, 0) *= ax;
  cameraMatrix.at<float>(0, 2) *= ax;
  cameraMatrix.at<float>(1, 1) *= ay;
  cameraMatrix.at<float>(1, 2) *= ay;
}

void CameraParameters::glGetProjectionMatrix(cv::Size orgImgSize, cv::Size size, double proj[16], double gnear,
                                             double gfar, bool invert) const {
  // All-zero coefficients, the text reader's default, cause no message. The reshape to one channel
  // is needed because countNonZero accepts only single-channel input.
  if (!distorsionCoeff.empty() && cv::countNonZero(distorsionCoeff.reshape(1)) != 0)
    std::cerr << "CameraParameters::glGetProjectionMatrix :: The camera has distortion coefficients " << __FILE__
              << " " << __LINE__ << std::endl;
  if (!isValid()) throwError(9100, "invalid camera parameters", "CameraParameters::glGetProjectionMatrix", kUnit);
  // The viewport size cancels out again in the conversion: fx = 500 for a 640-pixel-wide original
  // gives 2 * 500 / 640 = 1.5625 at any viewport width.
  const double Ax = static_cast<double>(size.width) / static_cast<double>(orgImgSize.width);
  const double Ay = static_cast<double>(size.height) / static_cast<double>(orgImgSize.height);
  const double fx = cameraMatrix.at<float>(0, 0) * Ax;
  const double cx = cameraMatrix.at<float>(0, 2) * Ax;
  const double fy = cameraMatrix.at<float>(1, 1) * Ay;
  const double cy = cameraMatrix.at<float>(1, 2) * Ay;
  const double P[12] = {fx, 0, cx, 0, 0, fy, cy, 0, 0, 0, 1, 0};
  convertToGLProjection(P, size.width, size.height, gnear, gfar, proj, invert);
}

void CameraParameters::getTransposedProjectionMatrix(cv::Size orgImgSize, cv::Size size, double proj[16],
                                                     double gnear, double gfar, bool invert) const {
  double t[16];
  glGetProjectionMatrix(orgImgSize, size, t, gnear, gfar, invert);
  for (int r = 0; r < 4; ++r) {
    // t is stored by columns, so t[4 * c + r] is row r, column c. The bottom row (0, 0, -1, 0)
    // becomes (0, 0, 1, 0).
    for (int c = 0; c < 3; ++c) proj[4 * r + c] = -t[4 * c + r];
    proj[4 * r + 3] = t[12 + r];
  }
}

cv::Mat composePoseMatrix(const cv::Mat& R, const cv::Mat& T, int type) {
  int depth;
  if (R.type() == CV_64FC1)
    depth = CV_64F;
  else if (R.depth() == CV_32F)
    depth = CV_32F;
  else
    return cv::Mat();
  // Only a Rodrigues vector or nine entries (read row-major) make a rotation;
  // a translation needs three entries.
  if ((R.total() * R.channels() != 3 && R.total() * R.channels() != 9) || T.total() * T.channels() < 3)
    return cv::Mat();
  cv::Mat rotation;
  if (R.total() * R.channels() == 3)
    cv::Rodrigues(R.reshape(1, 3), rotation);
  else
    rotation = R.reshape(1, 3);
  rotation.convertTo(rotation, depth);
  cv::Mat translation;
  // Flattening to one column lets a row, a column or a single three-channel element serve as the
  // translation; entries after the third are ignored below.
  T.reshape(1, static_cast<int>(T.total() * T.channels())).convertTo(translation, depth);

  cv::Mat M = cv::Mat::eye(4, 4, depth);
  rotation.copyTo(M(cv::Rect(0, 0, 3, 3)));
  // Rect takes x before y, so this is column 3, rows 0 to 2. Size and type must match M exactly,
  // otherwise copyTo would allocate new storage for the temporary header and leave M unchanged;
  // hence the conversions to `depth` above.
  translation.rowRange(0, 3).copyTo(M(cv::Rect(3, 0, 1, 3)));
  if (type == -1) return M;
  cv::Mat converted;
  M.convertTo(converted, type);
  return converted;
}

}  // namespace aruco
