#include "modelg/DS3DXMLModelG_PolyRepresentationProvider.h"

#include <unordered_map>
#include <vector>

#include "gmesh/DS3DXMLGMesh_PolyRepConverter.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/ModelData/ModelData_PolyShapeFactory.h"
#include "kit/X3D/X3DExp_IndexedFaceSetMerger.h"
#include "modelg/DS3DXMLModelG_MaterialConverter.h"
#include "rm/DS3DXMLRM_Warning.h"

namespace ferrox::internal {

namespace {

using Node = DS3DXMLSchema_TessNode;
using FaceSet = DS3DXMLGMesh_PolyRepConverter::FaceSet;

// The bag visits during which a polygonal representation was met since the
// previous bag was left: the feed's progress steps.
void CountBags(const Node& node, std::size_t& count, bool& seen) {
  if (node.kind == Node::Kind::PolygonalRep) {
    seen = true;
    return;
  }
  for (const Node& member : node.members) CountBags(member, count, seen);
  if (seen) ++count;
  seen = false;
}

class MeshConverter {
public:
  MeshConverter(ModelData_PolyRepresentation& target, const DS3DXMLSchema_RGBAColor* inherited,
                ModelData_AppearanceRepository& repository, Base_ProgressScope& scope)
      : myTarget(target), myInherited(inherited), myRepository(repository), myScope(scope) {}

  // XML bags carry no placement: every face is placed by the identity.
  void Walk(const Node& node) {
    if (node.kind == Node::Kind::PolygonalRep) {
      Collect(node.polygonalRep);
      return;
    }
    for (const Node& member : node.members) Walk(member);
    if (Flush()) Base_ProgressScope step(myScope, 1);
  }

  // Adds the collected face sets, one shape per appearance; whether there
  // were any.
  bool Flush() {
    if (myCollected.empty()) return false;
    for (auto& group : myCollected) {
      if (group.faceSets.empty()) continue;
      const FaceSet set = group.faceSets.size() == 1 ? group.faceSets.front()
                                                     : X3DExp_IndexedFaceSetMerger::Merge(group.faceSets, true);
      if (!set) continue;
      ModelData_IndexedTriangleSet shape = ModelData_PolyShapeFactory::Create(set);
      shape.SetAppearance(group.appearance);
      myTarget.Add(std::move(shape));
    }
    myCollected.clear();
    myGroupOf.clear();
    return true;
  }

  bool LeftOut() const { return myLeftOut; }

private:
  void Collect(const DS3DXMLSchema_TessPolygonalRep& rep) {
    std::optional<ModelData_Color> repColor;
    if (rep.color) repColor = DS3DXMLModelG_MaterialConverter::Convert(*rep.color);
    const DS3DXMLGMesh_PolyRepConverter converter(repColor ? &*repColor : nullptr, myInherited, myPlacement,
                                                  myRepository);
    for (auto& group : converter.Convert(rep, &myLeftOut)) {
      auto [it, added] = myGroupOf.emplace(group.appearance, myCollected.size());
      if (added) myCollected.push_back({group.appearance, {}});
      auto& sets = myCollected[it->second].faceSets;
      sets.insert(sets.end(), group.faceSets.begin(), group.faceSets.end());
    }
  }

  ModelData_PolyRepresentation& myTarget;
  const DS3DXMLSchema_RGBAColor* myInherited;
  ModelData_AppearanceRepository& myRepository;
  Base_ProgressScope& myScope;
  const ModelData_Transformation myPlacement;
  DS3DXMLGMesh_PolyRepConverter::Result myCollected;
  std::unordered_map<ModelData_Appearance, std::size_t, ModelData_AppearanceHash> myGroupOf;
  bool myLeftOut = false;
};

}  // namespace

DS3DXMLModelG_PolyRepresentationProvider::DS3DXMLModelG_PolyRepresentationProvider(
    DS3DXMLSchema_Tessellation::Handle root, std::optional<DS3DXMLSchema_RGBAColor> inheritedColor,
    ModelData_AppearanceRepository repository, std::string partName)
    : myRoot(std::move(root)),
      myInheritedColor(inheritedColor),
      myRepository(std::move(repository)),
      myPartName(std::move(partName)) {}

void DS3DXMLModelG_PolyRepresentationProvider::Feed(ModelData_PolyRepresentation& representation,
                                                    const Base_ProgressStatus& status) const {
  if (!myRoot || !myRoot->root) return;
  std::size_t count = 0;
  bool seen = false;
  CountBags(*myRoot->root, count, seen);
  Base_ProgressScope scope(status, -1);
  scope.SetRange(0, static_cast<double>(count));
  ModelData_AppearanceRepository repository = myRepository;
  MeshConverter converter(representation, myInheritedColor ? &*myInheritedColor : nullptr, repository, scope);
  converter.Walk(*myRoot->root);
  converter.Flush();  // what no bag held
  if (converter.LeftOut()) {
    DS3DXMLRM_Warn("3DXML: part '" + myPartName +
                   "' has faces with vertex indices outside its vertex buffer or positions that are not finite; "
                   "those triangles are left out.");
  }
}

}  // namespace ferrox::internal
