/*
 * Draws a model's meshes through their GPU items for the drawer's device. The model ID is updated
 * once before the loop; each drawable mesh then sets its matrices, updates its shape and
 * appearance, and draws last, when its data is current.
 */
#include "ARE/AREDrawer.h"

#include "ARE/AREAppearance.h"
#include "ARE/AREDevice.h"
#include "ARE/ARELog.h"
#include "ARE/AREMesh.h"
#include "ARE/AREShape.h"

namespace ARE {

namespace {
const SourceLocation kDrawerLocation{"Source/Libs/ARE/source/base/Drawer.cpp", 29};
}

Drawer::~Drawer() = default;

void Drawer::drawNode(const Model& model, ModelID& modelID, const Eigen::Affine3f& view,
                      const Eigen::Projective3f& projection) {
  const std::shared_ptr<Device> device = getItemDevice();
  modelID.getGPUItem(device)->updateBuffers(this);
  // Transforms act from right to left: a vertex passes through the mesh's transform, then the
  // model's matrix, then the view.
  const Eigen::Affine3f placement = view * model.getMatrix();
  for (const std::shared_ptr<Mesh>& mesh : model.children) {
    if (!mesh || !mesh->shape || !mesh->appearance) {
      log(2, &kDrawerLocation, "Not rendering mesh because it misses a component.\n");
      continue;
    }
    if (!mesh->shape->hasTriangleIndices()) continue;
    updateModelViewProjectionMatrix(placement * mesh->transform, projection);
    GPUShape* shape = mesh->shape->getGPUItem(device);
    GPUItem<Appearance>* appearance = mesh->appearance->getGPUItem(device);
    shape->updateBuffers(this);
    appearance->updateBuffers(this);
    shape->drawTriangles(this);
  }
}

}  // namespace ARE
