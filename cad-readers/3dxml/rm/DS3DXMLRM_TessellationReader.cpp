#include "rm/DS3DXMLRM_TessellationReader.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "rm/DS3DXMLRM_NumberLists.h"
#include "rm/DS3DXMLRM_SurfaceAttributesLinkResolver.h"
#include "rm/DS3DXMLRM_XmlAtomicParser.h"
#include "rm/DS3DXMLRM_TypedChildren.h"
#include "rm/DS3DXMLRM_XmlParserHelper.h"

namespace ferrox::internal {

namespace {

constexpr const char* BagKey = "BagRepType";
constexpr const char* PolygonalRepKey = "PolygonalRepType";
constexpr const char* MaterialReferenceKey = "CATMatReference";
// The child of surface attributes that names their material.
constexpr const char* MaterialApplicationKey = "MaterialApplication";

template <class T>
using Ptr = CATCGRSchema_Ptr<T>;

// The first child element of the type, or a null node.
DS3DXMLBase_XMLNode FindChildOfType(const DS3DXMLBase_XMLNode& node, const std::string& type) {
  for (const DS3DXMLBase_XMLNode& child : node.GetAllChildren("")) {
    if (IsOfType(child, type)) return child;
  }
  return {};
}

// The colour of an element of type "RGBAColorType"; null for a null node.
Ptr<CATCGRSchema_RGBAColor> ReadColor(const DS3DXMLBase_XMLNode& element) {
  if (element.IsNull()) return {};
  Ptr<CATCGRSchema_RGBAColor> color(new CATCGRSchema_RGBAColor());
  DS3DXMLRM_XmlParserHelper::Parse(element, *color);
  return color;
}

// The surface attributes of an attributes element, with the colour of its
// first "RGBAColorType" child; null for a null node. The "id" of the
// "MaterialId" of its material child is the link text of its material,
// resolved once every entry is read (the material may come later).
Ptr<CATCGRSchema_SurfaceAttributes> ReadSurfaceAttributes(const DS3DXMLBase_XMLNode& attributes,
                                                          DS3DXMLRM_XmlDriverContext& context) {
  if (attributes.IsNull()) return {};
  Ptr<CATCGRSchema_SurfaceAttributes> result(new CATCGRSchema_SurfaceAttributes());
  const DS3DXMLBase_XMLNode application = attributes.GetFirstChild(MaterialApplicationKey);
  const DS3DXMLBase_XMLNode materialId = application.IsNull() ? application : application.GetFirstChild("MaterialId");
  if (!materialId.IsNull()) {
    DS3DXMLRM_URN urn = context.MakeCurrentFileURN();
    DS3DXMLRM_XmlParserHelper::Parse(materialId.AttributeValue("id"), urn);
    context.AddLinkResolver(std::make_unique<DS3DXMLRM_SurfaceAttributesLinkResolver>(result, urn));
  }
  result->color = ReadColor(FindChildOfType(attributes, "RGBAColorType"));
  return result;
}

Ptr<CATCGRSchema_Face> ReadFace(const DS3DXMLBase_XMLNode& element, DS3DXMLRM_XmlDriverContext& context) {
  Ptr<CATCGRSchema_Face> face(new CATCGRSchema_Face());
  ReadIndexGroups(element.AttributeValue("triangles"), ',', face->triangles);
  ReadIndexGroups(element.AttributeValue("strips"), ',', face->strips);
  ReadIndexGroups(element.AttributeValue("fans"), ',', face->fans);
  face->surfaceAttributes = ReadSurfaceAttributes(FindChildOfType(element, "SurfaceAttributes"), context);
  return face;
}

// The "Face" children of a faces element, in document order.
Ptr<CATCGRSchema_Faces> ReadFaces(const DS3DXMLBase_XMLNode& element, DS3DXMLRM_XmlDriverContext& context) {
  Ptr<CATCGRSchema_Faces> faces(new CATCGRSchema_Faces());
  const std::vector<DS3DXMLBase_XMLNode> children = element.GetAllChildren("");
  faces->primitives.reserve(children.size());
  for (const DS3DXMLBase_XMLNode& child : children) {
    if (IsOfType(child, "Face")) faces->primitives.push_back(ReadFace(child, context));
  }
  return faces;
}

Ptr<CATCGRSchema_LineAttributes> ReadLineAttributes(const DS3DXMLBase_XMLNode& element) {
  Ptr<CATCGRSchema_LineAttributes> attributes(new CATCGRSchema_LineAttributes());
  attributes->lineType = element.AttributeValue("lineType");
  const std::string thickness = element.AttributeValue("thickness");
  boost::string_view view(thickness);
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  if (!view.empty()) DS3DXMLRM_XmlParserHelper::Parse(view, attributes->thickness);
  const DS3DXMLBase_XMLNode color = FindChildOfType(element, "RGBAColorType");
  if (!color.IsNull()) attributes->color = ReadColor(color);
  return attributes;
}

// An edge set: the first "LineAttributes" child and every "Polyline" child
// in document order, with the vertices of its "vertices" text.
Ptr<CATCGRSchema_Edges> ReadEdges(const DS3DXMLBase_XMLNode& element) {
  Ptr<CATCGRSchema_Edges> edges(new CATCGRSchema_Edges());
  const DS3DXMLBase_XMLNode attributes = FindChildOfType(element, "LineAttributes");
  if (!attributes.IsNull()) edges->lineAttributes = ReadLineAttributes(attributes);
  for (const DS3DXMLBase_XMLNode& child : element.GetAllChildren("")) {
    if (!IsOfType(child, "Polyline")) continue;
    Ptr<CATCGRSchema_Polyline> polyline(new CATCGRSchema_Polyline());
    std::deque<CATCGRSchema_Point> vertices;
    ReadPointList(child.AttributeValue("vertices"), vertices);
    polyline->vertices.assign(vertices.begin(), vertices.end());
    edges->polylines.push_back(std::move(polyline));
  }
  return edges;
}

// A polygonal representation: its vertex buffer, every faces set and then
// every edge set as primitive sets (each in document order, each with its
// own attributes: exporters write one faces set per colour), its levels of
// detail with all their faces sets, and its surface attributes as its
// attachment.
Ptr<CATCGRSchema_PolygonalRep> ReadPolygonalRep(const DS3DXMLBase_XMLNode& element,
                                                DS3DXMLRM_XmlDriverContext& context) {
  Ptr<CATCGRSchema_PolygonalRep> rep(new CATCGRSchema_PolygonalRep());
  const DS3DXMLBase_XMLNode buffer = FindChildOfType(element, "VertexBuffer");
  if (!buffer.IsNull()) {
    rep->vertexBuffer = new CATCGRSchema_VertexBuffer();
    const DS3DXMLBase_XMLNode positions = buffer.GetFirstChild("Positions");
    if (!positions.IsNull()) ReadPointList(positions.Value(), rep->vertexBuffer->positions);
    const DS3DXMLBase_XMLNode normals = buffer.GetFirstChild("Normals");
    if (!normals.IsNull()) ReadPointList(normals.Value(), rep->vertexBuffer->normals);
  }
  const std::vector<DS3DXMLBase_XMLNode> children = element.GetAllChildren("");
  for (const DS3DXMLBase_XMLNode& child : children) {
    if (IsOfType(child, "Faces")) rep->primitiveSets.push_back(ReadFaces(child, context));
  }
  for (const DS3DXMLBase_XMLNode& child : children) {
    if (IsOfType(child, "Edges")) rep->primitiveSets.push_back(ReadEdges(child));
  }
  for (const DS3DXMLBase_XMLNode& child : children) {
    if (!IsOfType(child, "PolygonalLOD")) continue;
    Ptr<CATCGRSchema_PolygonalLOD> level(new CATCGRSchema_PolygonalLOD());
    const std::string accuracy = child.AttributeValue("accuracy");
    boost::string_view view(accuracy);
    if (!view.empty()) DS3DXMLRM_XmlParserHelper::Parse(view, level->levelValue);
    for (const DS3DXMLBase_XMLNode& set : child.GetAllChildren("")) {
      if (IsOfType(set, "Faces")) level->faceSets.push_back(ReadFaces(set, context));
    }
    rep->levelsOfDetail.push_back(std::move(level));
  }
  rep->attachment = ReadSurfaceAttributes(FindChildOfType(element, "SurfaceAttributes"), context);
  return rep;
}

bool IsMaterialReference(const DS3DXMLBase_XMLNode& element) {
  return element.AttributeValue("xsi:type") == MaterialReferenceKey || element.Name() == MaterialReferenceKey;
}

// A named material reference, registered under its "id" as a link target.
Ptr<CATCGRSchema_CATMatReference> ReadMaterialReference(const DS3DXMLBase_XMLNode& element,
                                                        DS3DXMLRM_XmlDriverContext& context) {
  Ptr<CATCGRSchema_CATMatReference> material(new CATCGRSchema_CATMatReference());
  material->name = element.AttributeValue("name");
  unsigned long id = DS3DXMLRM_XmlDriverContext::UndefinedId();
  DS3DXMLRM_XmlAtomicParser::Parse(element.AttributeValue("id"), id);
  if (id != DS3DXMLRM_XmlDriverContext::UndefinedId()) context.AddToEntitiesMap(id, *material);
  return material;
}

// A bag or a polygonal representation read from the element, or null. The
// recursion through nested bags is bounded by the document's own nesting,
// which its parse limits.
CATCGRSchema_EntityHandle ReadNode(const DS3DXMLBase_XMLNode& element, DS3DXMLRM_XmlDriverContext& context) {
  const std::string type = element.AttributeValue("xsi:type");
  const std::string name = element.Name();
  auto is = [&](const char* key) { return type == key || (type != BagKey && type != PolygonalRepKey && name == key); };
  if (is(BagKey)) {
    Ptr<CATCGRSchema_BagRep> bag(new CATCGRSchema_BagRep());
    for (const DS3DXMLBase_XMLNode& child : element.GetAllChildren("")) {
      if (CATCGRSchema_EntityHandle member = ReadNode(child, context)) bag->children.push_back(std::move(member));
    }
    return bag;
  }
  if (is(PolygonalRepKey)) return ReadPolygonalRep(element, context);
  if (IsMaterialReference(element)) {
    // Inside a representation a material reference is no node of the tree;
    // the entry's kept entities hold it, so links to it stay valid as long as
    // the model.
    ReadMaterialReference(element, context);
    return {};
  }
  context.WarnUnread(name, type);
  return {};
}

// The keys of the tessellation elements, by element name or xsi:type.
bool IsTessellationKey(const std::string& key) {
  static const std::unordered_set<std::string> keys = {
      "BagRepType",     "CATMatReference", "Edges",      "Face",         "Faces",
      "LineAttributes", "PolygonalLOD",    "PolygonalRepType", "Polyline", "RGBAColorType",
      "VertexBuffer",   "XMLRepresentation", "SurfaceAttributes"};
  return keys.count(key) != 0;
}

}  // namespace

CATCGRSchema_EntityHandle DS3DXMLRM_TessellationReader::ReadOutsideRepresentation(
    const DS3DXMLBase_XMLNode& element, DS3DXMLRM_XmlDriverContext& context) {
  if (IsMaterialReference(element)) return ReadMaterialReference(element, context);
  const std::string type = element.AttributeValue("xsi:type");
  if (type == BagKey || type == PolygonalRepKey || element.Name() == BagKey || element.Name() == PolygonalRepKey) {
    return ReadNode(element, context);
  }
  return {};
}

bool DS3DXMLRM_TessellationReader::IsKnown(const DS3DXMLBase_XMLNode& element) {
  return IsTessellationKey(element.AttributeValue("xsi:type")) || IsTessellationKey(element.Name());
}

boost::intrusive_ptr<CATCGRSchema_Representation> DS3DXMLRM_TessellationReader::Read(
    const DS3DXMLBase_XMLNode& root, DS3DXMLRM_XmlDriverContext& context) {
  boost::intrusive_ptr<CATCGRSchema_Representation> representation(new CATCGRSchema_Representation());
  for (const DS3DXMLBase_XMLNode& child : root.GetAllChildren("")) {
    CATCGRSchema_EntityHandle node = ReadNode(child, context);
    if (node && !representation->child) representation->child = std::move(node);
  }
  return representation;
}

}  // namespace ferrox::internal
