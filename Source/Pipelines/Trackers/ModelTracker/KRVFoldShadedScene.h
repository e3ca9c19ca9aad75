#pragma once

// The tracked object's models as the confirming line model sees them: every
// shape fold-shaded (see ARE/AREFolds.h), so that the crease edges rendered
// from it are the model's real folds, not the facets of a finely
// tessellated smooth surface. The fold-shaded shapes are kept and made again
// only when a model's shape is replaced or changes its version, so that
// their upload to the renderer is not repeated frame by frame.

#include <cstdint>
#include <map>
#include <memory>

#include "ARE/AREShape.h"
#include "Base/KRVExport.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

/// The dihedral angle beyond which an edge is a fold of the confirming line
/// model. A box's faces meet at 90 degrees; the facets of generated smooth
/// meshes of 15,000-20,000 triangles (a sphere, a torus) meet at under 5
/// degrees, those of a 32-sided cylinder at 11.25. Between them the bound
/// leaves a margin both ways, and keeps a 45-degree chamfer a fold.
constexpr float kConfirmingFoldDegrees = 30.0f;

class KW_EXPORT FoldShadedScene {
 public:
  /// Folds at more than `foldDegrees` between the faces' normals.
  explicit FoldShadedScene(float foldDegrees) : foldDegrees_(foldDegrees) {}

  /// The models of `scene` with the same entries, transforms and
  /// appearances, each shape replaced by its fold-shaded copy. Valid until
  /// the next call.
  const ModelMap& of(const ModelMap& scene);

 private:
  struct Kept {
    std::weak_ptr<ARE::Shape> source;
    uint64_t version = 0;
    std::shared_ptr<ARE::Shape> folded;
  };
  std::shared_ptr<ARE::Shape> foldedOf(const std::shared_ptr<ARE::Shape>& shape);

  float foldDegrees_;
  std::map<const ARE::Shape*, Kept> kept_;
  ModelMap scene_;
};

}  // namespace KRV
