// The drivers of the product-structure entities: the model root, the header
// with its schema-version test, the product structure, references,
// instances and representations.
#include <cmath>

#include <boost/format.hpp>

#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "rm/DS3DXMLRM_ProductStructureLinkResolvers.h"
#include "rm/DS3DXMLRM_ReadEntity.h"
#include "rm/DS3DXMLRM_XMLEntityDriver.h"
#include "rm/DS3DXMLRM_XmlParserHelper.h"
#include "schema/DS3DXMLSchema_Header.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"

namespace ferrox::internal {

namespace {

// The text of the first child element of that name; empty when there is
// none, as an absent attribute reads.
std::string ChildText(const DS3DXMLBase_XMLNode& node, const std::string& name) {
  // A null node is tested before its text is taken, so callers can chain straight into a parser
  // without testing for the child.
  const DS3DXMLBase_XMLNode child = node.GetFirstChild(name);
  return child.IsNull() ? std::string() : child.Value();
}

// A target in the current entry whose id is read from the text as an
// unsigned decimal (blank keeps 0).
DS3DXMLRM_URN IdTarget(const DS3DXMLRM_XmlDriverContext& context, const std::string& text) {
  // The entry part of the URN comes from the context and is never changed here, so these links
  // reach only entities registered in the same entry. For example, the text "7" gives id 7 in the
  // entry being read.
  DS3DXMLRM_URN urn = context.MakeCurrentFileURN();
  // The parser writes through an unsigned long reference. Seeding the local from the URN means
  // that text which leaves it untouched hands the same id back.
  unsigned long id = urn.id;
  DS3DXMLRM_XmlAtomicParser::Parse(text, id);
  urn.id = id;
  return urn;
}

// Fixed to one decimal, so the limits print as "4.0" and "4.3" rather than "4" and "4.3".
std::string VersionText(double value) { return (boost::format("%1$3.1f") % value).str(); }

}  // namespace

// Both limits are inclusive in the header's test: 4.0 and 4.3 pass, 3.9 and 4.4 are refused.
constexpr double MinimumSchemaVersion = 4.0;
constexpr double MaximumSchemaVersion = 4.3;

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Model3DXML>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                DS3DXMLRM_XmlDriverContext& context) const {
  // The cast relies on ReadEntity having created the entity with this same driver. Reading the
  // children recurses into their drivers, so an exception from one of them, such as the header's
  // version test, ends the read before the later siblings are reached.
  CollectChildEntities(node, context, static_cast<DS3DXMLSchema_Model3DXML&>(*entity).children);
}

// Works purely as a gate: the entity parameter is unnamed because nothing from the header is
// stored in it.
template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Header>::Paste(const DS3DXMLBase_XMLNode& node,
                                                            boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>&,
                                                            DS3DXMLRM_XmlDriverContext&) const {
  // Starting at 0.0 makes a missing or blank version fail the minimum test instead of passing
  // unnoticed; the exception then reports "0.0".
  double version = 0.0;
  DS3DXMLRM_XmlAtomicParser::Parse(ChildText(node, "SchemaVersion"), version);
  // NaN compares false against both limits, so without its own test it would be accepted.
  if (std::isnan(version) || version < MinimumSchemaVersion || version > MaximumSchemaVersion) {
    throw BaseError_UnsupportedVersion(Base_UTF16String(VersionText(version)),
                                       Base_UTF16String(VersionText(MinimumSchemaVersion)),
                                       Base_UTF16String(VersionText(MaximumSchemaVersion)));
  }
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_ProductStructure>::Paste(
    const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
    DS3DXMLRM_XmlDriverContext& context) const {
  auto& structure = static_cast<DS3DXMLSchema_ProductStructure&>(*entity);
  // The children are read first, so their link resolvers are added ahead of the structure's own.
  CollectChildEntities(node, context, structure.children);
  // The "root" attribute may name a reference that is not registered yet, so only its id is
  // recorded here and the link is set later by the resolver.
  context.AddLinkResolver(std::make_unique<DS3DXMLRM_ProductStructureLinkResolver>(
      entity, IdTarget(context, node.AttributeValue("root"))));
}

// A reference has no outgoing links, so no resolver is added. It is itself the target: ReadEntity
// registers it under its "id" after this returns, and instances find it by that id.
template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Reference3D>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                 boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                 DS3DXMLRM_XmlDriverContext&) const {
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), static_cast<DS3DXMLSchema_Reference3D&>(*entity).name);
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Instance3D>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                DS3DXMLRM_XmlDriverContext& context) const {
  // The name is an attribute, while the matrix and both links are the text of child elements;
  // mixing up the two ways of reading would give empty text, not an error.
  auto& instance = static_cast<DS3DXMLSchema_Instance3D&>(*entity);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), instance.name);
  DS3DXMLRM_XmlParserHelper::ParseWithPossibleCommas(ChildText(node, "RelativeMatrix"), instance.relativeMatrix, 12);
  DS3DXMLRM_URN aggregatedBy = IdTarget(context, ChildText(node, "IsAggregatedBy"));
  DS3DXMLRM_URN instanceOf = IdTarget(context, ChildText(node, "IsInstanceOf"));
  // The resolver shares ownership of the entity, which keeps it alive until the links are tied. An
  // instance may therefore stand before the references it names.
  context.AddLinkResolver(
      std::make_unique<DS3DXMLRM_Instance3DLinkResolver>(entity, std::move(aggregatedBy), std::move(instanceOf)));
}

// Reads its links as a 3D instance does, but has no matrix, and its second target must turn out to
// be a representation reference.
template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_InstanceRep>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                 boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                 DS3DXMLRM_XmlDriverContext& context) const {
  auto& instance = static_cast<DS3DXMLSchema_InstanceRep&>(*entity);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), instance.name);
  DS3DXMLRM_URN aggregatedBy = IdTarget(context, ChildText(node, "IsAggregatedBy"));
  DS3DXMLRM_URN instanceOf = IdTarget(context, ChildText(node, "IsInstanceOf"));
  context.AddLinkResolver(
      std::make_unique<DS3DXMLRM_InstanceRepLinkResolver>(entity, std::move(aggregatedBy), std::move(instanceOf)));
}

template <>
void DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_ReferenceRep>::Paste(const DS3DXMLBase_XMLNode& node,
                                                                  boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
                                                                  DS3DXMLRM_XmlDriverContext& context) const {
  auto& reference = static_cast<DS3DXMLSchema_ReferenceRep&>(*entity);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("name"), reference.name);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("format"), reference.format);
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("version"), reference.version);
  // Here the whole URN goes to the parser, not just its id, so the text can name another entry of
  // the archive. The current entry is the starting value.
  DS3DXMLRM_URN file = context.MakeCurrentFileURN();
  DS3DXMLRM_XmlParserHelper::Parse(node.AttributeValue("associatedFile"), file);
  context.AddLinkResolver(std::make_unique<DS3DXMLRM_ReferenceRepLinkResolver>(entity, std::move(file)));
}

// These instantiations must stay below the Paste specializations, because a member may not be
// specialized after it has been instantiated. A new entity type needs both its Paste above and a
// line here.
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Model3DXML>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Header>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_ProductStructure>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Reference3D>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Instance3D>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_InstanceRep>;
template class DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_ReferenceRep>;

}  // namespace ferrox::internal
