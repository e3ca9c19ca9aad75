/*
 * Lets an operation over a CGR tessellation tree be written outside the entity classes, by double
 * dispatch: an entity's Accept calls the VisitEnter overload for its own class, walks its children
 * if told to, then calls VisitLeave. The abstract interface fixes the set of classes a visitor can
 * meet, and the template built on it gives each callback a default body, so a concrete visitor
 * writes only the ones it needs. Neither class holds data, so whatever must be remembered between
 * callbacks, such as the current placement or vertex buffer, belongs to the derived visitor.
 */
#pragma once

namespace ferrox::internal {

class CATCGRSchema_2DTo3DRep;
class CATCGRSchema_Axis3DSystemRep;
class CATCGRSchema_BagRep;
class CATCGRSchema_BagRepBase;
class CATCGRSchema_BagRepWithToleranceScale;
class CATCGRSchema_BoundingGP3D;
class CATCGRSchema_CATMatReference;
class CATCGRSchema_CylinderGP3D;
class CATCGRSchema_Cylinder3DRep;
class CATCGRSchema_Custom3DRep;
class CATCGRSchema_Edge3D;
class CATCGRSchema_Edges;
class CATCGRSchema_ExtendedPrimitiveSet;
class CATCGRSchema_Face;
class CATCGRSchema_Faces;
class CATCGRSchema_Filter3DBagRep;
class CATCGRSchema_Fixed3DArrowGP;
class CATCGRSchema_Fixed3D2ArrowGP;
class CATCGRSchema_FixedPlaneGP;
class CATCGRSchema_GraphicAttributeSet;
class CATCGRSchema_Line3D;
class CATCGRSchema_Line3DGP;
class CATCGRSchema_Line3DRep;
class CATCGRSchema_LineAttributes;
class CATCGRSchema_Marker3D;
class CATCGRSchema_Marker3DGP;
class CATCGRSchema_MonoWireRep;
class CATCGRSchema_Point3DRep;
class CATCGRSchema_PolygonalLOD;
class CATCGRSchema_PolygonalRep;
class CATCGRSchema_Polyline;
class CATCGRSchema_Representation;
class CATCGRSchema_RGBAColor;
class CATCGRSchema_Semantic3DBagRep;
class CATCGRSchema_SimplePrimitiveSet;
class CATCGRSchema_SurfaceAttributes;
class CATCGRSchema_Vis3DFixedSizeNodeGroupRep;
class CATCGRSchema_VertexBuffer;

// The walk over a tessellation tree: one pair per entity class, enter
// (true: visit the entity's children too) and leave, in a fixed order. The
// 3DXML reader's own classes (material references, edge sets, line
// attributes, polylines) have their pairs here too; no CATIA V5 record
// creates them.
class CATBase_CGREntityVisitor
{
public:
    // Lets a concrete visitor be destroyed through a pointer to this interface.
    virtual ~CATBase_CGREntityVisitor() = default;

