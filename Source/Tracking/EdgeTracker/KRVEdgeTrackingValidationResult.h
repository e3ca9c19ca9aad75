#pragma once

// The figures of one edge-tracking validation (points, inliers, points with
// hypotheses, gradient sum, spread of the points over the image, per-model
// counts and extents), summed over views, tested against thresholds and
// written as XML or as the tracking-quality JSON record. The spread
// statistics are cached and recomputed on demand.

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include <json/json.h>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVResolution.h"
#include "DataBases/KRVDataBase.h"
#include "Geometry/KRVGeometryContainer.h"

namespace KRV {

class KW_EXPORT ModelValidationResult {
 public:
  void addCorrespondence() { ++numOfCorresp; }
  void addInlier() {
    ++numOfCorresp;
    ++numOfInliers;
  }
  void addPoint(double x, double y);
  ModelValidationResult& operator+=(const ModelValidationResult& other);
  int32_t getNumOfCorresp() const { return numOfCorresp; }
  int32_t getNumOfInliers() const { return numOfInliers; }
  double getQuality() const { return numOfCorresp < 1 ? 0.0 : double(numOfInliers) / double(numOfCorresp); }
  /// min x, min y, max x, max y.
  const std::array<float, 4>& getBoundingBox() const { return boundingBox; }
  std::array<float, 4> getNormalizedBoundingBox(const Resolution& resolution) const;

 private:
  int32_t numOfCorresp = 0;
  int32_t numOfInliers = 0;
  std::array<float, 4> boundingBox{3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
};

using ModelValidationResults = std::map<uint32_t, ModelValidationResult>;

/// Thresholds and filter of the validation; see EdgeTrackingValidator.
struct EdgeTrackingValidationSettings {
  double gradientThreshold = 0.0;
  double maxAngle = 0.0;
  double minQuality = 0.0;
  int32_t minNumOfCorresp = 0;
  int32_t minNumOfCorrespWithHypoth = 0;
  double minDistributionRatio = 0.0;
  double minStdDeviationB = 0.0;
  int32_t edgeFilter = 0;
};

class KW_EXPORT EdgeTrackingValidationResult : public DataBase {
 public:
  using Vector2 = std::array<double, 2>;
  using Matrix2 = std::array<double, 4>;

  EdgeTrackingValidationResult();
  EdgeTrackingValidationResult(int32_t numOfCorresp, ModelValidationResults modelResults);
  /// Sets IsZero false and computes the statistics at once.
  EdgeTrackingValidationResult(int32_t numOfCorresp, int32_t inlierCnt, int32_t numOfCorrespWithHypoth,
                               const Vector2& positionSum, const Matrix2& distribution, bool statisticsAccumulated,
                               ModelValidationResults modelResults, double gradValSum);
  EdgeTrackingValidationResult(const EdgeTrackingValidationResult& other);
  EdgeTrackingValidationResult& operator=(const EdgeTrackingValidationResult& other);
  ~EdgeTrackingValidationResult() override;

  EdgeTrackingValidationResult& operator+=(const EdgeTrackingValidationResult& other);
  EdgeTrackingValidationResult operator+(const EdgeTrackingValidationResult& other) const;

  int32_t getNumOfCorresp() const { return numOfCorresp_; }
  int32_t getInlierCnt() const { return inlierCnt_; }
  int32_t getNumOfCorrespWithHypoth() const { return numOfCorrespWithHypoth_; }
  double getGradValSum() const { return gradValSum_; }
  double getQuality() const;
  double getMeanGradVal() const;
  double getStdDeviationA();
  double getStdDeviationB();
  double getDistributionRatio();
  bool isZero() const { return isZero_; }
  bool isCacheDirty() const { return cacheDirty_; }
  bool isStatisticsAccumulated() const { return statisticsAccumulated_; }
  const Vector2& getPositionSum() const { return positionSum_; }
  const Matrix2& getDistribution() const { return distribution_; }
  ModelValidationResults getModelResults() const { return modelResults_; }

  /// Held weakly: while it lives, the statistics append their ellipse to it.
  void setDebugGeometry(const std::shared_ptr<GeometryContainer>& geometry) { debugGeometry_ = geometry; }

  /// The tests in order: not zero, point count, points with hypotheses,
  /// quality, distribution ratio, minor standard deviation.
  bool isValid(const EdgeTrackingValidationSettings& settings);
  Json::Value toJson();
  void updateStatistics();

  EdgeTrackingValidationResult* clone() const override { return new EdgeTrackingValidationResult(*this); }
  void write(XMLSupport& xml) const override;
  /// Reads the values written by write; the two bracket texts must parse
  /// completely, otherwise ParsingException.
  void read(XMLSupport& xml) override;

 private:
  void registerAttributes();
  void copyFields(const EdgeTrackingValidationResult& other);
  void refresh() {
    if (cacheDirty_) updateStatistics();
  }

  int32_t numOfCorresp_ = 0;
  int32_t inlierCnt_ = 0;
  int32_t numOfCorrespWithHypoth_ = 0;
  double gradValSum_ = 0.0;
  ModelValidationResults modelResults_;
  Vector2 positionSum_{0.0, 0.0};
  Matrix2 distribution_{0.0, 0.0, 0.0, 0.0};
  bool statisticsAccumulated_ = true;
  double stdDeviationA_ = 1.7976931348623157e308;
  double stdDeviationB_ = 1.7976931348623157e308;
  double distributionRatio_ = 0.0;
  bool cacheDirty_ = true;
  bool isZero_ = true;
  std::weak_ptr<GeometryContainer> debugGeometry_;
};

}  // namespace KRV
