#pragma once

#include <vector>

#include <boost/optional.hpp>

#include "kit/Base/Base_Array2D.h"
#include "schema/CATSchema_Entity.h"
#include "schema/CATSchema_Values.h"

namespace ferrox::internal {

// The geometry schema's class tree and its 53 concrete classes, one per
// object type of the geometry stream that the reader decodes. Their records'
// fields are added with the record drivers that fill them.

class CATSchema_Point : public CATSchema_Entity
{
};

class CATSchema_Curve : public CATSchema_Entity
{
public:
    double startParam = 0.0;
    double endParam = 0.0;
};

class CATSchema_PCurve : public CATSchema_Curve
{
};

class CATSchema_EdgeCurve : public CATSchema_Curve
{
};

class CATSchema_Surface : public CATSchema_Entity
{
};

class CATSchema_Law : public CATSchema_Entity
{
};

class CATSchema_Topology : public CATSchema_Entity
{
};

class CATSchema_CartesianPoint : public CATSchema_Point
{
public:
    const char* ClassName() const override { return "CartesianPoint"; }
};

class CATSchema_PointOnCurve : public CATSchema_Point
{
public:
    const char* ClassName() const override { return "PointOnCurve"; }
};

class CATSchema_PointOnSurface : public CATSchema_Point
{
public:
    const char* ClassName() const override { return "PointOnSurface"; }
};

class CATSchema_MacroPoint : public CATSchema_Point
{
public:
    const char* ClassName() const override { return "MacroPoint"; }
};

class CATSchema_PointOnEdgeCurve : public CATSchema_Point
{
public:
    const char* ClassName() const override { return "PointOnEdgeCurve"; }
};

class CATSchema_Line : public CATSchema_Curve
{
public:
    const char* ClassName() const override { return "Line"; }
};

class CATSchema_Circle : public CATSchema_Curve
{
public:
    const char* ClassName() const override { return "Circle"; }
};

class CATSchema_Ellipse : public CATSchema_Curve
{
public:
    const char* ClassName() const override { return "Ellipse"; }
};

class CATSchema_Helix : public CATSchema_Curve
{
public:
    const char* ClassName() const override { return "Helix"; }
};

class CATSchema_ProcCurve : public CATSchema_Curve
{
public:
    const char* ClassName() const override { return "ProcCurve"; }
};

class CATSchema_SplineCurve : public CATSchema_Curve
{
public:
    const char* ClassName() const override { return "SplineCurve"; }
};

class CATSchema_NURBSCurve : public CATSchema_Curve
{
public:
    const char* ClassName() const override { return "NURBSCurve"; }
};

class CATSchema_IntCurve : public CATSchema_EdgeCurve
{
public:
    const char* ClassName() const override { return "IntCurve"; }
};

class CATSchema_SimCurve : public CATSchema_EdgeCurve
{
public:
    const char* ClassName() const override { return "SimCurve"; }
};

class CATSchema_MergedCurve : public CATSchema_EdgeCurve
{
public:
    const char* ClassName() const override { return "MergedCurve"; }
};

class CATSchema_PLine : public CATSchema_PCurve
{
public:
    const char* ClassName() const override { return "PLine"; }
};

class CATSchema_PCircle : public CATSchema_PCurve
{
public:
    const char* ClassName() const override { return "PCircle"; }
};

class CATSchema_PEllipse : public CATSchema_PCurve
{
public:
    const char* ClassName() const override { return "PEllipse"; }
};

class CATSchema_PCurveEquation : public CATSchema_PCurve
{
public:
    const char* ClassName() const override { return "PCurveEquation"; }
};

class CATSchema_PSpline : public CATSchema_PCurve
{
public:
    const char* ClassName() const override { return "PSpline"; }
};

class CATSchema_PNURBS : public CATSchema_PCurve
{
public:
    const char* ClassName() const override { return "PNURBS"; }
};

class CATSchema_Plane : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "Plane"; }
};

class CATSchema_Cylinder : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "Cylinder"; }
};

class CATSchema_Cone : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "Cone"; }
};

class CATSchema_Sphere : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "Sphere"; }
};

class CATSchema_Torus : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "Torus"; }
};

class CATSchema_TabulatedCylinder : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "TabulatedCylinder"; }
};

class CATSchema_RevolutionSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "RevolutionSurface"; }
};

class CATSchema_SweepSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "SweepSurface"; }
};

class CATSchema_SweepSegmentSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "SweepSegmentSurface"; }
};

class CATSchema_OffsetSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "OffsetSurface"; }
};

class CATSchema_ProcOffsetSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "ProcOffsetSurface"; }
};

class CATSchema_LinearTransfoSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "LinearTransfoSurface"; }
};

class CATSchema_GenericFillet : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "GenericFillet"; }
};

class CATSchema_GenericRuledSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "GenericRuledSurface"; }
};

class CATSchema_FilletSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "FilletSurface"; }
};

class CATSchema_DraftSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "DraftSurface"; }
};

class CATSchema_ChamferSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "ChamferSurface"; }
};

class CATSchema_BisectorSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "BisectorSurface"; }
};

class CATSchema_ConstantLaw : public CATSchema_Law
{
public:
    const char* ClassName() const override { return "ConstantLaw"; }
};

class CATSchema_LinearLaw : public CATSchema_Law
{
public:
    const char* ClassName() const override { return "LinearLaw"; }
};

class CATSchema_SplineLaw : public CATSchema_Law
{
public:
    const char* ClassName() const override { return "SplineLaw"; }
};

class CATSchema_Body : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Body"; }
};

class CATSchema_Volume : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Volume"; }
};

class CATSchema_Lump : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Lump"; }
};

class CATSchema_Shell : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Shell"; }
};

class CATSchema_Face : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Face"; }
};

class CATSchema_Loop : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Loop"; }
};

class CATSchema_Edge : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Edge"; }
};

class CATSchema_Vertex : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Vertex"; }
};

class CATSchema_VertexInVolume : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "VertexInVolume"; }
};

class CATSchema_Wire : public CATSchema_Topology
{
public:
    const char* ClassName() const override { return "Wire"; }
};

// The default state is the one the records' driver starts from: unit
// degrees and weights, empty grids and knot vectors.
class CATSchema_NURBSSurface : public CATSchema_Surface
{
public:
    const char* ClassName() const override { return "NURBSSurface"; }
    CATSchema_KnotVector uKnots;
    CATSchema_KnotVector vKnots;
    ferrox::Base_Array2D<CATSchema_MathPoint> poles;
    ferrox::Base_Array2D<double> weights;
    std::int16_t uDegree = 1;
    std::int16_t vDegree = 1;
    std::int16_t uOrder = 1;
    std::int16_t vOrder = 1;
    double uScale = 1.0;
    double vScale = 1.0;
    boost::optional<short> uPeriod;
    boost::optional<short> vPeriod;
    bool rational = false;
    bool compacted = false;
};

} // namespace ferrox::internal
