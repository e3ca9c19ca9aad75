#include "modelg/CATModelG_PolyRepresentationProvider.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Standard_Failure.hxx>

#include "base/CATBase_Warnings.h"
#include "cgr/CATBase_CGREntityVisitor.h"
#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATGMesh_Helper.h"
#include "cgr/CATGMesh_PolyRepConverter.h"
#include "cgr/CATModelG_PrimitiveSetFaceProviders.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_PolyShapeFactory.h"
#include "kit/X3D/X3DExp_IndexedFaceSetMerger.h"

namespace ferrox::internal {

namespace {

using FaceSet = CATGMesh_PolyRepConverter::FaceSet;

bool IsFinite(const CATCGRSchema_RGBAColor& c)
{
    return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue) && std::isfinite(c.alpha);
}

// A colour with a channel that is not finite is no colour.
ModelData_Appearance MakeAppearance(const CATCGRSchema_RGBAColor& c)
{
    if (!IsFinite(c)) {
        return {};
    }
    return ModelData_Appearance(ModelData_Color(c.red, c.green, c.blue, c.alpha));
}

class MeshCollector : public CATBase_CGRVoidEntityVisitor<true>
{
public:
    MeshCollector(std::size_t maxVisits, std::size_t maxTriangles, bool suppressColours)
        : mySuppressColours(suppressColours), myMaxVisits(maxVisits), myMaxTriangles(maxTriangles)
    {
        myStack.emplace_back();
    }

    using CATBase_CGRVoidEntityVisitor<true>::VisitEnter;
    using CATBase_CGRVoidEntityVisitor<true>::VisitLeave;

    struct Group
    {
        ModelData_Appearance appearance;
        std::vector<FaceSet> faceSets;
    };
    std::vector<Group> groups;
    // The limit that stopped the walk; 0 when none did.
    std::size_t exceeded = 0;

    bool VisitEnter(const CATCGRSchema_BagRep& bag) override
    {
        const bool open = Visit();
        ModelData_Transformation next = myStack.back();
        if (typeid(bag) == typeid(CATCGRSchema_BagRep)) {
            next.Multiply(CATGMesh_Helper::ExtractConvertedTrasfomation(bag));
        }
        myStack.push_back(next);
        return open;
    }
    void VisitLeave(const CATCGRSchema_BagRep&) override { myStack.pop_back(); }

    bool VisitEnter(const CATCGRSchema_PolygonalRep& rep) override
    {
        if (!Visit() || Replay(rep)) {
            return false;
        }
        ModelData_Appearance appearance;
        if (rep.base && rep.base->attributes && !mySuppressColours) {
            // The representation's own colour, for faces without one.
            appearance = MakeAppearance(rep.base->attributes->color);
        }
        const CATGMesh_PolyRepConverter converter(appearance, mySuppressColours);
        const auto converted = converter.Convert(rep, myStack.back());
        if (converted.empty()) {
            return false;
        }
        // The groups in the order of their first face.
        std::vector<ModelData_Appearance> order;
        const auto faces = CATModelG_BasePrimitiveSetFaceProvider::Make(rep);
        while (faces && faces->Next() != nullptr) {
            const auto key = converter.MakeFaceAppearance(faces->CurrentFaceColor());
            if (converted.count(key) != 0 && std::find(order.begin(), order.end(), key) == order.end()) {
                order.push_back(key);
            }
        }
        for (const auto& [key, list] : converted) {
            if (std::find(order.begin(), order.end(), key) == order.end()) {
                order.push_back(key);
            }
        }
        Shared& shared = myShared[&rep];
        shared.transformation = myStack.back();
        for (const auto& key : order) {
            for (const FaceSet& faceSet : converted.at(key)) {
                if (!Add(key, faceSet)) {
                    return false;
                }
                shared.faceSets.emplace_back(key, faceSet);
            }
        }
        return false;
    }

    bool VisitEnter(const CATCGRSchema_Cylinder3DRep& rep) override
    {
        if (!Visit() || Replay(rep)) {
            return false;
        }
        FaceSet mesh = CATGMesh_Cylinder3DRepConverter::Convert(rep, myStack.back());
        if (!mesh) {
            return false;
        }
        ModelData_Appearance appearance;
        if (rep.attributes && (rep.attributes->attributeWord & 0x10u) != 0 && !mySuppressColours) {
            appearance = MakeAppearance(rep.attributes->color);
        }
        Shared& shared = myShared[&rep];
        shared.transformation = myStack.back();
        if (Add(appearance, mesh)) {
            shared.faceSets.emplace_back(appearance, mesh);
        }
        return false;
    }

