#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"
#include "rm/DS3DXMLRM_EntitiesMap.h"

namespace ferrox::internal {

// Ties one entity's links once every archive entry is read. It holds the
// entity, so that the entity lives at least as long as the resolver.
class DS3DXMLRM_BaseLinkResolver {
public:
  explicit DS3DXMLRM_BaseLinkResolver(boost::intrusive_ptr<Base_HandledObject> entity) : myEntity(std::move(entity)) {}
  virtual ~DS3DXMLRM_BaseLinkResolver() = default;
  virtual void Resolve(const DS3DXMLRM_EntitiesMap& map) const = 0;

protected:
  // The entity of class T under the key, or null (a missing target and one
  // of another class are both counted as links that found nothing).
  template <class T>
  static const T* Lookup(const DS3DXMLRM_EntitiesMap& map, const DS3DXMLRM_URN& urn) {
    const T* found = dynamic_cast<const T*>(map.Find(urn));
    if (!found) map.NoteMissedLink(urn);
    return found;
  }

  template <class T>
  T& Entity() const {
    return static_cast<T&>(*myEntity);
  }

private:
  boost::intrusive_ptr<Base_HandledObject> myEntity;
};

}  // namespace ferrox::internal
