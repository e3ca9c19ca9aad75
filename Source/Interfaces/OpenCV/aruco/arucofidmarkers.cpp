/*
 * Draws and reads the square markers through one shared word table. Drawing splits the id into
 * five two-bit values, one per code row, and paints the five cells of each value's word. Reading
 * goes the other way: binarise, require a black ring, sample the 25 code cells, try the four
 * orientations and accept only one without bit errors. The board builders fetch a random id list
 * first, then draw each marker and write its configuration entry in the same step, so image and
 * configuration agree.
 */
#include "aruco/arucofidmarkers.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "Base/KRVRandomSampling.h"
#include "aruco/arucoerror.h"

namespace aruco {

namespace {

const char* const kUnit = "Source/Interfaces/OpenCV/aruco/arucofidmarkers";

// Five rows of two bits make ten bits, hence 1024 ids.
constexpr int kIdCount = 1024;

// The five cells of the word of each two-bit value, left to right; 1 is white.
constexpr unsigned char kWords[4][5] = {
    {1, 0, 0, 0, 0}, {1, 0, 1, 1, 1}, {0, 1, 0, 0, 1}, {0, 1, 1, 1, 0}};

// The top row holds the most significant bits. Id 37 is 00 00 10 01 01 in binary, so rows 0 to 4
// give the words 0, 0, 2, 1, 1.
int wordOfRow(int id, int row) { return (id >> (2 * (4 - row))) & 3; }

// Draws marker `id` with its top-left corner at `topLeft` and gives its
// configuration entry.
MarkerInfo placeMarker(cv::Mat& board, int id, int markerSize, cv::Point topLeft, bool centred) {
  // The frame must stay off: an image of exactly markerSize pixels lets copyTo write into the
  // board's own pixels, whereas another size would make it allocate a separate matrix and leave
  // the board white.
  FiducidalMarkers::createMarker(id, markerSize, true, false)
      .copyTo(board(cv::Rect(topLeft.x, topLeft.y, markerSize, markerSize)));
  // Centring only shifts the origin; y still grows downwards. On a 220 x 220 board a 100 pixel
  // marker at (120, 0) gets corners from (10, -110) to (110, -10).
  const cv::Point2f offset = centred ? cv::Point2f(static_cast<float>(board.cols / 2), static_cast<float>(board.rows / 2))
                                     : cv::Point2f(0, 0);
  const float x0 = static_cast<float>(topLeft.x) - offset.x;
  const float y0 = static_cast<float>(topLeft.y) - offset.y;
  const float s = static_cast<float>(markerSize);
  MarkerInfo info(id);
  info.push_back(cv::Point3f(x0, y0, 0));
  info.push_back(cv::Point3f(x0 + s, y0, 0));
  info.push_back(cv::Point3f(x0 + s, y0 + s, 0));
  info.push_back(cv::Point3f(x0, y0 + s, 0));
  return info;
}

// The white image of the grid and frame layouts.
cv::Mat spacedBoardImage(cv::Size gridSize, int markerSize, int markerDistance) {
  // Gaps lie only between cells, with no outer margin: 3 rows of 100 pixel markers 20 apart need 2
  // * 20 + 3 * 100 = 340 rows.
  const int rows = (gridSize.height - 1) * markerDistance + gridSize.height * markerSize;
  const int cols = (gridSize.width - 1) * markerDistance + gridSize.width * markerSize;
  return cv::Mat(rows, cols, CV_8UC1, cv::Scalar::all(255));
}

}  // namespace

cv::Mat FiducidalMarkers::createMarker(int id, int size, bool addWaterMark, bool locked) {
  cv::Mat marker(size, size, CV_8UC1, cv::Scalar::all(0));
  // The cast turns a negative id into a huge value, so one comparison covers both ends of the
  // range.
  if (static_cast<unsigned>(id) > 1023u) throwError(9004, "id invalid", "createMarker", kUnit);
  // The division rounds down, and the remainder stays black at the right and bottom: size 100
  // gives 14 pixel cells covering 98 pixels. The code starts one cell in, which leaves the ring
  // black.
  const int sw = size / 7;
  for (int y = 0; y < 5; ++y) {
    const unsigned char* word = kWords[wordOfRow(id, y)];
    for (int x = 0; x < 5; ++x)
      marker(cv::Rect((x + 1) * sw, (y + 1) * sw, sw, sw)).setTo(word[x] ? 255 : 0);
  }
  if (addWaterMark) {
    char text[16];
    std::snprintf(text, sizeof(text), "#%d", id);
    const float scale = static_cast<float>(size) / 100.0f * 0.15f;
    cv::putText(marker, text, cv::Point(0, marker.rows - marker.rows / 40), cv::FONT_HERSHEY_COMPLEX, scale,
                cv::Scalar::all(30), 1 + marker.rows / 500, cv::LINE_AA);
  }
  if (!locked) return marker;
  // With size 100 the margin is 25, the framed image 150 pixels wide and the far corner squares
  // start at 125. Those squares touch the marker only at its corners.
  const int sq = static_cast<int>(size * 0.25);
  cv::Mat framed(size + 2 * sq, size + 2 * sq, marker.type(), cv::Scalar::all(255));
  const int far = size + sq;
  for (const cv::Point corner : {cv::Point(0, 0), cv::Point(0, far), cv::Point(far, far), cv::Point(far, 0)})
    framed(cv::Rect(corner.x, corner.y, sq, sq)).setTo(0);
  marker.copyTo(framed(cv::Rect(sq, sq, size, size)));
  return framed;
}

cv::Mat FiducidalMarkers::createMarkerMat(int id) {
  cv::Mat bits = cv::Mat::zeros(5, 5, CV_8UC1);
  if (static_cast<unsigned>(id) >= 1024u)
    throwError(9189, "Invalid marker id", "aruco::fiducidal::createMarkerMat", kUnit);
  // Rows and words are chosen as in createMarker, so this matrix equals the cells drawn there for
  // the same id.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) bits.at<uchar>(y, x) = kWords[wordOfRow(id, y)][x];
  return bits;
}

int FiducidalMarkers::getMarkerId(const cv::Mat& in, int& nRotations) {
  cv::Mat grey;
  if (in.type() != CV_8UC1)
    cv::cvtColor(in, grey, cv::COLOR_BGR2GRAY);
  else
    grey = in;
  // With the Otsu flag OpenCV computes the threshold from the image histogram and ignores the 125.
  cv::threshold(grey, grey, 125, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  return readMarkerCode(grey, nRotations);
}

int FiducidalMarkers::readMarkerCode(const cv::Mat& binarised, int& nRotations) {
  // The cell size comes from the rows alone. A cell is white only with more than half its pixels
  // set: 8 pixel cells have 64 pixels, so 33 are needed and a tie of 32 reads black.
  const int sw = binarised.rows / 7;
  const int half = sw * sw / 2;
  // A cell beyond the image reads black, as the canonical images are square.
  auto isWhite = [&](int column, int row) {
    const cv::Rect cell = cv::Rect(column * sw, row * sw, sw, sw) & cv::Rect(0, 0, binarised.cols, binarised.rows);
    return cv::countNonZero(binarised(cell)) > half;
  };
  // The ring is tested before the code, top row, sides, then bottom row, so most of the sampling
  // is skipped for a candidate without a black border.
  for (int x = 0; x < 7; ++x)
    if (isWhite(x, 0)) return -1;
  for (int y = 1; y < 6; ++y)
    if (isWhite(0, y) || isWhite(6, y)) return -1;
  for (int x = 0; x < 7; ++x)
    if (isWhite(x, 6)) return -1;

  cv::Mat bits(5, 5, CV_8UC1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) bits.at<uchar>(y, x) = isWhite(x + 1, y + 1) ? 1 : 0;

  cv::Mat best = bits;
  // The unturned reading is the starting best. Later orientations must be strictly better to
  // replace it, so on a tie the smallest number of turns wins, as for id 1023, whose code looks
  // the same after a half turn.
  int bestDistance = codeDistance(bits);
  int bestRotation = 0;
  cv::Mat turned = bits;
  for (int r = 1; r < 4; ++r) {
    // Each pass turns the previous result once more, so r counts quarter turns from the original.
    // The rotation returns a new matrix, which keeps the one held in best intact.
    turned = rotateCodeClockwise(turned);
    const int distance = codeDistance(turned);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = turned;
      bestRotation = r;
    }
  }
  nRotations = bestRotation;
  // Bit errors are not corrected: a single wrong cell in the best orientation already rejects the
  // marker.
  if (bestDistance != 0) return -1;
  int id = 0;
  // In every word of the table, cell 1 equals the high bit of its value and cell 3 the low bit, so
  // no lookup is needed. Row values 0, 0, 2, 1, 1 build up as 0, 0, 2, 9, 37, the reverse of
  // wordOfRow.
  for (int y = 0; y < 5; ++y) id = id * 4 + 2 * best.at<uchar>(y, 1) + best.at<uchar>(y, 3);
  return id;
}

int FiducidalMarkers::codeDistance(const cv::Mat& bits) {
  int total = 0;
  for (int y = 0; y < 5; ++y) {
    // Each row is matched to its nearest word independently. A row 1 1 1 1 1 differs from the four
    // words in 4, 1, 3 and 2 cells, so it adds 1; a total of 0 means that all five rows are valid
    // words.
    int rowMin = 5;
    for (const auto& word : kWords) {
      int differing = 0;
      for (int x = 0; x < 5; ++x) differing += bits.at<uchar>(y, x) != word[x];
      rowMin = std::min(rowMin, differing);
    }
    total += rowMin;
  }
  return total;
}

cv::Mat FiducidalMarkers::rotateCodeClockwise(const cv::Mat& in) {
  cv::Mat out;
  in.copyTo(out);
  const int n = in.cols;
  // The bottom-left element moves to the top-left: out(0, 0) is in(n - 1, 0). Reading from the
  // input while writing to a separate copy keeps unread elements from being overwritten, and the
  // index formula needs a square matrix.
  for (int i = 0; i < in.rows; ++i)
    for (int j = 0; j < in.cols; ++j) out.at<uchar>(i, j) = in.at<uchar>(n - 1 - j, i);
  return out;
}

std::vector<int> FiducidalMarkers::getListOfValidMarkersIds_random(int n, const std::vector<int>* excluded) {
  // The sum is taken in 64 bits so that a large n cannot overflow before the limit is checked.
  const long long requested = static_cast<long long>(n) + (excluded ? static_cast<long long>(excluded->size()) : 0);
  if (requested > kIdCount)
    throwError(8888, "Number of possible markers is exceeded", "FiducidalMarkers::getListOfValidMarkersIds_random",
               kUnit);
  std::vector<int> ids(kIdCount);
  std::iota(ids.begin(), ids.end(), 0);
  // Excluded ids must be struck out before the shuffle, while each value still sits at its own
  // index. Listing an id twice does no harm here, though both count towards the limit above.
  if (excluded)
    for (int id : *excluded)
      if (id >= 0 && id < kIdCount) ids[id] = -1;
  KRV::RandomEngine& engine = KRV::getThreadLocalRandomEngine();
  // A Fisher-Yates shuffle: position k is swapped with one offset j from it, so positions already
  // filled are not touched again. The last position has no partner left and is skipped.
  for (int k = 0; k < kIdCount - 1; ++k) {
    const auto j = static_cast<int>(KRV::randomIndexBelow(engine, static_cast<std::size_t>(kIdCount - k)));
    std::swap(ids[k], ids[k + j]);
  }
  std::vector<int> result;
  // The struck-out entries were shuffled along and are passed over here. A zero or negative n
  // gives an empty list.
  for (int id : ids) {
    if (static_cast<int>(result.size()) >= n) break;
    if (id != -1) result.push_back(id);
  }
  return result;
}

cv::Mat FiducidalMarkers::createGridBoardImage(cv::Size gridSize, int markerSize, int markerDistance,
                                               BoardConfiguration& config, const std::vector<int>* excluded) {
  // The ids are fetched before the configuration is touched, so error 8888 leaves it as it was.
  const std::vector<int> ids = getListOfValidMarkersIds_random(gridSize.width * gridSize.height, excluded);
  cv::Mat board = spacedBoardImage(gridSize, markerSize, markerDistance);
  config.mInfoType = BoardConfiguration::INFO_PIXELS;
  config.resize(ids.size());
  const int step = markerSize + markerDistance;
  size_t index = 0;
  for (int y = 0; y < gridSize.height; ++y)
    for (int x = 0; x < gridSize.width; ++x, ++index)
      config[index] = placeMarker(board, ids[index], markerSize, cv::Point(x * step, y * step), true);
  return board;
}

cv::Mat FiducidalMarkers::createBoardImage_ChessBoard(cv::Size gridSize, int markerSize, BoardConfiguration& config,
                                                      bool centerData, const std::vector<int>* excluded) {
  // The request is an upper estimate, rounded down: a 4 x 4 board asks for 12 ids and uses 8, a 3
  // x 3 board asks for 6 and uses 5. The unused ones are dropped, but they count towards the 1024
  // limit.
  const std::vector<int> ids = getListOfValidMarkersIds_random(3 * gridSize.width * gridSize.height / 4, excluded);
  cv::Mat board(gridSize.height * markerSize, gridSize.width * markerSize, CV_8UC1, cv::Scalar::all(255));
  config.mInfoType = BoardConfiguration::INFO_PIXELS;
  size_t next = 0;
  for (int y = 0; y < gridSize.height; ++y)
    for (int x = 0; x < gridSize.width; ++x) {
      // The top-left cell has an even sum and so always carries a marker.
      if ((x + y) % 2 != 0) continue;
      if (next >= ids.size())
        throwError(999, "INTERNAL ERROR. REWRITE THIS!!", " FiducidalMarkers::createBoardImage_ChessBoard", kUnit);
      config.push_back(
          placeMarker(board, ids[next++], markerSize, cv::Point(x * markerSize, y * markerSize), centerData));
    }
  return board;
}

cv::Mat FiducidalMarkers::createFrameBoardImage(cv::Size gridSize, int markerSize, int markerDistance,
                                                BoardConfiguration& config, bool centerData,
                                                const std::vector<int>* excluded) {
  // With nothing excluded, the request reaches the limit of 1024 at 256 cells; a larger grid
  // raises error 8888, even though only the ring is drawn.
  const std::vector<int> ids = getListOfValidMarkersIds_random(4 * gridSize.width * gridSize.height, excluded);
  cv::Mat board = spacedBoardImage(gridSize, markerSize, markerDistance);
  config.mInfoType = BoardConfiguration::INFO_PIXELS;
  const int step = markerSize + markerDistance;
  size_t next = 0;
  for (int y = 0; y < gridSize.height; ++y)
    for (int x = 0; x < gridSize.width; ++x) {
      // Only cells off all four edges are skipped: a 4 x 4 grid gets 12 markers and leaves 4 cells
      // white, while a grid one or two cells wide is filled completely.
      if (y != 0 && y != gridSize.height - 1 && x != 0 && x != gridSize.width - 1) continue;
      config.push_back(placeMarker(board, ids.at(next++), markerSize, cv::Point(x * step, y * step), centerData));
    }
  return board;
}

}  // namespace aruco
