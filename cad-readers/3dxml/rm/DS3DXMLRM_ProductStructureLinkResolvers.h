/*
 * Holds the second half of reading product-structure links. While an entry is read, a driver
 * stores the entity and its targets' URNs in one of these resolvers; later Resolve looks the
 * targets up in the map and writes plain pointers into the entity. Three of the classes search by
 * id and expect a given class, while the last goes by entry name to that entry's root. Resolve
 * must not run before the map holds all entities, or links to later ones would stay null.
 */
#pragma once

#include "rm/DS3DXMLRM_BaseLinkResolver.h"
#include "rm/DS3DXMLRM_URN.h"
#include "schema/DS3DXMLSchema_Instance3D.h"
#include "schema/DS3DXMLSchema_InstanceRep.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"
#include "schema/DS3DXMLSchema_ReferenceRep.h"

namespace ferrox::internal {

// The links of the product-structure entities, tied after the whole archive
// is read. A target that is missing or of another class leaves a null link.

class DS3DXMLRM_ProductStructureLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_ProductStructureLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity, DS3DXMLRM_URN root)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)), myRoot(std::move(root)) {}
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    // If this stays null for the root file's first product structure, the parser hands over no
    // model.
    Entity<DS3DXMLSchema_ProductStructure>().root = Lookup<DS3DXMLSchema_Reference3D>(map, myRoot);
  }

private:
  DS3DXMLRM_URN myRoot;
};

class DS3DXMLRM_Instance3DLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  // Both targets have the same type, so a swapped pair compiles; here it would also resolve, with
  // the two links exchanged.
  DS3DXMLRM_Instance3DLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity, DS3DXMLRM_URN aggregatedBy,
                                   DS3DXMLRM_URN instanceOf)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)),
        myAggregatedBy(std::move(aggregatedBy)),
        myInstanceOf(std::move(instanceOf)) {}
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    auto& instance = Entity<DS3DXMLSchema_Instance3D>();
    // The two lookups are independent: a missing parent does not stop the other link from being
    // tied.
    instance.aggregatedBy = Lookup<DS3DXMLSchema_Reference3D>(map, myAggregatedBy);
    instance.instanceOf = Lookup<DS3DXMLSchema_Reference3D>(map, myInstanceOf);
  }

private:
  DS3DXMLRM_URN myAggregatedBy;
  DS3DXMLRM_URN myInstanceOf;
};

class DS3DXMLRM_InstanceRepLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_InstanceRepLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity, DS3DXMLRM_URN aggregatedBy,
                                    DS3DXMLRM_URN instanceOf)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)),
        myAggregatedBy(std::move(aggregatedBy)),
        myInstanceOf(std::move(instanceOf)) {}
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    auto& instance = Entity<DS3DXMLSchema_InstanceRep>();
    instance.aggregatedBy = Lookup<DS3DXMLSchema_Reference3D>(map, myAggregatedBy);
    // Unlike a 3D instance, this expects a representation reference; an id that names a
    // Reference3D gives null.
    instance.instanceOf = Lookup<DS3DXMLSchema_ReferenceRep>(map, myInstanceOf);
  }

private:
  DS3DXMLRM_URN myAggregatedBy;
  DS3DXMLRM_URN myInstanceOf;
};

// Only the target's entry name is used: the representation is that entry's
// root, when it is a tessellation entity (not a document entity).
class DS3DXMLRM_ReferenceRepLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_ReferenceRepLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity, DS3DXMLRM_URN file)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)), myFile(std::move(file)) {}
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    const Base_HandledObject* root = map.FindFileRoot(myFile.file);
    // With no root for that entry the miss is noted and the representation is left as it was.
    if (!root) {
      map.NoteMissedLink(myFile);
      return;
    }
    // Entities of the document family share this base class and tessellation roots do not, so the
    // cast tells them apart. A file link that leads to another product document is noted as missed
    // and gives null.
    const bool isDocument = dynamic_cast<const DS3DXMLSchema_BaseEntity*>(root) != nullptr;
    if (isDocument) map.NoteMissedLink(myFile);
    Entity<DS3DXMLSchema_ReferenceRep>().representation = isDocument ? nullptr : root;
  }

private:
  DS3DXMLRM_URN myFile;
};

}  // namespace ferrox::internal
