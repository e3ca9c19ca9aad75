/*
 * Exposes the detection settings as named attributes and, on each run, reduces whatever entry key
 * 2 names to one flat list of boards for detectCharucoBoards. The constructor ties the attributes
 * to parameters_, so a changed attribute takes effect at the next apply without any further call.
 * apply gathers shared pointers first and hands raw ones to the detector, which writes its results
 * into the boards themselves; nothing new is put into the data set.
 */
#include "ChArUco/KRVCharucoBoardDetectAction.h"

#include <memory>
#include <string>
#include <vector>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "Marker/KRVEntriesOfType.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Interfaces/ChArUco/KRVCharucoBoardDetectAction";
constexpr const char* kArucoDescription = "Aruco marker detector parameter (see aruco documentation)";

// Appends without clearing or looking for duplicates, so that the world branch of apply can call
// it once per object and build up a single list.
void appendBoardsOf(const TrackedObject& object, std::vector<std::shared_ptr<CharucoBoard>>& boards) {
  for (auto& [key, board] : entriesOfType<CharucoBoard>(object)) boards.push_back(board);
}

}  // namespace

CharucoBoardDetectAction::CharucoBoardDetectAction() {
  initKey(0, "ImageRGB", "ImageRGB, in", KeyIn, "");
  initKey(1, "ImageGREY", "ImageGREY, in (set if available)", KeyIn, "");
  initKey(2, "World", "World with CharucoBoards, in", KeyInOut, "");

  AttributeManager& a = getAttributes();
  // Copying the pointer shares the parameter object with the lambdas below. The attributes stay
  // tied to this very object, so parameters_.detectorParameters has to keep pointing to it for
  // them to have an effect.
  cv::Ptr<cv::aruco::DetectorParameters> p = parameters_.detectorParameters;
  // The pointer and the member pointer are captured by value because the stored lambdas outlive
  // this constructor; the outer reference capture is used only while it runs.
  const auto bindInt = [&](const char* name, int cv::aruco::DetectorParameters::*field) {
    a.addFunctionAttribute<int>(
        name, [p, field] { return (*p).*field; }, [p, field](int v) { (*p).*field = v; }, kArucoDescription);
  };
  const auto bindDouble = [&](const char* name, double cv::aruco::DetectorParameters::*field) {
    a.addFunctionAttribute<double>(
        name, [p, field] { return (*p).*field; }, [p, field](double v) { (*p).*field = v; }, kArucoDescription);
  };
  using D = cv::aruco::DetectorParameters;
  bindInt("ARUCO_adaptiveThreshWinSizeMin", &D::adaptiveThreshWinSizeMin);
  bindInt("ARUCO_adaptiveThreshWinSizeMax", &D::adaptiveThreshWinSizeMax);
  bindInt("ARUCO_adaptiveThreshWinSizeStep", &D::adaptiveThreshWinSizeStep);
  bindDouble("ARUCO_adaptiveThreshConstant", &D::adaptiveThreshConstant);
  bindDouble("ARUCO_minMarkerPerimeterRate", &D::minMarkerPerimeterRate);
  bindDouble("ARUCO_maxMarkerPerimeterRate", &D::maxMarkerPerimeterRate);
  bindDouble("ARUCO_polygonalApproxAccuracyRate", &D::polygonalApproxAccuracyRate);
  bindDouble("ARUCO_minCornerDistanceRate", &D::minCornerDistanceRate);
  bindInt("ARUCO_minDistanceToBorder", &D::minDistanceToBorder);
  bindDouble("ARUCO_minMarkerDistanceRate", &D::minMarkerDistanceRate);
  // Squeezes an enumeration into a flag: every method except none reads as true, but writing true
  // selects subpixel refinement. Reading true under contour refinement and writing it back
  // therefore changes the method.
  a.addFunctionAttribute<bool>(
      "ARUCO_doCornerRefinement", [p] { return p->cornerRefinementMethod != cv::aruco::CORNER_REFINE_NONE; },
      [p](bool v) { p->cornerRefinementMethod = v ? cv::aruco::CORNER_REFINE_SUBPIX : cv::aruco::CORNER_REFINE_NONE; },
      "Use subpixel corner refinement or none.");
  bindInt("ARUCO_cornerRefinementWinSize", &D::cornerRefinementWinSize);
  bindInt("ARUCO_cornerRefinementMaxIterations", &D::cornerRefinementMaxIterations);
  bindDouble("ARUCO_cornerRefinementMinAccuracy", &D::cornerRefinementMinAccuracy);
  bindInt("ARUCO_markerBorderBits", &D::markerBorderBits);
  bindInt("ARUCO_perspectiveRemovePixelPerCell", &D::perspectiveRemovePixelPerCell);
  bindDouble("ARUCO_perspectiveRemoveIgnoredMarginPerCell", &D::perspectiveRemoveIgnoredMarginPerCell);
  bindDouble("ARUCO_maxErroneousBitsInBorderRate", &D::maxErroneousBitsInBorderRate);
  bindDouble("ARUCO_minOtsuStdDev", &D::minOtsuStdDev);
  bindDouble("ARUCO_errorCorrectionRate", &D::errorCorrectionRate);
  // From here on the attributes hold addresses of fields inside this action, so they are valid
  // only while the action lives and stays where it is.
  a.addPointerAttribute<double>("CornernessThres", &parameters_.cornernessThres,
                                "Threshold for rejecting points \n (0.0=perfect checkerboard corner or homogeneous "
                                "region, 1.0=perfect edge)");
  a.addPointerAttribute<float>("HomogeneousRegionThres", &parameters_.homogeneousRegionThres,
                               "Theshold for max-min intensity difference in the neighborhood of a corner");
  // Has a second use in the re-track: when fewer corners than this were accepted, the marker
  // corners stay in the second homography fit.
  a.addPointerAttribute<uint32_t>("MinNbChessBoardCorners", &parameters_.minNbChessBoardCorners,
                                  "Minimum number of chessboard corners to be found (no check on collinearity is made)");
  a.addPointerAttribute<bool>("ReTrack", &parameters_.reTrack,
                              "recompute homography based on detected chessboard corners and try to find missing ones.");
  // The detector also applies this number as the least distance, in pixels, between a refined
  // corner and the image border.
  a.addPointerAttribute<uint32_t>("MinimumRefinementWindowSize", &parameters_.minimumRefinementWindowSize,
                                  "If a refinement window is smaller than this size, the corresponding corner is "
                                  "rejected.");
  a.addPointerAttribute<double>("RefinementWindowSafetyFactor", &parameters_.refinementWindowSafetyFactor,
                                "Refinement window sizes are scaled down by this factor");
}

