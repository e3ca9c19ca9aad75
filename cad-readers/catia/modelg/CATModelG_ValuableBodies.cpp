#include "modelg/CATModelG_ValuableBodies.h"

namespace ferrox::internal {

namespace {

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

std::vector<const CATSchema_Body*> CATModelG_Helper::GetValuableBodies(const CATBase_PartModel& part)
{
    std::vector<const CATSchema_Body*> bodies;
    const double limit = SizeLimit(part);
    for (const CATSchema_Body* body : part.visibleBodies) {
        if (IsBodyValuable(body, limit)) {
            bodies.push_back(body);
        }
    }
    bodies.shrink_to_fit();
    return bodies;
}

} // namespace ferrox::internal
