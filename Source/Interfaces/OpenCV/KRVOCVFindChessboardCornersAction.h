#pragma once

// Pipeline action of the camera calibration: finds the inner corners of a
// chessboard in the grey image under key 0 ("ImageRGB", read as a grey
// image despite its name) with cv::findChessboardCorners and writes them as
// 2D-3D correspondences into the container under key 1
// ("CorrespondencyContainer"). Each image corner is paired with its position
// on the board, from a regular grid spanned by three of the four configured
// pattern corners; with "UseSimple3DDescription" the corners are those of a
// board centred on the origin in the plane z = 0 with "SquareSize" squares.
// The corner refinement action refines the container; a pose or calibration
// step consumes it.
//
// A board counts as found only when exactly PatternWidth × PatternHeight
// corners come back; otherwise the container is left empty. OpenCV's
// exceptions (a pattern side of 2 or less, for example) leave apply.

#include <array>
#include <cstdint>
#include <vector>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "Math/OXMVectorF.h"

namespace KRV {

class ImageGREY;
class HomgPointsCovCorrespondency;
template <typename T>
class CorrespondencyContainerT;

class KW_EXPORT OCVFindChessboardCornersAction : public Action {
 public:
  using Vector3 = OXM::Math::VectorF<double, 3>;

  OCVFindChessboardCornersAction();
  ~OCVFindChessboardCornersAction() override;

  /// Recomputes the pattern corners when the simple description is on; true.
  bool init(const ActionScope& scope) override;
  /// True always: an empty image or an image of another type is logged, a
  /// board that is not found leaves the container empty.
  bool apply(const ActionScope& scope) override;

  /// The board positions of the last found board's corners, row by row.
  const std::vector<HomgPoint3d>& getGridPoints() const { return gridPoints_; }

  /// cv::findChessboardCorners flags: adaptive threshold and image
  /// normalisation always, fast check when "FastCheck" is set (11 by default).
  int findChessboardFlags() const;

 private:
  /// The corners of a board centred on the origin (z = 0) from the pattern
  /// size and the square size.
  void setSimple3DCorners();
  void setUseSimple3DDescription(bool value);
  void detect(const ImageGREY& image, CorrespondencyContainerT<HomgPointsCovCorrespondency>& container);
  void compute3DPoints();

  bool useSimple3DDescription_ = true;
  /// Top-left, top-right, bottom-right (stored, never used), bottom-left.
  std::array<Vector3, 4> corners_;
  int32_t patternWidth_ = 9;
  int32_t patternHeight_ = 6;
  bool fastCheck_ = true;
  double squareSize_ = 28.5;
  std::vector<HomgPoint3d> gridPoints_;
};

}  // namespace KRV
