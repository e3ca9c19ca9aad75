#include "modelg/CATModelG_ValuableBodies.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/CATBase_Warnings.h"
#include "modelg/CATModelG_TessellationCounter.h"

namespace ferrox::internal {

namespace {

// The entities the search for a part's latest solids walks at most, over
// all its bodies (a real part's topology holds far fewer).
constexpr std::size_t theWalkBudget = 20000000;

// The faces a body's topology reaches (body, lump, volume, shell, face) and
// whether it reaches a volume. Each entity is walked once per body, so links
// repeated or shared in a malformed graph cost no more than its size; the
// depth bound keeps the walk within the topology levels, and the budget (of
// entities walked, over all bodies) bounds bodies that all share one large
// graph.
void CollectFaces(const CATSchema_Entity* entity, int depth, std::unordered_set<const CATSchema_Entity*>& seen,
                  std::vector<const CATSchema_Entity*>& faces, bool& volume, std::size_t& budget)
{
    if (entity == nullptr || depth > 6 || budget == 0 || !seen.insert(entity).second) {
        return;
    }
    --budget;
    if (dynamic_cast<const CATSchema_Face*>(entity) != nullptr) {
        faces.push_back(entity);
        return;
    }
    if (dynamic_cast<const CATSchema_Volume*>(entity) != nullptr) {
        volume = true;
    }
    for (const CATSchema_Entity* linked : entity->LinkedEntities()) {
        CollectFaces(linked, depth + 1, seen, faces, volume, budget);
    }
}

bool HasNonPlanarFace(const CATSchema_Shell& shell)
{
    for (const CATSchema_Entity* linked : shell.LinkedEntities()) {
        const auto* face = dynamic_cast<const CATSchema_Face*>(linked);
        if (face == nullptr) {
            continue;
        }
        const CATSchema_Surface* surface = nullptr;
        for (const CATSchema_Entity* faceLink : face->LinkedEntities()) {
            surface = dynamic_cast<const CATSchema_Surface*>(faceLink);
            if (surface != nullptr) {
                break;
            }
        }
        if (surface == nullptr || dynamic_cast<const CATSchema_Plane*>(surface) == nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CATModelG_Helper::IsBodyValuable(const CATSchema_Body* body, double sizeLimit)
{
    if (body == nullptr) {
        return false;
    }
    if (body->box.present) {
        const float* v = body->box.values;
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = v[2 * axis + 1] - v[2 * axis];
            // A NaN compares false, so it counts as below the limit.
            if (static_cast<double>(extent) >= sizeLimit) {
                return false;
            }
        }
        return true;
    }
    const auto& links = body->LinkedEntities();
    if (links.empty()) {
        return false;
    }
    if (links.size() >= 2) {
        return true;
    }
    const auto* shell = dynamic_cast<const CATSchema_Shell*>(links.front());
    if (shell == nullptr) {
        return true;
    }
    const std::size_t count = shell->LinkedEntities().size();
    if (count != 1 && count != 3) {
        return true;
    }
    return HasNonPlanarFace(*shell);
}

bool CATModelG_Helper::NoBodyMarkedVisible(const CATBase_PartModel& part)
{
    return part.visibleBodies.empty() &&
           (!part.tessellationRoot || CATModelG_TessellationCounts::Of(*part.tessellationRoot).triangles == 0);
}

std::vector<const CATSchema_Body*> CATModelG_Helper::LatestSolidBodies(const CATBase_PartModel& part)
{
    struct Solid
    {
        const CATSchema_Body* body;
        std::vector<const CATSchema_Entity*> faces;
    };
    std::vector<Solid> solids;
    std::size_t budget = theWalkBudget;
    part.ForEach([&](unsigned long, const CATSchema_Entity* entity) {
        const auto* body = dynamic_cast<const CATSchema_Body*>(entity);
        if (body == nullptr || budget == 0) {
            return;
        }
        Solid solid{body, {}};
        bool volume = false;
        std::unordered_set<const CATSchema_Entity*> seen;
        CollectFaces(body, 0, seen, solid.faces, volume, budget);
        if (volume && budget != 0) {
            solids.push_back(std::move(solid));
        }
    });
    if (budget == 0) {
        CATBase_Warn("Bodies of a part without visible ones: their topology links more than " +
                     std::to_string(theWalkBudget) + " entities; the bodies after " + std::to_string(solids.size()) +
                     " solids are not considered");
    }
    // Each modelling step writes a new body that keeps the faces it did not
    // change: a solid sharing a face with a later one (by id) is an earlier
    // state of it.
    std::unordered_map<const CATSchema_Entity*, std::uint64_t> latest;
    for (const Solid& solid : solids) {
        for (const CATSchema_Entity* face : solid.faces) {
            std::uint64_t& id = latest[face];
            id = std::max(id, solid.body->Id());
        }
    }
    std::vector<const CATSchema_Body*> bodies;
    for (const Solid& solid : solids) {
        const bool superseded = std::any_of(solid.faces.begin(), solid.faces.end(), [&](const CATSchema_Entity* face) {
            return latest[face] > solid.body->Id();
        });
        if (!superseded) {
            bodies.push_back(solid.body);
        }
    }
    return bodies;
}

std::vector<const CATSchema_Body*> CATModelG_Helper::GetValuableBodies(const CATBase_PartModel& part)
{
    std::vector<const CATSchema_Body*> bodies;
    const double limit = SizeLimit(part);
    const std::vector<const CATSchema_Body*> candidates =
        NoBodyMarkedVisible(part) ? LatestSolidBodies(part)
                                  : std::vector<const CATSchema_Body*>(part.visibleBodies.begin(), part.visibleBodies.end());
    for (const CATSchema_Body* body : candidates) {
        if (IsBodyValuable(body, limit)) {
            bodies.push_back(body);
        }
    }
    bodies.shrink_to_fit();
    return bodies;
}

} // namespace ferrox::internal
