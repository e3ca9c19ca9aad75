// The drivers of the view and image entities: default views and their view
// properties, representation-image lists and representation images.
#include "rm/DS3DXMLRM_DefaultViewPropertyLinkResolver.h"
#include "rm/DS3DXMLRM_ElementKeys.h"
#include "rm/DS3DXMLRM_ReadEntity.h"
#include "rm/DS3DXMLRM_TypedChildren.h"
#include "rm/DS3DXMLRM_XMLEntityDriver.h"
#include "rm/DS3DXMLRM_XmlParserHelper.h"
#include "schema/DS3DXMLSchema_CATRepImage.h"
#include "schema/DS3DXMLSchema_CATRepresentationImage.h"
#include "schema/DS3DXMLSchema_DefaultView.h"

namespace ferrox::internal {

// Keeps the children that are default view properties by element name or xsi:type and skips the
// others without a warning. Three children of which two match append two properties, in document
// order. The element type of the children list selects the driver table that is searched, and no
// "id" is registered for what is read this way.
template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_DefaultView>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                 boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                 DS3DXMLRM_XmlDriverContext& context) const {
  ReadChildrenOfType(node, DefaultViewPropertyKey, context, static_cast<DS3DXMLSchema_DefaultView&>(*entity).children);
}

// Goes once over the children in document order, so repeated elements act one after another on the
// same property. Elements with other names are passed over silently.
template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_DefaultViewProperty>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext& context) const {
  // The unchecked cast relies on the entity coming from this same driver's CreateEntity, as
  // PasteChildOfType arranges.
  auto& property = static_cast<DS3DXMLSchema_DefaultViewProperty&>(*entity);
  std::vector<DS3DXMLRM_URN> occurrence;
  for (const DS3DXMLBase_XMLNode& child : node.GetAllChildren("")) {
    const std::string name = child.Name();
    if (name == "OccurenceId") {
      const std::vector<DS3DXMLBase_XMLNode> ids = child.GetAllChildren("id");
      // The path is built aside and then replaces the earlier one as a whole. A list of three ids
      // followed by a list of one leaves one, and a last list without "id" children leaves an
      // empty path.
      std::vector<DS3DXMLRM_URN> path;
      path.reserve(ids.size());
      for (const DS3DXMLBase_XMLNode& id : ids) {
        // The URN starts with the current entry's name and id 0, so whatever the parse leaves
        // untouched keeps these values.
        DS3DXMLRM_URN urn = context.MakeCurrentFileURN();
        DS3DXMLRM_XmlParserHelper::Parse(id.Value(), urn);
        path.push_back(std::move(urn));
      }
      occurrence = std::move(path);  // the last list wins
    } else if (name == "GraphicProperties") {
      const DS3DXMLBase_XMLNode surface = child.GetFirstChild("SurfaceAttributes");
      // A null surface is passed on as the null colour, so no child is asked of a missing element
      // and one test below covers both cases.
      const DS3DXMLBase_XMLNode color = surface.IsNull() ? surface : surface.GetFirstChild("Color");
      if (!color.IsNull() && color.AttributeValue("xsi:type") == "RGBAColorType") {
        DS3DXMLSchema_DefaultViewProperty::Color value;
        DS3DXMLRM_XmlParserHelper::Parse(color, value);
        // Assigned only when a colour was found, so a later "GraphicProperties" without one keeps
        // the colour read before.
        property.color = value;
      }
      const DS3DXMLBase_XMLNode general = child.GetFirstChild("GeneralAttributes");
      // Only the exact text "false" hides. Nothing here sets the flag back, so a later
      // "GraphicProperties" with visible="true" does not undo an earlier "false".
      if (!general.IsNull() && general.AttributeValue("visible") == "false") property.visible = false;
    } else if (name == "RelativePosition") {
      // Emptied first so that nothing of an earlier "RelativePosition" remains in the list.
      property.relativePosition.clear();
      DS3DXMLRM_XmlParserHelper::ParseWithPossibleCommas(child.Value(), property.relativePosition, 12);
    }
  }
  // Added for every property, even when the occurrence path is empty. The path is moved into the
  // resolver, so it must not be used after this line.
  context.AddLinkResolver(std::make_unique<DS3DXMLRM_DefaultViewPropertyLinkResolver>(entity, std::move(occurrence)));
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATRepImage>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                 boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                 DS3DXMLRM_XmlDriverContext& context) const {
  CollectChildEntities(node, context, static_cast<DS3DXMLSchema_CATRepImage&>(*entity).children);
}

// Reads two attributes and no child elements. The context stays unnamed because no link is
// recorded and nothing is registered here.
template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATRepresentationImage>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext&) const {
  auto& image = static_cast<DS3DXMLSchema_CATRepresentationImage&>(*entity);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), image.name);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("format"), image.format);
}

// The header only declares Paste, so the driver table, compiled separately, links against the
// specialisations above. They must come before these instantiations, which supply the remaining
// members such as CreateEntity.
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_DefaultView>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_DefaultViewProperty>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATRepImage>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATRepresentationImage>;

}  // namespace ferrox::internal
