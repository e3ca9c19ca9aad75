#include "kit/ModelData/ModelData_Instance.h"

namespace ferrox {

int ModelData_Instance::Impl::TypeId() const noexcept { return ModelData_TI_Instance; }

ModelData_Instance ModelData_Instance::Create(const ModelData_SceneGraphElement& reference,
                                              const ModelData_Transformation& transformation,
                                              const Base_UTF16String& name) {
  ModelData_Instance instance;
  auto* impl = new Impl();
  impl->reference = reference;
  impl->transformation = transformation;
  instance.myObject = impl;
  instance.Increment();
  instance.SetName(name);
  return instance;
}

ModelData_Instance::ModelData_Instance(const ModelData_BaseObject& object) noexcept
    : ModelData_SceneGraphElement(object, ModelData_TI_Instance, ModelData_TI_Instance) {}

ModelData_SceneGraphElement ModelData_Instance::Reference() const {
  if (IsNull()) {
    return {};
  }
  std::lock_guard<std::mutex> lock(InstanceImpl().mutex);
  return InstanceImpl().reference;
}

void ModelData_Instance::SetReference(const ModelData_SceneGraphElement& reference) {
  std::lock_guard<std::mutex> lock(InstanceImpl().mutex);
  InstanceImpl().reference = reference;
}

ModelData_Transformation ModelData_Instance::Transformation() const {
  if (IsNull()) {
    return {};
  }
  std::lock_guard<std::mutex> lock(InstanceImpl().mutex);
  return InstanceImpl().transformation;
}

void ModelData_Instance::SetTransformation(const ModelData_Transformation& transformation) {
  std::lock_guard<std::mutex> lock(InstanceImpl().mutex);
  InstanceImpl().transformation = transformation;
}

}  // namespace ferrox
