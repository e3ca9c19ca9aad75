#pragma once

// Turns an imported Assimp scene into engine records: one appearance per
// material, one shape per drawable mesh, and the node tree flattened into a
// list of meshes with their global transforms.

#include <memory>
#include <vector>

#include <assimp/scene.h>

#include "ARE/AREIOSystem.h"
#include "ARE/AREMesh.h"

namespace ARE {

/// The material's colours and diffuse texture, loaded through `io` relative to
/// its current directory. Texture images that cannot be loaded are logged as
/// warnings and leave the default texture.
std::shared_ptr<Appearance> convertMaterial(const aiScene& scene, const aiMaterial& material, IOSystem& io);

/// The triangles and lines of the mesh; null when it has neither.
std::shared_ptr<Shape> convertMesh(const aiMesh& mesh);

/// Appends the meshes of `node` and its descendants (depth-first, pre-order)
/// with their global transforms.
void flattenNode(std::vector<std::shared_ptr<Mesh>>& out, const Eigen::Affine3f& parent, const aiNode& node,
                 const aiScene& scene, const std::vector<std::shared_ptr<Appearance>>& appearances,
                 const std::vector<std::shared_ptr<Shape>>& shapes);

}  // namespace ARE
