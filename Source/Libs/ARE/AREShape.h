#pragma once

// A mesh's geometry: vertices (x, y, z), triangle and line indices, per-vertex
// normals, texture coordinates (u, v) and colours (r, g, b, a), the vertex
// bounding box and the front-face winding.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ARE/ARECPUItem.h"
#include "Base/KRVExport.h"

namespace ARE {

/// Minimum x, y, z then maximum x, y, z.
using BoundingBox = std::array<float, 6>;

/// All minima +FLT_MAX, all maxima -FLT_MAX.
KW_EXPORT BoundingBox emptyBoundingBox();
/// False when a minimum exceeds its maximum on any axis (the empty box included).
KW_EXPORT bool isValidBoundingBox(const BoundingBox& box);

class KW_EXPORT Shape : public CPUItem {
 public:
  /// 1: counter-clockwise front faces; 0: clockwise.
  enum Winding : uint8_t { Clockwise = 0, CounterClockwise = 1 };

  Shape();
  ~Shape() override;
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  /// Stores the vertices and recomputes the bounding box.
  void setVertices(const std::vector<float>& vertices);
  void setTriangleIndices(const std::vector<uint32_t>& indices);
  void setLineIndices(const std::vector<uint32_t>& indices);
  void setNormals(const std::vector<float>& normals);
  void setTextureCoordinates(const std::vector<float>& coordinates);
  /// Does not advance the version.
  void setColors(const std::vector<float>& colors);
  /// The same, taking the vectors over instead of copying them.
  void setVertices(std::vector<float>&& vertices);
  void setTriangleIndices(std::vector<uint32_t>&& indices);
  void setLineIndices(std::vector<uint32_t>&& indices);
  void setNormals(std::vector<float>&& normals);
  void setTextureCoordinates(std::vector<float>&& coordinates);
  void setColors(std::vector<float>&& colors);
  /// Recomputes the box from the vertices; the version stays.
  void updateBoundingBox();
  void setWinding(uint8_t winding) { winding_ = winding; }
  uint8_t getWinding() const { return winding_; }

  /// In-place access for loaders, which then call updateBoundingBox and advanceVersion.
  std::vector<float>& vertices() { return vertices_; }
  std::vector<uint32_t>& triangleIndices() { return triangleIndices_; }
  std::vector<uint32_t>& lineIndices() { return lineIndices_; }
  std::vector<float>& normals() { return normals_; }
  std::vector<float>& textureCoordinates() { return textureCoordinates_; }
  std::vector<float>& colors() { return colors_; }

  const std::vector<float>& getVertices() const { return vertices_; }
  const std::vector<uint32_t>& getTriangleIndices() const { return triangleIndices_; }
  const std::vector<uint32_t>& getLineIndices() const { return lineIndices_; }
  const std::vector<float>& getNormals() const { return normals_; }
  const std::vector<float>& getTextureCoordinates() const { return textureCoordinates_; }
  const std::vector<float>& getColors() const { return colors_; }

  const float* getVertexData() const { return vertices_.data(); }
  const uint32_t* getTriangleIndexData() const { return triangleIndices_.data(); }
  const uint32_t* getLineIndexData() const { return lineIndices_.data(); }
  const float* getNormalData() const { return normals_.data(); }
  const float* getTextureCoordinateData() const { return textureCoordinates_.data(); }
  const float* getColorData() const { return colors_.data(); }

  size_t getVertexBytes() const { return vertices_.size() * sizeof(float); }
  size_t getTriangleIndexBytes() const { return triangleIndices_.size() * sizeof(uint32_t); }
  size_t getLineIndexBytes() const { return lineIndices_.size() * sizeof(uint32_t); }
  size_t getNormalBytes() const { return normals_.size() * sizeof(float); }
  size_t getTextureCoordinateBytes() const { return textureCoordinates_.size() * sizeof(float); }
  size_t getColorBytes() const { return colors_.size() * sizeof(float); }

  size_t getVertexCount() const { return vertices_.size() / 3; }
  /// Index counts are entries, not triangles or segments.
  size_t getTriangleIndexCount() const { return triangleIndices_.size(); }
  size_t getLineIndexCount() const { return lineIndices_.size(); }
  size_t getNormalCount() const { return normals_.size() / 3; }
  size_t getTextureCoordinateCount() const { return textureCoordinates_.size() / 2; }
  size_t getColorCount() const { return colors_.size() / 4; }

  bool hasTriangleIndices() const { return !triangleIndices_.empty(); }
  bool hasLineIndices() const { return !lineIndices_.empty(); }
  bool hasNormals() const { return !normals_.empty(); }
  bool hasTextureCoordinates() const { return !textureCoordinates_.empty(); }
  bool hasColors() const { return !colors_.empty(); }

  const BoundingBox& getBoundingBox() const { return boundingBox_; }

  /// The GPU item for the process-wide device.
  GPUShape* getGPUItem();
  /// The GPU item for `device`, made on first use.
  GPUShape* getGPUItem(const std::shared_ptr<Device>& device);

 private:
  std::vector<float> vertices_;
  std::vector<uint32_t> triangleIndices_;
  std::vector<uint32_t> lineIndices_;
  std::vector<float> normals_;
  std::vector<float> textureCoordinates_;
  std::vector<float> colors_;
  BoundingBox boundingBox_;
  uint8_t winding_ = CounterClockwise;
  Detail::GPUItems<GPUShape> gpuItems_;
  std::mutex gpuMutex_;
};

}  // namespace ARE
