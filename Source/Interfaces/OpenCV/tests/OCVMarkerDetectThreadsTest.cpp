// Two trackers detecting markers at once: each pipe has its own data set and
// world, one of 4x4 and one of 5x5 codes, so a dictionary installed by one
// thread and read by the other would lose detections (or read freed codes).
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "MarkerDetectScene.h"
#include "OpenCV/KRVOCVMarkerDetectAction.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

struct Tracker {
  std::vector<std::shared_ptr<Marker>> markers;
  ActionScope scope{std::make_shared<DataSet>(), std::make_shared<ActionPipe>()};
  OCVMarkerDetectAction action;
  int completeRuns = 0;

  Tracker(cv::aruco::PREDEFINED_DICTIONARY_NAME name, int cells) {
    const std::vector<int> ids{0, 1, 2, 3};
    for (int id : ids) markers.push_back(markerFromDrawing(drawDictionaryMarker(name, id, cells * 10), cells));
    scope.dataSet->set("World", worldOf(markers));
    scope.dataSet->set("ImageRGB", greyImageOf(renderDictionaryBoard(name, cells, ids, 11).image));
  }
  void run(int times) {
    for (int i = 0; i < times; ++i) {
      action.apply(scope);
      bool all = true;
      for (const auto& m : markers) all = all && m->isDetected();
      if (all) ++completeRuns;
    }
  }
};

}  // namespace

TEST(OCVMarkerDetectActionThreads, TwoPipesOnTwoThreadsFindTheirOwnMarkers) {
  Tracker small(cv::aruco::DICT_4X4_50, 6);
  Tracker large(cv::aruco::DICT_5X5_50, 7);
  constexpr int kRuns = 12;
  std::thread a([&] { small.run(kRuns); });
  std::thread b([&] { large.run(kRuns); });
  a.join();
  b.join();
  EXPECT_EQ(small.completeRuns, kRuns);
  EXPECT_EQ(large.completeRuns, kRuns);
}
