#pragma once

// CharucoBoard: a ChArUco calibration board, a checkerboard whose squares of
// one colour carry ArUco markers of one predefined OpenCV dictionary, with
// consecutive marker ids from FirstMarkerIdx on. It is a Marker whose 3-D
// samples are the inner checkerboard corners (x fastest, row by row, z = 0,
// metres), optionally widened by CheckerBoardBorderSize further lines of
// plain squares on every side. The board keeps an OpenCV board and the
// dictionary in step with its parameters; the ChArUco detection writes each
// corner's image point and inlier flag into the marker's correspondences and
// sets the marker's detected and inlier flags.
//
// Boards come from the type registry ("CharucoBoard": DICT_4X4_50, 7 x 5
// squares of 0.4 m, markers 0.2 m), from XML (calibration cube descriptions,
// pipeline templates) or from the full constructor. A board whose markers do
// not fit into its dictionary, whose corner grid would exceed 10^6 samples,
// or whose sizes OpenCV refuses is refused with InternalError.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/aruco/charuco.hpp>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "Marker/KRVMarker.h"

namespace KRV {

/// The 17 predefined OpenCV dictionaries, ids as OpenCV numbers them.
class KW_EXPORT DictionaryType : public Enum {
 public:
  /// All entries, then the value set by name (an unknown name gives -1).
  explicit DictionaryType(std::string_view name = "DICT_4X4_50");
  using Enum::operator=;
  /// Bits per marker side; -1 for an id outside the table.
  int getMarkerBits() const;
  /// Markers of the dictionary (its name's number; 1024 for the original).
  int getMarkerCount() const;
};

class KW_EXPORT CharucoBoard : public Marker {
 public:
  /// Largest corner grid a board may have.
  static constexpr int64_t kMaxSamples = 1000000;

  CharucoBoard();
  CharucoBoard(const DictionaryType& dictionary, int firstMarkerIdx, double markerSize, double squaresSize,
               int nbSquaresX, int nbSquaresY, int checkerBoardBorderSize, double checkerBoardOutmostRatio = 0.35);
  CharucoBoard(const CharucoBoard&) = delete;
  CharucoBoard& operator=(const CharucoBoard&) = delete;
  ~CharucoBoard() override;

  void write(XMLSupport& xml) const override;
  /// Reads the common marker part and the board's attributes; a refused
  /// board throws InternalError and keeps its previous parameters.
  void read(XMLSupport& xml) override;
  /// ((dictionary id * 10 + NbSquaresX) * 10 + NbSquaresY) * 1000 + FirstMarkerIdx.
  int32_t getId() const override;

  /// Rebuilds the OpenCV board and its ids, clamps FirstMarkerIdx and
  /// rebuilds the corner samples. Throws InternalError (nothing changed) for
  /// a board that cannot be built.
  void updateBoard();

  /// The correspondence of grid corner (x, y), brought up to date first;
  /// null outside the grid (with a warning) or beyond the container.
  HomgPointsCovCorrespondency* getCorrespondenceAt(int x, int y);
  int getNbCornersX() const { return nbSquaresX_ + 2 * borderSize_ - 1; }
  int getNbCornersY() const { return nbSquaresY_ + 2 * borderSize_ - 1; }
  const cv::Ptr<cv::aruco::CharucoBoard>& getCVCharucoBoard() const { return board_; }
  const cv::Ptr<cv::aruco::Dictionary>& getDictionary() const { return dictionary_; }
  std::vector<HomgPoint3Covd>& getSamples() { return getPoints3D(); }
  const std::vector<HomgPoint3Covd>& getSamples() const { return getPoints3D(); }
  int getMarkerIndex(int markerId) const { return markerId - firstMarkerIdx_; }
  bool hasMarkerId(int markerId) const;

  DictionaryType getDictionaryType() const { return dictionaryType_; }
  /// The "DictionaryType" text of the last XML read as it was written, also
  /// when it names no dictionary (the type then has id -1); empty when the
  /// read had none.
  const std::string& getReadDictionaryName() const { return readDictionaryName_; }
  int getFirstMarkerIdx() const { return firstMarkerIdx_; }
  int getNbSquaresX() const { return nbSquaresX_; }
  int getNbSquaresY() const { return nbSquaresY_; }
  double getSquaresSize() const { return squaresSize_; }
  double getMarkerSize() const { return markerSize_; }
  int getCheckerBoardBorderSize() const { return borderSize_; }
  double getCheckerBoardOutmostRatio() const { return outmostRatio_; }
  double getOutmostFieldSize() const { return squaresSize_ * outmostRatio_; }
  int getMarkerBits() const { return dictionaryType_.getMarkerBits(); }
  /// Printing is not available: true logs a warning; the flag stays false.
  void setPrintPDF(bool print);
  bool getPrintPDF() const { return printPDF_; }

 private:
  void registerAttributes();
  void buildCornerSamples();

  cv::Ptr<cv::aruco::CharucoBoard> board_;
  cv::Ptr<cv::aruco::Dictionary> dictionary_;
  DictionaryType dictionaryType_;
  std::string readDictionaryName_;
  int firstMarkerIdx_ = 0;
  double markerSize_ = 0.2;
  double squaresSize_ = 0.4;
  int nbSquaresX_ = 7;
  int nbSquaresY_ = 5;
  int borderSize_ = 0;
  double outmostRatio_ = 0.35;
  bool printPDF_ = false;
  Enum paperFormat_;
  double strechX_ = 1.0;
  double strechY_ = 1.0;
};

}  // namespace KRV