CharucoBoardDetectAction::~CharucoBoardDetectAction() = default;

bool CharucoBoardDetectAction::init(const ActionScope&) { return true; }

bool CharucoBoardDetectAction::apply(const ActionScope& scope) {
  DataSet& data = *scope.dataSet;
  // Throws before any board is touched, so without an image the boards keep the flags and points
  // of the previous run.
  const std::shared_ptr<ImageGREY> image = data.getOrThrow<ImageGREY>(getKey(1));
  const std::string& key = getKey(2);

  std::vector<std::shared_ptr<CharucoBoard>> boards;
  // Lookups go from the narrowest type to the widest and stop at the first match.
  if (auto board = data.get<CharucoBoard>(key)) {
    KRV_LOG(LOG_DEBUG, kSource, "CharucoBoardDetectAction::apply(): Single Marker found, %s", key.c_str());
    boards.push_back(board);
  } else if (auto object = data.get<TrackedObject>(key)) {
    KRV_LOG(LOG_DEBUG, kSource, "CharucoBoardDetectAction::apply(): Single TrackedObject found, %s", key.c_str());
    appendBoardsOf(*object, boards);
  } else if (auto world = data.get<World>(key)) {
    KRV_LOG(LOG_DEBUG, kSource, "CharucoBoardDetectAction::apply(): World found, %s", key.c_str());
    // The world's objects first, under the world's lock only; then each
    // object's boards under that object's lock.
    for (auto& [objectKey, object] : entriesOfType<TrackedObject>(*world)) appendBoardsOf(*object, boards);
  } else {
    // Not an error for the pipeline: the list stays empty, the detector has nothing to loop over
    // and apply still returns true.
    KRV_LOG(LOG_WARNING, kSource, "CharucoBoardDetectAction::apply(): no adequate input data found for key %s",
            key.c_str());
  }

  // The order matters, since the detector derives correspondence IDs from the position in this
  // list: the second board's first corner gets ID 1001.
  std::vector<CharucoBoard*> list;
  list.reserve(boards.size());
  for (const auto& board : boards) list.push_back(board.get());
  // Held through the whole detection because the detector reads the pixels in place instead of
  // copying them.
  DataBase::ScopedReadLock lock(*image);
  detectCharucoBoards(*image, list, parameters_, parameters_.detectorParameters);
  return true;
}

}  // namespace KRV
