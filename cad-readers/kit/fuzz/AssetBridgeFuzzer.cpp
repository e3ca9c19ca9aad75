// Bytes decoded into a scene model of the optimiser (node trees up to past
// the walk's depth limit, meshes with indices beyond their points, NaN and
// infinite coordinates, polygons of 0 to 8 corners, material indices beyond
// the list, null meshes and materials), then the bridge into a kit model and
// a walk of it. Every triangle left must name points of its set, and a mesh
// with a bad index that a node shows must have been warned about.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "asset/Asset.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/MeshFormats/Exchange_AssetReaderBridge.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace {

class Warnings : public ferrox::Base_Logger::Listener {
public:
  void Log(int level, const ferrox::Base_UTF16String& text, const ferrox::Base_Logger::Location&) override {
    if (level == ferrox::Base_Logger::Warning && text.ToUTF8().String().find("were dropped") != std::string::npos) {
      ++dropped;
    }
  }
  int dropped = 0;
};

class Bytes {
public:
  Bytes(const std::uint8_t* data, std::size_t size) : myData(data), mySize(size) {}
  std::uint8_t Take() { return myAt < mySize ? myData[myAt++] : 0; }
  bool Done() const { return myAt >= mySize; }
  // A coordinate: small whole numbers mostly, and the awkward values.
  double Value() {
    const std::uint8_t b = Take();
    switch (b) {
      case 250: return std::numeric_limits<double>::quiet_NaN();
      case 251: return std::numeric_limits<double>::infinity();
      case 252: return -std::numeric_limits<double>::infinity();
      case 253: return 1e300;
      case 254: return -0.0;
      case 255: return std::numeric_limits<double>::denorm_min();
      default: return static_cast<double>(static_cast<int>(b) - 125) / 4.0;
    }
  }

private:
  const std::uint8_t* myData;
  std::size_t mySize;
  std::size_t myAt = 0;
};

std::shared_ptr<tsnx::Material> MakeMaterial(Bytes& bytes) {
  const std::uint8_t kind = bytes.Take() % 4;
  if (kind == 0) return nullptr;
  auto material = std::make_shared<tsnx::Material>();
  if (kind != 3) {
    material->setValue(kind == 1 ? tsnx::BaseColor : tsnx::Diffuse,
                       {bytes.Value(), bytes.Value(), bytes.Value(), bytes.Value()});
  }
  return material;
}

// A mesh, and whether some whole triangle of it names a point beyond its own.
std::shared_ptr<tsnx::Mesh> MakeMesh(Bytes& bytes, bool& bad) {
  bad = false;
  if (bytes.Take() % 8 == 0) return nullptr;
  auto mesh = std::make_shared<tsnx::Mesh>();
  const std::size_t values = bytes.Take() % 40;  // not always whole points
  for (std::size_t i = 0; i < values; ++i) mesh->positions->push_back(bytes.Value());
  const std::size_t points = values / 3;
  const std::size_t polygons = bytes.Take() % 8;
  for (std::size_t p = 0; p < polygons; ++p) {
    const std::size_t corners = bytes.Take() % 9;
    std::uint32_t corner[8];
    for (std::size_t c = 0; c < corners; ++c) corner[c] = bytes.Take() % 20;
    if (corners < 3) {
      // A broken polygon: its corners as they are, so the list may not be
      // whole triangles.
      for (std::size_t c = 0; c < corners; ++c) mesh->indices.push_back(corner[c]);
      continue;
    }
    for (std::size_t c = 1; c + 1 < corners; ++c) {
      mesh->indices.push_back(corner[0]);
      mesh->indices.push_back(corner[c]);
      mesh->indices.push_back(corner[c + 1]);
      mesh->polygonIds.push_back(static_cast<std::uint32_t>(p));
    }
  }
  for (std::size_t t = 0; 3 * t + 2 < mesh->indices.size(); ++t) {
    for (int k = 0; k < 3; ++k) bad = bad || mesh->indices[3 * t + k] >= points;
  }
  const std::size_t faceMaterials = bytes.Take() % 6;
  for (std::size_t f = 0; f < faceMaterials; ++f) mesh->faceMaterials.push_back(bytes.Take());
  mesh->materialIndex = static_cast<std::int8_t>(bytes.Take());
  return mesh;
}

