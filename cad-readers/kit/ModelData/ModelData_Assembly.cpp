/*
 * Builds assemblies and keeps their list of instances behind a mutex in the shared Impl. Both ways
 * of adding end in the same locked append, which keeps the order of the calls and does not filter
 * duplicates.
 */
#include "kit/ModelData/ModelData_Assembly.h"

namespace ferrox {

int ModelData_Assembly::Impl::TypeId() const noexcept { return ModelData_TI_Assembly; }

ModelData_Assembly ModelData_Assembly::Create(const Base_UTF16String& name) {
  ModelData_Assembly assembly;
  // The Impl must be in place before SetName, which works on the object the handle refers to.
  assembly.myObject = new Impl();
  assembly.Increment();
  assembly.SetName(name);
  return assembly;
}

ModelData_Assembly::ModelData_Assembly(const ModelData_BaseObject& object) noexcept
    : ModelData_SceneGraphElement(object, ModelData_TI_Assembly, ModelData_TI_Assembly) {}

void ModelData_Assembly::AddInstance(const ModelData_Instance& instance) {
  if (instance.IsNull()) {
    return;
  }
  auto* impl = ImplAs<Impl>();
  std::lock_guard<std::mutex> lock(impl->mutex);
  impl->instances.push_back(instance);
}

ModelData_Instance ModelData_Assembly::AddInstance(const ModelData_SceneGraphElement& reference,
                                                   const ModelData_Transformation& transformation,
                                                   const Base_UTF16String& name) {
  // The instance is created before the mutex is taken, so the lock covers the append alone.
  ModelData_Instance instance = ModelData_Instance::Create(reference, transformation, name);
  AddInstance(instance);
  return instance;
}

std::vector<ModelData_Instance> ModelData_Assembly::Instances() const {
  if (IsNull()) {
    return {};
  }
  auto* impl = ImplAs<Impl>();
  std::lock_guard<std::mutex> lock(impl->mutex);
  // The vector is copied under the lock, so a caller can iterate over the result while other
  // threads add instances.
  return impl->instances;
}

}  // namespace ferrox
