#pragma once

// What an edge render takes of a tracked object's models: the bounding box of
// the enabled models, whether any model (enabled or not) is an occluder, the
// enabled models that are drawn with their ids, and the enabled occluders.
// Built entry by entry from the object's model map.

#include <cstdint>
#include <vector>

#include "ARE/AREModel.h"
#include "ARE/AREModelID.h"
#include "Base/KRVExport.h"

namespace KRV {

class ModelMap;

struct KW_EXPORT EdgeRenderModels {
  /// Every entry of a tracked object's model map, in the map's name order.
  static EdgeRenderModels fromModelMap(const ModelMap& models);

  /// Merges the model's box into `boundingBox` when enabled; draws it with
  /// `id` when enabled and no occluder, or as an occluder when enabled and one.
  void add(const ARE::Model& node, uint32_t id, bool enabled, bool occluder);

  /// Minimum x, y, z then maximum x, y, z; the empty box without enabled models.
  ARE::BoundingBox boundingBox = ARE::emptyBoundingBox();
  bool hasOccluder = false;
  std::vector<ARE::Model> nodes;
  std::vector<ARE::ModelID> modelIds;
  std::vector<ARE::Model> occluders;
};

}  // namespace KRV