struct Scene {
  tsnx::Asset asset;
  std::set<std::int32_t> badMeshes;
  std::set<std::int32_t> shownMeshes;
  int nodes = 0;
};

void MakeChildren(Bytes& bytes, Scene& scene, tsnx::Node& parent, int depth) {
  const std::size_t children = bytes.Take() % 4;
  for (std::size_t i = 0; i < children && scene.nodes < 64 && !bytes.Done(); ++i) {
    tsnx::Node node;
    ++scene.nodes;
    node.meshIndex = static_cast<std::int8_t>(bytes.Take()) % 8;
    const std::uint8_t form = bytes.Take() % 3;
    if (form == 1) {
      node.transformMode = tsnx::Instance::MatrixForm;
      for (int k = 0; k < 3; ++k) node.matrix(k, 3) = bytes.Value();
      node.matrix(0, 0) = bytes.Value();
    } else if (form == 2) {
      node.transformMode = tsnx::Instance::TrsForm;
      node.translation = Eigen::Vector3d(bytes.Value(), bytes.Value(), bytes.Value());
      node.scale = Eigen::Vector3d(bytes.Value(), 1.0, -1.0);
    }
    if (node.meshIndex >= 0) scene.shownMeshes.insert(node.meshIndex);
    MakeChildren(bytes, scene, node, depth + 1);
    parent.children.push_back(std::move(node));
  }
}

// A chain of nodes deeper than the walk takes, ending in a mesh.
void MakeChain(tsnx::Node& parent, int levels) {
  tsnx::Node* at = &parent;
  for (int i = 0; i < levels; ++i) {
    at->children.emplace_back();
    at = &at->children.back();
  }
  at->meshIndex = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) {
    return 0;
  }
  static const std::shared_ptr<Warnings> warnings = [] {
    auto listener = std::make_shared<Warnings>();
    ferrox::Base_Logger::GlobalInstance().AddListener(listener);
    return listener;
  }();
  Bytes bytes(data, size);
  Scene scene;
  scene.asset.materials.clear();
  const std::size_t materials = bytes.Take() % 5;
  for (std::size_t i = 0; i < materials; ++i) scene.asset.materials.push_back(MakeMaterial(bytes));
  const std::size_t meshes = bytes.Take() % 6;
  for (std::size_t i = 0; i < meshes; ++i) {
    bool bad = false;
    scene.asset.meshes.push_back(MakeMesh(bytes, bad));
    if (bad && scene.asset.meshes.back()) scene.badMeshes.insert(static_cast<std::int32_t>(i));
  }
  const bool deep = bytes.Take() == 0xD1;
  if (deep) {
    MakeChain(scene.asset.root, 1100);
  } else {
    MakeChildren(bytes, scene, scene.asset.root, 1);
  }
  warnings->dropped = 0;
  ferrox::ModelData_Model model;
  try {
    ferrox::Exchange_AssetReaderBridge::Fill(scene.asset, "fuzz", 1000.0, true, model);
  } catch (const ferrox::Base_Exception&) {
    return 0;  // the depth limit
  }
  if (deep) {
    std::abort();  // a chain past the limit must be refused
  }
  std::size_t warned = 0;
  for (std::int32_t mesh : scene.badMeshes) warned += scene.shownMeshes.count(mesh);
  if (warned > 0 && warnings->dropped == 0) {
    std::abort();  // a dropped triangle without a warning
  }
  class Walker : public ferrox::ModelData_ElementVisitor {
  public:
    void operator()(const ferrox::ModelData_Part& part) override {
      const ferrox::ModelData_PolyShapeList sets = part.FinestPolyRepresentation().Get();
      for (std::size_t i = 0; i < sets.Size(); ++i) {
        const ferrox::ModelData_IndexedTriangleSet& set = sets.Element(i);
        for (std::uint32_t index : set.TriangleIndices()) {
          if (index >= set.NumberOfVertices()) std::abort();
        }
      }
    }
  } walker;
  model.Accept(walker);
  return 0;
}
