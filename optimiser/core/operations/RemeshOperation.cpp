/*
 * Turns a target given as a kind and a number into a remesh request, then replaces the geometry of
 * each mesh with the remesher's output for that request. The target is checked once, after the
 * clean-up loop and before the first mesh is remeshed, so a refused number leaves the meshes
 * cleaned but not remeshed. One request and one set of output vectors serve the whole loop.
 */
#include "operations/RemeshOperation.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "settings/Settings.h"

namespace tsnx {
namespace {

// A whole number that fits a signed 32-bit integer (truncated toward zero),
// within a relative 2^-52 of its integer value.
bool wholeInt32(double number, double& truncated) {
  // Tested first because checkRemeshTarget converts the result to int32, which is undefined for a
  // double out of range.
  if (!(number < 2147483648.0 && number > -2147483649.0)) return false; // NaN fails too
  truncated = std::trunc(number);
  // The ratio lets a rounding error just above a whole number pass, but a value just below 3
  // truncates to 2 and is refused, as is 1.5. Zero skips the division, so 0.5 passes here as 0 and
  // is turned down by the caller's count check.
  if (truncated != 0.0 && std::fabs(number / truncated - 1.0) > std::ldexp(1.0, -52)) return false;
  return true;
}

} // namespace

tsn::Status checkRemeshTarget(tsn::Status& status, int kind, tsn::RemeshRequest& request, double number) {
  if (getBoolSetting(BoolSettingId::RemeshingQuadDominant)->value) request.quadDominant = 1;
  if (kind == 0 || kind == 1) {
    const char* what = kind == 0 ? "vertex count" : "face count";
    double truncated = 0.0;
    if (!wholeInt32(number, truncated)) {
      status = tsn::Status(tsn::Status::Failure, std::string("Remesh parameter for ") + what + " should be a number.");
      return status;
    }
    const auto count = static_cast<std::int32_t>(truncated);
    if (count <= 0) {
      status = tsn::Status(tsn::Status::Failure,
                           std::string("Remesh parameter for ") + what + " should be a number larger than 0.");
      return status;
    }
    if (kind == 0) {
      request.targetKind = 3;
      request.vertexCount = count;
    } else {
      request.targetKind = 1;
      request.faceCount = count;
    }
  } else if (kind == 2 || kind == 3) {
    // Infinite percentages would give an infinite target size: refused like 0.
    if (!(number > 0.0) || !std::isfinite(number)) {
      status = tsn::Status(tsn::Status::Failure,
                           "Remesh parameter for target percentage should be a number larger than 0.");
      return status;
    }
    if (kind == 2) {
      request.targetKind = 4;
      // The request holds a fraction: 50 percent becomes 0.5.
      request.vertexRatio = number * 0.01;
    } else {
      request.targetKind = 2;
      request.faceRatio = number * 0.01;
    }
  }
  status = tsn::Status();
  return status;
}

tsn::Status remeshAsset(tsn::Status& status, Asset& asset, int kind, double number) {
  for (const auto& mesh : asset.meshes) {
    if (mesh) cleanupMesh(*mesh);
  }
  tsn::UIntVector outIndices, outPolygonIds;
  tsn::DoubleVector outPositions;
  tsn::RemeshRequest request;
  if (!checkRemeshTarget(status, kind, request, number).ok()) return status;
  for (std::size_t i = 0; i < asset.meshes.size(); ++i) {
    const auto& mesh = asset.meshes[i];
    if (!mesh) continue;
    outIndices.clear();
    outPositions.clear();
    outPolygonIds.clear();
    status = tsn::remesh(mesh->indices, *mesh->positions, outIndices, outPositions, outPolygonIds, request);
    if (!status.ok()) {
      // Null is tested before the first character is read. The number in the message is the index
      // in asset.meshes, null entries counted.
      const char* message = status.message();
      if (message == nullptr || *message == '\0') {
        status = tsn::Status(status.code(), "Remeshing of mesh " + std::to_string(i) + " failed.");
      }
      return status;
    }
    // A fresh position array: another mesh may share the old one.
    mesh->positions = std::make_shared<tsn::DoubleVector>(outPositions);
    mesh->clearAttributes(false, true, true, true);
    mesh->indices = outIndices;
    mesh->polygonIds = outPolygonIds;
    // Has to follow the new positions and indices, since the normals belong to the new faces.
    mesh->computeFaceNormals(false);
    mesh->nonTriangular = 1;
  }
  status = tsn::Status();
  return status;
}

} // namespace tsnx
