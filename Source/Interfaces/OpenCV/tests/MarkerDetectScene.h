#pragma once

// Worlds of square markers and rendered images of them for the marker
// detection action's tests: markers whose cell grids are OpenCV's drawings
// of its 4x4 (or other) dictionary markers, each in a tracked object of its
// own, and a board of the same markers rendered into a camera image.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCvMat.h"
#include "Marker/KRVMarker.h"
#include "TestSupport/KRVTestGreyImage.h"
#include "TestSupport/KRVTestMarkerScene.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

namespace KRV::Testing {

/// OpenCV's drawing of a dictionary marker, `cells` cells a side with the border.
inline cv::Mat drawDictionaryMarker(cv::aruco::PREDEFINED_DICTIONARY_NAME name, int id, int side) {
  cv::Mat image;
  cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(name), id, side, image, 1);
  return image;
}

/// A marker of half side h (corners (-h, h), (h, h), (h, -h), (-h, -h))
/// whose grid holds the cells of the drawing (white cells 1).
inline std::shared_ptr<Marker> markerFromDrawing(const cv::Mat& drawing, int cells, double h = 0.05) {
  auto marker = std::make_shared<Marker>();
  marker->setMarkerSamples(cells);
  const int cell = drawing.rows / cells;
  for (int r = 0; r < cells; ++r)
    for (int c = 0; c < cells; ++c)
      marker->setCell(r, c, drawing.at<uint8_t>(r * cell + cell / 2, c * cell + cell / 2) > 127 ? 1 : 0);
  auto& points = marker->getPoints3D();
  points[0] = HomgPoint3Covd(-h, h, 0.0, 1.0);
  points[1] = HomgPoint3Covd(h, h, 0.0, 1.0);
  points[2] = HomgPoint3Covd(h, -h, 0.0, 1.0);
  points[3] = HomgPoint3Covd(-h, -h, 0.0, 1.0);
  return marker;
}

/// A marker of DICT_4X4_50.
inline std::shared_ptr<Marker> marker4x4(int id) {
  return markerFromDrawing(drawDictionaryMarker(cv::aruco::DICT_4X4_50, id, 60), 6);
}

/// Places each marker in a tracked object "Object<i>" under "Marker".
inline std::shared_ptr<World> worldOf(const std::vector<std::shared_ptr<Marker>>& markers) {
  auto world = std::make_shared<World>();
  for (std::size_t i = 0; i < markers.size(); ++i) {
    auto object = std::make_shared<TrackedObject>();
    object->set("Marker", markers[i]);
    world->set("Object" + std::to_string(i), object);
  }
  return world;
}

/// A rendered board of the dictionary's markers with the given ids.
inline MarkerScene renderDictionaryBoard(cv::aruco::PREDEFINED_DICTIONARY_NAME name, int cells,
                                         const std::vector<int>& ids, unsigned seed = 7,
                                         cv::Size size = {640, 480}) {
  const MarkerBoard board = makeMarkerBoard(
      ids, [name](int id, int side) { return drawDictionaryMarker(name, id, side); }, 3, cells);
  MarkerSceneOptions options;
  options.imageSize = size;
  options.cornerJitter = 0.08;
  std::mt19937 rng(seed);
  return renderRandomMarkerScene(board, options, rng);
}

}  // namespace KRV::Testing
