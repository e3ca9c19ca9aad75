/*
 * Keeps a ChArUco board's parameters, its OpenCV board and its 3-D corner samples in step. The
 * constructor and read() set the parameters and then call updateBoard(), which checks them, builds
 * the OpenCV objects in local variables, corrects the first marker index and finally rebuilds the
 * samples. Rebuilding marks the correspondences dirty, and getCorrespondenceAt() refreshes them on
 * the next access. Code that changes a geometric parameter must call updateBoard() afterwards, or
 * the board and samples still describe the old values.
 */
#include "ChArUco/KRVCharucoBoard.h"

#include <cstdio>
#include <string>

#include <opencv2/core.hpp>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Interfaces/ChArUco/KRVCharucoBoard";

struct DictionaryEntry {
  const char* name;
  int bits;
  int markers;
};

// The position in this table is the id passed to OpenCV, so entries must keep this order. `bits`
// is per marker side, and `markers` limits the board size in updateBoard().
const DictionaryEntry kDictionaries[] = {
    {"DICT_4X4_50", 4, 50},     {"DICT_4X4_100", 4, 100},   {"DICT_4X4_250", 4, 250},
    {"DICT_4X4_1000", 4, 1000}, {"DICT_5X5_50", 5, 50},     {"DICT_5X5_100", 5, 100},
    {"DICT_5X5_250", 5, 250},   {"DICT_5X5_1000", 5, 1000}, {"DICT_6X6_50", 6, 50},
    {"DICT_6X6_100", 6, 100},   {"DICT_6X6_250", 6, 250},   {"DICT_6X6_1000", 6, 1000},
    {"DICT_7X7_50", 7, 50},     {"DICT_7X7_100", 7, 100},   {"DICT_7X7_250", 7, 250},
    {"DICT_7X7_1000", 7, 1000}, {"DICT_ARUCO_ORIGINAL", 5, 1024},
};
constexpr int kDictionaryCount = int(sizeof(kDictionaries) / sizeof(kDictionaries[0]));

// Fifteen significant digits keep decimal input short: 0.2 is written as "0.2", while 17 digits
// would give 0.20000000000000001.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// Reads into a temporary, so a value that could not be read leaves the member as it was.
template <typename T>
void readValue(XMLSupport& xml, const char* name, T& value) {
  T read{};
  if (xml.getAttributeValue(name, read)) value = read;
}

}  // namespace

DictionaryType::DictionaryType(std::string_view name) {
  // The entries must exist before set() can look the name up.
  for (int id = 0; id < kDictionaryCount; ++id) add(id, kDictionaries[id].name, "");
  set(name);
}

int DictionaryType::getMarkerBits() const {
  const int id = getId();
  return id >= 0 && id < kDictionaryCount ? kDictionaries[id].bits : -1;
}

int DictionaryType::getMarkerCount() const {
  const int id = getId();
  // An id outside the table falls back to the first entry's 50 markers, so updateBoard() still has
  // a limit to compare with.
  return id >= 0 && id < kDictionaryCount ? kDictionaries[id].markers : kDictionaries[0].markers;
}

CharucoBoard::CharucoBoard() : CharucoBoard(DictionaryType("DICT_4X4_50"), 0, 0.2, 0.4, 7, 5, 0, 0.35) {}

CharucoBoard::CharucoBoard(const DictionaryType& dictionary, int firstMarkerIdx, double markerSize,
                           double squaresSize, int nbSquaresX, int nbSquaresY, int checkerBoardBorderSize,
                           double checkerBoardOutmostRatio)
    : dictionaryType_(dictionary),
      firstMarkerIdx_(firstMarkerIdx),
      markerSize_(markerSize),
      squaresSize_(squaresSize),
      nbSquaresX_(nbSquaresX),
      nbSquaresY_(nbSquaresY),
      borderSize_(checkerBoardBorderSize),
      outmostRatio_(checkerBoardOutmostRatio) {
  registerAttributes();
  updateBoard();
}

CharucoBoard::~CharucoBoard() = default;

// The getters capture `this`, which holds because the class cannot be copied. Parameters that
// shape the board are exposed through getters alone, since a change needs updateBoard(); paper
// format and stretch factors do not enter the board and are bound directly.
void CharucoBoard::registerAttributes() {
  AttributeManager& a = getAttributes();
  a.removeAttribute("pattern");
  a.addGetter<std::string>("DictionaryType", [this] { return dictionaryType_.get(); },
                           "Type of predefined dictionaries");
  a.addGetter<int>("FirstMarkerIdx", [this] { return firstMarkerIdx_; },
                   "First index of a consecutive set of indexes from the dictionary defining the set of used "
                   "markers for this board.");
  a.addGetter<int>("NbSquaresX", [this] { return nbSquaresX_; }, "number of Squares in X-direction.");
  a.addGetter<int>("NbSquaresY", [this] { return nbSquaresY_; }, "number of Squares in Y-direction.");
  a.addGetter<double>("SquaresSize", [this] { return squaresSize_; }, "side length of squares (in meters).");
  a.addGetter<double>("MarkerSize", [this] { return markerSize_; }, "side length of markers (in meters).");
  a.addGetter<int>("CheckerBoardBorderSize", [this] { return borderSize_; },
                   "number of additional surrounding checkerboard pattern lines without markers");
  a.addGetter<double>("CheckerBoardOutmostRatio", [this] { return outmostRatio_; },
                      "height or width of the outmost checkerboard fields as multiple of the width of the inner "
                      "fields");
  a.addPointerAttribute<Enum>("PaperFormat", &paperFormat_, "Paper format for pdf printing of the ChArUco-Board");
  a.addPointerAttribute<double>("StrechX", &strechX_, "horizontal streching factor for printer compensation");
  a.addPointerAttribute<double>("StrechY", &strechY_, "vertical streching factor for printer compensation");
}

