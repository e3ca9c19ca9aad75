/*
 * Walks a kit model with a visitor and turns each non-empty triangle set it meets into a mesh and
 * a node of its own under the asset's root. Stacks of placements, appearances and names grow on
 * entering an instance or assembly and shrink on leaving it, so their tops describe the path to
 * the part being visited. Content picks or makes a part's triangles and Material gives the index
 * of its colour; both remember their results, so a part placed many times is prepared once.
 */
#include "kit/MeshFormats/Exchange_AssetWriterBridge.h"

#include <Standard_Failure.hxx>
#include <gp_Vec.hxx>
#include <gp_XYZ.hxx>

#include <cmath>
#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asset/Asset.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox {

namespace {

// NaN is tested first because it fails both comparisons below and would otherwise be written out
// as it is. So -0.2 gives 0, 1.5 gives 1 and NaN gives 1.
double Clamped(float value) {
  if (std::isnan(value)) {
    return 1.0;
  }
  return value < 0.0f ? 0.0 : (value > 1.0f ? 1.0 : static_cast<double>(value));
}

void LogUnreadable(const ModelData_Part& part, const char* reason) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Error)) {
    Base_LoggerMessageBuffer buffer;
    buffer << "Failed to read the content of " << part.Name() << ": " << reason;
    logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
  }
}

// The placement and appearance stacks start with one entry, so back() is valid even for a part
// outside any instance. The name stack starts empty and must be checked before use. The asset is
// held by reference and must outlive the builder.
class AssetBuilder : public ModelData_ElementVisitor {
public:
  AssetBuilder(unsigned levelMask, const gp_Trsf& outer, tsnx::Asset& asset) : myMask(levelMask), myAsset(asset) {
    myPlacements.push_back(outer);
    myAppearances.emplace_back();
    // The optimiser's scene starts with a default material; the kit's
    // materials are the only ones written.
    myAsset.materials.clear();
  }

  void operator()(const ModelData_Part& part) override {
    const ModelData_PolyRepresentation poly = Content(part);
    if (poly.IsNull()) {
      return;
    }
    const gp_Trsf& placement = myPlacements.back();
    // Taken from the combined placement, so two nested mirrors cancel and leave the winding alone.
    const bool mirrored = placement.IsNegative();
    const ModelData_Appearance inherited =
        part.Appearance().IsNull() ? myAppearances.back() : part.Appearance();
    const ModelData_PolyShapeList sets = poly.Get();
    for (std::size_t s = 0; s < sets.Size(); ++s) {
      const ModelData_IndexedTriangleSet& set = sets.Element(s);
      // An empty set would add a mesh and a node that draw nothing.
      if (set.NumberOfFaces() == 0) {
        continue;
      }
      auto mesh = std::make_shared<tsnx::Mesh>();
      mesh->name = (set.Name().IsEmpty() ? part.Name() : set.Name()).ToUTF8().String();
      const auto& positions = set.Positions();
      tsn::DoubleVector& points = *mesh->positions;
      points.reserve(positions.size());
      // Written as i + 2 < size so that an empty list ends at once and an incomplete last triple
      // is ignored: with 7 values, i takes 0 and 3 only.
      for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        gp_XYZ point(positions[i], positions[i + 1], positions[i + 2]);
        placement.Transforms(point);
        points.push_back(point.X());
        points.push_back(point.Y());
        points.push_back(point.Z());
      }
      const auto& indices = set.TriangleIndices();
      mesh->indices.reserve(indices.size());
      for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        mesh->indices.push_back(indices[t]);
        // A mirror turns the winding; swapping two corners turns it back.
        mesh->indices.push_back(indices[mirrored ? t + 2 : t + 1]);
        mesh->indices.push_back(indices[mirrored ? t + 1 : t + 2]);
      }
      if (set.HasNormals()) {
        const auto& normals = set.Normals();
        mesh->normals.reserve(normals.size());
        for (std::size_t i = 0; i + 2 < normals.size(); i += 3) {
          gp_Vec normal(normals[i], normals[i + 1], normals[i + 2]);
          // A vector takes the rotation, mirror and scale but not the translation. A gp_Trsf
          // scales uniformly, so the normal stays perpendicular and only its length changes, say
          // to 1000; that is divided out below, except for a near-zero vector, which has no usable
          // direction.
          normal.Transform(placement);
          const double length = normal.Magnitude();
          if (length > 1e-12) {
            normal.Divide(length);
          }
          mesh->normals.push_back(normal.X());
          mesh->normals.push_back(normal.Y());
          mesh->normals.push_back(normal.Z());
        }
        // Normals are stored one per point, so they share the corner indices. The copy is made
        // after the winding is settled, to carry the same swap.
        mesh->normalIndices = mesh->indices;
      }
      mesh->materialIndex = Material(set.Appearance().IsNull() ? inherited : set.Appearance());
      myTriangles += set.NumberOfFaces();

