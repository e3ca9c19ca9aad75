#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "cgr/CATBase_CGREntityVisitor.h"
#include "cgr/CATCGRSchema_Entity.h"

namespace ferrox::internal {

// The tessellation schema: scene bags with their placements, polygonal
// representations over a vertex buffer, faces of triangles, strips and fans,
// levels of detail, wire, point and cylinder representations, and graphic
// attributes with colours. Every member starts at zero, empty or null unless
// it says otherwise. Parents hold their children by intrusive pointer; a
// child that the stream refers to twice is shared, never cyclic.

using CATCGRSchema_Point = std::array<double, 3>;
using CATCGRSchema_Normal = std::array<double, 3>;
using CATCGRSchema_IndexList = std::vector<std::int32_t>;

template <class T>
using CATCGRSchema_Ptr = boost::intrusive_ptr<T>;

#define FERROX_CGR_ACCEPT(Name)                                                                                      \
    static constexpr const char* ClassName = #Name;                                                                  \
    void Accept(CATBase_CGREntityVisitor& visitor) const override;

// Colour channels from 0 to 1.
class CATCGRSchema_RGBAColor : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_RGBAColor)
    float red = 1.0F;
    float green = 1.0F;
    float blue = 1.0F;
    float alpha = 1.0F;
};

// A record's graphic attributes: an attribute word and an embedded colour,
// which lives and dies with the set and is not visited.
class CATCGRSchema_GraphicAttributeSet : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_GraphicAttributeSet)
    std::uint32_t attributeWord = 0xFD040400u;
    CATCGRSchema_RGBAColor color;
};

// A face's colour; `material` is a material reference of a 3DXML archive,
// not owned, null for CATIA V5 data.
class CATCGRSchema_SurfaceAttributes : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_SurfaceAttributes)
    CATCGRSchema_Ptr<CATCGRSchema_RGBAColor> color;
    const CATCGRSchema_CATMatReference* material = nullptr;
};

// The root of a 3DXML archive's payload: its one coded record.
class CATCGRSchema_Representation : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Representation)
    CATCGRSchema_EntityHandle child;
};

// A scene node: an optional 4 x 4 placement (row by row) and its children.
class CATCGRSchema_BagRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_BagRep)
    std::optional<std::array<float, 16>> transformation;
    std::vector<CATCGRSchema_EntityHandle> children;
};

class CATCGRSchema_BagRepWithToleranceScale : public CATCGRSchema_BagRep
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_BagRepWithToleranceScale)
    float toleranceScale = 0.0F;
};

class CATCGRSchema_Filter3DBagRep : public CATCGRSchema_BagRep
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Filter3DBagRep)
};

class CATCGRSchema_Semantic3DBagRep : public CATCGRSchema_BagRep
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Semantic3DBagRep)
};

class CATCGRSchema_Vis3DFixedSizeNodeGroupRep : public CATCGRSchema_BagRep
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Vis3DFixedSizeNodeGroupRep)
    std::optional<CATCGRSchema_Point> point;
    float value = 0.0F;
};

// What most representations open with: their attributes and the identifier
// by which representation names are looked up.
class CATCGRSchema_BagRepBase : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_BagRepBase)
    CATCGRSchema_Ptr<CATCGRSchema_GraphicAttributeSet> attributes;
    std::uint32_t identifier = 0;
};

class CATCGRSchema_CylinderGP3D : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_CylinderGP3D)
    std::int32_t value = 0;
    std::array<double, 3> vector{};
    std::array<double, 3> firstNormal{};
    std::array<double, 3> secondNormal{};
    std::vector<CATCGRSchema_Point> points;
};

// Cylinders; they are not visited.
class CATCGRSchema_Cylinder3DRep : public CATCGRSchema_BagRepBase
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Cylinder3DRep)
    std::vector<CATCGRSchema_Ptr<CATCGRSchema_CylinderGP3D>> cylinders;
};

class CATCGRSchema_BoundingGP3D : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_BoundingGP3D)
};

// Children with one attribute set each, at the same index.
class CATCGRSchema_Custom3DRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Custom3DRep)
    std::vector<CATCGRSchema_EntityHandle> children;
    std::vector<CATCGRSchema_Ptr<CATCGRSchema_GraphicAttributeSet>> attributeSets;
};

class CATCGRSchema_Axis3DSystemRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Axis3DSystemRep)
    CATCGRSchema_Ptr<CATCGRSchema_Custom3DRep> child;
};

class CATCGRSchema_2DTo3DRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_2DTo3DRep)
};

