// The drivers of the material entities: materials and material references,
// material connections, domains and domain instances, Osm documents and
// their rendering features.
#include "rm/DS3DXMLRM_ElementKeys.h"
#include "rm/DS3DXMLRM_MaterialLinkResolvers.h"
#include "rm/DS3DXMLRM_ReadEntity.h"
#include "rm/DS3DXMLRM_TessellationReader.h"
#include "rm/DS3DXMLRM_Warning.h"
#include "rm/DS3DXMLRM_XMLEntityDriver.h"
#include "rm/DS3DXMLRM_XmlParserHelper.h"
#include "schema/DS3DXMLSchema_CATMaterial.h"
#include "schema/DS3DXMLSchema_CATMaterialRef.h"

namespace ferrox::internal {

namespace {

// A null node is passed through instead of being asked for children, so a caller may hand over the
// result of a failed GetFirstChild. A missing child reads as empty text, the same as an empty one.
std::string ChildText(const DS3DXMLBase_XMLNode& node, const std::string& name) {
  const DS3DXMLBase_XMLNode child = node.IsNull() ? node : node.GetFirstChild(name);
  return child.IsNull() ? std::string() : child.Value();
}

// The text supplies only the id; the entry name stays that of the entry being read. Text "42"
// therefore means id 42 in the current entry, and a target in another entry cannot be expressed
// this way.
DS3DXMLRM_URN IdTarget(const DS3DXMLRM_XmlDriverContext& context, const std::string& text) {
  DS3DXMLRM_URN urn = context.MakeCurrentFileURN();
  unsigned long id = urn.id;
  DS3DXMLRM_XmlAtomicParser::Parse(text, id);
  urn.id = id;
  return urn;
}

}  // namespace

// The "Value" of the first child element whose "Name" is the property.
std::string FindPropertyValue(const DS3DXMLBase_XMLNode& node, const std::string& property) {
  for (const DS3DXMLBase_XMLNode& child : node.GetAllChildren("")) {
    if (child.AttributeValue("Name") == property) return child.AttributeValue("Value");
  }
  // A missing property gives the same empty text as one whose "Value" is empty, so callers treat
  // the two alike.
  return {};
}

// Three reals, separated by runs of commas; a missing real keeps its value.
void ParseColorAttr(const std::string& text, DS3DXMLSchema_RenderingFeature::ColorAttr& color) {
  // The view is consumed from the left: each Parse takes a number off its front and skipCommas
  // takes the separators after it. "0.2,0.4,0.6" leaves ",0.4,0.6" after red and nothing after
  // blue. Text behind the third number is ignored.
  boost::string_view view(text);
  auto skipCommas = [&view] {
    // A run of commas counts as one separator, so an empty place does not skip a component:
    // "0.5,,1" gives red 0.5 and green 1, and blue keeps its value.
    std::size_t i = 0;
    while (i < view.size() && view[i] == ',') ++i;
    view.remove_prefix(i);
  };
  // The value starts as the present colour and is stored unless the parse fails with no text left.
  // With "0.5,1" the blue parse finds an empty view, and blue stays as it was.
  double value = color.red;
  if (DS3DXMLRM_XmlAtomicParser::Parse(view, value) || !view.empty()) color.red = value;
  skipCommas();
  value = color.green;
  if (DS3DXMLRM_XmlAtomicParser::Parse(view, value) || !view.empty()) color.green = value;
  skipCommas();
  value = color.blue;
  if (DS3DXMLRM_XmlAtomicParser::Parse(view, value) || !view.empty()) color.blue = value;
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMaterial>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                 boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                 DS3DXMLRM_XmlDriverContext& context) const {
  // The cast is unchecked, here and in the other Paste methods: the entity must really be of this
  // driver's class, as it is when it comes from the same driver's CreateEntity. Nothing of the
  // element itself is read, only its children.
  CollectChildEntities(node, context, static_cast<DS3DXMLSchema_CATMaterial&>(*entity).children);
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMaterialRef>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext& context) const {
  // Two passes over the child elements: the tessellation entities (the
  // material reference proper, a link target by its "id"), then the document
  // entities. Only an element that neither knows is named in a warning.
  auto& reference = static_cast<DS3DXMLSchema_CATMaterialRef&>(*entity);
  const std::vector<DS3DXMLBase_XMLNode> elements = node.GetAllChildren("");
  for (const DS3DXMLBase_XMLNode& child : elements) {
    // A null handle means that the tessellation reader made nothing of this element; the second
    // pass still offers it to ReadEntity.
    if (CATCGRSchema_EntityHandle read = DS3DXMLRM_TessellationReader::ReadOutsideRepresentation(child, context)) {
      reference.cgrChildren.push_back(std::move(read));
    }
  }
  for (const DS3DXMLBase_XMLNode& child : elements) {
    boost::intrusive_ptr<DS3DXMLSchema_BaseEntity> read;
    // The return value and the pointer are both tested, so that no null entity gets into children.
    if (ReadEntity(child, read, context, !DS3DXMLRM_TessellationReader::IsKnown(child)) && read) {
      reference.children.push_back(std::move(read));
    }
  }
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMatConnection>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext& context) const {
  auto& connection = static_cast<DS3DXMLSchema_CATMatConnection&>(*entity);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), connection.name);
  // The material starts as a URN of the entry being read, so whatever Parse leaves unset still
  // refers to this entry. The same holds for each target below.
  DS3DXMLRM_URN material = context.MakeCurrentFileURN();
  std::vector<DS3DXMLRM_URN> targets;
  // Relations are told apart by their "C_Role" text alone, and one with another role is skipped.
  // Their order does not matter, because the link resolver is made only after the loop.
  for (const DS3DXMLBase_XMLNode& relation : node.GetAllChildren("PLMRelation")) {
    const std::string role = ChildText(relation, "C_Role");
    const DS3DXMLBase_XMLNode ids = relation.GetFirstChild("Ids");
    if (role == MaterialRoleName) {
      DS3DXMLRM_XmlParserHelper::Parse(ChildText(ids, "id"), material);
    } else if (role == MaterialTargetRoleName) {
      // The list is built apart and then replaces the targets, so a second target relation
      // overrides the first instead of adding to it. One without "Ids" leaves the targets empty.
      std::vector<DS3DXMLRM_URN> list;
      if (!ids.IsNull()) {
        for (const DS3DXMLBase_XMLNode& id : ids.GetAllChildren("")) {
          DS3DXMLRM_URN urn = context.MakeCurrentFileURN();
          DS3DXMLRM_XmlParserHelper::Parse(id.Value(), urn);
          list.push_back(std::move(urn));
        }
      }
      targets = std::move(list);
    }
  }
  // One resolver carries the material and the targets together; when it is not added, the
  // connected entities stay untied as well.
  if (!material.file.empty() || material.id != 0) {
    context.AddLinkResolver(
        std::make_unique<DS3DXMLRM_CatMatConnectionLinkResolver>(entity, std::move(material), std::move(targets)));
  }
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_MaterialDomain>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext& context) const {
  auto& domain = static_cast<DS3DXMLSchema_MaterialDomain&>(*entity);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), domain.name);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("version"), domain.version);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("format"), domain.format);
  const DS3DXMLBase_XMLNode kind = node.GetFirstChild("V_MatDomain");
  // Only a rendering domain gets a link to an Osm document. The attributes are read before this
  // return, so a domain of another kind still has its name, version and format.
  if (kind.IsNull() || kind.Value() != "Rendering") return;
  DS3DXMLRM_URN osm = context.MakeCurrentFileURN();
  // The attribute names the archive entry of the Osm document. The resolver looks up that entry's
  // top entity and ignores the id.
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("associatedFile"), osm);
  context.AddLinkResolver(std::make_unique<DS3DXMLRM_MaterialDomainLinkResolver>(entity, std::move(osm)));
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_MaterialDomainInstance>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext& context) const {
  auto& instance = static_cast<DS3DXMLSchema_MaterialDomainInstance&>(*entity);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), instance.name);
  // Both targets are ids within the current entry. The resolver is added without checking them; a
  // target that is not found is counted when the links are tied.
  DS3DXMLRM_URN aggregatedBy = IdTarget(context, ChildText(node, "IsAggregatedBy"));
  DS3DXMLRM_URN instanceOf = IdTarget(context, ChildText(node, "IsInstanceOf"));
  context.AddLinkResolver(std::make_unique<DS3DXMLRM_MaterialDomainInstanceLinkResolver>(
      entity, std::move(aggregatedBy), std::move(instanceOf)));
}

