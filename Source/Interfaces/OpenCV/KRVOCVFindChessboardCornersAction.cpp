/*
 * Turns one grey image into a list of 2D-3D board correspondences. apply settles which image to
 * use and empties the output container, then detect runs OpenCV and, for a complete board, has
 * compute3DPoints rebuild the grid before pairing corner i with grid point i. The board's geometry
 * lives in corners_, which is either set through the corner attributes or overwritten by
 * setSimple3DCorners. Pattern size and square size are plain stored values, so with the simple
 * description a change to them reaches corners_ when init runs or the description is switched on
 * again.
 */
#include "OpenCV/KRVOCVFindChessboardCornersAction.h"

#include <opencv2/calib3d.hpp>

#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVPixelCentres.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Interfaces/OpenCV/KRVOCVFindChessboardCornersAction";

using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;
using Vector3 = OCVFindChessboardCornersAction::Vector3;

}  // namespace

// These starting corners span 500 by 800 units and are replaced in init as long as the simple
// description is on. Their top edge runs along y: with the default 9 x 6 pattern a column step is
// 800 / 8 = 100 in y and a row step 500 / 5 = 100 in x.
OCVFindChessboardCornersAction::OCVFindChessboardCornersAction()
    : corners_{Vector3(0.0, 0.0, 0.0), Vector3(0.0, 800.0, 0.0), Vector3(500.0, 800.0, 0.0),
               Vector3(500.0, 0.0, 0.0)} {
  initKey(0, "ImageRGB", "input image, in", KeyIn, "");
  initKey(1, "CorrespondencyContainer", "CorrespondencyContainer of estimate (downscaled) chessboard corners, out",
          KeyOut, "");

  AttributeManager& a = getAttributes();
  a.addFunctionAttribute<bool>(
      "UseSimple3DDescription", [this] { return useSimple3DDescription_; },
      [this](bool value) { setUseSimple3DDescription(value); },
      "'true' = Checkerboard 3D points are centered and on z=0-plane, board size defined by 'SquareSize'\n"
      "'false' = the four corners (TL,TR,BR,BL) are used");
  const char* const names[4] = {"Corner_1_TL", "Corner_2_TR", "Corner_3_BR", "Corner_4_BL"};
  const char* const descriptions[4] = {
      "3D coordinate of (inner) top-left corner of checkerboard pattern",
      "3D coordinate of (inner) top-right corner of checkerboard pattern",
      "(not used / no influence) 3D coordinate of (inner) bottom-right corner of checkerboard pattern",
      "3D coordinate of (inner) bottom-left corner of checkerboard pattern"};
  // The lambdas capture i by value because they outlive the loop; each pair stays bound to its own
  // corner.
  for (std::size_t i = 0; i < 4; ++i)
    a.addFunctionAttribute<Vector3>(
        names[i], [this, i] { return corners_[i]; }, [this, i](Vector3 value) { corners_[i] = value; },
        descriptions[i]);
  a.addFunctionAttribute<int>(
      "PatternWidth", [this] { return patternWidth_; }, [this](int value) { patternWidth_ = value; },
      "Chessboard pattern width (nb of horizontal squares - 1)");
  a.addFunctionAttribute<int>(
      "PatternHeight", [this] { return patternHeight_; }, [this](int value) { patternHeight_ = value; },
      "Chessboard pattern height (nb of vertical squares - 1)");
  a.addPointerAttribute<bool>("FastCheck", &fastCheck_,
                              "True if FastCheck flag in cv::findChessboardCorners shall be set");
  a.addPointerAttribute<double>("SquareSize", &squareSize_, "Size of chessboard squares");
}

OCVFindChessboardCornersAction::~OCVFindChessboardCornersAction() = default;

// Inner corners are counted, not squares, so a side spans one square less than its count. With 9 x
// 6 corners and squares of 28.5, a = 8 / 2 * 28.5 = 114 and b = 5 / 2 * 28.5 = 71.25, which puts
// the top-left corner at (-114, -71.25, 0).
void OCVFindChessboardCornersAction::setSimple3DCorners() {
  const double a = (static_cast<double>(patternWidth_) - 1.0) / 2.0 * squareSize_;
  const double b = (static_cast<double>(patternHeight_) - 1.0) / 2.0 * squareSize_;
  corners_[0] = Vector3(-a, -b, 0.0);
  corners_[1] = Vector3(a, -b, 0.0);
  corners_[2] = Vector3(a, b, 0.0);
  corners_[3] = Vector3(-a, b, 0.0);
}

// Switching the simple description off keeps the corners computed last; they stay until a corner
// attribute is set.
void OCVFindChessboardCornersAction::setUseSimple3DDescription(bool value) {
  useSimple3DDescription_ = value;
  if (value) setSimple3DCorners();
}

