/*
 * Supplies a do-nothing body for each visitor callback, so that a derived visitor writes only the
 * ones it needs. The template argument fixes at compile time whether entities without an override
 * are entered or passed over.
 */
#pragma once

#include "base/DS3DXMLBase_EntityVisitor.h"

namespace ferrox::internal {

// Every pair with a default: VisitEnter returns Descend, VisitLeave does
// nothing. Visitors override the pairs of the classes they care about.
template <bool Descend>
class DS3DXMLBase_VoidEntityVisitor : public DS3DXMLBase_EntityVisitor {
public:
// Overriding one VisitEnter in a derived class hides the other overloads for calls made on that
// class by name; calls through a DS3DXMLBase_EntityVisitor reference still reach them all.
#define DS3DXML_VOID_PAIR(T)                                  \
  bool VisitEnter(const T&) override { return Descend; } \
  void VisitLeave(const T&) override {}
  DS3DXML_VOID_PAIR(DS3DXMLSchema_RenderingFeature)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_CATMatConnection)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_CATMaterial)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_CATMaterialRef)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_CATRepImage)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_CATRepresentationImage)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_DefaultView)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_DefaultViewProperty)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_Header)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_Instance3D)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_InstanceRep)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_MaterialDomain)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_MaterialDomainInstance)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_Model3DXML)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_Osm)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_ProductStructure)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_Reference3D)
  DS3DXML_VOID_PAIR(DS3DXMLSchema_ReferenceRep)
#undef DS3DXML_VOID_PAIR
};

}  // namespace ferrox::internal
