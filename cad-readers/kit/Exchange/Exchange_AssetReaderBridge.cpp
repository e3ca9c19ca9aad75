/*
 * Turns a parsed asset's node tree into a flat assembly under one root of the model. The walk
 * multiplies the transforms down the tree, and each node with a usable mesh becomes a part whose
 * points are already in world space and scaled. Within a part the triangles are split by material
 * into separate sets, each with its own colour. Bad mesh references and bad triangles are logged
 * and skipped, while too deep a tree throws.
 */
#include "kit/Exchange/Exchange_AssetReaderBridge.h"

#include <cmath>
#include <map>

#include "asset/Asset.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox {

namespace {

// Bounds the recursion of Visit, and so its stack use. The root is level 0, so level 1024 is still
// read and level 1025 throws.
constexpr int kDeepestNodeLevel = 1024;

void WarnAboutAsset(const std::string& text) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text), {__FILE__, __func__, __LINE__});
  }
}

// Keeps a reference to the asset, which must therefore outlive the filler; Fill uses it for a
// single walk.
class AssetFiller {
public:
  AssetFiller(const tsnx::Asset& asset, double scale, ModelData_Model& model)
      : myAsset(asset), myScale(scale), myRepository(model.ModelImpl().AppearanceRepository()) {}

  void Visit(const tsnx::Node& node, const Eigen::Matrix4d& parent, int depth, ModelData_Assembly& root) {
    if (depth > kDeepestNodeLevel) {
      throw Base_Exception("node tree deeper than 1024 levels");
    }
    // Points are column vectors, so the parent stands on the left and the node's own transform
    // acts first.
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    // A negative index means a node without a mesh and passes silently; an index past the end or a
    // null entry gets the warning below. Children are visited either way.
    if (node.meshIndex >= 0 && static_cast<std::size_t>(node.meshIndex) < myAsset.meshes.size() &&
        myAsset.meshes[node.meshIndex]) {
      AddPart(node, *myAsset.meshes[node.meshIndex], world, root);
    } else if (node.meshIndex >= 0) {
      WarnAboutAsset("node \"" + node.name + "\" names mesh " + std::to_string(node.meshIndex) + ", which the file lacks");
    }
    for (const tsnx::Node& child : node.children) {
      Visit(child, world, depth + 1, root);
    }
  }

private:
  // An index out of range, a null material or one with neither colour gives the default
  // appearance. BaseColor wins over Diffuse when both are present.
  ModelData_Appearance Appearance(std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= myAsset.materials.size() || !myAsset.materials[index]) {
      return {};
    }
    const tsnx::Material& material = *myAsset.materials[index];
    const tsnx::Material::Value* value = material.findValue(tsnx::BaseColor);
    if (value == nullptr) {
      value = material.findValue(tsnx::Diffuse);
    }
    if (value == nullptr) {
      return {};
    }
    // Brings each channel into 0 to 1: 1.7 becomes 1, -0.2 becomes 0, and NaN or infinity becomes
    // 1.
    auto clamp = [](double v) { return static_cast<float>(std::isfinite(v) ? std::fmin(1.0, std::fmax(0.0, v)) : 1.0); };
    return myRepository.Insert(ModelData_Color(clamp((*value)[0]), clamp((*value)[1]), clamp((*value)[2]),
                                               clamp((*value)[3])));
  }

  void AddPart(const tsnx::Node& node, const tsnx::Mesh& mesh, const Eigen::Matrix4d& world,
               ModelData_Assembly& root) {
    // Missing positions count as zero points, so the range check below drops every triangle before
    // the positions are dereferenced.
    const std::size_t points = mesh.positions ? mesh.positions->size() / 3 : 0;
    // Triangles grouped by material, each group with its own points.
    struct Group {
      ModelData_IndexedTriangleSet::Floats positions;
      ModelData_IndexedTriangleSet::Indices indices;
      std::map<std::uint32_t, std::uint32_t> remap;
    };
    std::map<std::int64_t, Group> groups;
    bool dropped = false;
    const std::size_t triangles = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
      const std::uint32_t* corner = &mesh.indices[3 * t];
      if (corner[0] >= points || corner[1] >= points || corner[2] >= points) {
        dropped = true;
        continue;
      }
      // The per-triangle list may be shorter than the mesh; triangles beyond its end take the
      // mesh's own material.
      const std::int64_t material =
          t < mesh.faceMaterials.size() ? static_cast<std::int64_t>(mesh.faceMaterials[t]) : mesh.materialIndex;
      Group& group = groups[material];
      for (int c = 0; c < 3; ++c) {
        // The map's size before insertion is the next free index in the group. Corners 7, 9, 7 of
        // a new group become 0, 1, 0, and just two points are stored.
        auto [it, fresh] = group.remap.emplace(corner[c], static_cast<std::uint32_t>(group.remap.size()));
        if (fresh) {
          const double* p = &(*mesh.positions)[3 * static_cast<std::size_t>(corner[c])];
          const Eigen::Vector4d q = world * Eigen::Vector4d(p[0], p[1], p[2], 1.0);
          for (int k = 0; k < 3; ++k) {
            // Scaling comes after the world transform, so translations are scaled too: x = 2 moved
            // by 10 at scale 0.001 gives 0.012.
            group.positions.push_back(static_cast<float>(q[k] * myScale));
          }
        }
        group.indices.push_back(it->second);
      }
    }
    if (dropped) {
      WarnAboutAsset("mesh \"" + mesh.name + "\": triangles with an index beyond its " + std::to_string(points) +
           " points were dropped");
    }
    if (groups.empty()) {
      return;
    }
    // A mesh named by two nodes makes two parts, because the points hold each node's placement.
    ModelData_Part part = ModelData_Part::Create(Base_UTF16String(node.name.empty() ? mesh.name : node.name));
    ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
    for (auto& [material, group] : groups) {
      ModelData_IndexedTriangleSet set(std::move(group.positions), {}, std::move(group.indices));
      set.SetAppearance(Appearance(material));
      poly.Add(std::move(set));
    }
    part.AddRepresentation(poly);
    // The instance gets the identity, since the placement is already in the points; passing the
    // node's transform would apply it twice.
    root.AddInstance(part, ModelData_Transformation(), part.Name());
  }

  const tsnx::Asset& myAsset;
  double myScale;
  ModelData_AppearanceRepository myRepository;
};

}  // namespace

// The root joins the model after the walk, so an exception from Visit leaves the model without a
// partly filled root.
void Exchange_AssetReaderBridge::Fill(const tsnx::Asset& asset, const Base_UTF16String& name, double scale,
                                      ModelData_Model& model) {
  ModelData_Assembly root = ModelData_Assembly::Create(name);
  AssetFiller filler(asset, scale, model);
  filler.Visit(asset.root, Eigen::Matrix4d::Identity(), 0, root);
  model.AddRoot(root);
}

}  // namespace ferrox
