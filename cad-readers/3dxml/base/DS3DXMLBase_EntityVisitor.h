/*
 * Declares the callback interface for walking a parsed 3DXML entity graph: the static type of the
 * entity passed in selects the overload, so a visitor needs no casts. The callbacks take const
 * references, so forward declarations suffice and no schema header is pulled in. All pairs are
 * pure virtual, so a concrete visitor must define or inherit each one.
 */
#pragma once

namespace ferrox::internal {

// A class named in the pair list below must be declared here first.
class DS3DXMLSchema_RenderingFeature;
class DS3DXMLSchema_CATMatConnection;
class DS3DXMLSchema_CATMaterial;
class DS3DXMLSchema_CATMaterialRef;
class DS3DXMLSchema_CATRepImage;
class DS3DXMLSchema_CATRepresentationImage;
class DS3DXMLSchema_DefaultView;
class DS3DXMLSchema_DefaultViewProperty;
class DS3DXMLSchema_Header;
class DS3DXMLSchema_Instance3D;
class DS3DXMLSchema_InstanceRep;
class DS3DXMLSchema_MaterialDomain;
class DS3DXMLSchema_MaterialDomainInstance;
class DS3DXMLSchema_Model3DXML;
class DS3DXMLSchema_Osm;
class DS3DXMLSchema_ProductStructure;
class DS3DXMLSchema_Reference3D;
class DS3DXMLSchema_ReferenceRep;

// A visitor over the 3DXML schema entities: for each class a VisitEnter
// (true: visit what the entity owns or links) and a VisitLeave, which follows
// every VisitEnter.
class DS3DXMLBase_EntityVisitor {
public:
  virtual ~DS3DXMLBase_EntityVisitor() = default;

#define DS3DXML_VISIT_PAIR(T)                 \
  virtual bool VisitEnter(const T& entity) = 0; \
  virtual void VisitLeave(const T& entity) = 0;
  // A line added here leaves concrete visitors abstract until they gain the new pair; adding the
  // same line in DS3DXMLBase_VoidEntityVisitor covers those derived from it.
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_RenderingFeature)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_CATMatConnection)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_CATMaterial)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_CATMaterialRef)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_CATRepImage)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_CATRepresentationImage)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_DefaultView)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_DefaultViewProperty)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_Header)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_Instance3D)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_InstanceRep)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_MaterialDomain)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_MaterialDomainInstance)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_Model3DXML)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_Osm)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_ProductStructure)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_Reference3D)
  DS3DXML_VISIT_PAIR(DS3DXMLSchema_ReferenceRep)
#undef DS3DXML_VISIT_PAIR
};

}  // namespace ferrox::internal
