#include "kit/ModelData/ModelData_PMIData.h"

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

ModelData_PMIData::Impl* MakeImpl(const ModelData_PMIGraphicalElement& element) {
  if (element.IsNull()) {
    throw Base_Exception("a PMI data needs a graphical element");
  }
  return new ModelData_PMIData::Impl(element);
}

}  // namespace

int ModelData_PMIData::Impl::TypeId() const noexcept { return ModelData_TI_PMIData; }

ModelData_PMIData::ModelData_PMIData(const ModelData_PMIGraphicalElement& element)
    : ModelData_BaseObject(MakeImpl(element)) {}

ModelData_PMIData::ModelData_PMIData(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_TI_PMIData, ModelData_TI_PMIData) {}

void ModelData_PMIData::SetType(ModelData_PMIType type) {
  if (!IsNull()) {
    ImplAs<Impl>()->type = type;
  }
}

ModelData_PMIType ModelData_PMIData::Type() const noexcept {
  return IsNull() ? ModelData_PMIT_Text : ImplAs<Impl>()->type;
}

ModelData_PMIGraphicalElement ModelData_PMIData::GraphicalElement() const {
  return IsNull() ? ModelData_PMIGraphicalElement() : ImplAs<Impl>()->element;
}

}  // namespace ferrox