int OCVFindChessboardCornersAction::findChessboardFlags() const {
  // The flag values add up to 1 + 2 + 8 = 11, or 3 without the fast check.
  return cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | (fastCheck_ ? cv::CALIB_CB_FAST_CHECK : 0);
}

bool OCVFindChessboardCornersAction::init(const ActionScope&) {
  if (useSimple3DDescription_) setSimple3DCorners();
  return true;
}

bool OCVFindChessboardCornersAction::apply(const ActionScope& scope) {
  DataSet& data = *scope.dataSet;
  const std::string& imageKey = getKey(0);
  // An entry of another type under the image key is the pipe's image: it is
  // left in place. Only an absent entry gets a new empty grey image.
  std::shared_ptr<ImageGREY> image = data.get<ImageGREY>(imageKey);
  if (!image) {
    if (data.get(imageKey)) {
      KRV_LOG(LOG_WARNING, kSource, "OCVFindChessboardCornersAction::apply input image %s is not a grey image\n",
              imageKey.c_str());
      return true;
    }
    image = data.getOrCreate<ImageGREY>(imageKey);
  }
  if (image->getWidth() == 0 || image->getHeight() == 0) {
    KRV_LOG(LOG_WARNING, kSource, "OCVFindChessboardCornersAction::apply empty input image %s\n", imageKey.c_str());
    return true;
  }
  if (getKey(1).empty()) return true;
  auto container = data.getOrCreate<Container>(getKey(1));
  // Emptied before the search, so a miss cannot leave the corners of an earlier image behind. The
  // returns above leave the container as it was.
  container->clear();
  detect(*image, *container);
  return true;
}

void OCVFindChessboardCornersAction::detect(const ImageGREY& image, Container& container) {
  std::vector<cv::Point2f> corners;
  cv::findChessboardCorners(imageToCvMat(image), cv::Size(patternWidth_, patternHeight_), corners,
                            findChessboardFlags());
  // The detector's own answer is not used: only a complete board counts. The
  // product is taken in 64 bits, where no pattern size overflows.
  const int64_t expected = static_cast<int64_t>(patternWidth_) * static_cast<int64_t>(patternHeight_);
  if (static_cast<int64_t>(corners.size()) != expected) return;

  // Computed after the completeness test, so a miss keeps the grid of the last found board for
  // getGridPoints.
  compute3DPoints();
  container.elements().reserve(corners.size());
  // OpenCV's corners have pixel centres at integers; the correspondences
  // meet the SDK's intrinsics (centres at i + 0.5), so they are written in
  // the SDK's convention.
  for (std::size_t i = 0; i < corners.size(); ++i) {
    HomgPointsCovCorrespondency& c = container.elements().emplace_back();
    c.set2DPoint(PixelCentres::fromOpenCv(static_cast<double>(corners[i].x), static_cast<double>(corners[i].y)));
    // The pairing relies on both lists running row by row with patternWidth_ entries a row: i = 11
    // in a 9-wide pattern is row 1, column 2.
    c.set3DPoint(gridPoints_[i]);
    c.setState(3);
    c.setInlier(true);
    c.setID(static_cast<uint32_t>(i));
  }
}

// Interpolates from the top-left corner along the top and left edges, so the board may be tilted
// or skewed in space; the fourth corner follows as a parallelogram.
void OCVFindChessboardCornersAction::compute3DPoints() {
  gridPoints_.clear();
  if (patternHeight_ < 1 || patternWidth_ < 1) return;
  const Vector3& topLeft = corners_[0];
  const Vector3& topRight = corners_[1];
  const Vector3& bottomLeft = corners_[3];
  const double columns = static_cast<double>(patternWidth_) - 1.0;
  const double rows = static_cast<double>(patternHeight_) - 1.0;
  gridPoints_.reserve(static_cast<std::size_t>(patternWidth_) * static_cast<std::size_t>(patternHeight_));
  for (int32_t r = 0; r < patternHeight_; ++r)
    for (int32_t c = 0; c < patternWidth_; ++c) {
      double p[3];
      for (int k = 0; k < 3; ++k) {
        const double u = (topRight[k] - topLeft[k]) / columns;
        const double v = (bottomLeft[k] - topLeft[k]) / rows;
        // For the simple 9 x 6 board with squares of 28.5, r = 1 and c = 2 give x = -114 + 2 *
        // 28.5 = -57 and y = -71.25 + 28.5 = -42.75.
        p[k] = topLeft[k] + c * u + r * v;
      }
      gridPoints_.emplace_back(p[0], p[1], p[2], 1.0);
    }
}

}  // namespace KRV
