#pragma once

// A learned mask of a marker board in one 8-bit image channel. A regular
// grid of cells is laid over the board; each cell learns how its pixels look
// (a two-component Gaussian mixture over the 256 values, trained with
// OpenCV's expectation maximisation) from an image with a known board pose,
// and later images get an 8-bit mask at the camera's image size that is 1
// where a pixel fits the model of its cell and 0 elsewhere.
//
// One thread at a time per mask. The timing of computeCellMap is summed over
// all masks of the process (atomically) and printed on every call.

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "aruco/board.h"
#include "aruco/boarddetector.h"
#include "aruco/cameraparameters.h"

namespace aruco {

/// The model of one grid cell.
class EMCellClassifier {
 public:
  cv::Ptr<cv::ml::EM> em;
  /// Values collected for the next training.
  std::vector<unsigned char> samples;
  /// Value accepted. Before the first successful training: probability[v] >
  /// probabilityThreshold.
  bool inside[256];
  /// Likelihood of each value under the model; 0.5 before the first training.
  double probability[256];
  /// Smoothed, normalised histogram of the last training.
  double histogram[256];
  /// Number of values the histogram is turned into for training.
  unsigned int sampleBudget;
  double probabilityThreshold = 1e-4;

  /// A mixture of two diagonal components, at most 4 iterations or
  /// convergence to single-precision epsilon.
  explicit EMCellClassifier(unsigned int sampleBudget = 200);

  void addSample(unsigned char value) { samples.push_back(value); }
  /// Sets the threshold; before the first training it also decides `inside`.
  void setProbabilityThreshold(double threshold);

  /// Smooths the samples into `histogram` (3 at v, 2 at v +- 1, 1 at v +- 2)
  /// and normalises it; all zero without samples.
  void computeHistogram();
  /// The values the histogram stands for: histogram * sampleBudget per value,
  /// truncated.
  std::vector<int> sampleCounts() const;
  /// Trains the model on the counts and recomputes probability and inside;
  /// fewer than 10 counts keep the previous model. True when it trained.
  bool train();

  bool isTrained() const { return trained_; }

 private:
  bool trained_ = false;
};

class ChromaticMask {
 public:
  /// The board's outline projected into the image, and in board coordinates.
  std::vector<cv::Point2f> imageCorners;
  std::vector<cv::Point3f> objectCorners;
  /// Image pixels to grid coordinates.
  cv::Mat gridTransform;
  /// One per cell, index y * cellsX + x.
  std::vector<EMCellClassifier> classifiers;
  /// (x + 0.5, y + 0.5) per cell.
  std::vector<cv::Point2f> cellCentres;
  /// The image positions (2j, 2i) whose 2x2 blocks the cell map is computed for.
  std::vector<cv::Point2f> pixelSamples;
  /// Per cell the cells classifyInterpolated blends: (x', y') with y' in
  /// {y - 1, y}, x' in {x - 1, x}, inside the grid, by y' then x'.
  std::vector<std::vector<int>> cellNeighbours;
  /// Side of a cell in the grid units of computeCellMap.
  float cellSize = 100;
  unsigned int cellsX = 0;
  unsigned int cellsY = 0;
  BoardDetector boardDetector{false};
  /// Its image size is the size of all masks.
  CameraParameters cameraParameters;
  /// Per pixel the cell number (index + 1), 0 outside the board.
  cv::Mat cellMap;
  cv::Mat mask;
  /// The pixels classifyInterpolated accepted, before the closing.
  cv::Mat sampleMask;
  bool trained = false;
  double probabilityThreshold = 0;

  ChromaticMask() = default;

  /// The board outline from the configuration (its first marker's side sets
  /// the scale; in metres the configured side replaces markerSize), then the
  /// next form. Without a usable size (-1 and not in metres) or without a
  /// first marker of two corners it writes one line on standard error and
  /// changes nothing.
  void setParams(unsigned int mc, unsigned int nc, double threshold, const CameraParameters& camParams,
                 const BoardConfiguration& config, float markerSize = -1);
  /// Sets the grid of mc x nc cells (at most 255, standard-error line and no
  /// change otherwise), the classifiers (those whose index survives are
  /// kept), the board detector, the outline and empty masks.
  void setParams(unsigned int mc, unsigned int nc, double threshold, const CameraParameters& camParams,
                 const BoardConfiguration& config, const std::vector<cv::Point3f>& outline);

  /// `mask` all 0 at the camera image size.
  void clearMask();
  /// imageCorners, gridTransform and cellMap from the board pose.
  void computeCellMap(const Board& board);
  /// Every cell's classifier trained on the pixels of its cell.
  void train(const cv::Mat& image, const Board& board);
  /// 1 where the pixel's cell accepts its value, then a 3x3 closing.
  void classify(const cv::Mat& image, const Board& board);
  /// Like classify on every second pixel in a checkerboard pattern, the
  /// probabilities blended over neighbouring cells.
  void classifyInterpolated(const cv::Mat& image, const Board& board);
  /// Retrains, from the pixels the current mask accepts, every classifier
  /// with more than 50 of them (the cell map of the last computeCellMap).
  void updateClassifiers(const cv::Mat& image);

  /// x and y clamped to at least 0, then the width to min(image width, x +
  /// width) - x and the height likewise.
  static cv::Rect clipRectToImage(const cv::Rect& rect, cv::Size imageSize);

 private:
  void checkImage(const cv::Mat& image, const char* function) const;
};

}  // namespace aruco
