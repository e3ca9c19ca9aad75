/*
 * Copies a model map and swaps each shape for a fold-shaded one, kept between calls. of() first
 * drops expired cache entries, then gives each model new meshes, whose shapes foldedOf() finds or
 * makes.
 */
#include "ModelTracker/KRVFoldShadedScene.h"

#include <utility>

#include "ARE/AREFolds.h"

namespace KRV {

std::shared_ptr<ARE::Shape> FoldShadedScene::foldedOf(const std::shared_ptr<ARE::Shape>& shape) {
  if (!shape) return shape;
  Kept& kept = kept_[shape.get()];
  // The address alone is no identity, since a new shape may reuse a freed one's address.
  if (kept.source.lock() != shape || kept.version != shape->getVersion() || !kept.folded) {
    kept.source = shape;
    kept.version = shape->getVersion();
    kept.folded = ARE::makeFoldShadedShape(*shape, foldDegrees_);
  }
  return kept.folded;
}

const ModelMap& FoldShadedScene::of(const ModelMap& scene) {
  // Shapes no model holds any more are let go.
  for (auto it = kept_.begin(); it != kept_.end();)
    it = it->second.source.expired() ? kept_.erase(it) : std::next(it);
  scene_ = scene;
  for (auto& [name, entry] : scene_) {
    std::vector<std::shared_ptr<ARE::Mesh>> children;
    children.reserve(entry.model.children.size());
    for (const std::shared_ptr<ARE::Mesh>& mesh : entry.model.children) {
      if (!mesh) {
        children.push_back(mesh);
        continue;
      }
      // Copied because the caller's map shares the original mesh.
      auto folded = std::make_shared<ARE::Mesh>(*mesh);
      folded->shape = foldedOf(mesh->shape);
      children.push_back(std::move(folded));
    }
    entry.model.children = std::move(children);
  }
  return scene_;
}

}  // namespace KRV