    // The callbacks are pure, so a pair added for a new entity class also needs bodies in
    // CATBase_CGRVoidEntityVisitor; without them the visitors derived from it stay abstract and
    // cannot be instantiated.
    virtual bool VisitEnter(const CATCGRSchema_2DTo3DRep& entity) = 0;
    // Leave is called even when enter returned false. A visitor that pushes state in enter and
    // pops it in leave must therefore push before deciding the result, or the pop has no matching
    // push.
    virtual void VisitLeave(const CATCGRSchema_2DTo3DRep& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Axis3DSystemRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Axis3DSystemRep& entity) = 0;
    // A bag's placement applies to what is walked between its enter and leave, so nested bags suit
    // a stack of matrices. The walk keeps no record of visited entities: a child shared by two
    // bags is entered twice, once under each placement.
    virtual bool VisitEnter(const CATCGRSchema_BagRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_BagRep& entity) = 0;
    // Not the base of CATCGRSchema_BagRep. A polygonal representation does not pass its base
    // record to the visitor, so its attributes and identifier have to be read from the entity's
    // base member in the PolygonalRep callback.
    virtual bool VisitEnter(const CATCGRSchema_BagRepBase& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_BagRepBase& entity) = 0;
    // This class derives from CATCGRSchema_BagRep but its Accept selects this overload. A visitor
    // that handles placements in the BagRep pair alone misses the placement of this bag, and
    // likewise those of the Filter3D, Semantic3D and Vis3DFixedSizeNodeGroup bags.
    virtual bool VisitEnter(const CATCGRSchema_BagRepWithToleranceScale& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_BagRepWithToleranceScale& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_BoundingGP3D& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_BoundingGP3D& entity) = 0;
    // The walk through surface attributes visits their colour only, not the material they point
    // to; a visitor that wants the material reads that pointer in the SurfaceAttributes callback.
    virtual bool VisitEnter(const CATCGRSchema_CATMatReference& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_CATMatReference& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_CylinderGP3D& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_CylinderGP3D& entity) = 0;
    // The result has no effect here, because the walk treats this class as a leaf. A visitor that
    // needs the cylinders loops over them inside the callback.
    virtual bool VisitEnter(const CATCGRSchema_Cylinder3DRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Cylinder3DRep& entity) = 0;
    // The children are walked but their attribute sets are not, so the sets are matched to
    // children by index from here.
    virtual bool VisitEnter(const CATCGRSchema_Custom3DRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Custom3DRep& entity) = 0;
    // The indices mean nothing without the vertex buffer of the representation being walked, so a
    // visitor keeps that buffer from an earlier callback.
    virtual bool VisitEnter(const CATCGRSchema_Edge3D& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Edge3D& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Edges& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Edges& entity) = 0;
    // All primitives are walked first, then all attribute sets, and null entries are skipped
    // without a call. With three primitives and sets A, null, C, the visitor sees three primitives
    // and then two sets, so counting callbacks would give C to the second primitive. Pair them by
    // index from the entity instead.
    virtual bool VisitEnter(const CATCGRSchema_ExtendedPrimitiveSet& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_ExtendedPrimitiveSet& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Face& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Face& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Faces& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Faces& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Filter3DBagRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Filter3DBagRep& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Fixed3DArrowGP& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Fixed3DArrowGP& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Fixed3D2ArrowGP& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Fixed3D2ArrowGP& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_FixedPlaneGP& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_FixedPlaneGP& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_GraphicAttributeSet& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_GraphicAttributeSet& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Line3D& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Line3D& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Line3DGP& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Line3DGP& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Line3DRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Line3DRep& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_LineAttributes& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_LineAttributes& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Marker3D& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Marker3D& entity) = 0;
    // Derives from CATCGRSchema_Marker3D, yet arrives only through this pair; the markers of wire
    // and point representations are of this class.
    virtual bool VisitEnter(const CATCGRSchema_Marker3DGP& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Marker3DGP& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_MonoWireRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_MonoWireRep& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Point3DRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Point3DRep& entity) = 0;
    // Levels of detail are walked after the primitive sets of the same representation. A visitor
    // that gathers faces from both gets them in one run; returning false here leaves the levels
    // out.
    virtual bool VisitEnter(const CATCGRSchema_PolygonalLOD& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_PolygonalLOD& entity) = 0;
    // The children come in the order vertex buffer, primitive sets, levels of detail, attachment,
    // so the buffer is known before any index into it is met. The buffer may be null, and then no
    // VertexBuffer callback comes: clear a remembered buffer here, or the previous
    // representation's would still be in use.
    virtual bool VisitEnter(const CATCGRSchema_PolygonalRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_PolygonalRep& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Polyline& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Polyline& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Representation& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Representation& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_RGBAColor& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_RGBAColor& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Semantic3DBagRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Semantic3DBagRep& entity) = 0;
    // The attribute set is walked after the primitives it applies to. A visitor that needs it
    // while handling a primitive takes it from the entity here.
    virtual bool VisitEnter(const CATCGRSchema_SimplePrimitiveSet& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_SimplePrimitiveSet& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_SurfaceAttributes& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_SurfaceAttributes& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep& entity) = 0;
    virtual bool VisitEnter(const CATCGRSchema_VertexBuffer& entity) = 0;
    virtual void VisitLeave(const CATCGRSchema_VertexBuffer& entity) = 0;
};

// Every pair implemented: enter returns Enter, leave does nothing. Visitors
// derive from it and override the pairs they need.
template <bool Enter>
class CATBase_CGRVoidEntityVisitor : public CATBase_CGREntityVisitor
{
public:
    // With Enter true the walk reaches everything the entities pass on; with false it stops at
    // each class whose enter is not overridden. To reach a face through BagRep, PolygonalRep and
    // SimplePrimitiveSet, a false visitor must return true for all three. Overriding one overload
    // hides the others from calls made on the derived type; Accept is unaffected, since it calls
    // through the interface.
    bool VisitEnter(const CATCGRSchema_2DTo3DRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_2DTo3DRep&) override {}
    bool VisitEnter(const CATCGRSchema_Axis3DSystemRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Axis3DSystemRep&) override {}
    bool VisitEnter(const CATCGRSchema_BagRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_BagRep&) override {}
    bool VisitEnter(const CATCGRSchema_BagRepBase&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_BagRepBase&) override {}
    // Answers with Enter by itself and does not forward to the BagRep pair, so an override there
    // changes nothing for this class.
    bool VisitEnter(const CATCGRSchema_BagRepWithToleranceScale&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_BagRepWithToleranceScale&) override {}
    bool VisitEnter(const CATCGRSchema_BoundingGP3D&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_BoundingGP3D&) override {}
    bool VisitEnter(const CATCGRSchema_CATMatReference&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_CATMatReference&) override {}
    bool VisitEnter(const CATCGRSchema_CylinderGP3D&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_CylinderGP3D&) override {}
    bool VisitEnter(const CATCGRSchema_Cylinder3DRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Cylinder3DRep&) override {}
    bool VisitEnter(const CATCGRSchema_Custom3DRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Custom3DRep&) override {}
    bool VisitEnter(const CATCGRSchema_Edge3D&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Edge3D&) override {}
    bool VisitEnter(const CATCGRSchema_Edges&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Edges&) override {}
    bool VisitEnter(const CATCGRSchema_ExtendedPrimitiveSet&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_ExtendedPrimitiveSet&) override {}
    bool VisitEnter(const CATCGRSchema_Face&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Face&) override {}
    bool VisitEnter(const CATCGRSchema_Faces&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Faces&) override {}
    bool VisitEnter(const CATCGRSchema_Filter3DBagRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Filter3DBagRep&) override {}
    bool VisitEnter(const CATCGRSchema_Fixed3DArrowGP&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Fixed3DArrowGP&) override {}
    bool VisitEnter(const CATCGRSchema_Fixed3D2ArrowGP&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Fixed3D2ArrowGP&) override {}
    bool VisitEnter(const CATCGRSchema_FixedPlaneGP&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_FixedPlaneGP&) override {}
    bool VisitEnter(const CATCGRSchema_GraphicAttributeSet&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_GraphicAttributeSet&) override {}
    bool VisitEnter(const CATCGRSchema_Line3D&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Line3D&) override {}
    bool VisitEnter(const CATCGRSchema_Line3DGP&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Line3DGP&) override {}
    bool VisitEnter(const CATCGRSchema_Line3DRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Line3DRep&) override {}
    bool VisitEnter(const CATCGRSchema_LineAttributes&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_LineAttributes&) override {}
    bool VisitEnter(const CATCGRSchema_Marker3D&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Marker3D&) override {}
    bool VisitEnter(const CATCGRSchema_Marker3DGP&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Marker3DGP&) override {}
    bool VisitEnter(const CATCGRSchema_MonoWireRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_MonoWireRep&) override {}
    bool VisitEnter(const CATCGRSchema_Point3DRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Point3DRep&) override {}
    bool VisitEnter(const CATCGRSchema_PolygonalLOD&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_PolygonalLOD&) override {}
    bool VisitEnter(const CATCGRSchema_PolygonalRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_PolygonalRep&) override {}
    bool VisitEnter(const CATCGRSchema_Polyline&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Polyline&) override {}
    bool VisitEnter(const CATCGRSchema_Representation&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Representation&) override {}
    bool VisitEnter(const CATCGRSchema_RGBAColor&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_RGBAColor&) override {}
    bool VisitEnter(const CATCGRSchema_Semantic3DBagRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Semantic3DBagRep&) override {}
    bool VisitEnter(const CATCGRSchema_SimplePrimitiveSet&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_SimplePrimitiveSet&) override {}
    bool VisitEnter(const CATCGRSchema_SurfaceAttributes&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_SurfaceAttributes&) override {}
    bool VisitEnter(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep&) override {}
    // Enter makes no difference for a leaf such as this one: its callbacks run whenever its parent
    // was entered.
    bool VisitEnter(const CATCGRSchema_VertexBuffer&) override { return Enter; }
    void VisitLeave(const CATCGRSchema_VertexBuffer&) override {}
};

} // namespace ferrox::internal