    bool VisitEnter(const CATCGRSchema_MonoWireRep&) override { return Count(); }
    bool VisitEnter(const CATCGRSchema_Point3DRep&) override { return Count(); }

private:
    struct Shared
    {
        ModelData_Transformation transformation;
        std::vector<std::pair<ModelData_Appearance, FaceSet>> faceSets;
    };

    bool Visit()
    {
        if (exceeded != 0) {
            return false;
        }
        if (myVisits >= myMaxVisits) {
            exceeded = myMaxVisits;
            return false;
        }
        ++myVisits;
        return true;
    }

    bool Count()
    {
        Visit();
        return false;
    }

    bool Add(const ModelData_Appearance& appearance, const FaceSet& faceSet)
    {
        if (exceeded != 0 || !faceSet) {
            return exceeded == 0;
        }
        const std::size_t triangles = faceSet->NumberOfTriangles();
        if (triangles > myMaxTriangles - myTriangles) {
            exceeded = myMaxTriangles;
            return false;
        }
        myTriangles += triangles;
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& group) { return group.appearance == appearance; });
        if (found == groups.end()) {
            groups.push_back({appearance, {}});
            found = groups.end() - 1;
        }
        found->faceSets.push_back(faceSet);
        return true;
    }

    // A representation met again: copies of its face sets under the
    // placement relative to its first. A first placement that cannot be
    // inverted is not replayed; the representation is converted anew.
    bool Replay(const CATCGRSchema_Entity& rep)
    {
        const auto found = myShared.find(&rep);
        if (found == myShared.end()) {
            return false;
        }
        ModelData_Transformation relative;
        try {
            ModelData_Transformation inverse = found->second.transformation;
            inverse.Invert();
            relative = myStack.back().Multiplied(inverse);
        } catch (const Standard_Failure&) {
            myShared.erase(found);
            return false;
        }
        for (const auto& [appearance, faceSet] : found->second.faceSets) {
            if (!Add(appearance, CATGMesh_Helper::MakeNewTrasformedIFS(faceSet, relative))) {
                break;
            }
        }
        return true;
    }

    bool mySuppressColours;
    std::size_t myMaxVisits;
    std::size_t myMaxTriangles;
    std::size_t myVisits = 0;
    std::size_t myTriangles = 0;
    std::vector<ModelData_Transformation> myStack;
    std::unordered_map<const CATCGRSchema_Entity*, Shared> myShared;
};

} // namespace

CATModelG_PolyRepresentationProvider::CATModelG_PolyRepresentationProvider(CATCGRSchema_EntityHandle root,
                                                                           std::string partName,
                                                                           std::size_t maxVisits,
                                                                           std::size_t maxTriangles,
                                                                           bool suppressColours)
    : myRoot(std::move(root)), myPartName(std::move(partName)), myMaxVisits(maxVisits), myMaxTriangles(maxTriangles),
      mySuppressColours(suppressColours)
{
}

void CATModelG_PolyRepresentationProvider::Feed(ModelData_PolyRepresentation& representation,
                                                const Base_ProgressStatus&) const
{
    if (!myRoot) {
        return;
    }
    MeshCollector collector(myMaxVisits, myMaxTriangles, mySuppressColours);
    myRoot->Accept(collector);
    for (const auto& group : collector.groups) {
        const FaceSet merged = group.faceSets.size() == 1
                                   ? group.faceSets.front()
                                   : X3DExp_IndexedFaceSetMerger::Merge(group.faceSets, true);
        if (!merged) {
            continue;
        }
        ModelData_IndexedTriangleSet shape = ModelData_PolyShapeFactory::Create(merged);
        if (!group.appearance.IsNull()) {
            shape.SetAppearance(group.appearance);
        }
        representation.Add(std::move(shape));
    }
    if (collector.exceeded != 0) {
        CATBase_Warn("Tessellation of part '" + myPartName + "' exceeds " + std::to_string(collector.exceeded) +
                     "; the rest was not converted.");
    }
}

} // namespace ferrox::internal
