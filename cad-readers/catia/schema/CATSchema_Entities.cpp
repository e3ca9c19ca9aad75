/*
 * Implements the parts of the geometry schema that follow links or compute from knots: visiting
 * linked entities, parameter boxes taken from another surface, and the parameter range of
 * p-splines and tabulated cylinders. A tabulated cylinder first walks past edge curves to its
 * profile, then has the profile's knots turn a span and local value into one parameter. Missing
 * links and empty knot vectors give 0 or the stored local value instead of failing.
 */
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

namespace {

// The edge curves' first linked entities followed to the first that is not
// one; the walk is bounded by the number of links it may take, so a cycle
// in a hand-made graph cannot hold it.
const CATSchema_Entity* ProfileBehindEdgeCurves(const CATSchema_Entity* entity)
{
    for (int steps = 0; entity != nullptr && steps < 100000; ++steps) {
        if (dynamic_cast<const CATSchema_EdgeCurve*>(entity) == nullptr) {
            return entity;
        }
        const auto& linked = entity->LinkedEntities();
        // An edge curve without links ends the walk with null, the same result as running out of
        // steps.
        entity = linked.empty() ? nullptr : linked.front();
    }
    return nullptr;
}

double SplineParameter(const CATSchema_Entity* profile, const CATSchema_CrvParam& param)
{
    if (const auto* spline = dynamic_cast<const CATSchema_PSpline*>(profile)) {
        return spline->knots.ComputeParam(param);
    }
    if (const auto* nurbs = dynamic_cast<const CATSchema_PNURBS*>(profile)) {
        return nurbs->knots.ComputeParam(param);
    }
    // Other p-curves, such as lines and circles, have no knots to convert with, so the span is
    // dropped and the local value is used as it is.
    return param.local;
}

} // namespace

void CATSchema_Entity::AcceptByLinkedObjects(CATBase_EntityVisitor& visitor) const
{
    // Follows the links in stored order and skips null ones. No record of visited entities is
    // kept, so one reached over two links is visited twice; a visitor that wants it once has to
    // return false from VisitEnter the second time.
    for (const CATSchema_Entity* linked : myLinked) {
        if (linked != nullptr) {
            linked->Accept(visitor);
        }
    }
}

const CATSchema_Surface* CATSchema_UnderlyingBoxSurface::Underlying() const
{
    const auto& linked = LinkedEntities();
    if (linked.empty()) {
        return nullptr;
    }
    const auto* surface = dynamic_cast<const CATSchema_Surface*>(linked.front());
    // A surface whose first link is itself counts as having none; otherwise the Param methods
    // would call themselves without end.
    return surface == this ? nullptr : surface;
}

double CATSchema_UnderlyingBoxSurface::ParamUMin() const
{
    const auto* surface = Underlying();
    return surface != nullptr ? surface->ParamUMin() : 0.0;
}

double CATSchema_UnderlyingBoxSurface::ParamUMax() const
{
    const auto* surface = Underlying();
    return surface != nullptr ? surface->ParamUMax() : 0.0;
}

double CATSchema_UnderlyingBoxSurface::ParamVMin() const
{
    const auto* surface = Underlying();
    return surface != nullptr ? surface->ParamVMin() : 0.0;
}

double CATSchema_UnderlyingBoxSurface::ParamVMax() const
{
    const auto* surface = Underlying();
    return surface != nullptr ? surface->ParamVMax() : 0.0;
}

CATSchema_CrvParam CATSchema_PSpline::StartLocalParam() const
{
    if (knots.knots.empty()) {
        return {0.0, 1};
    }
    // With an index offset of 0 the first span is 1; with an offset of 2 it is -1.
    return {knots.knots.front(), 1 - knots.indexOffset};
}

CATSchema_CrvParam CATSchema_PSpline::EndLocalParam() const
{
    const auto& k = knots.knots;
    if (k.size() < 2) {
        return StartLocalParam();
    }
    // For knots 0, 2, 5 and offset 0 the result is local value 3 (5 - 2) in span 2 (3 - 1 - 0). At
    // least two knots are needed for a width, hence the fallback above.
    return {k.back() - k[k.size() - 2], static_cast<std::int32_t>(k.size()) - 1 - knots.indexOffset};
}

double CATSchema_PSpline::StartParam() const
{
    return knots.knots.empty() ? 0.0 : knots.knots.front();
}

double CATSchema_PSpline::EndParam() const
{
    return knots.knots.empty() ? 0.0 : knots.knots.back();
}

double CATSchema_TabulatedCylinder::ParamUMin() const
{
    const auto& linked = LinkedEntities();
    const CATSchema_Entity* profile = ProfileBehindEdgeCurves(linked.empty() ? nullptr : linked.front());
    // The cast also fails on a null profile, so a missing link, an overlong chain and a profile
    // that is a space curve all end at the local value below.
    if (dynamic_cast<const CATSchema_PCurve*>(profile) != nullptr) {
        return SplineParameter(profile, start);
    }
    return start.local;
}

double CATSchema_TabulatedCylinder::ParamUMax() const
{
    const auto& linked = LinkedEntities();
    const CATSchema_Entity* profile = ProfileBehindEdgeCurves(linked.empty() ? nullptr : linked.front());
    if (dynamic_cast<const CATSchema_PCurve*>(profile) != nullptr) {
        return SplineParameter(profile, end);
    }
    return end.local;
}

const char* CATSchema_ClassName(const CATSchema_Entity& entity)
{
    return entity.ClassName();
}

} // namespace ferrox::internal
