#pragma once

#include <Standard_Transient.hxx>

#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATBase_EntityVisitor.h"

namespace ferrox::internal {

// Routes one entity to the driver of its class; made on the stack for one
// dispatch. No enter visits the linked entities: each driver pastes what it
// needs itself. An edge curve is never built as itself (the curve drivers
// that meet one follow it to the curve it wraps), and a class without a
// driver builds nothing: the result stays empty.
class CATG_DriverDispatcher : public CATBase_VoidEntityVisitor<false>
{
public:
    CATG_DriverDispatcher(const Base_HandledEntity& entity, Handle(Standard_Transient)& result,
                          Base_GDriverContext& context)
        : myEntity(entity), myResult(result), myContext(context)
    {
    }

    void Dispatch();

    using CATBase_VoidEntityVisitor<false>::VisitEnter;
    bool VisitEnter(const CATSchema_IntCurve&) override { return false; }
    bool VisitEnter(const CATSchema_MergedCurve&) override { return false; }
    bool VisitEnter(const CATSchema_SimCurve&) override { return false; }
    // The classes with a driver run it.
    bool VisitEnter(const CATSchema_BisectorSurface& entity) override;
    bool VisitEnter(const CATSchema_ChamferSurface& entity) override;
    bool VisitEnter(const CATSchema_DraftSurface& entity) override;
    bool VisitEnter(const CATSchema_FilletSurface& entity) override;
    bool VisitEnter(const CATSchema_RevolutionSurface& entity) override;
    bool VisitEnter(const CATSchema_TabulatedCylinder& entity) override;
    bool VisitEnter(const CATSchema_LinearTransfoSurface& entity) override;
    bool VisitEnter(const CATSchema_OffsetSurface& entity) override;
    bool VisitEnter(const CATSchema_ProcOffsetSurface& entity) override;
    bool VisitEnter(const CATSchema_ProcCurve& entity) override;
    bool VisitEnter(const CATSchema_SweepSurface& entity) override;
    bool VisitEnter(const CATSchema_SweepSegmentSurface& entity) override;
    bool VisitEnter(const CATSchema_Body& entity) override;
    bool VisitEnter(const CATSchema_Circle& entity) override;
    bool VisitEnter(const CATSchema_Cone& entity) override;
    bool VisitEnter(const CATSchema_Cylinder& entity) override;
    bool VisitEnter(const CATSchema_Edge& entity) override;
    bool VisitEnter(const CATSchema_Ellipse& entity) override;
    bool VisitEnter(const CATSchema_Face& entity) override;
    bool VisitEnter(const CATSchema_Line& entity) override;
    bool VisitEnter(const CATSchema_Loop& entity) override;
    bool VisitEnter(const CATSchema_Lump& entity) override;
    bool VisitEnter(const CATSchema_PCircle& entity) override;
    bool VisitEnter(const CATSchema_PEllipse& entity) override;
    bool VisitEnter(const CATSchema_Plane& entity) override;
    bool VisitEnter(const CATSchema_PLine& entity) override;
    bool VisitEnter(const CATSchema_Shell& entity) override;
    bool VisitEnter(const CATSchema_Sphere& entity) override;
    bool VisitEnter(const CATSchema_Torus& entity) override;
    bool VisitEnter(const CATSchema_Vertex& entity) override;
    bool VisitEnter(const CATSchema_Volume& entity) override;
    // B-splines and splines.
    bool VisitEnter(const CATSchema_NURBSCurve& entity) override;
    bool VisitEnter(const CATSchema_NURBSSurface& entity) override;
    bool VisitEnter(const CATSchema_SplineCurve& entity) override;
    bool VisitEnter(const CATSchema_PNURBS& entity) override;
    bool VisitEnter(const CATSchema_PSpline& entity) override;
    bool VisitEnter(const CATSchema_PCurveEquation& entity) override;
    bool VisitEnter(const CATSchema_GenericRuledSurface& entity) override;
    bool VisitEnter(const CATSchema_GenericFillet& entity) override;

private:
    const Base_HandledEntity& myEntity;
    Handle(Standard_Transient)& myResult;
    Base_GDriverContext& myContext;
};

} // namespace ferrox::internal
