/*
 * Turns an imported asset's node tree into one flat assembly of parts with triangle sets. Fill
 * starts the walk at the scene's root, Visit accumulates the transforms down the tree, and AddPart
 * writes each mesh with its points already placed and scaled. The triangles are split by material,
 * since an appearance is set on a whole triangle set. The assembly joins the model only after the
 * walk has finished, so an exception on the way adds no root.
 */
#include "kit/MeshFormats/Exchange_AssetReaderBridge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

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

// Bounds the recursion in Visit, whose stack use grows with the file's nesting. The root has depth
// 0, so depth 1024 still passes and 1025 throws.
constexpr int kDeepestNodeLevel = 1024;

void WarnAboutAsset(const std::string& text) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text), {__FILE__, __func__, __LINE__});
  }
}

// Keeps a reference to the asset, which must outlive the filler.
class AssetFiller {
public:
  AssetFiller(const tsnx::Asset& asset, double scale, ModelData_Model& model)
      : myAsset(asset), myScale(scale), myRepository(model.ModelImpl().AppearanceRepository()) {}

  void Visit(const tsnx::Node& node, const Eigen::Matrix4d& parent, int depth, ModelData_Assembly& root) {
    if (depth > kDeepestNodeLevel) {
      throw Base_Exception("node tree deeper than 1024 levels");
    }
    // The local transform acts on a point first, then the parent's, so the order of the factors
    // matters.
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    // The sign is tested before the cast, which would turn a negative index into a huge one. A
    // negative index means a node without a mesh and passes silently, while an index out of range
    // or an empty slot is warned about. The children are visited in each case.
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
  ModelData_Appearance Appearance(std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= myAsset.materials.size() || !myAsset.materials[index]) {
      return {};
    }
    const tsnx::Material& material = *myAsset.materials[index];
    // BaseColor wins over Diffuse; a material with neither gets the default appearance.
    const tsnx::Material::Value* value = material.findValue(tsnx::BaseColor);
    if (value == nullptr) {
      value = material.findValue(tsnx::Diffuse);
    }
    if (value == nullptr) {
      return {};
    }
    // Brings each channel into 0 to 1: 1.7 becomes 1 and -0.2 becomes 0. NaN and infinities become
    // 1.
    auto clamp = [](double v) { return static_cast<float>(std::isfinite(v) ? std::fmin(1.0, std::fmax(0.0, v)) : 1.0); };
    return myRepository.Insert(ModelData_Color(clamp((*value)[0]), clamp((*value)[1]), clamp((*value)[2]),
                                               clamp((*value)[3])));
  }

