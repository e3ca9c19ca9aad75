#pragma once

// The item records of the frame history's maps:
// - SFHContainerItem<T>: a frame or an entity feature (T is SFHFrame or
//   SFHEntityFeature, or a subclass in a typed access) with its relation map
//   (the links of its relation features) and its attached data objects;
// - SFHInternalItem<R>: one relation feature with the positions of the frame
//   and of the entity feature it ties together. A link is stored twice, in
//   the frame's relation map under the entity feature's id and in the entity
//   feature's relation map under the frame's id, sharing one relation
//   feature object.
// Copies share the object, the relation map and the attached data.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "DataBases/KRVDataBase.h"
#include "SparseFrameHistory/KRVMultiTypeMap.h"

namespace KRV {

class SFHFrame;
class SFHEntityFeature;
class SFHRelationFeature;

using SFHAdditionalData = std::map<std::string, std::shared_ptr<DataBase>>;

template <typename T>
class SFHContainerItem {
 public:
  using RelationMap = MultiTypeMap<SFHInternalItem<SFHRelationFeature>>;

  SFHContainerItem()
      : relationMap(std::make_shared<RelationMap>()), additionalData(std::make_shared<SFHAdditionalData>()) {}
  explicit SFHContainerItem(std::shared_ptr<T> object) : SFHContainerItem() { item = std::move(object); }
  /// A copy of another instance's record with the item pointer converted
  /// (the typed access; `object` is the converted pointer).
  template <typename U>
  SFHContainerItem(const SFHContainerItem<U>& other, std::shared_ptr<T> object)
      : item(std::move(object)),
        relationMap(other.relationMap),
        additionalData(other.additionalData),
        indexMap(other.indexMap),
        word1(other.word1),
        word2(other.word2),
        index(other.index) {}

  /// Attaches a clone of `object` under `key`, replacing what was there.
  /// An object whose clone() gives nothing is not attached (reported).
  void addData(const std::string& key, const DataBase& object);

  std::shared_ptr<T> item;
  std::shared_ptr<RelationMap> relationMap;
  std::shared_ptr<SFHAdditionalData> additionalData;
  // Bookkeeping copied and moved with the item; nothing here reads it.
  std::map<int32_t, std::pair<uint64_t, uint64_t>> indexMap;
  uint64_t word1 = 0;
  uint64_t word2 = 0;
  int32_t index = -1;
};

using SFHFrameMap = MultiTypeMap<SFHContainerItem<SFHFrame>>;
using SFHEntityFeatureMap = MultiTypeMap<SFHContainerItem<SFHEntityFeature>>;

template <typename R>
class SFHInternalItem {
 public:
  SFHInternalItem() = default;
  explicit SFHInternalItem(std::shared_ptr<R> feature) : relationFeature(std::move(feature)) {}
  template <typename U>
  SFHInternalItem(const SFHInternalItem<U>& other, std::shared_ptr<R> feature)
      : framePosition(other.framePosition), entityPosition(other.entityPosition), relationFeature(std::move(feature)) {}

  SFHFrameMap::iterator framePosition{};
  SFHEntityFeatureMap::iterator entityPosition{};
  std::shared_ptr<R> relationFeature;
};

using SFHRelationMap = MultiTypeMap<SFHInternalItem<SFHRelationFeature>>;

KW_EXPORT void logCastingFailure();
KW_EXPORT void reportMissingClone(const DataBase& object);

template <typename T>
void SFHContainerItem<T>::addData(const std::string& key, const DataBase& object) {
  std::shared_ptr<DataBase> copy(object.clone());
  if (!copy) {
    reportMissingClone(object);
    return;
  }
  additionalData->erase(key);
  additionalData->emplace(key, std::move(copy));
}

namespace Detail {
template <typename T, typename Item>
struct TypedItem;
template <typename T, typename U>
struct TypedItem<T, SFHContainerItem<U>> {
  using Result = SFHContainerItem<T>;
  static const std::shared_ptr<U>& object(const SFHContainerItem<U>& i) { return i.item; }
};
template <typename T, typename U>
struct TypedItem<T, SFHInternalItem<U>> {
  using Result = SFHInternalItem<T>;
  static const std::shared_ptr<U>& object(const SFHInternalItem<U>& i) { return i.relationFeature; }
};
}  // namespace Detail

/// The item at `position` as an item of class T: checks that the position's
/// bucket class is T's item form or one below it. On a failed check `ok`
/// is false and the result holds an empty pointer.
template <typename T, typename Position>
auto typedItem(const Position& position, bool& ok) {
  using Item = std::remove_cv_t<std::remove_reference_t<decltype(position->second)>>;
  using Traits = Detail::TypedItem<T, Item>;
  using Result = typename Traits::Result;
  ok = TypeIDResolver::isKindOf(TypeIDResolver::resolveID<Result>(), position.getTypeID());
  std::shared_ptr<T> object;
  if (ok) object = std::dynamic_pointer_cast<T>(Traits::object(position->second));
  if (!object) ok = false;
  return Result(position->second, ok ? object : std::shared_ptr<T>());
}

/// The same, logging the ERROR "Casting failure\n" on a failed check.
template <typename T, typename Position>
auto typedItem(const Position& position) {
  bool ok = false;
  auto result = typedItem<T>(position, ok);
  if (!ok) logCastingFailure();
  return result;
}

}  // namespace KRV
