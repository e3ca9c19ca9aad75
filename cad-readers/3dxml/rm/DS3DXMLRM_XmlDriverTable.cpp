// The driver table of the 3DXML document entities, keyed by element name or
// xsi:type value.
#include "rm/DS3DXMLRM_DriverTable.h"
#include "rm/DS3DXMLRM_XMLEntityDriver.h"
#include "rm/DS3DXMLRM_ElementKeys.h"
#include "schema/DS3DXMLSchema_CATMatConnection.h"
#include "schema/DS3DXMLSchema_CATMaterial.h"
#include "schema/DS3DXMLSchema_CATMaterialRef.h"
#include "schema/DS3DXMLSchema_CATRepImage.h"
#include "schema/DS3DXMLSchema_MaterialDomain.h"
#include "schema/DS3DXMLSchema_MaterialDomainInstance.h"
#include "schema/DS3DXMLSchema_Osm.h"
#include "schema/DS3DXMLSchema_RenderingFeature.h"
#include "schema/DS3DXMLSchema_CATRepresentationImage.h"
#include "schema/DS3DXMLSchema_DefaultView.h"
#include "schema/DS3DXMLSchema_DefaultViewProperty.h"
#include "schema/DS3DXMLSchema_Header.h"
#include "schema/DS3DXMLSchema_Instance3D.h"
#include "schema/DS3DXMLSchema_InstanceRep.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"
#include "schema/DS3DXMLSchema_Reference3D.h"
#include "schema/DS3DXMLSchema_ReferenceRep.h"

namespace ferrox::internal {

// Builds the table that PasteChildOfType searches by the wanted type, not by the element's own
// name. An element with another name whose xsi:type is "Reference3D" is therefore still read by
// the "Reference3D" driver. A type without an entry here yields a null entity, which
// ReadChildrenOfType drops without a warning.
template <>
DS3DXMLRM_DriverTable<DS3DXMLSchema_BaseEntity>::Map DS3DXMLRM_DriverTable<DS3DXMLSchema_BaseEntity>::Build() {
  Map table;
  // Takes ownership of the driver: the raw pointer from new goes straight into a unique_ptr, so
  // the table deletes it.
  auto add = [&table](const char* key, DS3DXMLRM_BaseDriver<DS3DXMLSchema_BaseEntity>* driver) {
    table.emplace(key, std::unique_ptr<DS3DXMLRM_BaseDriver<DS3DXMLSchema_BaseEntity>>(driver));
  };
  // Each key must be paired with the driver of its own entity, since that driver both creates the
  // entity and casts it back in Paste. A new entry also needs a Paste specialisation for its
  // entity in some source file, or the program does not link.
  add("Model_3dxml", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Model3DXML>());
  add("Header", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Header>());
  add("ProductStructure", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_ProductStructure>());
  add("CATMaterial", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMaterial>());
  add("CATMaterialRef", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMaterialRef>());
  add("Osm", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Osm>());
  add("RenderingFeature", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_RenderingFeature>());
  add("CATMatConnection", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATMatConnection>());
  add("Instance3D", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Instance3D>());
  add("InstanceRep", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_InstanceRep>());
  add("MaterialDomain", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_MaterialDomain>());
  add("Reference3D", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_Reference3D>());
  add("ReferenceRep", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_ReferenceRep>());
  add("DefaultView", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_DefaultView>());
  // The same constant is what the default view's Paste passes to ReadChildrenOfType, so the key
  // and the lookup cannot drift apart. Without this entry default views would be read with no
  // properties.
  add(DefaultViewPropertyKey, new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_DefaultViewProperty>());
  add("CATRepImage", new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATRepImage>());
  add(CATRepresentationImageKey, new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_CATRepresentationImage>());
  add(MaterialDomainInstanceKey, new DS3DXMLRM_XMLEntityDriver<DS3DXMLSchema_MaterialDomainInstance>());
  return table;
}

}  // namespace ferrox::internal