  // Makes one part for a node's mesh. A mesh used by two nodes is written twice, because its
  // points are stored in world position.
  void AddPart(const tsnx::Node& node, const tsnx::Mesh& mesh, const Eigen::Matrix4d& world,
               ModelData_Assembly& root) {
    // Three doubles make a point. Without positions the count is 0, so no triangle is valid and no
    // group arises.
    const std::size_t points = mesh.positions ? mesh.positions->size() / 3 : 0;
    // Triangles grouped by material, each group of several with its own
    // points: a point's number in the group is looked up in a table over
    // the mesh's points (kNone until the group first uses it).
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Group {
      ModelData_IndexedTriangleSet::Floats positions;
      ModelData_IndexedTriangleSet::Indices indices;
      std::vector<std::uint32_t> remap;
    };
    // Ordered by material index, which fixes the order of the triangle sets in the part.
    std::map<std::int64_t, Group> groups;
    bool dropped = false;
    const std::size_t triangles = mesh.indices.size() / 3;
    // Triangles beyond the end of faceMaterials take the mesh's own material.
    const auto materialOf = [&mesh](std::size_t t) {
      return t < mesh.faceMaterials.size() ? static_cast<std::int64_t>(mesh.faceMaterials[t]) : mesh.materialIndex;
    };
    const auto valid = [&mesh, points](std::size_t t) {
      const std::uint32_t* corner = &mesh.indices[3 * t];
      return corner[0] < points && corner[1] < points && corner[2] < points;
    };
    // The groups' sizes first, so that their arrays are made once. Where
    // every index lies within the points (one pass over them), only the
    // triangles' materials are counted.
    {
      std::uint32_t highest = 0;
      // Stops at whole triangles: of 7 indices, the last is ignored.
      for (std::size_t i = 0; i < 3 * triangles; ++i) {
        highest = std::max(highest, mesh.indices[i]);
      }
      // Indices count from 0, so with 4 points an index of 3 is fine and 4 sets the flag.
      dropped = triangles > 0 && highest >= points;
      std::map<std::int64_t, std::size_t> counts;
      if (!dropped && mesh.faceMaterials.empty()) {
        if (triangles > 0) {
          counts[mesh.materialIndex] = triangles;
        }
      } else {
        for (std::size_t t = 0; t < triangles; ++t) {
          if (valid(t)) {
            ++counts[materialOf(t)];
          }
        }
      }
      for (const auto& [material, count] : counts) {
        Group& group = groups[material];
        group.indices.reserve(3 * count);
        if (counts.size() > 1) {
          // A group needs at most three points per triangle and no more than the mesh has: 10
          // triangles in a mesh of 1000 points reserve 90 floats, in one of 8 points 24.
          group.positions.reserve(3 * std::min(points, 3 * count));
          group.remap.assign(points, kNone);
        }
      }
    }
    // Scaling both the linear part and the offset equals scaling the placed point: at scale 1000,
    // x = 2 with an offset of 0.5 gives 2500. The sums stay in double until the final cast to
    // float.
    const Eigen::Matrix3d linear = world.block<3, 3>(0, 0) * myScale;
    const Eigen::Vector3d offset = world.block<3, 1>(0, 3) * myScale;
    // One material (the common case): the mesh's points and triangles as
    // they are, without renumbering.
    if (groups.size() == 1) {
      Group& group = groups.begin()->second;
      // Appended, not resized and overwritten: the array is written once.
      group.positions.reserve(3 * points);
      // The positions cannot be null here, since a group exists only if some triangle passed
      // valid, which needs points.
      const double* p = mesh.positions->data();
      for (std::size_t i = 0; i < points; ++i, p += 3) {
        const Eigen::Vector3d q = linear * Eigen::Vector3d(p[0], p[1], p[2]) + offset;
        group.positions.push_back(static_cast<float>(q[0]));
        group.positions.push_back(static_cast<float>(q[1]));
        group.positions.push_back(static_cast<float>(q[2]));
      }
      if (!dropped) {
        group.indices.assign(mesh.indices.begin(), mesh.indices.begin() + 3 * triangles);
      } else {
        for (std::size_t t = 0; t < triangles; ++t) {
          if (valid(t)) {
            group.indices.insert(group.indices.end(), &mesh.indices[3 * t], &mesh.indices[3 * t] + 3);
          }
        }
      }
    }
    Group* last = nullptr;
    std::int64_t lastMaterial = 0;
    // Runs only for several groups. It must use the same valid and materialOf as the counting
    // pass, so that each group it looks up already exists with its remap table filled.
    for (std::size_t t = 0; groups.size() > 1 && t < triangles; ++t) {
      if (!valid(t)) {
        continue;
      }
      const std::uint32_t* corner = &mesh.indices[3 * t];
      const std::int64_t material = materialOf(t);
      // Runs of triangles with one material skip the map lookup.
      if (last == nullptr || material != lastMaterial) {
        last = &groups[material];
        lastMaterial = material;
      }
      Group& group = *last;
      for (int c = 0; c < 3; ++c) {
        // A reference into the table, so the number assigned below is found again by later
        // corners. In a fresh group, triangles (5, 7, 9) and (9, 7, 2) become (0, 1, 2) and (2, 1,
        // 3), with four points stored.
        std::uint32_t& number = group.remap[corner[c]];
        if (number == kNone) {
          number = static_cast<std::uint32_t>(group.positions.size() / 3);
          const double* p = &(*mesh.positions)[3 * static_cast<std::size_t>(corner[c])];
          const Eigen::Vector3d q = linear * Eigen::Vector3d(p[0], p[1], p[2]) + offset;
          group.positions.insert(group.positions.end(),
                                 {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])});
        }
        group.indices.push_back(number);
      }
    }
    if (dropped) {
      WarnAboutAsset("mesh \"" + mesh.name + "\": triangles with an index beyond its " + std::to_string(points) +
           " points were dropped");
    }
    // No valid triangle was left, so the node gets no part.
    if (groups.empty()) {
      return;
    }
    ModelData_Part part = ModelData_Part::Create(Base_UTF16String(node.name.empty() ? mesh.name : node.name));
    ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
    for (auto& [material, group] : groups) {
      ModelData_IndexedTriangleSet set(std::move(group.positions), {}, std::move(group.indices));
      set.SetAppearance(Appearance(material));
      poly.Add(std::move(set));
    }
    part.AddRepresentation(poly);
    // The points already carry the node's placement, so the instance gets a default
    // transformation; passing the node's own would apply it twice.
    root.AddInstance(part, ModelData_Transformation(), part.Name());
  }

  const tsnx::Asset& myAsset;
  double myScale;
  ModelData_AppearanceRepository myRepository;
};

}  // namespace

void Exchange_AssetReaderBridge::Fill(const tsnx::Asset& asset, const Base_UTF16String& name, double scale, bool yUp,
                                      ModelData_Model& model) {
  ModelData_Assembly root = ModelData_Assembly::Create(name);
  AssetFiller filler(asset, scale, model);
  // The turn from Y up to Z up is the parent of the scene's root node.
  Eigen::Matrix4d top = Eigen::Matrix4d::Identity();
  if (yUp) {
    // Maps (x, y, z) to (x, -z, y), so (1, 2, 3) becomes (1, -3, 2) and the up direction (0, 1, 0)
    // becomes (0, 0, 1). It is a pure rotation, so the triangles keep their winding.
    top.block<3, 3>(0, 0) << 1, 0, 0, 0, 0, -1, 0, 1, 0;
  }
  filler.Visit(asset.root, top, 0, root);
  model.AddRoot(root);
}

}  // namespace ferrox
