/*
 * Keeps a mutex-guarded set of appearances, so that equal values end up sharing one object. The
 * colour and material overloads wrap their argument and go through the main Insert, which does the
 * locking. Nothing is removed, so an entry lives as long as the store.
 */
#include "kit/ModelData/ModelData_AppearanceRepository.h"

#include <mutex>
#include <unordered_set>

namespace ferrox {

struct ModelData_AppearanceRepository::Store {
  std::mutex mutex;
  std::unordered_set<ModelData_Appearance, ModelData_AppearanceHash> appearances;
};

ModelData_AppearanceRepository::ModelData_AppearanceRepository() : myStore(std::make_shared<Store>()) {}

ModelData_Appearance ModelData_AppearanceRepository::Insert(const ModelData_Appearance& appearance) {
  if (appearance.IsNull()) {
    return appearance;
  }
  std::lock_guard<std::mutex> lock(myStore->mutex);
  // When an equal entry exists, insert leaves the set unchanged and points to that entry; the copy
  // returned is made while the lock is still held.
  return *myStore->appearances.insert(appearance).first;
}

ModelData_Appearance ModelData_AppearanceRepository::Insert(const ModelData_Color& color) {
  // No lock is taken here: the called Insert locks the mutex, which is not recursive.
  return Insert(ModelData_Appearance(color));
}

ModelData_Appearance ModelData_AppearanceRepository::Insert(const ModelData_Material& material) {
  return Insert(ModelData_Appearance(material));
}

std::size_t ModelData_AppearanceRepository::Size() const {
  std::lock_guard<std::mutex> lock(myStore->mutex);
  return myStore->appearances.size();
}

}  // namespace ferrox
