#include "modelg/DS3DXMLModelG_PolyRepresentationProvider.h"

#include <unordered_map>
#include <vector>

#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include "cgr/CATGMesh_Helper.h"
#include "cgr/CATGMesh_PolyRepConverter.h"
#include "gmesh/DS3DXMLGMesh_PolyRepConverter.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/ModelData/ModelData_PolyShapeFactory.h"
#include "kit/X3D/X3DExp_IndexedFaceSetMerger.h"
#include "modelg/DS3DXMLModelG_MaterialConverter.h"
#include "rm/DS3DXMLRM_Warning.h"

namespace ferrox::internal {

namespace {

// A representation colour as the kit's colour, channel for channel.
ModelData_Color ToColor(const CATCGRSchema_RGBAColor& color) {
  DS3DXMLSchema_RGBAColor read;
  read.red = color.red;
  read.green = color.green;
  read.blue = color.blue;
  read.alpha = color.alpha;
  return DS3DXMLModelG_MaterialConverter::Convert(read);
}

using FaceSet = DS3DXMLGMesh_PolyRepConverter::FaceSet;

// The bag visits during which a polygonal representation was met since the
// previous bag was left: the feed's progress steps.
class BagCounter : public CATBase_CGRVoidEntityVisitor<true> {
public:
  bool VisitEnter(const CATCGRSchema_PolygonalRep&) override {
    mySeen = true;
    return false;
  }
  void VisitLeave(const CATCGRSchema_BagRep&) override {
    if (mySeen) ++myCount;
    mySeen = false;
  }
  std::size_t Count() const { return myCount; }

private:
  std::size_t myCount = 0;
  bool mySeen = false;
};

// Collects the face sets of every polygonal representation by appearance
// and adds them, one shape per appearance, each time a bag is left. Only
// plain bags flush: a subclass of a bag is walked through by default, and
// its faces go with the next plain bag left or with the final flush.
class MeshConverter : public CATBase_CGRVoidEntityVisitor<true> {
public:
  // The outermost placement scales the millimetres into the model's unit,
  // under every bag's placement.
  MeshConverter(ModelData_PolyRepresentation& target, const DS3DXMLSchema_RGBAColor* inherited,
                ModelData_AppearanceRepository& repository, Base_ProgressScope& scope, double scale)
      : myTarget(target), myInherited(inherited), myRepository(repository), myScope(scope) {
    gp_Trsf root;
    if (scale != 1.0) root.SetScale(gp_Pnt(0, 0, 0), scale);
    myPlacements.emplace_back(root);
  }

  // A bag places what it holds: XML bags carry no placement (the identity),
  // binary ones may.
  bool VisitEnter(const CATCGRSchema_BagRep& bag) override {
    ModelData_Transformation placement = myPlacements.back();
    placement.Multiply(CATGMesh_Helper::ExtractConvertedTrasfomation(bag));
    myPlacements.push_back(placement);
    return true;
  }
  void VisitLeave(const CATCGRSchema_BagRep&) override {
    myPlacements.pop_back();
    if (Flush()) Base_ProgressScope step(myScope, 1);
  }
  bool VisitEnter(const CATCGRSchema_PolygonalRep& rep) override {
    Collect(rep);
    return false;
  }
  // A cylinder's closed mesh, coloured by its attribute set when that set
  // carries a colour (flag 0x10) and no valid colour is inherited.
  bool VisitEnter(const CATCGRSchema_Cylinder3DRep& cylinder) override {
    FaceSet set = CATGMesh_Cylinder3DRepConverter::Convert(cylinder, myPlacements.back());
    if (!set) return false;
    ModelData_Appearance appearance;
    const bool inheritedValid = myInherited && DS3DXMLModelG_MaterialConverter::IsValidSource(*myInherited);
    if (!inheritedValid && cylinder.attributes && (cylinder.attributes->attributeWord & 0x10u) != 0) {
      appearance = ModelData_Appearance(ToColor(cylinder.attributes->color));
    }
    Add(appearance, {std::move(set)});
    return false;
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
  void Collect(const CATCGRSchema_PolygonalRep& rep) {
    std::optional<ModelData_Color> repColor;
    const auto* attributes = dynamic_cast<const CATCGRSchema_SurfaceAttributes*>(rep.attachment.get());
    if (attributes && attributes->color) repColor = ToColor(*attributes->color);
    const DS3DXMLGMesh_PolyRepConverter converter(repColor ? &*repColor : nullptr, myInherited, myPlacements.back(),
                                                  myRepository);
    for (auto& group : converter.Convert(rep, &myLeftOut)) Add(group.appearance, group.faceSets);
  }

  void Add(const ModelData_Appearance& appearance, const std::vector<FaceSet>& faceSets) {
    auto [it, added] = myGroupOf.emplace(appearance, myCollected.size());
    if (added) myCollected.push_back({appearance, {}});
    auto& sets = myCollected[it->second].faceSets;
    sets.insert(sets.end(), faceSets.begin(), faceSets.end());
  }

  ModelData_PolyRepresentation& myTarget;
  const DS3DXMLSchema_RGBAColor* myInherited;
  ModelData_AppearanceRepository& myRepository;
  Base_ProgressScope& myScope;
  std::vector<ModelData_Transformation> myPlacements;
  DS3DXMLGMesh_PolyRepConverter::Result myCollected;
  std::unordered_map<ModelData_Appearance, std::size_t, ModelData_AppearanceHash> myGroupOf;
  bool myLeftOut = false;
};

}  // namespace

DS3DXMLModelG_PolyRepresentationProvider::DS3DXMLModelG_PolyRepresentationProvider(
    Handle root, std::optional<DS3DXMLSchema_RGBAColor> inheritedColor,
    ModelData_AppearanceRepository repository, std::string partName, double scale)
    : myRoot(std::move(root)),
      myInheritedColor(inheritedColor),
      myRepository(std::move(repository)),
      myPartName(std::move(partName)),
      myScale(scale) {}

void DS3DXMLModelG_PolyRepresentationProvider::Feed(ModelData_PolyRepresentation& representation,
                                                    const Base_ProgressStatus& status) const {
  if (!myRoot || !myRoot->child) return;
  BagCounter counter;
  myRoot->child->Accept(counter);
  Base_ProgressScope scope(status, -1);
  scope.SetRange(0, static_cast<double>(counter.Count()));
  ModelData_AppearanceRepository repository = myRepository;
  MeshConverter converter(representation, myInheritedColor ? &*myInheritedColor : nullptr, repository, scope, myScale);
  myRoot->child->Accept(converter);
  converter.Flush();  // what no bag held
  if (converter.LeftOut()) {
    DS3DXMLRM_Warn("3DXML: part '" + myPartName +
                   "' has faces with vertex indices outside its vertex buffer or positions that are not finite; "
                   "those triangles are left out.");
  }
}

}  // namespace ferrox::internal
