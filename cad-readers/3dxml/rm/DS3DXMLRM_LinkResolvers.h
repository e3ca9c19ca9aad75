#pragma once

#include <deque>
#include <memory>

#include "rm/DS3DXMLRM_BaseLinkResolver.h"

namespace ferrox::internal {

// Every resolver made during a parse, in the order the drivers added them
// (entries in archive order, elements in document order); run once.
class DS3DXMLRM_LinkResolvers {
public:
  void Add(std::unique_ptr<DS3DXMLRM_BaseLinkResolver>&& resolver) { myResolvers.push_back(std::move(resolver)); }
  // Appends the other list's resolvers, in their order.
  void Append(DS3DXMLRM_LinkResolvers&& other) {
    for (auto& resolver : other.myResolvers) myResolvers.push_back(std::move(resolver));
    other.myResolvers.clear();
  }
  void Resolve(const DS3DXMLRM_EntitiesMap& map) const {
    for (const auto& resolver : myResolvers) resolver->Resolve(map);
  }
  std::size_t Size() const { return myResolvers.size(); }

private:
  std::deque<std::unique_ptr<DS3DXMLRM_BaseLinkResolver>> myResolvers;
};

}  // namespace ferrox::internal
