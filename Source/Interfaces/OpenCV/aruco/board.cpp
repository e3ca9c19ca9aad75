/*
 * Stores marker boards through OpenCV's FileStorage and reads them back. A configuration is
 * written as a count, an info type and a marker list; a detected board adds its pose and image
 * corners and then puts its configuration into the same storage, where differing key prefixes keep
 * the two apart. Reading checks the count first, sizes the list from it and fills the entries in
 * file order. Pose conversion and drawing are passed on to shared functions and to the markers
 * themselves.
 */
#include "aruco/board.h"

#include <exception>

#include "aruco/arucoerror.h"

namespace aruco {

namespace {

const char* const kUnit = "Source/Interfaces/OpenCV/aruco/board";

// Marker counts beyond this are refused: a count comes from a few bytes of
// file and would otherwise size the marker list before any marker is read.
constexpr double kMaxMarkers = 65536;

// A marker count node: integers as they are, reals when integral, anything
// else 0 ("no value"); -1 for a value outside 0..kMaxMarkers.
int markerCount(const cv::FileNode& node) {
  // The range is checked before the value is used as a size; for reals it also comes before the
  // cast, since converting a double that does not fit an int is undefined.
  if (node.isInt()) {
    const int n = static_cast<int>(node);
    return n >= 0 && n <= kMaxMarkers ? n : -1;
  }
  if (node.isReal()) {
    const double n = static_cast<double>(node);
    return n >= 0 && n <= kMaxMarkers ? static_cast<int>(n) : -1;
  }
  return 0;
}

}  // namespace

BoardConfiguration::BoardConfiguration(const std::string& path) { readFromFile(path); }

void BoardConfiguration::writeToFile(const std::string& path) const {
  cv::FileStorage storage(path, cv::FileStorage::WRITE);
  writeToFile(storage);
}

void BoardConfiguration::writeToFile(cv::FileStorage& storage) const {
  storage << "aruco_bc_nmarkers" << static_cast<int>(size());
  storage << "aruco_bc_mInfoType" << mInfoType;
  storage << "aruco_bc_markers" << "[";
  // Each marker becomes one map with its id and a list of corner triples, the form that
  // readFromFile takes apart again.
  for (const MarkerInfo& info : *this) {
    storage << "{:" << "id" << info.id << "corners" << "[:";
    for (const cv::Point3f& corner : info) storage << "[:" << corner.x << corner.y << corner.z << "]";
    storage << "]" << "}";
  }
  storage << "]";
}

void BoardConfiguration::readFromFile(const std::string& path) {
  try {
    cv::FileStorage storage(path, cv::FileStorage::READ);
    // Everything derived from std::exception is caught, OpenCV's parse errors and the out_of_range
    // of at() included, so callers of this overload see one error number with the path in the
    // text. The overload taking a storage lets them through unchanged.
    readFromFile(storage);
  } catch (const std::exception& e) {
    // OpenCV's texts end in a newline, and OpenCV rewrites messages with
    // line breaks into quoted blocks: the text goes in without it.
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    throwError(81818, text + " file=)" + path, "BoardConfiguration::readFromFile", kUnit);
  }
}

void BoardConfiguration::readFromFile(cv::FileStorage& storage) {
  const cv::FileNode countNode = storage["aruco_bc_nmarkers"];
  // A missing key gives a node without that name, so this rejects files that are not board
  // configurations. The present contents are still untouched at this point and in the count check
  // below.
  if (countNode.name() != "aruco_bc_nmarkers")
    throwError(81818, "invalid file type", "BoardConfiguration::readFromFile", kUnit);
  const int n = markerCount(countNode);
  if (n < 0) throwError(81818, "invalid file type", "BoardConfiguration::readFromFile", kUnit);
  // Clearing before resizing matters: resize alone would keep old entries, and the corners read
  // below would be appended to theirs.
  clear();
  resize(static_cast<size_t>(n));
  const cv::FileNode typeNode = storage["aruco_bc_mInfoType"];
  // A file without the type entry is taken to be in pixels.
  mInfoType = typeNode.empty() ? INFO_PIXELS : static_cast<int>(typeNode);

  const cv::FileNode markers = storage["aruco_bc_markers"];
  size_t i = 0;
  for (cv::FileNodeIterator it = markers.begin(); it != markers.end(); ++it, ++i) {
    // More markers than the count announced make at() throw std::out_of_range instead of writing
    // past the list. With fewer, the remaining entries stay as resize created them.
    MarkerInfo& info = at(i);
    info.id = static_cast<int>((*it)["id"]);
    const cv::FileNode corners = (*it)["corners"];
    for (cv::FileNodeIterator c = corners.begin(); c != corners.end(); ++c) {
      std::vector<float> values;
      *c >> values;
      // A failure here leaves the configuration partly filled, since the old contents are already
      // gone.
      if (values.size() != 3) throwError(81818, "invalid file type 3", "BoardConfiguration::readFromFile", kUnit);
      info.push_back(cv::Point3f(values[0], values[1], values[2]));
    }
  }
}

int BoardConfiguration::indexOfMarkerId(int id) const {
  // A linear search; if an id occurs twice, the first entry wins.
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i].id == id) return static_cast<int>(i);
  return -1;
}

