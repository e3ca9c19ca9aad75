/*
 * Turns quality-grid parameters from JSON into checked values and back, and tallies tracked edge
 * points per voxel. Until configure has been given parameters, and again after it is called with
 * none, observations are ignored and the answer stays empty. indexOf maps each control point to
 * one slot of the flat cells_ array, whose counters add up over successive calls. toJsonAndBinary
 * reduces the counters to floats through computeCellValues and copies them into a buffer handed to
 * the receiver. The length of cells_ must match the counts in parameters_, so configure changes
 * both together.
 */
#include "TrackingFramework/Base/KRVQualityGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

namespace {

Json::Value vectorJson(double x, double y, double z) {
  Json::Value v(Json::objectValue);
  v["x"] = x;
  v["y"] = y;
  v["z"] = z;
  return v;
}

}  // namespace

QualityGridParameters parseQualityGridParameters(const Json::Value& value) {
  if (!value.isObject()) throw JsonUtils::JsonParsingWrongType();
  QualityGridParameters p;
  const JsonUtils::Vector3d origin = JsonUtils::getConvertedOrThrow<JsonUtils::Vector3d>(value["origin"]);
  const JsonUtils::Vector3d size = JsonUtils::getConvertedOrThrow<JsonUtils::Vector3d>(value["voxelSize"]);
  const JsonUtils::Vector3i count = JsonUtils::getOrThrow<JsonUtils::Vector3i>(value["voxelCount"]);
  for (int i = 0; i < 3; ++i) {
    p.origin[static_cast<std::size_t>(i)] = origin[i];
    p.voxelSize[static_cast<std::size_t>(i)] = size[i];
    p.voxelCount[static_cast<std::size_t>(i)] = count[i];
  }
  // Called only for its exception; the product itself is formed again when a grid is configured.
  QualityGrid::checkedVoxelCount(p.voxelCount);
  return p;
}

Json::Value qualityGridParametersToJson(const QualityGridParameters& p) {
  Json::Value json(Json::objectValue);
  json["origin"] = vectorJson(p.origin[0], p.origin[1], p.origin[2]);
  json["voxelSize"] = vectorJson(p.voxelSize[0], p.voxelSize[1], p.voxelSize[2]);
  Json::Value count(Json::objectValue);
  count["x"] = p.voxelCount[0];
  count["y"] = p.voxelCount[1];
  count["z"] = p.voxelCount[2];
  json["voxelCount"] = count;
  return json;
}

int64_t QualityGrid::checkedVoxelCount(const std::array<int32_t, 3>& c) {
  // The product is formed factor by factor and checked against the budget
  // after each one: three 32-bit counts can multiply past 2^63, and
  // {2^21, 2^21, 2^22} wraps to exactly 0. A count of 0 makes an empty grid.
  bool withinBudget = c[0] >= 0 && c[1] >= 0 && c[2] >= 0;
  int64_t total = 0;
  // Zeros are sorted out before multiplying because {2^31-1, 2^31-1, 0} would otherwise exceed the
  // budget at its first factor, although the grid is merely empty.
  if (withinBudget && c[0] != 0 && c[1] != 0 && c[2] != 0) {
    total = 1;
    for (int32_t n : c) {
      total *= n;  // total <= 2^24 and n < 2^31 before the product: no overflow
      if (total > kMaxQualityGridVoxels) {
        withinBudget = false;
        break;
      }
    }
  }
  if (!withinBudget) {
    Json::Value value(Json::arrayValue);
    for (int32_t n : c) value.append(n);
    throw ParameterException("voxelCount", "[x, y, z]", value,
                             "Parameter \"voxelCount\" must hold three non-negative counts of at most " +
                                 std::to_string(kMaxQualityGridVoxels) + " voxels in all");
  }
  return total;
}