void CharucoBoard::updateBoard() {
  // Refused before anything is allocated or changed: a corner grid beyond
  // the sample bound, a board whose markers do not fit the dictionary.
  const int64_t cornersX = int64_t(nbSquaresX_) + 2 * int64_t(borderSize_) - 1;
  const int64_t cornersY = int64_t(nbSquaresY_) + 2 * int64_t(borderSize_) - 1;
  // cornersX is compared by itself first, which keeps the product below within 64 bits.
  if (cornersX > 0 && cornersY > 0 && (cornersX > kMaxSamples || cornersX * cornersY > kMaxSamples))
    throw InternalError(string_format("CharucoBoard: the corner grid of %lld x %lld corners exceeds %lld samples",
                                      static_cast<long long>(cornersX), static_cast<long long>(cornersY),
                                      static_cast<long long>(kMaxSamples)));
  const int64_t available = dictionaryType_.getMarkerCount();
  if (nbSquaresX_ > 0 && nbSquaresY_ > 0) {
    // Markers sit on every other square, rounded down: 7 x 5 squares need 17, which fits a
    // dictionary of 50, while 11 x 10 need 55 and are refused.
    const int64_t needed = int64_t(nbSquaresX_) * int64_t(nbSquaresY_) / 2;
    if (needed > available)
      throw InternalError(string_format("CharucoBoard: the board needs %lld markers but %s holds %lld",
                                        static_cast<long long>(needed), dictionaryType_.get().c_str(),
                                        static_cast<long long>(available)));
  }

  cv::Ptr<cv::aruco::Dictionary> dictionary;
  cv::Ptr<cv::aruco::CharucoBoard> board;
  // OpenCV reports sizes it refuses with its own exception; callers get InternalError instead.
  // Only local variables have been set so far.
  try {
    dictionary = cv::aruco::getPredefinedDictionary(dictionaryType_.getId());
    board = cv::aruco::CharucoBoard::create(nbSquaresX_, nbSquaresY_, static_cast<float>(squaresSize_),
                                            static_cast<float>(markerSize_), dictionary);
  } catch (const cv::Exception& e) {
    throw InternalError(std::string("CharucoBoard: ") + e.what());
  }
  const int n = static_cast<int>(board->ids.size());
  const int N = dictionary->bytesList.rows;
  // The unsigned cast turns a negative index into a very large one, so it is corrected too. With
  // 17 markers in a dictionary of 50, a first index of 40 would end at 57 and becomes 33, giving
  // ids 33 to 49.
  if (static_cast<int64_t>(static_cast<uint32_t>(firstMarkerIdx_)) + n > N) {
    const int corrected = N - n;
    KRV_LOG(LOG_WARNING, kSource,
            "CharucoBoard: 'FirstMarkerIdx'=%d is too large for the chosen dictionary. Setting to largest possible "
            "value:%d\n",
            firstMarkerIdx_, corrected);
    firstMarkerIdx_ = corrected;
  }
  // Replaces the ids OpenCV assigned with the consecutive run that hasMarkerId() relies on.
  for (int k = 0; k < n; ++k) board->ids[std::size_t(k)] = firstMarkerIdx_ + k;
  // Nothing before the index correction changes a member, so a refused board leaves the previous
  // one in place.
  dictionary_ = dictionary;
  board_ = board;
  buildCornerSamples();
}

// The index range runs from 1 - border to squares + border - 1, measured from the outer corner of
// the marker area. Seven squares of 0.4 m without a border give x from 0.4 to 2.4; a border of 1
// adds 0 and 2.8. An empty grid still clears the old samples.
void CharucoBoard::buildCornerSamples() {
  std::vector<HomgPoint3Covd>& samples = getPoints3D();
  samples.clear();
  if (getNbCornersX() > 0 && getNbCornersY() > 0) {
    samples.reserve(std::size_t(getNbCornersX()) * std::size_t(getNbCornersY()));
    // Rows form the outer loop; getCorrespondenceAt() computes its index from this order.
    for (int j = 1 - borderSize_; j <= nbSquaresY_ + borderSize_ - 1; ++j)
      for (int i = 1 - borderSize_; i <= nbSquaresX_ + borderSize_ - 1; ++i)
        samples.emplace_back(i * squaresSize_, j * squaresSize_, 0.0, 1.0);
  }
  // The correspondences belong to the old samples and must be rebuilt before their next use.
  setCorrespondencesDirty();
}

