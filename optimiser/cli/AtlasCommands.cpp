/*
 * Runs the unwrap, bake, vertex occlusion and triangulate commands on the top of the asset stack,
 * changing that asset in place. Each command checks the stack first and returns an error status if
 * an asset it needs is absent. Unwrapping and baking hand the work to the operations layer, while
 * occlusion and triangulation edit the mesh data here. Baking also reads the asset directly below
 * the top, so the source must be put on the stack before the target.
 */
#include "cli/AtlasCommands.h"

#include <algorithm>

#include "asset/Asset.h"
#include "facade/VertexOcclusion.h"
#include "mesh/Mesh.h"
#include "operations/BakePipeline.h"
#include "operations/UnwrapOperation.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"

namespace tsnx {

// Only the position is checked. A null entry is returned without an error line, so callers must
// still test the result.
std::shared_ptr<Asset> assetAt(std::size_t position) {
  if (assetStack.empty()) {
    logError(1) << "Unable to access asset list at index " << position << ": Asset list is empty!" << std::endl;
    return nullptr;
  }
  if (position >= assetStack.size()) {
    logError(1) << "Unable to access asset list at index " << position << ": Index too large!" << std::endl;
    return nullptr;
  }
  return assetStack[position];
}

tsn::Status UnwrapCMD::execute(tsn::Metrics& metrics) {
  logInfo(3) << "Executing unwrapping command." << std::endl;
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "Unable to create UV atlas: no asset given.");
  }
  ConsoleProgressBar bar;
  const tsn::Status status = unwrapAsset(*assetStack.back(), &metrics, &bar);
  logInfo(3) << "Done." << std::endl;
  return status;
}

tsn::Status BakeMapsCommand::execute(tsn::Metrics&) {
  logInfo(3) << "Baking textures for current mesh, using data from previously loaded mesh. " << std::endl;
  if (assetStack.size() < 2) {
    return tsn::Status(tsn::Status::Error, "There must be at least two meshes for transferring attributes.");
  }
  const std::shared_ptr<Asset> target = assetStack.back();
  // The size check above keeps this subtraction from wrapping. With three assets it picks position
  // 1, the middle one.
  const std::shared_ptr<Asset> source = assetAt(assetStack.size() - 2);
  if (!source || !target) {
    return tsn::Status(tsn::Status::Error, "There must be at least two meshes for transferring attributes.");
  }
  ConsoleProgressBar bar;
  const bool showBar = getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3;
  return bakeMapsForAllMeshes(*source, *target, SlotResolutionMap{}, showBar ? &bar : nullptr);
}

tsn::Status VertexColorAmbientOcclusionCommand::execute(tsn::Metrics&) {
  const IntSetting* setting = getIntSetting(IntSettingId::AoVertexSamples);
  std::int32_t samples = setting->value;
  // A value out of range is clamped with a warning rather than refused; the warning is logged
  // first so that it shows the value as set.
  if (samples < setting->minValue || samples > setting->maxValue) {
    logWarning(2) << "Clamping per-vertex occlusion samples to valid range [" << setting->minValue << ", "
                  << setting->maxValue << "] (current setting: \"" << samples << "\")." << std::endl;
    samples = std::clamp(samples, setting->minValue, setting->maxValue);
  }
  logInfo(3) << "Executing vertex color from ambient occlusion command (" << samples << " samples/vertex)."
             << std::endl;
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "There is no model to generate ambient occlusion.");
  }
  for (const auto& mesh : assetStack.back()->meshes) {
    // A mesh without triangles has no surface to occlude: it is left alone.
    if (!mesh || mesh->indices.size() < 3) continue;
    // Must come before the loop below, which reads the normals and their indices.
    mesh->ensureNormals();
    const std::size_t vertices = mesh->positions->size() / 3;
    // New colour entries are opaque white until the occlusion darkens them.
    while (mesh->colors.size() < 4 * vertices) mesh->colors.push_back(mesh->colors.size() % 4 == 3 ? 1.0 : 0.0);
    // Normals are indexed per triangle corner, but the occlusion call takes one per vertex, so
    // they are gathered here. A vertex that no corner uses keeps a zero normal.
    tsn::DoubleVector vertexNormals(3 * vertices, 0.0);
    for (std::size_t c = 0; c < mesh->indices.size() && c < mesh->normalIndices.size(); ++c) {
      const std::size_t v = mesh->indices[c], n = mesh->normalIndices[c];
      // Skips corners that point outside either array. With 12 normal values, n = 3 ends at index
      // 11 and is used, while n = 4 would need index 14.
      if (v >= vertices || 3 * n + 2 >= mesh->normals.size()) continue;
      // Later corners overwrite earlier ones, so a vertex with several normals keeps that of its
      // last corner.
      for (int k = 0; k < 3; ++k) vertexNormals[3 * v + std::size_t(k)] = mesh->normals[3 * n + std::size_t(k)];
    }
    const bool showBar = getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3;
    ConsoleProgressBar bar;
    if (showBar) bar.setRange(0, 100);
    ProgressBarUpdateFunc progress(&bar);
    tsn::DoubleVector occlusion;
    tsn::Status status;
    tsn::computeVertexOcclusion(status, mesh->indices, *mesh->positions, vertexNormals, occlusion,
                                std::uint32_t(samples), showBar ? &progress : nullptr);
    if (showBar) bar.finish();
    // A failure affects only this mesh: the loop goes on, and the command still returns success.
    if (!status.ok() || occlusion.size() != vertices) continue;
    // Replaces the first three components and leaves the fourth alone: occlusion 0.25 gives 0.75
    // in each.
    for (std::size_t v = 0; v < vertices; ++v)
      for (int k = 0; k < 3; ++k) mesh->colors[4 * v + std::size_t(k)] = 1.0 - occlusion[v];
  }
  return tsn::Status();
}

tsn::Status TriangulateCMD::execute(tsn::Metrics&) {
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "Unable to triangulate: no mesh available.");
  }
  logInfo(3) << "Triangulating mesh." << std::endl;
  bool changed = false;
  for (const auto& mesh : assetStack.back()->meshes) {
    if (!mesh || mesh->nonTriangular == 0) continue;
    // Dropping the polygon ids and clearing the flag is the whole conversion; indices and
    // positions stay as they are. Afterwards the mesh passes the default isCompatible check.
    mesh->polygonIds.clear();
    mesh->nonTriangular = 0;
    changed = true;
  }
  if (!changed) {
    logWarning(2) << "Triangulate was called on an already triangulated mesh. This had no effect." << std::endl;
  }
  return tsn::Status();
}

} // namespace tsnx
