/*
 * Turns a tessellation tree into a flat list of meshes by sending a visitor through it. Bags push
 * and pop placements on the visitor's stack, and a representation is converted under the top one,
 * so a stored mesh already has its placement applied. The walker remembers converted
 * representations by address, and a later meeting copies their meshes instead of converting again.
 * Results, counters and this memory belong to the walker, not to the visitor, so they add up over
 * several calls of Walk.
 */
#include "testsupport/CATTest_MeshWalker.h"

#include <algorithm>
#include <typeinfo>

#include "cgr/CATGMesh_Helper.h"
#include "cgr/CATModelG_PrimitiveSetFaceProviders.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/X3D/X3DExp_IndexedFaceSetMerger.h"

namespace ferrox::internal::test {

class CATTest_MeshVisitor : public CATBase_CGRVoidEntityVisitor<true>
{
public:
    // The first entry serves representations outside any bag and keeps back() valid at the root.
    explicit CATTest_MeshVisitor(CATTest_MeshWalker& walker) : myWalker(walker) { myStack.emplace_back(); }

    using CATBase_CGRVoidEntityVisitor<true>::VisitEnter;
    using CATBase_CGRVoidEntityVisitor<true>::VisitLeave;

    bool Visit()
    {
        // The flag is set by the first visit beyond the limit, so a walk of exactly 100000 visits
        // ends with it still false.
        if (myWalker.visits >= CATTest_MeshWalker::MaxVisits) {
            myWalker.capped = true;
            return false;
        }
        ++myWalker.visits;
        return true;
    }

    bool VisitEnter(const CATCGRSchema_BagRep& bag) override
    {
        const bool open = Visit();
        ferrox::ModelData_Transformation next = myStack.back();
        if (typeid(bag) == typeid(CATCGRSchema_BagRep)) {
            next.Multiply(CATGMesh_Helper::ExtractConvertedTrasfomation(bag));
        }
        // Pushed even when the cap closes the bag, to match the pop in VisitLeave. A subclass
        // pushes an unchanged copy of its parent's placement.
        myStack.push_back(next);
        return open;
    }
    void VisitLeave(const CATCGRSchema_BagRep&) override { myStack.pop_back(); }

    bool VisitEnter(const CATCGRSchema_PolygonalRep& rep) override
    {
        if (Visit() && !Replay(rep)) {
            ferrox::ModelData_Appearance appearance;
            if (rep.base && rep.base->attributes) {
                // The representation's own colour for faces without one.
                const auto& c = rep.base->attributes->color;
                appearance = ferrox::ModelData_Appearance(ferrox::ModelData_Color(c.red, c.green, c.blue, c.alpha));
            }
            const CATGMesh_PolyRepConverter converter(appearance, false);
            const auto groups = converter.Convert(rep, myStack.back());
            // Nothing is remembered for this representation, so meeting it again converts it and
            // counts it as skipped once more.
            if (groups.empty()) {
                ++myWalker.skipped;
                return false;
            }
            // Groups in the order of their first face, for a stable output.
            std::vector<ferrox::ModelData_Appearance> order;
            // The same converter makes these keys and those of the groups, so they can be
            // compared. Faces coloured red, blue, red give the order red, blue.
            const auto provider = CATModelG_BasePrimitiveSetFaceProvider::Make(rep);
            while (provider && provider->Next() != nullptr) {
                const auto key = converter.MakeFaceAppearance(provider->CurrentFaceColor());
                if (groups.count(key) != 0 && std::find(order.begin(), order.end(), key) == order.end()) {
                    order.push_back(key);
                }
            }
            auto& shared = myWalker.myShared[&rep];
            shared.transformation = myStack.back();
            for (const auto& key : order) {
                const auto& list = groups.at(key);
                auto mesh = list.size() == 1 ? list.front() : ferrox::X3DExp_IndexedFaceSetMerger::Merge(list, true);
                // Taken before the push, so it is the index of the mesh about to be added. An
                // index stays valid when the vector grows, which a pointer would not.
                shared.meshes.push_back(myWalker.meshes.size());
                myWalker.meshes.push_back({key, mesh, &rep, false});
            }
        }
        return false;
    }

    bool VisitEnter(const CATCGRSchema_Cylinder3DRep& rep) override
    {
        if (Visit() && !Replay(rep)) {
            auto mesh = CATGMesh_Cylinder3DRepConverter::Convert(rep, myStack.back());
            if (!mesh) {
                ++myWalker.skipped;
                return false;
            }
            ferrox::ModelData_Appearance appearance;
            // Without attributes, or with bit 0x10 clear, the default appearance stays.
            if (rep.attributes && (rep.attributes->attributeWord & 0x10u) != 0) {
                const auto& c = rep.attributes->color;
                appearance = ferrox::ModelData_Appearance(ferrox::ModelData_Color(c.red, c.green, c.blue, c.alpha));
            }
            auto& shared = myWalker.myShared[&rep];
            shared.transformation = myStack.back();
            shared.meshes.push_back(myWalker.meshes.size());
            myWalker.meshes.push_back({appearance, mesh, &rep, false});
        }
        return false;
    }

    bool VisitEnter(const CATCGRSchema_MonoWireRep&) override { return Count(); }
    bool VisitEnter(const CATCGRSchema_Point3DRep&) override { return Count(); }

private:
    // Wires and points use up visits but give no mesh and are not counted as skipped.
    bool Count()
    {
        Visit();
        return false;
    }

    bool Replay(const CATCGRSchema_Entity& rep)
    {
        const auto found = myWalker.myShared.find(&rep);
        if (found == myWalker.myShared.end()) {
            return false;
        }
        ferrox::ModelData_Transformation inverse = found->second.transformation;
        inverse.Invert();
        // The stored meshes already contain the first placement, so it has to be undone before the
        // current one applies. With pure shifts along one axis, a first placement at 10 and a
        // second at 25 leave a relative shift of 15.
        const ferrox::ModelData_Transformation relative = myStack.back().Multiplied(inverse);
        for (const std::size_t index : found->second.meshes) {
            const auto& stored = myWalker.meshes[index];
            auto copy = CATGMesh_Helper::MakeNewTrasformedIFS(stored.faceSet, relative);
            // Copies are not added to the remembered list, so a third meeting starts again from
            // the first meshes.
            myWalker.meshes.push_back({stored.appearance, copy, &rep, true});
        }
        return true;
    }

    CATTest_MeshWalker& myWalker;
    std::vector<ferrox::ModelData_Transformation> myStack;
};

// The placement stack starts anew with each call, while remembered addresses persist; the entities
// must therefore stay alive between calls on one walker.
void CATTest_MeshWalker::Walk(const CATCGRSchema_Entity& root)
{
    CATTest_MeshVisitor visitor(*this);
    root.Accept(visitor);
}

} // namespace ferrox::internal::test
