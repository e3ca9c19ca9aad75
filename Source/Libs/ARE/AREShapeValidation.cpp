/*
 * Looks for index and array-length mismatches in a shape and describes the first one found as
 * text. Indices are checked before per-vertex arrays, and a model is checked mesh by mesh until
 * one shape reports a problem.
 */
#include "ARE/AREShapeValidation.h"

#include <vector>

namespace ARE {

namespace {

std::optional<std::string> findIndexProblem(const std::vector<uint32_t>& indices, size_t vertexCount) {
  for (uint32_t index : indices) {
    // With 12 vertices, 11 passes and 12 is reported; with no vertices, any index is.
    if (index >= vertexCount) {
      return "index " + std::to_string(index) + " out of range for " + std::to_string(vertexCount) + " vertices";
    }
  }
  return std::nullopt;
}

std::optional<std::string> findArrayProblem(size_t count, size_t vertexCount, const char* what) {
  // An absent array is fine, and so is a longer one: for 12 vertices, 0 or 15 normals pass and 4
  // are reported.
  if (count == 0 || count >= vertexCount) return std::nullopt;
  return std::to_string(count) + " " + what + " for " + std::to_string(vertexCount) + " vertices";
}

}  // namespace

std::optional<std::string> findShapeProblem(const Shape& shape) {
  const size_t vertices = shape.getVertexCount();
  if (auto problem = findIndexProblem(shape.getTriangleIndices(), vertices)) return problem;
  if (auto problem = findIndexProblem(shape.getLineIndices(), vertices)) return problem;
  if (auto problem = findArrayProblem(shape.getNormalCount(), vertices, "normals")) return problem;
  if (auto problem = findArrayProblem(shape.getTextureCoordinateCount(), vertices, "texture coordinates")) {
    return problem;
  }
  return findArrayProblem(shape.getColorCount(), vertices, "colours");
}

std::optional<std::string> findModelProblem(const Model& model) {
  for (const std::shared_ptr<Mesh>& mesh : model.children) {
    // Meshes without a shape have nothing to check.
    if (!mesh || !mesh->shape) continue;
    if (auto problem = findShapeProblem(*mesh->shape)) return problem;
  }
  return std::nullopt;
}

}  // namespace ARE