      tsnx::Node node;
      node.name = myNames.empty() || myNames.back().empty() ? part.Name().ToUTF8().String() : myNames.back();
      // The points already hold the full placement; putting it on the node as well would apply it
      // twice.
      node.transformMode = tsnx::Instance::MatrixForm;
      // The index is read before the mesh is appended: with two meshes present the new one gets 2.
      node.meshIndex = static_cast<std::int32_t>(myAsset.meshes.size());
      myAsset.meshes.push_back(std::move(mesh));
      myAsset.root.children.push_back(std::move(node));
    }
  }

  bool VisitEnter(const ModelData_Assembly& assembly) override {
    // Something is pushed even when the assembly has no appearance, a repeat of the one above, so
    // that VisitLeave can pop without a test.
    myAppearances.push_back(assembly.Appearance().IsNull() ? myAppearances.back() : assembly.Appearance());
    return true;
  }
  void VisitLeave(const ModelData_Assembly&) override { myAppearances.pop_back(); }

  bool VisitEnter(const ModelData_Instance& instance) override {
    // The instance's transformation is multiplied on the right, so the innermost acts first: under
    // an outer scale of 1000, an instance shift of 2 takes x = 1 to 3000.
    myPlacements.push_back(myPlacements.back().Multiplied(instance.Transformation().Trsf()));
    myAppearances.push_back(instance.Appearance().IsNull() ? myAppearances.back() : instance.Appearance());
    // An empty name is pushed too; the part's own name is then used, not that of an instance
    // further up.
    myNames.push_back(instance.Name().ToUTF8().String());
    return true;
  }
  void VisitLeave(const ModelData_Instance&) override {
    myPlacements.pop_back();
    myAppearances.pop_back();
    myNames.pop_back();
  }

  std::size_t Triangles() const noexcept { return myTriangles; }

private:
  // The part's polygonal representation to write, made once per part; null
  // for a part without one or whose content cannot be read.
  ModelData_PolyRepresentation Content(const ModelData_Part& part) {
    // A null result is remembered as well, so an unreadable part is tried and logged once however
    // often it is placed.
    if (auto found = myContent.find(part); found != myContent.end()) {
      return found->second;
    }
    ModelData_PolyRepresentation poly;
    try {
      poly = part.FinestPolyRepresentation(myMask);
      if (poly.IsNull()) {
        poly = part.FinestPolyRepresentation(ModelData_RM_Poly);
      }
      if (poly.IsNull() && !part.BRepRepresentation().IsNull()) {
        // Passing false keeps the new mesh out of the part, so exporting does not add a
        // representation to the caller's model.
        poly = ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, true)).Compute(part, false);
      }
      if (!poly.IsNull()) {
        poly.Get();  // feeds, so that a failing provider is reported here
      }
    } catch (const std::bad_alloc&) {
      // Running out of memory is no fault of one part, so it ends the whole fill. This handler
      // must precede the one for std::exception, its base class.
      throw;
    } catch (const std::exception& error) {
      LogUnreadable(part, error.what());
      // The handle may already be set when Get() throws; it is reset so that the part counts as
      // having no content.
      poly = ModelData_PolyRepresentation();
    } catch (const Standard_Failure& failure) {
      LogUnreadable(part, failure.GetMessageString());
      poly = ModelData_PolyRepresentation();
    }
    myContent.emplace(part, poly);
    return poly;
  }

  // The material of the appearance, one per distinct appearance; -1 for none.
  std::int32_t Material(const ModelData_Appearance& appearance) {
    if (appearance.IsNull()) {
      return -1;
    }
    // Equal appearances share one material, whose index is the one addMaterial returned the first
    // time.
    if (auto found = myMaterials.find(appearance); found != myMaterials.end()) {
      return found->second;
    }
    auto material = std::make_shared<tsnx::Material>();
    const ModelData_Color color = appearance.Color();
    material->setValue(tsnx::BaseColor, {Clamped(color.R()), Clamped(color.G()), Clamped(color.B()), Clamped(color.A())});
    const std::int32_t index = myAsset.addMaterial(material);
    myMaterials.emplace(appearance, index);
    return index;
  }

  unsigned myMask;
  tsnx::Asset& myAsset;
  std::vector<gp_Trsf> myPlacements;
  std::vector<ModelData_Appearance> myAppearances;
  std::vector<std::string> myNames;
  std::unordered_map<Base_Handle, ModelData_PolyRepresentation, Base_HandleHash> myContent;
  std::unordered_map<ModelData_Appearance, std::int32_t, ModelData_AppearanceHash> myMaterials;
  std::size_t myTriangles = 0;
};

}  // namespace

// Meshes and nodes are appended to what the asset holds, while its materials are cleared first.
// The count returned covers only the triangles added by this call.
std::size_t Exchange_AssetWriterBridge::Fill(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer,
                                             tsnx::Asset& asset) {
  AssetBuilder builder(levelMask, outer, asset);
  model.Accept(builder);
  return builder.Triangles();
}

}  // namespace ferrox