int32_t CharucoBoard::getId() const {
  const uint32_t dictionary = static_cast<uint32_t>(dictionaryType_.getId());
  // Unsigned arithmetic lets large values wrap in a defined way. The default board gives ((0 * 10
  // + 7) * 10 + 5) * 1000 + 0 = 75000. Sizes in metres and the border do not enter the id.
  const uint32_t code = ((dictionary * 10u + static_cast<uint32_t>(nbSquaresX_)) * 10u +
                         static_cast<uint32_t>(nbSquaresY_)) * 1000u +
                        static_cast<uint32_t>(firstMarkerIdx_);
  return static_cast<int32_t>(code);
}

bool CharucoBoard::hasMarkerId(int markerId) const {
  // Without a board the count is 0, which makes the range below empty.
  const int count = board_ ? static_cast<int>(board_->ids.size()) : 0;
  return markerId >= firstMarkerIdx_ && markerId <= firstMarkerIdx_ + count - 1;
}

HomgPointsCovCorrespondency* CharucoBoard::getCorrespondenceAt(int x, int y) {
  if (x < 0 || y < 0 || x >= getNbCornersX() || y >= getNbCornersY()) {
    KRV_LOG(LOG_WARNING, kSource, "CharucoBoard::getCorrespondenceAt(): invalid access to correspondence (%d,%d)\n",
            x, y);
    return nullptr;
  }
  if (isCorrespondencesDirty()) updateCorrespondencies();
  CorrespondenceContainer& container = *getCorrespondences();
  // Row by row, as the samples are built: corner (2, 1) of a grid 6 corners wide has index 8.
  const std::size_t index = std::size_t(y) * std::size_t(getNbCornersX()) + std::size_t(x);
  return index < container.size() ? &container[index] : nullptr;
}

void CharucoBoard::setPrintPDF(bool print) {
  if (print) KRV_LOG(LOG_WARNING, kSource, "CharucoBoard::setPrintPDF(): no QT4 available!\n");
  printPDF_ = false;
}

void CharucoBoard::write(XMLSupport& xml) const {
  writeMembers(xml);
  // An id below 0 is written as empty text, as there is no valid name for it.
  xml.setAttribute("DictionaryType", dictionaryType_.getId() >= 0 ? dictionaryType_.get() : std::string());
  xml.setAttribute("FirstMarkerIdx", std::to_string(firstMarkerIdx_));
  xml.setAttribute("NbSquaresX", std::to_string(nbSquaresX_));
  xml.setAttribute("NbSquaresY", std::to_string(nbSquaresY_));
  // The XML name ends in "Sz", unlike the attribute "CheckerBoardBorderSize"; read() uses the same
  // short form, so the two must change together.
  xml.setAttribute("CheckerBoardBorderSz", std::to_string(borderSize_));
  xml.setAttribute("CheckerBoardOutmostRatio", number(outmostRatio_));
  xml.setAttribute("SquaresSize", number(squaresSize_));
  xml.setAttribute("MarkerSize", number(markerSize_));
  xml.setAttribute("StrechX", number(strechX_));
  xml.setAttribute("StrechY", number(strechY_));
}

void CharucoBoard::read(XMLSupport& xml) {
  readMembers(xml);
  // updateBoard() works on the members themselves, so the new values have to be stored before they
  // can be checked. These copies bring back the old ones if the board is refused.
  const DictionaryType oldType = dictionaryType_;
  const int oldFirst = firstMarkerIdx_, oldX = nbSquaresX_, oldY = nbSquaresY_, oldBorder = borderSize_;
  const double oldRatio = outmostRatio_, oldSquares = squaresSize_, oldMarker = markerSize_;
  std::string name;
  if (xml.getAttribute("DictionaryType", name)) dictionaryType_.set(std::string_view(name));
  // Stored even if no entry matches, and emptied if the attribute is absent; the dictionary itself
  // then stays as it was.
  readDictionaryName_ = name;
  readValue(xml, "FirstMarkerIdx", firstMarkerIdx_);
  readValue(xml, "NbSquaresX", nbSquaresX_);
  readValue(xml, "NbSquaresY", nbSquaresY_);
  readValue(xml, "CheckerBoardBorderSz", borderSize_);
  readValue(xml, "CheckerBoardOutmostRatio", outmostRatio_);
  readValue(xml, "SquaresSize", squaresSize_);
  readValue(xml, "MarkerSize", markerSize_);
  readValue(xml, "StrechX", strechX_);
  readValue(xml, "StrechY", strechY_);
  try {
    updateBoard();
  } catch (...) {
    dictionaryType_ = oldType;
    firstMarkerIdx_ = oldFirst;
    nbSquaresX_ = oldX;
    nbSquaresY_ = oldY;
    borderSize_ = oldBorder;
    outmostRatio_ = oldRatio;
    squaresSize_ = oldSquares;
    markerSize_ = oldMarker;
    throw;
  }
}

}  // namespace KRV
