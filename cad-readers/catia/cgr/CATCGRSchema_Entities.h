#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cgr/CATCGRSchema_Entity.h"

namespace ferrox::internal {

// The tessellation records' classes that the driver table creates, with
// their names and the members the readers touch; the record bodies fill the
// rest of them.
#define FERROX_CGR_CLASS(Name, Base)                                                                                 \
    class Name : public Base                                                                                         \
    {                                                                                                                \
    public:                                                                                                          \
        static constexpr const char* ClassName = #Name;                                                              \
    };

FERROX_CGR_CLASS(CATCGRSchema_Face, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Edge3D, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Line3D, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Marker3D, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Line3DGP, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Marker3DGP, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Fixed3DArrowGP, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_FixedPlaneGP, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_BagRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Custom3DRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Cylinder3DRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Line3DRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Point3DRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Fixed3D2ArrowGP, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_MonoWireRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_2DTo3DRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Semantic3DBagRep, CATCGRSchema_BagRep)
FERROX_CGR_CLASS(CATCGRSchema_PolygonalRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_Filter3DBagRep, CATCGRSchema_BagRep)
FERROX_CGR_CLASS(CATCGRSchema_Axis3DSystemRep, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_BagRepWithToleranceScale, CATCGRSchema_BagRep)
FERROX_CGR_CLASS(CATCGRSchema_Vis3DFixedSizeNodeGroupRep, CATCGRSchema_BagRep)
FERROX_CGR_CLASS(CATCGRSchema_SimplePrimitiveSet, CATCGRSchema_Entity)
FERROX_CGR_CLASS(CATCGRSchema_ExtendedPrimitiveSet, CATCGRSchema_Entity)

#undef FERROX_CGR_CLASS

// A representation node: the root of a 3DXML archive's payload; its child is
// the one coded record it holds.
class CATCGRSchema_Representation : public CATCGRSchema_Entity
{
public:
    static constexpr const char* ClassName = "CATCGRSchema_Representation";
    CATCGRSchema_EntityHandle child;
};

class CATCGRSchema_RGBAColor : public CATCGRSchema_Entity
{
public:
    static constexpr const char* ClassName = "CATCGRSchema_RGBAColor";
    float red = 0.0F;
    float green = 0.0F;
    float blue = 0.0F;
    float alpha = 0.0F;
};

// A record's graphic attributes: an attribute word and an embedded colour.
class CATCGRSchema_GraphicAttributeSet : public CATCGRSchema_Entity
{
public:
    static constexpr const char* ClassName = "CATCGRSchema_GraphicAttributeSet";
    std::uint32_t attributes = 0;
    std::array<float, 4> color{}; // red, green, blue, alpha
};

class CATCGRSchema_SurfaceAttributes : public CATCGRSchema_Entity
{
public:
    static constexpr const char* ClassName = "CATCGRSchema_SurfaceAttributes";
    boost::intrusive_ptr<CATCGRSchema_RGBAColor> color;
};

} // namespace ferrox::internal
