#pragma once

#include <memory>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Appearance.h"

namespace ferrox {

// One appearance per value: Insert answers the repository's appearance equal
// to the one given (the given one itself the first time). Copies share one
// store; Insert may be called from any thread.
class FERROX_EXPORT ModelData_AppearanceRepository {
public:
  ModelData_AppearanceRepository();

  // An empty appearance is answered as it is.
  ModelData_Appearance Insert(const ModelData_Appearance& appearance);
  ModelData_Appearance Insert(const ModelData_Color& color);
  ModelData_Appearance Insert(const ModelData_Material& material);

  std::size_t Size() const;

private:
  struct Store;
  std::shared_ptr<Store> myStore;
};

}  // namespace ferrox
