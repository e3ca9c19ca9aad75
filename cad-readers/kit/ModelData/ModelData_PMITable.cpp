#include "kit/ModelData/ModelData_PMITable.h"

namespace ferrox {

ModelData_PMITable::Provider::~Provider() = default;

int ModelData_PMITable::Impl::TypeId() const noexcept { return ModelData_TI_PMITable; }

ModelData_PMITable ModelData_PMITable::Create() {
  ModelData_PMITable table;
  table.myObject = new Impl();
  table.Increment();
  return table;
}

ModelData_PMITable::ModelData_PMITable(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_TI_PMITable, ModelData_TI_PMITable) {}

void ModelData_PMITable::AddProvider(const boost::intrusive_ptr<Provider>& provider) {
  TableImpl().lazy.AddProvider(provider);
}

void ModelData_PMITable::Feed() const {
  ModelData_PMITable self(*this);
  TableImpl().lazy.FeedPending([&self](const Provider& provider) { provider.Feed(self); });
}

}  // namespace ferrox
