/*
 * Ties material connections, material domains and domain instances to the entities they name. Each
 * resolver carries the keys its driver read, looks them up in the entities map and writes the
 * results into the entity it holds. A key that finds nothing suitable is counted in the map and
 * does not stop the other links. Entity links go by URN, while a domain reaches its rendering
 * feature through the top entity of an Osm entry.
 */
#pragma once

#include <vector>

#include "rm/DS3DXMLRM_BaseLinkResolver.h"
#include "schema/DS3DXMLSchema_CATMatConnection.h"
#include "schema/DS3DXMLSchema_MaterialDomain.h"
#include "schema/DS3DXMLSchema_MaterialDomainInstance.h"
#include "schema/DS3DXMLSchema_Osm.h"

namespace ferrox::internal {

// The links of the material entities, tied after the whole archive is read.
// A material reference is a tessellation-schema entity: a target that finds
// a document entity instead leaves the link null.

namespace detail {
inline const Base_HandledObject* LookupTessellation(const DS3DXMLRM_EntitiesMap& map, const DS3DXMLRM_URN& urn) {
  const Base_HandledObject* found = map.Find(urn);
  // Tessellation entities are recognised by exclusion: whatever is not a DS3DXMLSchema_BaseEntity
  // is accepted. Lookup cannot serve here, because it needs a class to cast to.
  if (!found || dynamic_cast<const DS3DXMLSchema_BaseEntity*>(found)) {
    map.NoteMissedLink(urn);
    return nullptr;
  }
  return found;
}
}  // namespace detail

class DS3DXMLRM_CatMatConnectionLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_CatMatConnectionLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity, DS3DXMLRM_URN material,
                                         std::vector<DS3DXMLRM_URN> targets)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)), myMaterial(std::move(material)), myTargets(std::move(targets)) {}
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    auto& connection = Entity<DS3DXMLSchema_CATMatConnection>();
    connection.materialReference = detail::LookupTessellation(map, myMaterial);
    connection.connectedEntities.reserve(connection.connectedEntities.size() + myTargets.size());
    for (const DS3DXMLRM_URN& target : myTargets) {
      // A target that is not found is left out, so the list can be shorter than myTargets and
      // positions do not correspond: three targets with one unknown give two entities.
      if (const auto* entity = Lookup<DS3DXMLSchema_BaseEntity>(map, target)) {
        connection.connectedEntities.push_back(entity);
      }
    }
  }

private:
  DS3DXMLRM_URN myMaterial;
  std::vector<DS3DXMLRM_URN> myTargets;
};

// Only the target's entry name is used.
class DS3DXMLRM_MaterialDomainLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_MaterialDomainLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity, DS3DXMLRM_URN osm)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)), myOsm(std::move(osm)) {}
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    // A dynamic_cast of null gives null, so an unknown entry and one whose top entity is no Osm
    // document take the same path below.
    const auto* osm = dynamic_cast<const DS3DXMLSchema_Osm*>(map.FindFileRoot(myOsm.file));
    if (!osm) {
      map.NoteMissedLink(myOsm);
      return;
    }
    // The pointer is null when the Osm document held no rendering feature; that is not counted as
    // a missed link.
    Entity<DS3DXMLSchema_MaterialDomain>().renderingFeature = osm->renderingFeature.get();
  }

private:
  DS3DXMLRM_URN myOsm;
};

class DS3DXMLRM_MaterialDomainInstanceLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_MaterialDomainInstanceLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity,
                                               DS3DXMLRM_URN aggregatedBy, DS3DXMLRM_URN instanceOf)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)),
        myAggregatedBy(std::move(aggregatedBy)),
        myInstanceOf(std::move(instanceOf)) {}
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    auto& instance = Entity<DS3DXMLSchema_MaterialDomainInstance>();
    // The two targets come from different schemas: the aggregating material reference is a
    // tessellation entity, the domain a document entity. Each is looked up and counted by itself,
    // so one can be tied while the other stays null.
    instance.aggregatedBy = detail::LookupTessellation(map, myAggregatedBy);
    instance.instanceOf = Lookup<DS3DXMLSchema_MaterialDomain>(map, myInstanceOf);
  }

private:
  DS3DXMLRM_URN myAggregatedBy;
  DS3DXMLRM_URN myInstanceOf;
};

}  // namespace ferrox::internal
