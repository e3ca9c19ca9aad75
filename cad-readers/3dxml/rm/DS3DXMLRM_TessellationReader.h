#pragma once

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_XMLNode.h"
#include "rm/DS3DXMLRM_XmlDriverContext.h"
#include "schema/DS3DXMLSchema_CGREntities.h"

namespace ferrox::internal {

// Reads the root element of an XML representation entry into a CGR
// representation whose child is the tessellation tree. A child is a bag or a polygonal representation by its
// xsi:type first, then by its element name ("BagRepType",
// "PolygonalRepType"); the representation's root is its first such child.
// Inside a polygonal representation the first child of each type counts:
// "VertexBuffer" (its "Positions" and "Normals" texts), "Faces" (its "Face"
// children with the index groups of "triangles", "strips" and "fans", cut
// at commas, and their "SurfaceAttributes" colour) and "Edges" as the
// primitive sets in that order, "SurfaceAttributes" as the attachment; every
// level of detail ("PolygonalLOD") with all its "Faces". A colour is read from an
// "RGBAColorType" child whose xsi:type is "RGBAColorType". Elements of no
// known type are named in a warning, once per name and entry; material
// references are passed over silently (the conversion reads colours only).
class DS3DXMLRM_TessellationReader {
public:
  static boost::intrusive_ptr<CATCGRSchema_Representation> Read(const DS3DXMLBase_XMLNode& root,
                                                                 DS3DXMLRM_XmlDriverContext& context);

  // A tessellation element met outside a representation entry (a child of a
  // document's material reference): a material reference, registered under
  // its "id", or a bag or polygonal representation; null, silently, for any
  // other element.
  static CATCGRSchema_EntityHandle ReadOutsideRepresentation(const DS3DXMLBase_XMLNode& element,
                                                             DS3DXMLRM_XmlDriverContext& context);
  // Whether the element's xsi:type or name is one of the tessellation keys
  // ("BagRepType", "CATMatReference", "Edges", "Face", "Faces",
  // "LineAttributes", "PolygonalLOD", "PolygonalRepType", "Polyline",
  // "RGBAColorType", "VertexBuffer", "XMLRepresentation",
  // "SurfaceAttributes").
  static bool IsKnown(const DS3DXMLBase_XMLNode& element);
};

}  // namespace ferrox::internal
