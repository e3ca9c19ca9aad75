/*
 * Converts a tessellation graph into triangle shapes, either one per appearance group of a named
 * body or one per appearance for all the rest. Feed counts the graph first and refuses one beyond
 * the limits; MeshCollector then walks it with a stack of placements, converts each representation
 * at its first occurrence and replays transformed copies at later ones. Feed finally turns the
 * collected meshes into shapes, the named ones first. A walk stopped by a limit or a cancellation
 * still delivers what it had gathered.
 */
#include "modelg/CATModelG_PolyRepresentationProvider.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Standard_Failure.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include "base/CATBase_Warnings.h"
#include "modelg/CATModelG_TessellationCounter.h"
#include "cgr/CATBase_CGREntityVisitor.h"
#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATGMesh_Helper.h"
#include "cgr/CATGMesh_PolyRepConverter.h"
#include "cgr/CATModelG_PrimitiveSetFaceProviders.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_PolyShapeFactory.h"
#include "kit/X3D/X3DExp_IndexedFaceSetMerger.h"

namespace ferrox::internal {

namespace {

// A representation without owner has a key that names no body.
constexpr std::uint32_t NoOwnerKey = 0xFFFFFFFFu;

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

// State for one walk of one graph. Visit guards the entry to each record handled here, the
// placement stack follows the bags, and meshes end up in `named` or `groups` through AddNamed and
// Add, which enforce the triangle limit.
class MeshCollector : public CATBase_CGRVoidEntityVisitor<true>
{
public:
    MeshCollector(std::size_t maxVisits, std::size_t maxTriangles, bool suppressColours,
                  const CATModelG_BodyNameMap& names, double scale, Base_ProgressScope& scope)
        : mySuppressColours(suppressColours), myNames(names), myMaxVisits(maxVisits), myMaxTriangles(maxTriangles),
          myScope(scope)
    {
        // Positions are in millimetres; the root scales them into the unit
        // asked for.
        gp_Trsf root;
        // With scale 0.001 a coordinate of 25 becomes 0.025. The scale sits at the bottom of the
        // stack, so every placement above it includes it and no mesh needs scaling afterwards.
        if (scale != 1.0) {
            root.SetScale(gp_Pnt(0, 0, 0), scale);
        }
        myStack.emplace_back(root);
    }

    using CATBase_CGRVoidEntityVisitor<true>::VisitEnter;
    using CATBase_CGRVoidEntityVisitor<true>::VisitLeave;

    struct Group
    {
        ModelData_Appearance appearance;
        std::vector<FaceSet> faceSets;
    };
    // One entry per distinct appearance, in the order met; faces without a colour gather under the
    // null appearance.
    std::vector<Group> groups;
    // The meshes of named bodies, one shape each, in the order met.
    struct Named
    {
        // Points to text held elsewhere, through the name map; the collector does not own it.
        const std::string* name;
        ModelData_Appearance appearance;
        FaceSet faceSet;
    };
    std::vector<Named> named;
    // The limit that stopped the walk; 0 when none did.
    std::size_t exceeded = 0;
    // Whether a cancellation stopped the walk (what was collected is kept).
    bool canceled = false;

    bool VisitEnter(const CATCGRSchema_BagRep& bag) override
    {
        const bool open = Visit();
        // A placement is pushed even when the bag is refused, since VisitLeave pops regardless.
        // Returning before the push would unbalance the stack for the bags around it.
        ModelData_Transformation next = myStack.back();
        // Only a plain bag adds its own transformation; a bag of a derived type passes its
        // parent's placement on unchanged.
        if (typeid(bag) == typeid(CATCGRSchema_BagRep)) {
            next.Multiply(CATGMesh_Helper::ExtractConvertedTrasfomation(bag));
        }
        myStack.push_back(next);
        return open;
    }
    void VisitLeave(const CATCGRSchema_BagRep&) override { myStack.pop_back(); }