// A colour property that is missing or empty reads as 0 with a warning,
// instead of ending the read over an optional value.
template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_RenderingFeature>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext& context) const {
  auto& feature = static_cast<DS3DXMLSchema_RenderingFeature&>(*entity);
  // Each property name is paired with the address of the field it fills, so one loop serves all
  // four colours. The coefficients below work the same way.
  const std::pair<const char*, DS3DXMLSchema_RenderingFeature::ColorAttr*> colors[] = {
      {"AmbientColor", &feature.ambientColor},
      {"DiffuseColor", &feature.diffuseColor},
      {"SpecularColor", &feature.specularColor},
      {"EmissiveColor", &feature.emissiveColor}};
  for (const auto& [property, color] : colors) {
    const std::string value = FindPropertyValue(node, property);
    if (value.empty()) {
      DS3DXMLRM_Warn("3DXML: rendering feature in '" + context.CurrentFile() + "' has no " + property +
                     "; it reads as 0.");
      continue;
    }
    // The first character is dropped whatever it is, and the three numbers are read from the rest.
    // The check for empty text must come first, since substr(1) throws std::out_of_range on an
    // empty string.
    ParseColorAttr(value.substr(1), *color);
  }
  const std::pair<const char*, double*> coefficients[] = {{"AmbientCoef", &feature.ambientCoef},
                                                          {"DiffuseCoef", &feature.diffuseCoef},
                                                          {"SpecularCoef", &feature.specularCoef},
                                                          {"EmissiveCoef", &feature.emissiveCoef}};
  for (const auto& [property, coefficient] : coefficients) {
    // A missing coefficient reaches Parse as empty text and, unlike a missing colour, gives no
    // warning here.
    DS3DXMLRM_XmlAtomicParser::Parse(FindPropertyValue(node, property), *coefficient);
  }
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Osm>::Paste(const DS3DXMLBase_XMLNode& node,
                                                         boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                         DS3DXMLRM_XmlDriverContext& context) const {
  auto& osm = static_cast<DS3DXMLSchema_Osm&>(*entity);
  // The feature driver is called directly rather than found in the driver table, because a feature
  // is recognised by its "StartUp" attribute and not by its element name. Its Paste specialisation
  // has to be declared before this use, which would otherwise instantiate the general template.
  static const DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_RenderingFeature> featureDriver;
  for (const DS3DXMLBase_XMLNode& child : node.GetAllChildren("")) {
    if (child.AttributeValue("StartUp") != "RenderingFeature") continue;
    boost::intrusive_ptr<DS3DXMLSchema_BaseEntity> feature = featureDriver.CreateEntity();
    featureDriver.Paste(child, feature, context);
    // Resetting an intrusive_ptr from a raw pointer takes a new reference, so the feature outlives
    // the local handle, which ends with this iteration. When several children match, the last one
    // stays.
    osm.renderingFeature.reset(static_cast<DS3DXMLSchema_RenderingFeature*>(feature.get()));
  }
}

// These lines generate the template's remaining members for each class, so that other source files
// can link to them. They must stay below the Paste specialisations: a specialisation that first
// appears after its instantiation is ill-formed.
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMaterial>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMaterialRef>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMatConnection>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_MaterialDomain>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_MaterialDomainInstance>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Osm>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_RenderingFeature>;

}  // namespace ferrox::internal
