/*
 * Gives the annotation converters their common steps: placing a drawing in the view's plane,
 * drawing end symbols, mapping anchors, and packing the drawing into PMI data. The container's
 * plane has to be set, as FillPlane does, before MakeResult reads it and adds it to the context's
 * table. The plane functions rest on a view that passes HasValidPlane. HasFinitePlane and
 * ConvertPlane share PlaneOrigin, so the origin checked is the origin used.
 */
#include "pmig/CATPMIG_ConverterHelper.h"

#include <cfloat>
#include <cmath>

#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_XYZTraits.h"
#include "pmig/CATPMIG_NameConverter.h"

namespace ferrox::internal {

namespace {

bool Finite(const CATPMISchema_Point3& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

double Length(const CATPMISchema_Point3& v)
{
    // Squaring overflows to infinity for components beyond about 1e154, so a finite vector does
    // not guarantee a finite length.
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

ModelData_PMIData CATPMIG_ConverterHelper::MakeResult(CATPMIG_GraphicsContainer& container, ModelData_PMIType type,
                                                      const CATPMISchema_Entity* entity, CATPMIG_Context& context)
{
    // Both refusals come before the table is touched, so a dropped drawing leaves no plane behind.
    // The entity must not be null, as its name is read for the warning and for the result.
    if (container.IsEmpty()) {
        return {};
    }
    const ModelData_Box2d box = container.ComputeBox();
    if (!box.IsEmpty() && box.IsInfinite()) {
        CATBase_Warn("CATIA V5: PMI entity '" + entity->Name + "' (tag " + std::to_string(entity->Tag) +
                     ") of part '" + context.PartName() + "' has values that are not finite; it was skipped.");
        return {};
    }
    ModelData_PMIGraphicalElement element = container.MakeGraphicalElement(1.0);
    const ModelData_PMIPlane plane(container.Plane());
    context.AddPMIPlane(plane);
    element.SetPlane(plane);
    ModelData_PMIData data(element);
    data.SetType(type);
    data.SetName(Base_UTF16String(CATPMIG_NameConverter::Convert(*entity).c_str()));
    return data;
}

bool CATPMIG_ConverterHelper::HasValidPlane(const CATPMISchema_View& view)
{
    const CATPMISchema_Point3& n = view.Normal;
    const CATPMISchema_Point3& x = view.XDirection;
    if (!Finite(view.Origin) || !Finite(n) || !Finite(x)) {
        return false;
    }
    const double nLength = Length(n);
    const double xLength = Length(x);
    // Both lengths are divisors further down, so they have to be clear of zero first.
    if (!(nLength > ModelData_XYZTraits<double>::Zero) || !(xLength > ModelData_XYZTraits<double>::Zero)) {
        return false;
    }
    const CATPMISchema_Point3 cross = {n[1] * x[2] - n[2] * x[1], n[2] * x[0] - n[0] * x[2],
                                       n[0] * x[1] - n[1] * x[0]};
    // The cross product's length over both lengths is the sine of the angle, so the test does not
    // depend on how long the vectors are. Normal (0, 0, 2) and X (3, 0, 0) give (0, 6, 0), and 6 /
    // (2 * 3) = 1 passes; X (0, 0, 3) gives 0 and fails.
    return Length(cross) / (nLength * xLength) > 1e-9;
}

namespace {

// Moves the view's origin along the unit normal and hands that normal back in n. The scaling makes
// the offset a true distance: origin (0, 0, 1), normal (0, 0, 2) and offset 5 give (0, 0, 6), not
// (0, 0, 11). A normal too short to divide by is used as it stands.
CATPMISchema_Point3 PlaneOrigin(const CATPMISchema_DrawingEntity& entity, const CATPMISchema_View& view,
                                CATPMISchema_Point3& n)
{
    n = view.Normal;
    const double length = Length(n);
    if (length > ModelData_XYZTraits<double>::Zero) {
        n = {n[0] / length, n[1] / length, n[2] / length};
    }
    return {view.Origin[0] + entity.PlaneOffset * n[0], view.Origin[1] + entity.PlaneOffset * n[1],
            view.Origin[2] + entity.PlaneOffset * n[2]};
}

} // namespace

bool CATPMIG_ConverterHelper::HasFinitePlane(const CATPMISchema_DrawingEntity& entity,
                                             const CATPMISchema_View& view)
{
    CATPMISchema_Point3 n;
    // Even with a finite view the sum can overflow when the offset is huge. The normal is not
    // needed here.
    return Finite(PlaneOrigin(entity, view, n));
}

ModelData_Plane CATPMIG_ConverterHelper::ConvertPlane(const CATPMISchema_DrawingEntity& entity,
                                                      const CATPMISchema_View& view)
{
    CATPMISchema_Point3 n;
    const CATPMISchema_Point3 o = PlaneOrigin(entity, view, n);
    const ModelData_Point origin(o[0], o[1], o[2]);
    const ModelData_Axis3Placement placement(origin, ModelData_Direction(n[0], n[1], n[2]),
                                             ModelData_Direction(view.XDirection[0], view.XDirection[1],
                                                                 view.XDirection[2]));
    return ModelData_Plane(placement);
}

void CATPMIG_ConverterHelper::FillPlane(CATPMIG_GraphicsContainer& container,
                                        const CATPMISchema_DrawingEntity& entity, const CATPMISchema_View& view)
{
    container.SetPlane(ConvertPlane(entity, view));
}

double CATPMIG_ConverterHelper::AddLeaderEndSymbol(CATPMIG_GraphicsContainer& container, CATPMISchema_Symbol symbol,
                                                   const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                   const CATPMIG_DisplayInfo& info)
{
    using S = CATPMIG_StandardProvider;
    // The casts carry the symbol's number over unchanged, so the enumerators of the standard
    // provider's types must keep the same values as the schema's symbols. Crosses and circles are
    // given only the point, not the direction.
    switch (symbol) {
    case Cross:
    case Plus:
        return container.AddCrossSymbol(static_cast<S::CrossType>(symbol), p, info);
    case SimpleArrow:
    case SymetricArrow:
    case ClosedArrow:
    case FilledArrow:
    case DoubleArrow:
    case DoubleFilledArrow:
        return container.AddArrowSymbol(static_cast<S::ArrowType>(symbol), p, d, info);
    case SymetricCircle:
    case Circle:
    case FilledCircle:
    case CrossCircle:
        return container.AddCircleSymbol(static_cast<S::CircleType>(symbol), p, info);
    case WhiteFilledSquare:
    case BlackFilledSquare:
        return container.AddSquareSymbol(static_cast<S::SquareType>(symbol), p, d, info);
    case Triangle:
    case FilledTriangle:
        return container.AddTriangleSymbol(static_cast<S::TriangleType>(symbol), p, d, info);
    case WaveArrow:
        return container.AddWaveSymbol(p, d, info);
    default:
        // A symbol without a case draws nothing and has no trim length.
        return 0.0;
    }
}

double CATPMIG_ConverterHelper::AddLeaderSymbol(CATPMIG_GraphicsContainer& container, std::int32_t code,
                                                const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                const CATPMIG_DisplayInfo& info)
{
    // Leader and dimension codes go through separate conversions, so the two wrappers are not
    // interchangeable for the same number.
    return AddLeaderEndSymbol(container, CATPMIG_SymbolHelper::ConvertLeaderSymbol(code), p, d, info);
}

double CATPMIG_ConverterHelper::AddDimensionSymbol(CATPMIG_GraphicsContainer& container, std::int32_t code,
                                                   const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                   const CATPMIG_DisplayInfo& info)
{
    return AddLeaderEndSymbol(container, CATPMIG_SymbolHelper::ConvertDimensionSymbol(code), p, d, info);
}

BasePMIG_Position CATPMIG_ConverterHelper::ConvertToBasePosition(std::int32_t anchor)
{
    static constexpr BasePMIG_Position table[9] = {
        BasePMIG_TopLeft,     BasePMIG_LeftMiddle, BasePMIG_BottomLeft,  BasePMIG_Center,     BasePMIG_Center,
        BasePMIG_BottomMiddle, BasePMIG_TopRight,  BasePMIG_RightMiddle, BasePMIG_BottomRight,
    };
    // The table starts at code 1, hence anchor - 1: 1 is the top left, 3 the bottom left, 9 the
    // bottom right. The range is tested first, so 0 or 10 gives the centre without reading outside
    // the table.
    return anchor >= 1 && anchor <= 9 ? table[anchor - 1] : BasePMIG_Center;
}

} // namespace ferrox::internal
