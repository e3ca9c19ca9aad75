/*
 * Turns record bodies into entities through overloads picked by the static type of the entity
 * argument. A record that extends another can therefore read the shared part by passing itself
 * cast to the base class. The source acts as one cursor for all the calls, so fields have to be
 * consumed in stream order, even those that are not kept, or what follows is misread. The context
 * supplies the stream kind, the version and the saved entities. Below a polygonal representation
 * it also gives the vertex count that sets index widths, so faces and edges depend on which
 * context they receive.
 */
#pragma once

#include <vector>

#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRSource.h"

namespace ferrox::internal {

// The record bodies of the tessellation classes, one per class that has a
// record. The records carry no lengths: every count read is checked
// against the bits left before anything is reserved, and a negative count
// refuses the payload ("CGR <record>: negative count"; "CGR <record>:
// count exceeds the payload").
class CATRM_CGRRecords
{
public:
    // When the stored indices fall short of what the groups need, the face is left with at most
    // its normal, and the cursor still ends up behind the record.
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Face& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Edge3D& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Line3D& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Marker3D& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Line3DGP& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Marker3DGP& entity, CATRM_CGRDriverContext& context);
    // Only moves the cursor; nothing is written to the entity.
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Fixed3DArrowGP& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_FixedPlaneGP& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_BagRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Custom3DRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Cylinder3DRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Line3DRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Point3DRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Fixed3D2ArrowGP& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_MonoWireRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_2DTo3DRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Semantic3DBagRep& entity, CATRM_CGRDriverContext& context);
    // The vertex buffer is read first, because its size sets the widths used in the levels of
    // detail and primitive sets.
    static void Read(CATRM_UVRSource& source, CATCGRSchema_PolygonalRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Filter3DBagRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Axis3DSystemRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_BagRepWithToleranceScale& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Vis3DFixedSizeNodeGroupRep& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_BagRepBase& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_BoundingGP3D& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_CylinderGP3D& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_GraphicAttributeSet& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_RGBAColor& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_Representation& entity, CATRM_CGRDriverContext& context);
    static void Read(CATRM_UVRSource& source, CATCGRSchema_VertexBuffer& entity, CATRM_CGRDriverContext& context);
    // Adds one face set holding a single face.
    static void Read(CATRM_UVRSource& source, CATCGRSchema_PolygonalLOD& entity, CATRM_CGRDriverContext& context);
    // One attribute set applies to the whole list of primitives.
    static void Read(CATRM_UVRSource& source, CATCGRSchema_SimplePrimitiveSet& entity, CATRM_CGRDriverContext& context);
    // Each primitive has its own attribute set, matched by index.
    static void Read(CATRM_UVRSource& source, CATCGRSchema_ExtendedPrimitiveSet& entity, CATRM_CGRDriverContext& context);
};

// The primitive list of the two primitive-set records: an unused encoded
// integer, a count, then that many coded records (a null entry for a code
// without driver).
class CATRM_CGRPrimitiveSetDriver
{
public:
    // The result has as many entries as the count read. A null entry keeps its place, so later
    // primitives still line up with their attribute sets in the extended record.
    std::vector<CATCGRSchema_EntityHandle> ParseEntities(CATRM_UVRSource& source,
                                                         CATRM_CGRDriverContext& context) const;
};

} // namespace ferrox::internal
