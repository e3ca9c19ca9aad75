/*
 * Stores a mesh's arrays and keeps what is derived from them in step. Setting vertices recomputes
 * the bounding box before the version advances; the other setters leave the box alone, and the
 * colour setters leave the version alone too. getGPUItem passes the item store and its mutex to a
 * shared helper, which looks after the item for a device.
 */
#include "ARE/AREShape.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include "ARE/AREDevice.h"

namespace ARE {

// Minima start above maxima, so the first vertex folded in by updateBoundingBox replaces both.
BoundingBox emptyBoundingBox() { return {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}; }

bool isValidBoundingBox(const BoundingBox& box) {
  // Equality passes, so a flat mesh or a single point still has a valid box.
  return box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5];
}

Shape::Shape() : boundingBox_(emptyBoundingBox()) {}

Shape::~Shape() = default;

void Shape::setVertices(const std::vector<float>& vertices) {
  // Given the vector that vertices() returns, this skips the copy but still refreshes box and
  // version.
  if (&vertices != &vertices_) vertices_ = vertices;
  updateBoundingBox();
  advanceVersion();
}

void Shape::setTriangleIndices(const std::vector<uint32_t>& indices) {
  if (&indices != &triangleIndices_) triangleIndices_ = indices;
  advanceVersion();
}

void Shape::setLineIndices(const std::vector<uint32_t>& indices) {
  if (&indices != &lineIndices_) lineIndices_ = indices;
  advanceVersion();
}

void Shape::setNormals(const std::vector<float>& normals) {
  if (&normals != &normals_) normals_ = normals;
  advanceVersion();
}

void Shape::setTextureCoordinates(const std::vector<float>& coordinates) {
  if (&coordinates != &textureCoordinates_) textureCoordinates_ = coordinates;
  advanceVersion();
}

void Shape::setColors(const std::vector<float>& colors) {
  if (&colors != &colors_) colors_ = colors;
}

void Shape::setVertices(std::vector<float>&& vertices) {
  vertices_ = std::move(vertices);
  updateBoundingBox();
  advanceVersion();
}

void Shape::setTriangleIndices(std::vector<uint32_t>&& indices) {
  triangleIndices_ = std::move(indices);
  advanceVersion();
}

void Shape::setLineIndices(std::vector<uint32_t>&& indices) {
  lineIndices_ = std::move(indices);
  advanceVersion();
}

void Shape::setNormals(std::vector<float>&& normals) {
  normals_ = std::move(normals);
  advanceVersion();
}

void Shape::setTextureCoordinates(std::vector<float>&& coordinates) {
  textureCoordinates_ = std::move(coordinates);
  advanceVersion();
}

void Shape::setColors(std::vector<float>&& colors) { colors_ = std::move(colors); }

void Shape::updateBoundingBox() {
  BoundingBox box = emptyBoundingBox();
  // Rounds down to whole vertices: 8 floats give 8 / 3 * 3 = 6, so i + axis stays within the
  // array.
  const size_t whole = vertices_.size() / 3 * 3;
  for (size_t i = 0; i < whole; i += 3) {
    for (size_t axis = 0; axis < 3; ++axis) {
      // With the running value as first argument, a NaN coordinate compares false and is passed
      // over.
      box[axis] = std::min(box[axis], vertices_[i + axis]);
      box[axis + 3] = std::max(box[axis + 3], vertices_[i + axis]);
    }
  }
  boundingBox_ = box;
}

GPUShape* Shape::getGPUItem() { return getGPUItem(Device::get()); }

GPUShape* Shape::getGPUItem(const std::shared_ptr<Device>& device) {
  return Detail::lazyGPUItem(gpuItems_, gpuMutex_, this, device);
}

}  // namespace ARE
