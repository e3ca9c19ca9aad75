#pragma once

// A per-feature model of the probability that tracking succeeds, as a
// function of a three-component observation: two mixtures of at most eight
// 3-D Gaussians (observations of success and of failure) compared by their
// densities. A full mixture merges its two closest components first.

#include <array>
#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class XMLSupport;
class BinarySerializerOutputStream;
class BinarySerializerInputStream;

struct KW_EXPORT Gaussian {
  std::array<double, 3> mean{};
  std::array<double, 9> variance{};  // row-major

  void write(XMLSupport& xml) const;
  void read(XMLSupport& xml);
};

struct KW_EXPORT WeightedGaussian : Gaussian {
  double weight = 1.0;
};

class KW_EXPORT MixtureOfGaussians {
 public:
  static constexpr int kTableSize = 8;
  static constexpr uint32_t kNone = 0xffffffffu;

  MixtureOfGaussians();
  /// Copies the components and rebuilds the distance table from them.
  MixtureOfGaussians(const MixtureOfGaussians& other);
  MixtureOfGaussians& operator=(const MixtureOfGaussians& other);

  double getDensity(const std::array<double, 3>& x) const;
  void addSample(const std::array<double, 3>& x, double variance);
  double getCovarianceDeterminant() const;
  std::array<double, 9> getMeanScatter() const;
  static std::array<double, 9> merge(const WeightedGaussian& a, const WeightedGaussian& b,
                                     const std::array<double, 3>& mergedMean);
  void reset();
  /// Rebuilds the distance table and the closest pair from the components.
  void recomputeDistances();

  const std::vector<WeightedGaussian>& getComponents() const { return components_; }
  int getMixtureSize() const { return mixtureSize_; }
  uint32_t getClosestA() const { return closestA_; }
  uint32_t getClosestB() const { return closestB_; }
  double getClosestDistance() const { return closestDistance_; }
  double getTotalWeight() const;

  void write(XMLSupport& xml) const;
  void read(XMLSupport& xml);
  void writeBinary(BinarySerializerOutputStream& out) const;
  void readBinary(BinarySerializerInputStream& in);

 private:
  double& distance(uint32_t i, uint32_t j) { return distances_[i * kTableSize + j]; }
  void clearClosest();

  std::vector<WeightedGaussian> components_;
  std::array<double, kTableSize * kTableSize> distances_{};
  uint32_t closestA_ = kNone;
  uint32_t closestB_ = kNone;
  double closestDistance_;
  int mixtureSize_ = kTableSize;
};

class KW_EXPORT KLTSuccessfulTrackingProbability {
 public:
  KLTSuccessfulTrackingProbability();

  void reset();
  void addSample(const std::array<double, 3>& x, bool success, double variance);
  double getProbability(const std::array<double, 3>& x) const;
  double getMaxProbability() const;
  /// NaN when both mixtures are empty.
  double getSuccessRatio() const;
  double getTotalWeight() const;
  bool getIsUsed() const { return isUsed_; }

  const MixtureOfGaussians& getSuccessModel() const { return successModel_; }
  const MixtureOfGaussians& getFailureModel() const { return failureModel_; }

  void write(XMLSupport& xml) const;
  void read(XMLSupport& xml);
  void writeBinary(BinarySerializerOutputStream& out) const;
  void readBinary(BinarySerializerInputStream& in);

 private:
  MixtureOfGaussians successModel_;
  MixtureOfGaussians failureModel_;
  bool isUsed_ = false;
};

}  // namespace KRV
