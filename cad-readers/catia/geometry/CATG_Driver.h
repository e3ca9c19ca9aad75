#pragma once

#include <Standard_Transient.hxx>
#include <TopoDS_Shape.hxx>

#include <boost/intrusive_ptr.hpp>

#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

// The driver of one schema class: builds the entity's object into result
// (a BaseGGeom_MDCurve, BaseGGeom_MDPCurve, BaseGGeom_MDSurface or a
// TopoDS_HShape), pasting what it depends on through the context's
// generator. A failure leaves result as it was and records messages of
// gravity Message_Fail on the generator.
template <class T>
struct CATG_Driver
{
    static void Paste(const T& entity, Handle(Standard_Transient)& result, Base_GDriverContext& context);
};

// The classes with a driver.
template <>
void CATG_Driver<CATSchema_Body>::Paste(const CATSchema_Body&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Circle>::Paste(const CATSchema_Circle&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Cone>::Paste(const CATSchema_Cone&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Cylinder>::Paste(const CATSchema_Cylinder&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Edge>::Paste(const CATSchema_Edge&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Ellipse>::Paste(const CATSchema_Ellipse&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Face>::Paste(const CATSchema_Face&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Line>::Paste(const CATSchema_Line&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Loop>::Paste(const CATSchema_Loop&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Lump>::Paste(const CATSchema_Lump&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_PCircle>::Paste(const CATSchema_PCircle&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_PEllipse>::Paste(const CATSchema_PEllipse&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Plane>::Paste(const CATSchema_Plane&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_PLine>::Paste(const CATSchema_PLine&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Shell>::Paste(const CATSchema_Shell&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Sphere>::Paste(const CATSchema_Sphere&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Torus>::Paste(const CATSchema_Torus&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Vertex>::Paste(const CATSchema_Vertex&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_Volume>::Paste(const CATSchema_Volume&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_BisectorSurface>::Paste(const CATSchema_BisectorSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_ChamferSurface>::Paste(const CATSchema_ChamferSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_DraftSurface>::Paste(const CATSchema_DraftSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_FilletSurface>::Paste(const CATSchema_FilletSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_RevolutionSurface>::Paste(const CATSchema_RevolutionSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_TabulatedCylinder>::Paste(const CATSchema_TabulatedCylinder&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_LinearTransfoSurface>::Paste(const CATSchema_LinearTransfoSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_OffsetSurface>::Paste(const CATSchema_OffsetSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_ProcOffsetSurface>::Paste(const CATSchema_ProcOffsetSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_ProcCurve>::Paste(const CATSchema_ProcCurve&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_SweepSurface>::Paste(const CATSchema_SweepSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_SweepSegmentSurface>::Paste(const CATSchema_SweepSegmentSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
// B-splines and splines.
template <>
void CATG_Driver<CATSchema_NURBSCurve>::Paste(const CATSchema_NURBSCurve&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_NURBSSurface>::Paste(const CATSchema_NURBSSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_SplineCurve>::Paste(const CATSchema_SplineCurve&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_PNURBS>::Paste(const CATSchema_PNURBS&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_PSpline>::Paste(const CATSchema_PSpline&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_PCurveEquation>::Paste(const CATSchema_PCurveEquation&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_GenericRuledSurface>::Paste(const CATSchema_GenericRuledSurface&, Handle(Standard_Transient)&, Base_GDriverContext&);
template <>
void CATG_Driver<CATSchema_GenericFillet>::Paste(const CATSchema_GenericFillet&, Handle(Standard_Transient)&, Base_GDriverContext&);

// Whether a body's link names a record no driver builds a shape of (a
// vertex in volume, a wire): the body passes over it.
bool CATG_IsBodyLinkWithoutShape(const CATSchema_Entity& link);

// Records a failure message on the entity (none for a null entity).
void CATG_Report(Base_GDriverContext& context, const CATSchema_Entity* entity, const char* text);

// Pastes a linked entity through the context's generator; false for a null
// entity or a failed paste. The binder, when asked for, is the one the
// generator keeps for the entity.
bool CATG_PasteLinked(Base_GDriverContext& context, const CATSchema_Entity* entity,
                      Handle(Standard_Transient)& result, boost::intrusive_ptr<Base_Binder>* binder = nullptr);

// The shape of a topology result; a null shape for any other object.
TopoDS_Shape CATG_ShapeOf(const Handle(Standard_Transient)& result);

// The model tolerance of the context's generator (1e-3 without a reader
// context).
double CATG_Tolerance(const Base_GDriverContext& context);

// The first linked entity of the kind, skipping empty links.
template <class K>
const K* CATG_FirstLinked(const CATSchema_Entity& entity)
{
    for (const CATSchema_Entity* link : entity.LinkedEntities()) {
        if (const auto* found = dynamic_cast<const K*>(link)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace ferrox::internal
