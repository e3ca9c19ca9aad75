#pragma once

#include <vector>

#include "rm/DS3DXMLRM_BaseLinkResolver.h"
#include "schema/DS3DXMLSchema_DefaultViewProperty.h"

namespace ferrox::internal {

// Fills a view property's occurrence path, one entry per target (null when
// the target is no instance). A property that changes nothing keeps an
// empty path.
class DS3DXMLRM_DefaultViewPropertyLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_DefaultViewPropertyLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity,
                                            std::vector<DS3DXMLRM_URN> occurrence)
      : DS3DXMLRM_BaseLinkResolver(std::move(entity)), myOccurrence(std::move(occurrence)) {}

  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    auto& property = Entity<DS3DXMLSchema_DefaultViewProperty>();
    if (!property.color && property.visible && property.relativePosition.empty()) return;
    property.occurrencePath.clear();
    property.occurrencePath.reserve(myOccurrence.size());
    for (const DS3DXMLRM_URN& urn : myOccurrence) {
      property.occurrencePath.push_back(Lookup<DS3DXMLSchema_Instance3D>(map, urn));
    }
  }

private:
  std::vector<DS3DXMLRM_URN> myOccurrence;
};

}  // namespace ferrox::internal
