/*
 * Implements the walk order of the tessellation tree, one Accept per entity class. Two macros
 * generate the bodies, one for leaves and one for entities with children, and two helpers pass the
 * visitor on to a single child or a list. The calls recurse depth first on the stack, as deep as
 * the tree. The order of the helper calls in each entry is the order visitors see, so changing it
 * changes what they may rely on.
 */
#include "cgr/CATCGRSchema_Entities.h"

namespace ferrox::internal {

namespace {

// A template because children are held both as general entity handles and as pointers to a
// particular class. The reference avoids a change of the intrusive reference count at each step.
template <class Child>
void AcceptChild(const Child& child, CATBase_CGREntityVisitor& visitor)
{
    // Null is a normal value, for example a primitive set of unknown kind or a missing vertex
    // buffer; it is passed over and the visitor is not told.
    if (child) {
        // Accept is virtual, so the child's actual class picks the callback, whatever type the
        // pointer has.
        child->Accept(visitor);
    }
}

// Keeps the stored order and does nothing for an empty list.
template <class List>
void AcceptList(const List& children, CATBase_CGREntityVisitor& visitor)
{
    for (const auto& child : children) {
        AcceptChild(child, visitor);
    }
}

} // namespace

// Entities without children: enter and leave, the result ignored.
#define FERROX_CGR_LEAF(Name)                                                                                        \
    void Name::Accept(CATBase_CGREntityVisitor& visitor) const                                                       \
    {                                                                                                                \
        visitor.VisitEnter(*this);                                                                                   \
        visitor.VisitLeave(*this);                                                                                   \
    }

// Entities with children: `Children` runs only when enter returns true.
#define FERROX_CGR_NODE(Name, Children)                                                                              \
    void Name::Accept(CATBase_CGREntityVisitor& visitor) const                                                       \
    {                                                                                                                \
        if (visitor.VisitEnter(*this)) {                                                                             \
            Children;                                                                                                \
        }                                                                                                            \
        visitor.VisitLeave(*this);                                                                                   \
    }

// In each generated body the type of *this is the named class, which selects its own overload; a
// derived class left out of this table would be visited as its base. Cylinder3DRep and BagRepBase
// are leaves although they hold pointers, so visitors read those members themselves.
FERROX_CGR_LEAF(CATCGRSchema_RGBAColor)
FERROX_CGR_LEAF(CATCGRSchema_GraphicAttributeSet)
FERROX_CGR_LEAF(CATCGRSchema_BagRepBase)
FERROX_CGR_LEAF(CATCGRSchema_CylinderGP3D)
FERROX_CGR_LEAF(CATCGRSchema_Cylinder3DRep)
FERROX_CGR_LEAF(CATCGRSchema_BoundingGP3D)
FERROX_CGR_LEAF(CATCGRSchema_2DTo3DRep)
FERROX_CGR_LEAF(CATCGRSchema_Edge3D)
FERROX_CGR_LEAF(CATCGRSchema_Fixed3DArrowGP)
FERROX_CGR_LEAF(CATCGRSchema_Fixed3D2ArrowGP)
FERROX_CGR_LEAF(CATCGRSchema_FixedPlaneGP)
FERROX_CGR_LEAF(CATCGRSchema_Line3D)
FERROX_CGR_LEAF(CATCGRSchema_Line3DGP)
FERROX_CGR_LEAF(CATCGRSchema_Marker3D)
FERROX_CGR_LEAF(CATCGRSchema_Marker3DGP)
FERROX_CGR_LEAF(CATCGRSchema_VertexBuffer)

FERROX_CGR_NODE(CATCGRSchema_SurfaceAttributes, AcceptChild(color, visitor))
FERROX_CGR_NODE(CATCGRSchema_Representation, AcceptChild(child, visitor))
FERROX_CGR_NODE(CATCGRSchema_Axis3DSystemRep, AcceptChild(child, visitor))
FERROX_CGR_NODE(CATCGRSchema_Line3DRep, AcceptChild(child, visitor))
FERROX_CGR_NODE(CATCGRSchema_Point3DRep, AcceptChild(child, visitor))
FERROX_CGR_NODE(CATCGRSchema_BagRep, AcceptList(children, visitor))
FERROX_CGR_NODE(CATCGRSchema_BagRepWithToleranceScale, AcceptList(children, visitor))
FERROX_CGR_NODE(CATCGRSchema_Filter3DBagRep, AcceptList(children, visitor))
FERROX_CGR_NODE(CATCGRSchema_Semantic3DBagRep, AcceptList(children, visitor))
FERROX_CGR_NODE(CATCGRSchema_Vis3DFixedSizeNodeGroupRep, AcceptList(children, visitor))
FERROX_CGR_NODE(CATCGRSchema_Custom3DRep, AcceptList(children, visitor))
FERROX_CGR_NODE(CATCGRSchema_Faces, AcceptList(primitives, visitor))
FERROX_CGR_NODE(CATCGRSchema_SimplePrimitiveSet, AcceptList(primitives, visitor); AcceptChild(attributeSet, visitor))
FERROX_CGR_NODE(CATCGRSchema_ExtendedPrimitiveSet,
                AcceptList(primitives, visitor); AcceptList(attributeSets, visitor))
FERROX_CGR_NODE(CATCGRSchema_Face, AcceptChild(surfaceAttributes, visitor))
FERROX_CGR_NODE(CATCGRSchema_MonoWireRep, AcceptList(lines, visitor); AcceptList(markers, visitor))
FERROX_CGR_NODE(CATCGRSchema_PolygonalLOD, AcceptList(faceSets, visitor))
FERROX_CGR_NODE(CATCGRSchema_PolygonalRep, AcceptChild(vertexBuffer, visitor); AcceptList(primitiveSets, visitor);
                AcceptList(levelsOfDetail, visitor); AcceptChild(attachment, visitor))

#undef FERROX_CGR_LEAF
#undef FERROX_CGR_NODE

} // namespace ferrox::internal