// Indices into the vertex buffer of the enclosing polygonal representation.
class CATCGRSchema_Edge3D : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Edge3D)
    std::vector<std::uint32_t> vertexIndices;
};

// Triangles (three indices each), strips and fans over the vertex buffer of
// the enclosing polygonal representation.
class CATCGRSchema_Face : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Face)
    std::vector<CATCGRSchema_IndexList> triangles;
    std::vector<CATCGRSchema_IndexList> strips;
    std::vector<CATCGRSchema_IndexList> fans;
    std::optional<CATCGRSchema_Normal> normal;
    CATCGRSchema_Ptr<CATCGRSchema_SurfaceAttributes> surfaceAttributes;
};

// The base of the primitive sets: their primitives. It has no visitor pair.
class CATCGRSchema_PrimitiveSet : public CATCGRSchema_Entity
{
public:
    std::vector<CATCGRSchema_EntityHandle> primitives;
};

// A level of detail's set of faces.
class CATCGRSchema_Faces : public CATCGRSchema_PrimitiveSet
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Faces)
};

// Primitives under one attribute set.
class CATCGRSchema_SimplePrimitiveSet : public CATCGRSchema_PrimitiveSet
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_SimplePrimitiveSet)
    CATCGRSchema_Ptr<CATCGRSchema_GraphicAttributeSet> attributeSet;
};

// Primitives with one attribute set each, at the same index.
class CATCGRSchema_ExtendedPrimitiveSet : public CATCGRSchema_PrimitiveSet
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_ExtendedPrimitiveSet)
    std::vector<CATCGRSchema_Ptr<CATCGRSchema_GraphicAttributeSet>> attributeSets;
};

class CATCGRSchema_Fixed3DArrowGP : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Fixed3DArrowGP)
};

class CATCGRSchema_Fixed3D2ArrowGP : public CATCGRSchema_Fixed3DArrowGP
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Fixed3D2ArrowGP)
};

class CATCGRSchema_FixedPlaneGP : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_FixedPlaneGP)
};

class CATCGRSchema_Line3D : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Line3D)
    std::vector<CATCGRSchema_Point> vertices;
};

class CATCGRSchema_Line3DGP : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Line3DGP)
    std::vector<CATCGRSchema_Point> vertices;
};

class CATCGRSchema_Line3DRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Line3DRep)
    CATCGRSchema_Ptr<CATCGRSchema_Line3DGP> child;
};

class CATCGRSchema_Marker3D : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Marker3D)
    CATCGRSchema_Point position{};
};

class CATCGRSchema_Marker3DGP : public CATCGRSchema_Marker3D
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Marker3DGP)
};

class CATCGRSchema_MonoWireRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_MonoWireRep)
    std::vector<CATCGRSchema_Ptr<CATCGRSchema_Line3DGP>> lines;
    std::vector<CATCGRSchema_Ptr<CATCGRSchema_Marker3DGP>> markers;
};

class CATCGRSchema_Point3DRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_Point3DRep)
    CATCGRSchema_Ptr<CATCGRSchema_Marker3DGP> child;
};

// Positions and normals; the number of positions is the vertex count the
// indices of the enclosing representation refer to.
class CATCGRSchema_VertexBuffer : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_VertexBuffer)
    std::deque<CATCGRSchema_Point> positions;
    std::deque<CATCGRSchema_Normal> normals;
};

class CATCGRSchema_PolygonalLOD : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_PolygonalLOD)
    double levelValue = 1.0;
    std::vector<CATCGRSchema_Ptr<CATCGRSchema_Faces>> faceSets;
};

// A triangulated surface: its base record, its vertex buffer (null when the
// record has none), its primitive sets (a null entry for a set of unknown
// kind) and levels of detail. `attachment` holds the surface attributes of
// a 3DXML representation; no CATIA V5 record fills it.
class CATCGRSchema_PolygonalRep : public CATCGRSchema_Entity
{
public:
    FERROX_CGR_ACCEPT(CATCGRSchema_PolygonalRep)
    CATCGRSchema_Ptr<CATCGRSchema_BagRepBase> base;
    CATCGRSchema_Ptr<CATCGRSchema_VertexBuffer> vertexBuffer;
    std::vector<CATCGRSchema_EntityHandle> primitiveSets;
    std::vector<CATCGRSchema_Ptr<CATCGRSchema_PolygonalLOD>> levelsOfDetail;
    CATCGRSchema_EntityHandle attachment;
};

#undef FERROX_CGR_ACCEPT

} // namespace ferrox::internal
