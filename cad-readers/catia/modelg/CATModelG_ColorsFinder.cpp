/*
 * Collects face colours in a single visitor walk at construction, so that later lookups are plain
 * map searches. Entering a polygonal representation puts its owner's key on a stack, and a
 * primitive set met below it files its colours under the top key. Gather hands the filled visitor
 * over as const shared state, which FindFacesColors reads.
 */
#include "modelg/CATModelG_ColorsFinder.h"

#include <deque>
#include <limits>
#include <unordered_set>

#include "cgr/CATBase_CGREntityVisitor.h"

namespace ferrox::internal {

// A representation without owner pushes a key that names no body.
constexpr std::uint32_t OwnerlessKey = 0xFFFFFFFFu;

class CATModelG_ColorsFinder::Impl : public CATBase_CGRVoidEntityVisitor<true>
{
public:
    std::deque<std::uint32_t> keys;
    std::unordered_map<std::uint32_t, ColorList> colours;
    // Shared records give nothing new the second time (the first list per
    // key wins), so each container is walked once: tessellation graphs may
    // share references without bound.
    std::unordered_set<const CATCGRSchema_Entity*> walked;

    Impl() { colours.max_load_factor(1.0F); }

    bool FirstWalk(const CATCGRSchema_Entity& entity) { return walked.insert(&entity).second; }

    bool VisitEnter(const CATCGRSchema_PolygonalRep& rep) override
    {
        // The key goes on even when the walk is then refused, because VisitLeave pops without
        // asking; the two must stay paired, or a set would be filed under the wrong key.
        keys.push_back(rep.base ? rep.base->identifier : OwnerlessKey);
        return FirstWalk(rep);
    }
    void VisitLeave(const CATCGRSchema_PolygonalRep&) override { keys.pop_back(); }

    bool VisitEnter(const CATCGRSchema_ExtendedPrimitiveSet& set) override
    {
        // A set met outside a polygonal representation has no key to be filed under and is passed
        // over.
        if (!keys.empty() && colours.find(keys.back()) == colours.end()) {
            ColorList list;
            list.reserve(set.attributeSets.size());
            for (const auto& attributes : set.attributeSets) {
                if (attributes) {
                    list.push_back(attributes->color);
                } else {
                    CATCGRSchema_RGBAColor none;
                    none.red = none.green = none.blue = none.alpha = std::numeric_limits<float>::quiet_NaN();
                    list.push_back(none);
                }
            }
            colours.emplace(keys.back(), std::move(list));
        }
        // Its primitives hold no further sets.
        return false;
    }

    using CATBase_CGRVoidEntityVisitor<true>::VisitEnter;
    using CATBase_CGRVoidEntityVisitor<true>::VisitLeave;

    bool VisitEnter(const CATCGRSchema_BagRep& bag) override { return FirstWalk(bag); }
    bool VisitEnter(const CATCGRSchema_BagRepWithToleranceScale& bag) override { return FirstWalk(bag); }
    bool VisitEnter(const CATCGRSchema_Filter3DBagRep& bag) override { return FirstWalk(bag); }
    bool VisitEnter(const CATCGRSchema_Semantic3DBagRep& bag) override { return FirstWalk(bag); }
    bool VisitEnter(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep& bag) override { return FirstWalk(bag); }
};

namespace {

std::shared_ptr<const CATModelG_ColorsFinder::Impl> Gather(const CATCGRSchema_Entity* root)
{
    auto impl = std::make_shared<CATModelG_ColorsFinder::Impl>();
    if (root != nullptr) {
        root->Accept(*impl);
    }
    // The visited pointers serve the walk alone. The colours are held by value, so lookups do not
    // go back to the tessellation.
    impl->walked.clear();
    return impl;
}

} // namespace

CATModelG_ColorsFinder::CATModelG_ColorsFinder(const CATBase_PartModel& part)
    : myImpl(Gather(part.tessellationRoot.get()))
{
}

CATModelG_ColorsFinder::CATModelG_ColorsFinder(const CATCGRSchema_Entity* root) : myImpl(Gather(root)) {}

CATModelG_ColorsFinder::ColorList CATModelG_ColorsFinder::FindFacesColors(const CATSchema_Body& body) const
{
    // The cast keeps the low 32 bits: identifier 0x100000005 looks up key 5, so bodies that differ
    // only in the higher bits share a list.
    const auto found = myImpl->colours.find(static_cast<std::uint32_t>(body.Id()));
    return found != myImpl->colours.end() ? found->second : ColorList{};
}

} // namespace ferrox::internal
