#include "rm/DS3DXMLRM_TessellationReader.h"

#include <optional>
#include <string>

#include "rm/DS3DXMLRM_NumberLists.h"
#include "rm/DS3DXMLRM_TypedChildren.h"
#include "rm/DS3DXMLRM_XmlParserHelper.h"

namespace ferrox::internal {

namespace {

constexpr const char* BagKey = "BagRepType";
constexpr const char* PolygonalRepKey = "PolygonalRepType";
// Elements of the tessellation schema that the conversion does not need.
constexpr const char* MaterialReferenceKey = "CATMatReference";

// The first child element of the type, or a null node.
DS3DXMLBase_XMLNode FindChildOfType(const DS3DXMLBase_XMLNode& node, const std::string& type) {
  for (const DS3DXMLBase_XMLNode& child : node.GetAllChildren("")) {
    if (IsOfType(child, type)) return child;
  }
  return {};
}

// The colour of the first "RGBAColorType" child of an attributes element.
std::optional<DS3DXMLSchema_RGBAColor> ReadAttributesColor(const DS3DXMLBase_XMLNode& attributes) {
  if (attributes.IsNull()) return std::nullopt;
  const DS3DXMLBase_XMLNode child = FindChildOfType(attributes, "RGBAColorType");
  if (child.IsNull()) return std::nullopt;
  DS3DXMLSchema_RGBAColor color;
  DS3DXMLRM_XmlParserHelper::Parse(child, color);
  return color;
}

void ReadFace(const DS3DXMLBase_XMLNode& element, DS3DXMLSchema_TessFace& face) {
  ReadIndexGroups(element.AttributeValue("triangles"), ',', face.triangles);
  ReadIndexGroups(element.AttributeValue("strips"), ',', face.strips);
  ReadIndexGroups(element.AttributeValue("fans"), ',', face.fans);
  face.color = ReadAttributesColor(FindChildOfType(element, "SurfaceAttributes"));
}

void ReadPolygonalRep(const DS3DXMLBase_XMLNode& element, DS3DXMLSchema_TessPolygonalRep& rep) {
  const DS3DXMLBase_XMLNode buffer = FindChildOfType(element, "VertexBuffer");
  if (!buffer.IsNull()) {
    rep.hasVertexBuffer = true;
    const DS3DXMLBase_XMLNode positions = buffer.GetFirstChild("Positions");
    if (!positions.IsNull()) {
      const std::string text = positions.Value();
      ReadPointList(text, rep.positions);
    }
  }
  const DS3DXMLBase_XMLNode faces = FindChildOfType(element, "Faces");
  if (!faces.IsNull()) {
    rep.hasFaces = true;
    const std::vector<DS3DXMLBase_XMLNode> children = faces.GetAllChildren("");
    rep.faces.reserve(children.size());
    for (const DS3DXMLBase_XMLNode& child : children) {
      if (!IsOfType(child, "Face")) continue;
      rep.faces.emplace_back();
      ReadFace(child, rep.faces.back());
    }
  }
  rep.hasEdges = !FindChildOfType(element, "Edges").IsNull();
  rep.color = ReadAttributesColor(FindChildOfType(element, "SurfaceAttributes"));
  for (const DS3DXMLBase_XMLNode& child : element.GetAllChildren("")) {
    if (!IsOfType(child, "PolygonalLOD")) continue;
    ++rep.levelsOfDetail;
    for (const DS3DXMLBase_XMLNode& set : child.GetAllChildren("")) {
      if (!IsOfType(set, "Faces")) continue;
      for (const DS3DXMLBase_XMLNode& face : set.GetAllChildren("")) rep.facesInLevelsOfDetail += IsOfType(face, "Face");
    }
  }
}

// A bag or a polygonal representation read from the element, or none. The
// recursion through nested bags is bounded by the document's own nesting,
// which its parse limits.
std::optional<DS3DXMLSchema_TessNode> ReadNode(const DS3DXMLBase_XMLNode& element,
                                               DS3DXMLRM_XmlDriverContext& context) {
  const std::string type = element.AttributeValue("xsi:type");
  const std::string name = element.Name();
  auto is = [&](const char* key) { return type == key || (type != BagKey && type != PolygonalRepKey && name == key); };
  DS3DXMLSchema_TessNode node;
  if (is(BagKey)) {
    node.kind = DS3DXMLSchema_TessNode::Kind::Bag;
    for (const DS3DXMLBase_XMLNode& child : element.GetAllChildren("")) {
      if (auto member = ReadNode(child, context)) node.members.push_back(std::move(*member));
    }
    return node;
  }
  if (is(PolygonalRepKey)) {
    node.kind = DS3DXMLSchema_TessNode::Kind::PolygonalRep;
    ReadPolygonalRep(element, node.polygonalRep);
    return node;
  }
  if (type != MaterialReferenceKey && name != MaterialReferenceKey) context.WarnUnread(name, type);
  return std::nullopt;
}

}  // namespace

boost::intrusive_ptr<DS3DXMLSchema_Tessellation> DS3DXMLRM_TessellationReader::Read(
    const DS3DXMLBase_XMLNode& root, DS3DXMLRM_XmlDriverContext& context) {
  boost::intrusive_ptr<DS3DXMLSchema_Tessellation> tessellation(new DS3DXMLSchema_Tessellation());
  for (const DS3DXMLBase_XMLNode& child : root.GetAllChildren("")) {
    auto node = ReadNode(child, context);
    if (node && !tessellation->root) tessellation->root = std::move(*node);
  }
  return tessellation;
}

}  // namespace ferrox::internal
