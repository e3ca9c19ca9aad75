#pragma once

#include <boost/intrusive_ptr.hpp>

#include "rm/DS3DXMLRM_BaseLinkResolver.h"
#include "rm/DS3DXMLRM_URN.h"
#include "schema/DS3DXMLSchema_CGREntities.h"

namespace ferrox::internal {

// Points surface attributes at the material reference their material child
// names, once every entry is read; a name that finds nothing or an entity
// of another class leaves the material null.
class DS3DXMLRM_SurfaceAttributesLinkResolver : public DS3DXMLRM_BaseLinkResolver {
public:
  DS3DXMLRM_SurfaceAttributesLinkResolver(boost::intrusive_ptr<CATCGRSchema_SurfaceAttributes> attributes,
                                          DS3DXMLRM_URN material)
      : DS3DXMLRM_BaseLinkResolver(std::move(attributes)), myMaterial(std::move(material)) {}

  void Resolve(const DS3DXMLRM_EntitiesMap& map) const override {
    Entity<CATCGRSchema_SurfaceAttributes>().material = Lookup<CATCGRSchema_CATMatReference>(map, myMaterial);
  }

private:
  DS3DXMLRM_URN myMaterial;
};

}  // namespace ferrox::internal
