#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

namespace {
constexpr int kModelTypeId = 30;
}

int ModelData_Model::Impl::TypeId() const noexcept { return kModelTypeId; }

ModelData_Model::ElementIterator::ElementIterator(const ModelData_Model& model) {
  std::lock_guard<std::mutex> lock(model.ModelImpl().mutex);
  myRoots = model.ModelImpl().roots;
}

ModelData_Model::ModelData_Model(const Base_UTF16String& name) : ModelData_BaseObject(new Impl()) { SetName(name); }

void ModelData_Model::AddRoot(const ModelData_SceneGraphElement& element) {
  if (element.IsNull()) {
    return;
  }
  std::lock_guard<std::mutex> lock(ModelImpl().mutex);
  ModelImpl().roots.push_back(element);
}

std::size_t ModelData_Model::NumberOfRoots() const {
  std::lock_guard<std::mutex> lock(ModelImpl().mutex);
  return ModelImpl().roots.size();
}

void ModelData_Model::Clear() {
  std::lock_guard<std::mutex> lock(ModelImpl().mutex);
  ModelImpl().roots.clear();
}

void ModelData_Model::Accept(ElementVisitor& visitor) const {
  for (ElementIterator it(*this); it.HasNext();) {
    it.Next().Accept(visitor);
  }
}

Base_LengthUnit ModelData_Model::LengthUnit() const {
  std::lock_guard<std::mutex> lock(ModelImpl().mutex);
  return ModelImpl().unit;
}

void ModelData_Model::SetLengthUnit(Base_LengthUnit unit) {
  std::lock_guard<std::mutex> lock(ModelImpl().mutex);
  ModelImpl().unit = unit;
}

}  // namespace ferrox