const MarkerInfo& BoardConfiguration::getMarkerInfo(int id) const {
  const int index = indexOfMarkerId(id);
  if (index < 0) throwError(111, "Marker with the id given is not found", "BoardConfiguration::getMarkerInfo", kUnit);
  return (*this)[static_cast<size_t>(index)];
}

MarkerInfo& BoardConfiguration::getMarkerInfo(int id) {
  // Reuses the const lookup with its error 111. Casting const away is valid because this overload
  // is only reached through a non-const object.
  return const_cast<MarkerInfo&>(static_cast<const BoardConfiguration&>(*this).getMarkerInfo(id));
}

void BoardConfiguration::collectIds(std::vector<int>& ids, bool append) const {
  if (!append) ids.clear();
  for (const MarkerInfo& info : *this) ids.push_back(info.id);
}

Board::Board()
    : rvec(3, 1, CV_32FC1, cv::Scalar::all(-999999)), tvec(3, 1, CV_32FC1, cv::Scalar::all(-999999)) {}

void Board::writeToFile(const std::string& path) const {
  cv::FileStorage storage(path, cv::FileStorage::WRITE);
  writeToFile(storage);
}

void Board::writeToFile(cv::FileStorage& storage) const {
  storage << "aruco_bo_rvec" << rvec;
  storage << "aruco_bo_tvec" << tvec;
  storage << "aruco_bo_nmarkers" << static_cast<int>(size());
  storage << "aruco_bo_markers" << "[";
  for (const Marker& marker : *this) {
    storage << "{:" << "id" << marker.id << "corners" << "[:";
    for (const cv::Point2f& corner : marker) storage << "[:" << corner.x << corner.y << "]";
    storage << "]" << "}";
  }
  storage << "]";
  // The configuration goes last into the storage already open, so one file holds the whole board.
  config.writeToFile(storage);
}

void Board::readFromFile(const std::string& path) {
  // Unlike the configuration's path overload, this one adds no path to errors; they reach the
  // caller as thrown.
  cv::FileStorage storage(path, cv::FileStorage::READ);
  readFromFile(storage);
}

void Board::readFromFile(cv::FileStorage& storage) {
  const cv::FileNode countNode = storage["aruco_bo_nmarkers"];
  if (countNode.name() != "aruco_bo_nmarkers") throwError(81818, "invalid file type:", "Board::readFromFile", kUnit);
  const int n = markerCount(countNode);
  if (n < 0) throwError(81818, "invalid file type:", "Board::readFromFile", kUnit);
  // As in the configuration, old markers must go before the corners are appended.
  clear();
  resize(static_cast<size_t>(n));
  storage["aruco_bo_rvec"] >> rvec;
  storage["aruco_bo_tvec"] >> tvec;

  const cv::FileNode markers = storage["aruco_bo_markers"];
  size_t i = 0;
  for (cv::FileNodeIterator it = markers.begin(); it != markers.end(); ++it, ++i) {
    // The bounds check again ties the list to the announced count.
    Marker& marker = at(i);
    marker.id = static_cast<int>((*it)["id"]);
    const cv::FileNode corners = (*it)["corners"];
    for (cv::FileNodeIterator c = corners.begin(); c != corners.end(); ++c) {
      std::vector<float> values;
      *c >> values;
      // Image corners are pairs, unlike the configuration's triples.
      if (values.size() != 2) throwError(81818, "invalid file type 2", "Board::readFromFile", kUnit);
      marker.push_back(cv::Point2f(values[0], values[1]));
    }
  }
  // Read last, so an error here leaves the board with new markers and pose but without a complete
  // configuration.
  config.readFromFile(storage);
}

void Board::getModelViewMatrix(double modelview[16]) const { poseToModelViewMatrix(rvec, tvec, modelview); }

void Board::getPoseParameters(double position[3], double orientation[4]) const {
  poseToPoseParameters(rvec, tvec, position, orientation);
}

void Board::drawMarkers(cv::Mat& image, cv::Scalar color, int lineWidth, bool writeId) const {
  for (const Marker& marker : *this) marker.draw(image, color, lineWidth, writeId);
}

}  // namespace aruco
