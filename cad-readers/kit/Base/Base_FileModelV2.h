#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <utility>

#include <NCollection_IncAllocator.hxx>
#include <NCollection_StdAllocator.hxx>
#include <boost/intrusive_ptr.hpp>

namespace ferrox {

// The entities of a parsed file by their ids: a list of ordered maps from id
// to entity, of which the last one is used (AddMap starts a new one; the
// entities of the earlier maps stay held). Registering an entity under an id
// sets the entity's id (Entity::SetId) and refuses id 0 and an id the map
// already holds: the first entity registered under an id stays. The store
// holds a reference to each entity. The maps' nodes come from one
// incremental allocator, released with the store.
template <typename Entity, typename Id = unsigned long>
class Base_FileModelV2 {
public:
  using EntityHandle = boost::intrusive_ptr<Entity>;

  Base_FileModelV2() : myAllocator(new NCollection_IncAllocator(kBlockSize)) { AddMap(); }
  Base_FileModelV2(const Base_FileModelV2&) = delete;
  Base_FileModelV2& operator=(const Base_FileModelV2&) = delete;
  virtual ~Base_FileModelV2() = default;

  // True when the entity was registered; false for id 0, a null entity or an
  // id already held (nothing changes then).
  bool Register(Id id, const EntityHandle& entity) {
    if (id == Id(0) || !entity) {
      return false;
    }
    Map& map = myMaps.back();
    // Readers register their entities in rising order of id, mostly: then
    // the new node goes at the end without a search from the root.
    if (map.empty() || map.rbegin()->first < id) {
      map.emplace_hint(map.end(), id, entity);
      entity->SetId(id);
      return true;
    }
    const bool inserted = map.emplace(id, entity).second;
    if (inserted) {
      entity->SetId(id);
    }
    return inserted;
  }

  // The entity registered under the id, or null.
  Entity* Find(Id id) const {
    const Map& map = myMaps.back();
    auto found = map.find(id);
    return found == map.end() ? nullptr : found->second.get();
  }

  void AddMap() { myMaps.emplace_back(std::less<Id>(), Allocator(myAllocator)); }

  std::size_t NumberOfMaps() const noexcept { return myMaps.size(); }
  // Entities in the map in use.
  std::size_t Size() const noexcept { return myMaps.back().size(); }
  // Calls function(id, entity) for every entity of the map in use, by id.
  template <class Function>
  void ForEach(Function function) const {
    for (const auto& [id, entity] : myMaps.back()) {
      function(id, entity.get());
    }
  }

private:
  static constexpr std::size_t kBlockSize = 24600;
  using Allocator = NCollection_StdAllocator<std::pair<const Id, EntityHandle>>;
  using Map = std::map<Id, EntityHandle, std::less<Id>, Allocator>;

  // Declared before the maps, so that the maps are destroyed first.
  Handle(NCollection_IncAllocator) myAllocator;
  std::list<Map> myMaps;
};

}  // namespace ferrox
