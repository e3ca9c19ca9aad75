#pragma once

// Draws model roots for a renderer: walks a model's meshes, composes their
// transforms and updates and draws their GPU items in a fixed order.

#include <cstdint>
#include <memory>

#include <Eigen/Geometry>

#include "ARE/AREModel.h"
#include "ARE/AREModelID.h"
#include "Base/KRVExport.h"

namespace ARE {

class Device;

class KW_EXPORT Drawer {
 public:
  Drawer(uint64_t width, uint64_t height) : width(width), height(height) {}
  virtual ~Drawer();

  /// Hands the mesh's model-view matrix and the projection to the back end.
  virtual void updateModelViewProjectionMatrix(const Eigen::Affine3f& modelView,
                                               const Eigen::Projective3f& projection) = 0;

  /// The device whose GPU items this drawer draws.
  virtual std::shared_ptr<Device> getItemDevice() const = 0;

  /// Draws every mesh of `model` placed by `view` × the model's matrix; every
  /// pixel drawn carries `modelID`. A mesh without shape or appearance is
  /// skipped with a warning, one without triangles silently.
  void drawNode(const Model& model, ModelID& modelID, const Eigen::Affine3f& view,
                const Eigen::Projective3f& projection);

  uint64_t getWidth() const { return width; }
  uint64_t getHeight() const { return height; }

 protected:
  uint64_t width;
  uint64_t height;
};

}  // namespace ARE
