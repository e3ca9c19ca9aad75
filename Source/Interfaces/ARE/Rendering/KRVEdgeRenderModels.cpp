/*
 * Sorts a model map's entries into draw and occluder lists while growing one box around the
 * enabled ones.
 */
#include "Rendering/KRVEdgeRenderModels.h"

#include <algorithm>

#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

EdgeRenderModels EdgeRenderModels::fromModelMap(const ModelMap& models) {
  EdgeRenderModels set;
  for (const auto& [name, entry] : models) set.add(entry.model, entry.id.getID(), entry.enabled, entry.occluder);
  return set;
}

void EdgeRenderModels::add(const ARE::Model& node, uint32_t id, bool enabled, bool occluder) {
  // Recorded before the enabled test, so even a disabled occluder makes the render use the
  // occluding engine renderer.
  hasOccluder = hasOccluder || occluder;
  if (!enabled) return;
  const ARE::BoundingBox box = ARE::computeBoundingBox(node);
  for (int axis = 0; axis < 3; ++axis) {
    boundingBox[axis] = std::min(boundingBox[axis], box[axis]);
    boundingBox[axis + 3] = std::max(boundingBox[axis + 3], box[axis + 3]);
  }
  if (occluder) {
    occluders.push_back(node);
  } else {
    nodes.push_back(node);
    // Pushed together with the node, so both vectors share one index.
    modelIds.emplace_back(id);
  }
}

}  // namespace KRV
