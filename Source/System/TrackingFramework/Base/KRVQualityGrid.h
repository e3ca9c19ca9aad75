#pragma once

// QualityGrid: counts, over the frames of a tracking run, how many edge
// correspondences fell into each voxel of a regular grid about the tracked
// object and how many of them were inliers. The model tracker configures it
// from its "qualityGrid" parameter, feeds it every frame and answers
// "getQualityGrid" with the parameters as JSON and two float32 values per
// voxel (inlier ratio, confidence) as binary data.
//
// Voxel index (iz * countY + iy) * countX + ix. Counts must be non-negative
// and their product must fit a signed 32-bit index.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Pipelines/KRVJsonAndBinaryData.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

struct QualityGridParameters {
  std::array<double, 3> origin{0.0, 0.0, 0.0};
  std::array<double, 3> voxelSize{0.0, 0.0, 0.0};
  std::array<int32_t, 3> voxelCount{0, 0, 0};
};

/// The three members are required; each is an object {"x", "y", "z"} or an
/// array of three numbers (JsonUtils::JsonParsingWrongType otherwise); counts
/// that QualityGrid::checkedVoxelCount refuses are refused here already.
KW_EXPORT QualityGridParameters parseQualityGridParameters(const Json::Value& value);
KW_EXPORT Json::Value qualityGridParametersToJson(const QualityGridParameters& parameters);

class KW_EXPORT QualityGrid {
 public:
  struct Cell {
    uint64_t inliers = 0;
    uint64_t observations = 0;
  };

  /// The most voxels a grid may hold (256 x 256 x 256; 256 MB of counters).
  /// A count read from a configuration must not allocate without bound.
  static constexpr int64_t kMaxQualityGridVoxels = int64_t{1} << 24;

  /// The number of voxels of the counts; ParameterException naming
  /// "voxelCount" for a negative count or more than kMaxQualityGridVoxels
  /// voxels in all (the product is formed without overflow).
  static int64_t checkedVoxelCount(const std::array<int32_t, 3>& counts);

  /// Configures the grid (absent parameters switch it off). Counters are
  /// dropped when origin, voxel size or the x or y count change, and kept
  /// when only the z count changes. Throws ParameterException naming
  /// "voxelCount" for negative counts or too many voxels (nothing changes).
  void configure(const std::optional<QualityGridParameters>& parameters);
  /// One observation per correspondence in its control point's voxel.
  void addObservations(const std::vector<const LineControlPointCorrespondencyContainer*>& containers);
  /// The counters of the voxel holding the point; null outside or when off.
  Cell* cellAt(const std::array<double, 3>& point);
  /// Two floats per voxel (inlier ratio, confidence) into `out`, sized by the
  /// caller to twice the voxel count.
  void computeCellValues(float* out) const;
  /// JSON null and no buffer when off; the receiver frees the buffer with delete[].
  JsonAndBinaryData toJsonAndBinary() const;

  bool isValid() const { return valid_; }
  const QualityGridParameters& getParameters() const { return parameters_; }
  std::size_t cellCount() const { return cells_.size(); }

 private:
  /// The voxel index of a point, or -1 outside.
  int64_t indexOf(const std::array<double, 3>& point) const;

  QualityGridParameters parameters_;
  bool valid_ = false;
  std::vector<Cell> cells_;
};

}  // namespace KRV