void QualityGrid::configure(const std::optional<QualityGridParameters>& parameters) {
  if (!parameters) {
    cells_.clear();
    valid_ = false;
    return;
  }
  const QualityGridParameters& p = *parameters;
  const auto& c = p.voxelCount;
  // Must stay ahead of the first change to a member, so that a throw leaves the old grid and its
  // counters usable.
  const int64_t total = checkedVoxelCount(c);
  // The flat index depends on the x and y counts but not on z, so a new z count only appends or
  // cuts whole layers at the end. Going from 4 x 3 x 2 to 4 x 3 x 5 keeps the first 24 cells in
  // place and adds 36 zeroed ones. A grid that was off has no cells to clear.
  if (valid_ && (p.origin != parameters_.origin || p.voxelSize != parameters_.voxelSize ||
                 c[0] != parameters_.voxelCount[0] || c[1] != parameters_.voxelCount[1]))
    cells_.clear();
  cells_.resize(static_cast<std::size_t>(total));
  parameters_ = p;
  valid_ = true;
}

int64_t QualityGrid::indexOf(const std::array<double, 3>& point) const {
  int64_t index[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t a = static_cast<std::size_t>(i);
    // floor rather than a plain cast: with origin 0 and size 2, a point at -0.5 gives -1 and is
    // rejected, where truncation would put it into voxel 0. A point exactly on a border belongs to
    // the higher voxel. A voxel size of 0 yields infinity or NaN, which the negated test below
    // rejects too.
    const double cell = std::floor((point[a] - parameters_.origin[a]) / parameters_.voxelSize[a]);
    // Compared as doubles, so that far-away or non-finite points never
    // reach the integer conversion.
    if (!(cell >= 0.0 && cell < static_cast<double>(parameters_.voxelCount[a]))) return -1;
    index[i] = static_cast<int64_t>(cell);
  }
  // With counts {4, 3, 2}, voxel x 1, y 2, z 1 gives (1 * 3 + 2) * 4 + 1 = 21.
  return (index[2] * parameters_.voxelCount[1] + index[1]) * parameters_.voxelCount[0] + index[0];
}

// The pointer leads into cells_, so do not keep it across a call to configure, which may clear or
// reallocate the array.
QualityGrid::Cell* QualityGrid::cellAt(const std::array<double, 3>& point) {
  if (!valid_) return nullptr;
  const int64_t index = indexOf(point);
  return index < 0 ? nullptr : &cells_[static_cast<std::size_t>(index)];
}

void QualityGrid::addObservations(const std::vector<const LineControlPointCorrespondencyContainer*>& containers) {
  if (!valid_) return;
  for (const LineControlPointCorrespondencyContainer* container : containers) {
    // Null containers and points outside the grid are passed over without being counted.
    if (!container) continue;
    for (const LineControlPointCorrespondency& c : *container) {
      Cell* cell = cellAt(c.controlPoint());
      if (!cell) continue;
      // An inlier is also an observation, which keeps the ratio computed later between 0 and 1.
      if (c.isInlier()) ++cell->inliers;
      ++cell->observations;
    }
  }
}

void QualityGrid::computeCellValues(float* out) const {
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const Cell& cell = cells_[i];
    // An unseen voxel reports the middle ratio 0.5 with confidence 0, which also avoids dividing
    // by zero. Confidence grows linearly and stops at 100 observations: 30 inliers among 40 give
    // 0.75 and 0.4.
    out[2 * i] = cell.observations == 0 ? 0.5f
                                         : static_cast<float>(static_cast<double>(cell.inliers) /
                                                              static_cast<double>(cell.observations));
    out[2 * i + 1] =
        cell.observations == 0 ? 0.0f : static_cast<float>(std::min(static_cast<double>(cell.observations) / 100.0, 1.0));
  }
}

JsonAndBinaryData QualityGrid::toJsonAndBinary() const {
  JsonAndBinaryData answer;
  if (!valid_) return answer;
  answer.json = qualityGridParametersToJson(parameters_);
  // A configured grid with a zero count still answers with its parameters, but without a buffer.
  if (cells_.empty()) return answer;
  if (cells_.size() > std::numeric_limits<uint32_t>::max() / 8)
    throw InternalError("QualityGrid::toJsonAndBinary: too many voxels for one answer");
  std::vector<float> values(2 * cells_.size());
  computeCellValues(values.data());
  // Size in bytes, eight per voxel: 24 voxels make 48 floats and 192 bytes. The check above keeps
  // this product within 32 bits.
  answer.dataSize = static_cast<uint32_t>(values.size() * sizeof(float));
  answer.data = new char[answer.dataSize];
  std::memcpy(answer.data, values.data(), answer.dataSize);
  return answer;
}

}  // namespace KRV
