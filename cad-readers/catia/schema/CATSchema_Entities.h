/*
 * Declares the geometry and topology classes read from a part and the way a visitor walks them.
 * The macro gives each concrete class its name and an Accept that enters the entity, visits its
 * linked entities if enter returned true, and then leaves it in either case. Relations such as a
 * face's loops or a curve's surface are kept as links in the base class, so the fields here hold
 * just the entity's own numbers. Surfaces answer a common parameter box, some from stored limits,
 * some from knots and some from the first linked surface. Curves answer their range through
 * virtual methods, which a p-spline overrides.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/optional.hpp>

#include "kit/Base/Base_Array2D.h"
#include "schema/CATBase_EntityVisitor.h"
#include "schema/CATSchema_AuxiliaryData.h"
#include "schema/CATSchema_Entity.h"
#include "schema/CATSchema_Functions.h"
#include "schema/CATSchema_Values.h"

namespace ferrox::internal {

// The geometry schema's class tree and its 53 concrete classes, one per
// object type of the geometry stream. Each is filled once by its record
// driver and only read afterwards.

// The name, the visitor's pair and nothing else of a concrete class.
#define CATSCHEMA_CONCRETE(name)                                                                                   \
public:                                                                                                            \
    const char* ClassName() const override { return #name; }                                                      \
    void Accept(CATBase_EntityVisitor& visitor) const override                                                     \
    {                                                                                                              \
        if (visitor.VisitEnter(*this)) {                                                                           \
            AcceptByLinkedObjects(visitor);                                                                        \
        }                                                                                                          \
        visitor.VisitLeave(*this);                                                                                 \
    }

// Adds no data; it lets code recognise any kind of point with one dynamic_cast.
class CATSchema_Point : public CATSchema_Entity
{
};

// Ask for the range through the methods and not the two fields: CATSchema_PSpline answers from its
// knots and ignores the fields.
class CATSchema_Curve : public CATSchema_Entity
{
public:
    double startParam = 0.0;
    double endParam = 0.0;

    // Span 1 with the start or end parameter as local value, and those
    // parameters; the p-spline answers from its knots.
    virtual CATSchema_CrvParam StartLocalParam() const { return {startParam, 1}; }
    // With endParam at 4 this gives local value 4 in span 1, since a plain curve is treated as a
    // single span.
    virtual CATSchema_CrvParam EndLocalParam() const { return {endParam, 1}; }
    virtual double StartParam() const { return startParam; }
    virtual double EndParam() const { return endParam; }
};

// A curve in the parameter space of its first linked surface.
class CATSchema_PCurve : public CATSchema_Curve
{
};

// A curve made of the curves it links, with the maps between their
// parameters.
class CATSchema_EdgeCurve : public CATSchema_Curve
{
public:
    // One entry of the curve's pairs list; it holds two 16-bit numbers and no reference to a
    // curve.
    struct Pair
    {
        std::int16_t first = 0;
        std::int16_t second = 0;
    };
    // Owned by the curve, which makes edge curves and the classes derived from them non-copyable.
    std::vector<std::unique_ptr<CATSchema_MapX>> maps;
    double value1 = 0.0;
    std::vector<Pair> pairs;
};

// The parameter box.
class CATSchema_Surface : public CATSchema_Entity
{
public:
    // The four values are returned as stored or looked up; nothing at this level checks that a
    // minimum lies below its maximum.
    virtual double ParamUMin() const = 0;
    virtual double ParamUMax() const = 0;
    virtual double ParamVMin() const = 0;
    virtual double ParamVMax() const = 0;
};

// The box of the underlying surface (the first linked entity); 0 without one.
class CATSchema_UnderlyingBoxSurface : public CATSchema_Surface
{
public:
    // These four look the surface up again on each call, so they follow the link as it stands and
    // cache nothing.
    double ParamUMin() const override;
    double ParamUMax() const override;
    double ParamVMin() const override;
    double ParamVMax() const override;
    // Null when there is no link, when the first link is not a surface, or when it is this surface
    // itself.
    const CATSchema_Surface* Underlying() const;
};

// Common data of the laws. The derived classes add their own coefficients, so a law's content is
// split between the two levels.
class CATSchema_Law : public CATSchema_Entity
{
public:
    struct Extra
    {
        std::int32_t value2 = 0;
        std::int32_t value3 = 0;
        bool flag = false;
    };
    std::vector<double> values;
    std::int32_t value1 = 0;
    // Empty when the block was not set; that differs from a block whose members are all zero.
    boost::optional<Extra> extra;
};

class CATSchema_Topology : public CATSchema_Entity
{
};

// Points.

class CATSchema_CartesianPoint : public CATSchema_Point
{
    // The macro opens with a public label that stays in force after it, so the fields below are
    // public although this is a class. The same holds for the other concrete classes.
    CATSCHEMA_CONCRETE(CartesianPoint)
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class CATSchema_PointOnCurve : public CATSchema_Point
{
    // The parameter below is a span and a value local to it, not a single number along the curve;
    // turning it into one needs the knots of the linked curve.
    CATSCHEMA_CONCRETE(PointOnCurve)
    CATSchema_CrvParam parameter;
};

class CATSchema_PointOnSurface : public CATSchema_Point
{
    CATSCHEMA_CONCRETE(PointOnSurface)
    double u = 0.0;
    double v = 0.0;
};

class CATSchema_MacroPoint : public CATSchema_Point
{
    // Has no data of its own, so everything known about this point is in its linked entities.
    CATSCHEMA_CONCRETE(MacroPoint)
};

class CATSchema_PointOnEdgeCurve : public CATSchema_Point
{
    CATSCHEMA_CONCRETE(PointOnEdgeCurve)
    // 1 when the first linked curve has no parameter.
    std::uint8_t firstCurveSkipped = 0;
    // Read firstCurveSkipped before matching entries to linked curves, because the first curve may
    // have no parameter.
    std::vector<CATSchema_CrvParam> parameters;
};

// Curves.

class CATSchema_Line : public CATSchema_Curve
{
    CATSCHEMA_CONCRETE(Line)
    CATSchema_MathPoint origin;
    // A vector, not a direction type as on the surfaces, so do not assume unit length.
    CATSchema_MathVector direction;
    double value1 = 0.0;
};

class CATSchema_Circle : public CATSchema_Curve
{
    CATSCHEMA_CONCRETE(Circle)
    CATSchema_MathPlane position;
    double radius = 0.0;
    // Starts at 0 here but at 1 in CATSchema_PCircle, so an unfilled circle must not be used to
    // scale or divide.
    double parameterScale = 0.0;
    double value2 = 0.0;
};

class CATSchema_Ellipse : public CATSchema_Curve
{
    CATSCHEMA_CONCRETE(Ellipse)
    CATSchema_MathPlane position;
    double firstRadius = 0.0;
    double secondRadius = 0.0;
    double parameterScale = 0.0;
    double value2 = 0.0;
};

class CATSchema_Helix : public CATSchema_Curve
{
    CATSCHEMA_CONCRETE(Helix)
    CATSchema_MathPoint axisPoint;
    CATSchema_MathDirection axisDirection;
    std::int32_t kindValue = 0;
    // Null until filled, and then owned. A dynamic_cast to the constant or variable pitch class
    // tells which data it is.
    std::unique_ptr<CATSchema_HelixData> data;
};

// The curve's shape is in the owned definition: an offset of a tabulated or a revolved profile.
// The pointer is null until it is filled.
class CATSchema_ProcCurve : public CATSchema_Curve
{
    CATSCHEMA_CONCRETE(ProcCurve)
    std::unique_ptr<CATSchema_ProcCurveDefinition> definition;
};

// Unlike CATSchema_PSpline it does not override the range methods, so StartParam and EndParam
// return the inherited fields and not the ends of knots.
class CATSchema_SplineCurve : public CATSchema_Curve
{
    CATSCHEMA_CONCRETE(SplineCurve)
    CATSchema_KnotVector knots;
    std::vector<CATSchema_MathPoint> points;
    std::vector<CATSchema_MathVector> tangents;
    std::vector<CATSchema_MathVector> secondVectors;
    // An empty value means no periodicity was set, which differs from a stored 0.
    boost::optional<short> periodicity;
    boost::optional<CATSchema_ExtrapolationInfo> extrapolation;
};

// The range again comes from the inherited fields, not from the knots.
class CATSchema_NURBSCurve : public CATSchema_Curve
{
    CATSCHEMA_CONCRETE(NURBSCurve)
    CATSchema_KnotVector knots;
    std::vector<CATSchema_MathPoint> poles;
    // Kept apart from the poles; nothing in the class forces one weight per pole, so compare the
    // sizes before indexing both.
    std::vector<double> weights;
    std::int16_t value1 = 0;
    std::int16_t value2 = 0;
    double value3 = 0.0;
    double value4 = 0.0;
    boost::optional<CATSchema_ExtrapolationInfo> extrapolation;
    boost::optional<short> periodicity;
};

// This class and the two after it share the data of CATSchema_EdgeCurve and differ only in type,
// so a visitor or a dynamic_cast is the way to tell them apart.
class CATSchema_IntCurve : public CATSchema_EdgeCurve
{
    CATSCHEMA_CONCRETE(IntCurve)
};

class CATSchema_SimCurve : public CATSchema_EdgeCurve
{
    CATSCHEMA_CONCRETE(SimCurve)
};

class CATSchema_MergedCurve : public CATSchema_EdgeCurve
{
    CATSCHEMA_CONCRETE(MergedCurve)
};

// P-curves.

class CATSchema_PLine : public CATSchema_PCurve
{
    CATSCHEMA_CONCRETE(PLine)
    CATSchema_MathPoint2D origin;
    // Both members are two-dimensional: the line lies in the parameter space of the linked
    // surface, and a point in space needs that surface as well.
    CATSchema_MathDirection2D direction;
};

class CATSchema_PCircle : public CATSchema_PCurve
{
    CATSCHEMA_CONCRETE(PCircle)
    CATSchema_SurParam centre;
    double radius = 0.0;
    // Starts at 1, unlike the scale of CATSchema_PEllipse below, which starts at 0 and has to be
    // filled before use.
    double parameterScale = 1.0;
    double value2 = 0.0;
};

class CATSchema_PEllipse : public CATSchema_PCurve
{
    CATSCHEMA_CONCRETE(PEllipse)
    CATSchema_SurParam centre;
    double majorRadius = 0.0;
    double minorRadius = 0.0;
    double angle = 0.0;
    double parameterScale = 0.0;
    double value2 = 0.0;
};

// Gives u and v as two separate functions. Both are owned and null until filled, so check each
// before evaluating.
class CATSchema_PCurveEquation : public CATSchema_PCurve
{
    CATSCHEMA_CONCRETE(PCurveEquation)
    double value1 = 0.0;
    double value2 = 0.0;
    std::unique_ptr<CATSchema_MathFunction> uFunction;
    std::unique_ptr<CATSchema_MathFunction> vFunction;
};

class CATSchema_PSpline : public CATSchema_PCurve
{
    CATSCHEMA_CONCRETE(PSpline)
    CATSchema_KnotVector knots;
    std::int16_t value1 = 0;
    std::vector<CATSchema_MathPoint2D> points;
    std::vector<CATSchema_MathVector2D> tangents;
    std::vector<CATSchema_MathVector2D> secondVectors;
    boost::optional<CATSchema_ExtrapolationInfo> extrapolation;
    boost::optional<short> periodicity;

    // From the knots: the first knot in span 1 - offset, the last span's
    // width in span (knot count - 1 - offset).
    CATSchema_CrvParam StartLocalParam() const override;
    // Needs two knots to form a width; with fewer it returns the same as StartLocalParam.
    CATSchema_CrvParam EndLocalParam() const override;
    // Both range methods return 0 when there are no knots. For knots 0, 2, 5 they return 0 and 5,
    // whatever startParam and endParam hold.
    double StartParam() const override;
    double EndParam() const override;
};

// Keeps the inherited range fields although it has knots. A tabulated cylinder still uses these
// knots to turn its start and end into single parameters.
class CATSchema_PNURBS : public CATSchema_PCurve
{
    CATSCHEMA_CONCRETE(PNURBS)
    CATSchema_KnotVector knots;
    std::vector<CATSchema_MathPoint2D> poles;
    std::vector<double> weights;
    std::int16_t value1 = 0;
    std::int16_t value2 = 0;
    double value3 = 0.0;
    // An unsigned 64-bit integer, unlike its neighbour value3 and the member of the same name in
    // CATSchema_NURBSCurve, which are doubles.
    std::uint64_t value4 = 0;
    boost::optional<CATSchema_ExtrapolationInfo> extrapolation;
    boost::optional<short> periodicity;
};

// Surfaces.

class CATSchema_Plane : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(Plane)
    CATSchema_MathPoint origin;
    CATSchema_MathDirection firstAxis;
    CATSchema_MathDirection secondAxis;
    double uScale = 0.0;
    double vScale = 0.0;
    CATSchema_SurLimits limits;

    // The limits are returned as stored; uScale and vScale are not applied, so a caller that needs
    // scaled values has to do that itself.
    double ParamUMin() const override { return limits.uMin; }
    double ParamUMax() const override { return limits.uMax; }
    double ParamVMin() const override { return limits.vMin; }
    double ParamVMax() const override { return limits.vMax; }
};

class CATSchema_Cylinder : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(Cylinder)
    CATSchema_MathPoint origin;
    CATSchema_MathDirection firstDirection;
    CATSchema_MathDirection secondDirection;
    double radius = 0.0;
    double uMin = 0.0;
    double uMax = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    // Both scales start at 1 here, while those of CATSchema_Cone start at 0; code shared between
    // the two must not rely on one default.
    double uScale = 1.0;
    double vScale = 1.0;
    double value3 = 0.0;

    double ParamUMin() const override { return uMin; }
    double ParamUMax() const override { return uMax; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

class CATSchema_Cone : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(Cone)
    CATSchema_MathAxis position;
    double coneAngle = 0.0;
    double radius = 0.0;
    double uMin = 0.0;
    double uMax = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    double uScale = 0.0;
    double vScale = 0.0;
    // Not part of the box: ParamVMin and ParamVMax return vMin and vMax without this offset.
    double vOffset = 0.0;
    double value1 = 0.0;
    double value2 = 0.0;

    double ParamUMin() const override { return uMin; }
    double ParamUMax() const override { return uMax; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

// Has the same box fields as the cone but no scale members, so its box values come with no factor
// to apply.
class CATSchema_Sphere : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(Sphere)
    CATSchema_MathAxis position;
    double radius = 0.0;
    double uMin = 0.0;
    double uMax = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    double value1 = 0.0;
    double value2 = 0.0;

    double ParamUMin() const override { return uMin; }
    double ParamUMax() const override { return uMax; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

class CATSchema_Torus : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(Torus)
    CATSchema_MathAxis position;
    double majorRadius = 0.0;
    double minorRadius = 0.0;
    double uMin = 0.0;
    double uMax = 0.0;
    double value1 = 0.0;
    double value2 = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    double value3 = 0.0;
    double value4 = 0.0;
    // Divisors that start at 0, so they must be filled before anything is divided by them. The box
    // methods do not use them.
    double uScaleDivisor = 0.0;
    double vScaleDivisor = 0.0;
    double value5 = 0.0;

    double ParamUMin() const override { return uMin; }
    double ParamUMax() const override { return uMax; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

class CATSchema_TabulatedCylinder : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(TabulatedCylinder)
    CATSchema_MathDirection direction;
    double vMin = 0.0;
    double vMax = 0.0;
    // The factor and offset are stored only; ParamUMin and ParamUMax return the profile's
    // parameter without applying them.
    double reparametrisationFactor = 0.0;
    double reparametrisationOffset = 0.0;
    // Span and local value on the profile. For a p-spline or p-NURBS profile the knots combine
    // them; for other profiles only the local part counts.
    CATSchema_CrvParam start;
    CATSchema_CrvParam end;

    // U through the profile: a p-curve behind the edge curves answers its
    // spline parameter of start and end, anything else the local values.
    double ParamUMin() const override;
    double ParamUMax() const override;
    // V needs no profile, so it comes straight from the stored limits, unlike U.
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

class CATSchema_RevolutionSurface : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(RevolutionSurface)
    CATSchema_MathAxis position;
    double vMin = 0.0;
    double vMax = 0.0;
    CATSchema_CrvParam uStart;
    CATSchema_CrvParam uEnd;
    double uScaleDivisor = 0.0;
    double value1 = 0.0;
    double reparametrisationFactor = 0.0;
    double reparametrisationOffset = 0.0;
    CATSchema_CrvParam value2;

    // U is the local value alone: a uStart with local value 2.5 in span 3 gives 2.5. No profile is
    // consulted, unlike in CATSchema_TabulatedCylinder.
    double ParamUMin() const override { return uStart.local; }
    double ParamUMax() const override { return uEnd.local; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

// Carries only links, and the first one also supplies the parameter box, so the order of the links
// matters here and in the segment surface below.
class CATSchema_SweepSurface : public CATSchema_UnderlyingBoxSurface
{
    CATSCHEMA_CONCRETE(SweepSurface)
};

class CATSchema_SweepSegmentSurface : public CATSchema_UnderlyingBoxSurface
{
    CATSCHEMA_CONCRETE(SweepSegmentSurface)
};

// Keeps limits of its own and answers the box from them, without asking the surface it is offset
// from.
class CATSchema_OffsetSurface : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(OffsetSurface)
    double offset = 0.0;
    std::int16_t value1 = 0;
    CATSchema_SurLimits limits;

    double ParamUMin() const override { return limits.uMin; }
    double ParamUMax() const override { return limits.uMax; }
    double ParamVMin() const override { return limits.vMin; }
    double ParamVMax() const override { return limits.vMax; }
};

class CATSchema_ProcOffsetSurface : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(ProcOffsetSurface)
    double offset = 0.0;
    // Stored with this surface, so the box stays the same whatever the linked entities answer.
    CATSchema_SurLimits limits;

    double ParamUMin() const override { return limits.uMin; }
    double ParamUMax() const override { return limits.uMax; }
    double ParamVMin() const override { return limits.vMin; }
    double ParamVMax() const override { return limits.vMax; }
};

// The box comes from the underlying surface through the base class. The limits stored below are
// separate data and do not affect ParamUMin and the other three.
class CATSchema_LinearTransfoSurface : public CATSchema_UnderlyingBoxSurface
{
    CATSCHEMA_CONCRETE(LinearTransfoSurface)
    CATSchema_SurLimits limits;
    CATSchema_MathTransformation transformation;
};

// The default state is the one the records' driver starts from: values 1
// to 4 and 5, 6 at one, everything else zero or empty.
class CATSchema_NURBSSurface : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(NURBSSurface)
    CATSchema_KnotVector uKnots;
    CATSchema_KnotVector vKnots;
    // Poles and weights are two separate grids, so code that uses both has to check that their
    // dimensions agree.
    ferrox::Base_Array2D<CATSchema_MathPoint> poles;
    ferrox::Base_Array2D<double> weights;
    // Values 1 to 4.
    std::int16_t uDegree = 1;
    std::int16_t vDegree = 1;
    std::int16_t uOrder = 1;
    std::int16_t vOrder = 1;
    // Values 5 and 6.
    double uScale = 1.0;
    double vScale = 1.0;
    // Values 7 to 12, then 13 to 20 (index 0 is value 7).
    double values7To12[6] = {0, 0, 0, 0, 0, 0};
    // Index 0 is value 13, so value n is at n - 13 here and at n - 7 in the array above: value 15
    // is entry 2, value 9 is entry 2 of the first array.
    double values13To20[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::int16_t value21 = 0;
    boost::optional<CATSchema_ExtrapolationInfo> uExtrapolation;
    boost::optional<CATSchema_ExtrapolationInfo> vExtrapolation;
    boost::optional<short> uPeriod;
    boost::optional<short> vPeriod;
    bool rational = false;
    bool compacted = false;

    // The box is the first and last knot: knots 0, 1, 3 give 0 and 3. The empty test is needed
    // because front and back on an empty vector are undefined.
    double ParamUMin() const override { return uKnots.knots.empty() ? 0.0 : uKnots.knots.front(); }
    double ParamUMax() const override { return uKnots.knots.empty() ? 0.0 : uKnots.knots.back(); }
    double ParamVMin() const override { return vKnots.knots.empty() ? 0.0 : vKnots.knots.front(); }
    double ParamVMax() const override { return vKnots.knots.empty() ? 0.0 : vKnots.knots.back(); }
};

class CATSchema_GenericFillet : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(GenericFillet)
    struct Block
    {
        std::uint8_t bytes[4] = {0, 0, 0, 0};
        double values[3] = {0, 0, 0};
    };
    struct Triple
    {
        double first = 0.0;
        double second = 0.0;
        double third = 0.0;
    };
    // Data along the sections only; the box below is stored separately and not computed from these
    // knots.
    CATSchema_KnotVector sectionKnots;
    std::vector<double> list1;
    std::vector<double> list2;
    std::vector<double> list3;
    double uMin = 0.0;
    double uMax = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    double value1 = 0.0;
    std::int16_t value2 = 0;
    double value3 = 0.0;
    double value4 = 0.0;
    bool flag1 = false;
    std::vector<Triple> sectionTriples;
    // Empty when the block was not set, so test it before reading the bytes and values.
    boost::optional<Block> block;

    double ParamUMin() const override { return uMin; }
    double ParamUMax() const override { return uMax; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

// Shares its section knots, three lists and stored box with CATSchema_GenericFillet by name only;
// there is no common base, so a change in one does not reach the other.
class CATSchema_GenericRuledSurface : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(GenericRuledSurface)
    CATSchema_KnotVector sectionKnots;
    std::vector<double> list1;
    std::vector<double> list2;
    std::vector<double> list3;
    double uMin = 0.0;
    double uMax = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    double value1 = 0.0;
    double value2 = 0.0;

    double ParamUMin() const override { return uMin; }
    double ParamUMax() const override { return uMax; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

class CATSchema_FilletSurface : public CATSchema_UnderlyingBoxSurface
{
    CATSCHEMA_CONCRETE(FilletSurface)
    std::int16_t filletType = 0;
    // Test whether the optional holds a value instead of comparing it with 0. By the types listed,
    // no filletType uses both this and typeShort.
    boost::optional<double> typeDouble;  // types 1, 5 and 8
    boost::optional<std::int16_t> typeShort; // type 3
    std::int16_t value1 = 0;
    std::int16_t value2 = 0;
    double value3 = 0.0;
    bool flag1 = false;
    std::int16_t value4 = 0;
};

class CATSchema_DraftSurface : public CATSchema_UnderlyingBoxSurface
{
    CATSCHEMA_CONCRETE(DraftSurface)
    std::int16_t value1 = 0;
    // Owned and null until filled; the object is one of the two data types, which hold eight or
    // seven values, so cast before reading.
    std::unique_ptr<CATSchema_DraftSurfaceData> data;
};

class CATSchema_ChamferSurface : public CATSchema_UnderlyingBoxSurface
{
    CATSCHEMA_CONCRETE(ChamferSurface)
    struct First
    {
        std::int16_t a = 0;
        std::int16_t b = 0;
    };
    struct Second
    {
        std::int32_t a = 0;
        std::uint64_t b = 0;
        double c = 0.0;
    };
    std::int16_t value1 = 0;
    bool flag1 = false;
    // First and second are independent optionals, so either can be present without the other.
    boost::optional<First> first;
    boost::optional<Second> second;
};

class CATSchema_BisectorSurface : public CATSchema_Surface
{
    CATSCHEMA_CONCRETE(BisectorSurface)
    struct Ray
    {
        CATSchema_MathPoint point;
        CATSchema_MathDirection direction;
    };
    double uMin = 0.0;
    double uMax = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    // An empty ray means it was not set; a present one always has both a point and a direction.
    // The box does not depend on either.
    boost::optional<Ray> first;
    boost::optional<Ray> second;

    double ParamUMin() const override { return uMin; }
    double ParamUMax() const override { return uMax; }
    double ParamVMin() const override { return vMin; }
    double ParamVMax() const override { return vMax; }
};

// Laws.

class CATSchema_ConstantLaw : public CATSchema_Law
{
    // The two coefficients come on top of the values, value1 and extra inherited from
    // CATSchema_Law.
    CATSCHEMA_CONCRETE(ConstantLaw)
    double a = 0.0;
    double b = 0.0;
};

class CATSchema_LinearLaw : public CATSchema_Law
{
    CATSCHEMA_CONCRETE(LinearLaw)
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// Keeps five lists of its own besides the inherited values. Nothing here ties their lengths
// together, so check each size before walking two of them in step.
class CATSchema_SplineLaw : public CATSchema_Law
{
    CATSCHEMA_CONCRETE(SplineLaw)
    std::vector<double> listA;
    std::vector<double> listB;
    std::vector<std::int32_t> listC;
    std::int32_t d = 0;
    double e = 0.0;
    std::vector<double> listD;
    std::vector<std::int32_t> listE;
};

// Topology: the sub-shapes are the linked entities.

class CATSchema_Body : public CATSchema_Topology
{
    // The box belongs to the body alone; volumes, lumps and shells below it store none.
    CATSCHEMA_CONCRETE(Body)
    CATSchema_MathBox box;
};

class CATSchema_Volume : public CATSchema_Topology
{
    CATSCHEMA_CONCRETE(Volume)
};

class CATSchema_Lump : public CATSchema_Topology
{
    CATSCHEMA_CONCRETE(Lump)
    std::int16_t value1 = 0;
};

// The orientations run parallel to the linked faces, so inserting, removing or reordering one
// without the other would turn the wrong faces.
class CATSchema_Shell : public CATSchema_Topology
{
    CATSCHEMA_CONCRETE(Shell)
    std::int16_t value1 = 0;
    // +1 or -1 per linked face.
    std::vector<std::int16_t> orientations;
    bool flag1 = false;
};

class CATSchema_Face : public CATSchema_Topology
{
    // The sense starts at 0, which is neither direction, so test for -1 and not for anything other
    // than 1.
    CATSCHEMA_CONCRETE(Face)
    // -1 reverses the face.
    std::int16_t sense = 0;
};

class CATSchema_Loop : public CATSchema_Topology
{
    // The edges themselves are links; the EdgeSpec list holds only the extra numbers for them, so
    // the two have to stay in the same order.
    CATSCHEMA_CONCRETE(Loop)
    struct EdgeSpec
    {
        std::int16_t sense = 0;
        std::int16_t valueA = 0;
        std::int16_t valueB = 0;
    };
    struct Limits
    {
        bool flag = false;
        CATSchema_SurLimits limits;
        CATSchema_MathBox box;
    };
    std::uint16_t value1 = 0;
    std::uint16_t value2 = 0;
    std::vector<EdgeSpec> edges;
    // Optional as a whole. The block has a member of the same name, so the parameter box is
    // reached as limits->limits, after testing that the block is present.
    boost::optional<Limits> limits;
};

class CATSchema_Edge : public CATSchema_Topology
{
    CATSCHEMA_CONCRETE(Edge)
    std::uint8_t value1 = 0;
};

class CATSchema_Vertex : public CATSchema_Topology
{
    CATSCHEMA_CONCRETE(Vertex)
    bool flag1 = false;
};

// A separate type from CATSchema_Vertex and not derived from it, so a cast or visitor overload for
// ordinary vertices does not catch it.
class CATSchema_VertexInVolume : public CATSchema_Topology
{
    CATSCHEMA_CONCRETE(VertexInVolume)
    std::int16_t value1 = 0;
};

class CATSchema_Wire : public CATSchema_Topology
{
    // Its EdgeSpec is distinct from the one in CATSchema_Loop and has no sense member, so code
    // written for loop edges cannot be reused as it is.
    CATSCHEMA_CONCRETE(Wire)
    struct EdgeSpec
    {
        std::int16_t valueA = 0;
        std::int16_t valueB = 0;
    };
    std::vector<EdgeSpec> edges;
    std::int16_t value1 = 0;
    std::int16_t value2 = 0;
};

#undef CATSCHEMA_CONCRETE

// The entity's class name, for diagnostics ("Plane", "Edge", ...).
const char* CATSchema_ClassName(const CATSchema_Entity& entity);

} // namespace ferrox::internal
