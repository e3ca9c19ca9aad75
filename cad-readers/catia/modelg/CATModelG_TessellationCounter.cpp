/*
 * Counts are gathered by a depth-first visit that keeps one frame of running sums for each open
 * record. Enter opens a frame, the leaf overloads add to the innermost one, and Leave closes it,
 * remembers its sums for that record and adds them to the frame of the parent. A record met again
 * adds its remembered sums without a new walk. One counter runs over the root, whose sums end in
 * the bottom frame.
 */
#include "modelg/CATModelG_TessellationCounter.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "cgr/CATBase_CGREntityVisitor.h"
#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATGMesh_PolyRepConverter.h"
#include "cgr/CATModelG_PrimitiveSetFaceProviders.h"

namespace ferrox::internal {

namespace {

using Counts = CATModelG_TessellationCounts;

// Far above every limit, far below the largest count: sums stop here.
constexpr std::uint64_t theSaturation = std::uint64_t(1) << 60;

// With both operands at most 2^60 the sum is at most 2^61, which 64 bits hold, so it is formed
// first and cut back afterwards.
void Add(Counts& into, const Counts& more)
{
    into.visits = std::min(into.visits + more.visits, theSaturation);
    into.representations = std::min(into.representations + more.representations, theSaturation);
    into.triangles = std::min(into.triangles + more.triangles, theSaturation);
}

// The walk of the mesh conversion, counting instead of converting: every
// record with children is entered once; met again, its counts are added
// from the first walk.
class GraphCounter : public CATBase_CGRVoidEntityVisitor<true>
{
public:
    using CATBase_CGRVoidEntityVisitor<true>::VisitEnter;
    using CATBase_CGRVoidEntityVisitor<true>::VisitLeave;

    // The bottom frame belongs to no record: it receives the root's sums, and Leave needs a frame
    // below the one it closes.
    GraphCounter() { myFrames.emplace_back(); }

    // The conversion counts a visit for the bag class itself only.
    bool VisitEnter(const CATCGRSchema_BagRep& bag) override
    {
        return Enter(&bag, typeid(bag) == typeid(CATCGRSchema_BagRep));
    }
    void VisitLeave(const CATCGRSchema_BagRep& bag) override { Leave(&bag); }
    bool VisitEnter(const CATCGRSchema_BagRepWithToleranceScale& bag) override { return Enter(&bag, false); }
    void VisitLeave(const CATCGRSchema_BagRepWithToleranceScale& bag) override { Leave(&bag); }
    bool VisitEnter(const CATCGRSchema_Filter3DBagRep& bag) override { return Enter(&bag, false); }
    void VisitLeave(const CATCGRSchema_Filter3DBagRep& bag) override { Leave(&bag); }
    bool VisitEnter(const CATCGRSchema_Semantic3DBagRep& bag) override { return Enter(&bag, false); }
    void VisitLeave(const CATCGRSchema_Semantic3DBagRep& bag) override { Leave(&bag); }
    bool VisitEnter(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep& bag) override { return Enter(&bag, false); }
    void VisitLeave(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep& bag) override { Leave(&bag); }
    bool VisitEnter(const CATCGRSchema_Custom3DRep& node) override { return Enter(&node, false); }
    void VisitLeave(const CATCGRSchema_Custom3DRep& node) override { Leave(&node); }
    bool VisitEnter(const CATCGRSchema_Representation& node) override { return Enter(&node, false); }
    void VisitLeave(const CATCGRSchema_Representation& node) override { Leave(&node); }

    bool VisitEnter(const CATCGRSchema_PolygonalRep& rep) override
    {
        // The triangles are computed at the first meeting only, yet each meeting adds one visit
        // and one representation. If no face provider is made, the triangle count stays 0.
        auto [found, inserted] = myTriangles.try_emplace(&rep, 0);
        if (inserted) {
            if (const auto faces = CATModelG_BasePrimitiveSetFaceProvider::Make(rep)) {
                while (const CATCGRSchema_Face* face = faces->Next()) {
                    found->second += CATGMesh_PolyRepConverter::CalculateIndicesNumber(*face) / 3;
                }
            }
        }
        Add(myFrames.back(), {1, 1, found->second});
        return false;
    }
    bool VisitEnter(const CATCGRSchema_Cylinder3DRep& rep) override
    {
        // Only the first cylinder gives triangles, four per point: 8 points count 32. A missing
        // one gives none but is still a visit and a representation.
        const bool meshed = !rep.cylinders.empty() && rep.cylinders[0];
        Add(myFrames.back(), {1, 1, meshed ? 4 * std::uint64_t(rep.cylinders[0]->points.size()) : 0});
        return false;
    }
    bool VisitEnter(const CATCGRSchema_MonoWireRep&) override
    {
        Add(myFrames.back(), {1, 0, 0});
        return false;
    }
    bool VisitEnter(const CATCGRSchema_Point3DRep&) override
    {
        Add(myFrames.back(), {1, 0, 0});
        return false;
    }

    const Counts& Total() const { return myFrames.front(); }

private:
    bool Enter(const CATCGRSchema_Entity* node, bool counted)
    {
        // A bag with 10 triangles that stands twice under one parent adds 10 through Leave and 10
        // more here.
        if (const auto known = myKnown.find(node); known != myKnown.end()) {
            Add(myFrames.back(), known->second);
            return false;
        }
        myOpen.push_back(node);
        myFrames.push_back({counted ? 1u : 0u, 0, 0});
        return true;
    }
    // Called after every enter; only a node entered for the first time
    // closes a frame.
    void Leave(const CATCGRSchema_Entity* node)
    {
        // When Enter refused a known record, the innermost open record is its parent, so the
        // pointers differ and no frame is closed.
        if (myOpen.empty() || myOpen.back() != node) {
            return;
        }
        // The frame is taken off first, so that back() is the parent's when the sums are added.
        const Counts counts = myFrames.back();
        myFrames.pop_back();
        myOpen.pop_back();
        myKnown.emplace(node, counts);
        Add(myFrames.back(), counts);
    }

    // Holds one entry more than myOpen, the bottom frame; entry k + 1 belongs to open record k.
    std::vector<Counts> myFrames;
    std::vector<const CATCGRSchema_Entity*> myOpen;
    std::unordered_map<const CATCGRSchema_Entity*, Counts> myKnown;
    std::unordered_map<const CATCGRSchema_PolygonalRep*, std::uint64_t> myTriangles;
};

} // namespace

CATModelG_TessellationCounts CATModelG_TessellationCounts::Of(const CATCGRSchema_Entity& root)
{
    GraphCounter counter;
    root.Accept(counter);
    return counter.Total();
}

} // namespace ferrox::internal