    bool VisitEnter(const CATCGRSchema_PolygonalRep& rep) override
    {
        if (!Visit()) {
            return false;
        }
        // Visit comes before Replay, so a repeated representation still uses up a visit and can be
        // stopped like a new one.
        if (Replay(rep)) {
            // One step of the range per occurrence converted or replayed.
            Base_ProgressScope step(myScope, 1.0);
            return false;
        }
        ModelData_Appearance appearance;
        if (rep.base && rep.base->attributes && !mySuppressColours) {
            // The representation's own colour, for faces without one.
            appearance = MakeAppearance(rep.base->attributes->color);
        }
        const CATGMesh_PolyRepConverter converter(appearance, mySuppressColours);
        const auto converted = converter.Convert(rep, myStack.back());
        // Nothing is recorded for an empty result, so a later occurrence is converted again, just
        // as emptily.
        if (converted.empty()) {
            return false;
        }
        Base_ProgressScope step(myScope, 1.0);
        // The groups in the order of their first face.
        std::vector<ModelData_Appearance> order;
        // The converted groups are keyed by appearance, so their own order says nothing about the
        // faces. Walking the faces again and rebuilding each key gives the order of first use:
        // faces red, blue, red give red, then blue.
        const auto faces = CATModelG_BasePrimitiveSetFaceProvider::Make(rep);
        while (faces && faces->Next() != nullptr) {
            const auto key = converter.MakeFaceAppearance(faces->CurrentFaceColor());
            if (converted.count(key) != 0 && std::find(order.begin(), order.end(), key) == order.end()) {
                order.push_back(key);
            }
        }
        // Picks up groups whose key the face walk did not produce, for instance when there is no
        // face provider, so that no converted group is lost.
        for (const auto& [key, list] : converted) {
            if (std::find(order.begin(), order.end(), key) == order.end()) {
                order.push_back(key);
            }
        }
        Shared& shared = myShared[&rep];
        // The meshes recorded below already have this placement applied; Replay needs it to undo
        // that.
        shared.transformation = myStack.back();
        shared.name = NameOf(rep.base ? rep.base->identifier : NoOwnerKey);
        for (const auto& key : order) {
            const auto& list = converted.at(key);
            if (shared.name != nullptr) {
                // A named body's group becomes one shape of its own.
                const FaceSet merged =
                    list.size() == 1 ? list.front()
                                     : X3DExp_IndexedFaceSetMerger::Merge(std::vector<FaceSet>(list.begin(), list.end()), true);
                // A refusal leaves the shared record incomplete. That does no harm, as the limit
                // is then marked as exceeded and Visit lets no later occurrence reach Replay.
                if (!AddNamed(shared.name, key, merged)) {
                    return false;
                }
                shared.faceSets.emplace_back(key, merged);
                continue;
            }
            for (const FaceSet& faceSet : list) {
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
        if (!Visit()) {
            return false;
        }
        if (Replay(rep)) {
            Base_ProgressScope step(myScope, 1.0);
            return false;
        }
        FaceSet mesh = CATGMesh_Cylinder3DRepConverter::Convert(rep, myStack.back());
        if (!mesh) {
            return false;
        }
        Base_ProgressScope step(myScope, 1.0);
        ModelData_Appearance appearance;
        // A cylinder's colour counts only when bit 0x10 of its attribute word is set; otherwise it
        // joins the meshes without a colour.
        if (rep.attributes && (rep.attributes->attributeWord & 0x10u) != 0 && !mySuppressColours) {
            appearance = MakeAppearance(rep.attributes->color);
        }
        Shared& shared = myShared[&rep];
        shared.transformation = myStack.back();
        // The cylinder carries its key itself, whereas a polygonal representation takes it from
        // its base.
        shared.name = NameOf(rep.identifier);
        if (shared.name != nullptr ? AddNamed(shared.name, appearance, mesh) : Add(appearance, mesh)) {
            shared.faceSets.emplace_back(appearance, mesh);
        }
        return false;
    }

    // Wires and points give no triangles, but they count as visits so that a graph made of them is
    // bounded too.
    bool VisitEnter(const CATCGRSchema_MonoWireRep&) override { return Count(); }
    bool VisitEnter(const CATCGRSchema_Point3DRep&) override { return Count(); }

private:
    // What the first conversion of a representation left for later occurrences: the placement it
    // was made under, its name, and its face sets with their appearances.
    struct Shared
    {
        ModelData_Transformation transformation;
        const std::string* name = nullptr;
        std::vector<std::pair<ModelData_Appearance, FaceSet>> faceSets;
    };

    bool Visit()
    {
        // Once stopped, the walk stays stopped: each later entry is refused here, so the traversal
        // unwinds without converting more.
        if (exceeded != 0 || canceled) {
            return false;
        }
        if (myScope.WasCanceled()) {
            canceled = true;
            return false;
        }
        // Exactly myMaxVisits records are let in; the next one sets the limit as exceeded.
        if (myVisits >= myMaxVisits) {
            exceeded = myMaxVisits;
            return false;
        }
        ++myVisits;
        return true;
    }

    bool Count()
    {
        // The result is dropped on purpose: there is nothing to descend into whether or not the
        // visit was granted.
        Visit();
        return false;
    }

    // The name of a body key (widened to the body identifier), null for none.
    const std::string* NameOf(std::uint32_t key) const
    {
        const auto found = myNames.find(key);
        return found != myNames.end() ? found->second : nullptr;
    }

    bool Count(const FaceSet& faceSet)
    {
        const std::size_t triangles = faceSet->NumberOfTriangles();
        // myTriangles never passes the limit, so the subtraction cannot wrap, while adding first
        // could overflow. With a limit of 100 and 90 counted, a set of 10 is taken and one of 11
        // is refused whole.
        if (triangles > myMaxTriangles - myTriangles) {
            exceeded = myMaxTriangles;
            return false;
        }
        myTriangles += triangles;
        return true;
    }

    bool AddNamed(const std::string* name, const ModelData_Appearance& appearance, const FaceSet& faceSet)
    {
        // The result tells the caller whether to go on: an absent mesh is skipped and gives true,
        // while a limit already exceeded gives false. Add follows the same rule.
        if (exceeded != 0 || !faceSet) {
            return exceeded == 0;
        }
        if (!Count(faceSet)) {
            return false;
        }
        named.push_back({name, appearance, faceSet});
        return true;
    }

    bool Add(const ModelData_Appearance& appearance, const FaceSet& faceSet)
    {
        if (exceeded != 0 || !faceSet) {
            return exceeded == 0;
        }
        if (!Count(faceSet)) {
            return false;
        }
        // A linear search by equality, which also keeps the groups in the order their appearances
        // were first met.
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
            // Undoes the first placement, then applies the current one. If the first moved x by 10
            // and the current one moves it by 25, a point stored at 12 goes back to 2 and ends at
            // 27.
            relative = myStack.back().Multiplied(inverse);
        } catch (const Standard_Failure&) {
            // Dropping the record lets the caller convert afresh and store a new one under the
            // current placement, which may be invertible.
            myShared.erase(found);
            return false;
        }
        const std::string* name = found->second.name;
        for (const auto& [appearance, faceSet] : found->second.faceSets) {
            const FaceSet copy = CATGMesh_Helper::MakeNewTrasformedIFS(faceSet, relative);
            // Copies count towards the triangle limit like originals, so heavy sharing cannot get
            // past it.
            if (!(name != nullptr ? AddNamed(name, appearance, copy) : Add(appearance, copy))) {
                break;
            }
        }
        // True even when the limit cut the copying short: the occurrence is dealt with, and
        // converting it anew would meet the same limit.
        return true;
    }

    bool mySuppressColours;
    // A reference to the map that Feed holds for the length of the walk; the collector must not
    // outlive it.
    const CATModelG_BodyNameMap& myNames;
    std::size_t myMaxVisits;
    std::size_t myMaxTriangles;
    std::size_t myVisits = 0;
    std::size_t myTriangles = 0;
    std::vector<ModelData_Transformation> myStack;
    // Keyed by the address of the record, so sharing is recognised only where the graph refers to
    // the same object, not for equal content.
    std::unordered_map<const CATCGRSchema_Entity*, Shared> myShared;
    Base_ProgressScope& myScope;
};

} // namespace

CATModelG_PolyRepresentationProvider::CATModelG_PolyRepresentationProvider(CATCGRSchema_EntityHandle root,
                                                                           std::string partName,
                                                                           std::size_t maxVisits,
                                                                           std::size_t maxTriangles,
                                                                           bool suppressColours,
                                                                           std::shared_ptr<CATModelG_RepresentationProviderContext> context,
                                                                           double scale)
    : myRoot(std::move(root)), myPartName(std::move(partName)), myMaxVisits(maxVisits), myMaxTriangles(maxTriangles),
      mySuppressColours(suppressColours), myContext(std::move(context)), myScale(scale)
{
}

// Keeps no result in the provider: each call counts and walks the graph again with a fresh
// collector.
void CATModelG_PolyRepresentationProvider::Feed(ModelData_PolyRepresentation& representation,
                                                const Base_ProgressStatus& status) const
{
    if (!myRoot || status.WasCanceled()) {
        return;
    }
    // The part's body names, built once per part and copied for this feed.
    const CATModelG_BodyNameMap names = myContext ? myContext->GetBodyNameMap() : CATModelG_BodyNameMap();
    // Counted over the record graph first: a tree of shared bags that
    // multiplies beyond the limits is refused before anything is built.
    const CATModelG_TessellationCounts counts = CATModelG_TessellationCounts::Of(*myRoot);
    if (counts.visits > myMaxVisits || counts.triangles > myMaxTriangles) {
        // When both limits are passed, the warning reports the record occurrences.
        const bool visits = counts.visits > myMaxVisits;
        CATBase_Warn("Tessellation of part '" + myPartName + "' holds " +
                     std::to_string(visits ? counts.visits : counts.triangles) +
                     (visits ? " record occurrences" : " triangles") + ", more than the limit of " +
                     std::to_string(visits ? myMaxVisits : myMaxTriangles) + "; it was not converted.");
        return;
    }
    Base_ProgressScope scope(status, -1.0);
    // One unit per counted representation, matching the single step the collector takes for each
    // one converted or replayed.
    scope.SetRange(0.0, static_cast<double>(counts.representations));
    MeshCollector collector(myMaxVisits, myMaxTriangles, mySuppressColours, names, myScale, scope);
    myRoot->Accept(collector);
    // AddNamed accepts no null mesh, so these need no test before a shape is made; two groups of
    // one body become two shapes with the same name.
    for (const auto& mesh : collector.named) {
        ModelData_IndexedTriangleSet shape = ModelData_PolyShapeFactory::Create(mesh.faceSet);
        if (!mesh.appearance.IsNull()) {
            shape.SetAppearance(mesh.appearance);
        }
        shape.SetName(Base_UTF16String(*mesh.name));
        representation.Add(std::move(shape));
    }
    for (const auto& group : collector.groups) {
        // A group receives a face set as soon as it is created, so front() is valid; a single set
        // is used as it is, without a merge.
        const FaceSet merged = group.faceSets.size() == 1
                                   ? group.faceSets.front()
                                   : X3DExp_IndexedFaceSetMerger::Merge(group.faceSets, true);
        // A merge may yield no mesh, in which case the group gives no shape.
        if (!merged) {
            continue;
        }
        ModelData_IndexedTriangleSet shape = ModelData_PolyShapeFactory::Create(merged);
        if (!group.appearance.IsNull()) {
            shape.SetAppearance(group.appearance);
        }
        representation.Add(std::move(shape));
    }
    // Only a limit is reported here; a cancellation ends the walk without a warning.
    if (collector.exceeded != 0) {
        CATBase_Warn("Tessellation of part '" + myPartName + "' exceeds " + std::to_string(collector.exceeded) +
                     "; the rest was not converted.");
    }
}

} // namespace ferrox::internal
