/*
 * Collects PMI data, planes and saved views in one list of variants, which keeps their common
 * order. The Add functions refuse empty handles and append through AddEntry under the lock of the
 * lazy content. Reading goes through Entries, which first lets pending providers feed the table
 * and then copies the list; Data, Planes and Views filter that copy by type.
 */
#include "kit/ModelData/ModelData_PMITable.h"

#include <mutex>
#include <utility>

#include "kit/Base/Base_Exception.h"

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

ModelData_PMITable::Impl& ModelData_PMITable::TableImpl() const {
  if (IsNull()) {
    throw Base_Exception("an empty PMI table cannot be used");
  }
  return *ImplAs<Impl>();
}

void ModelData_PMITable::AddProvider(const boost::intrusive_ptr<Provider>& provider) {
  TableImpl().lazy.AddProvider(provider);
}

void ModelData_PMITable::Feed() const {
  // Provider::Feed takes a table it can change, and this method is const. The copy is a second
  // handle to the same Impl, so what a provider adds lands in this table.
  ModelData_PMITable self(*this);
  TableImpl().lazy.FeedPending([&self](const Provider& provider) { provider.Feed(self); });
}

void ModelData_PMITable::AddEntry(Entry entry) {
  Impl& impl = TableImpl();
  // The mutex is recursive because a provider adds entries while it is being fed under this same
  // lock; a plain mutex would deadlock there.
  std::lock_guard<std::recursive_mutex> lock(impl.lazy.Lock());
  impl.entries.push_back(std::move(entry));
}

void ModelData_PMITable::Add(const ModelData_PMIData& data) {
  if (data.IsEmpty()) {
    throw Base_Exception("an empty PMI data cannot be added to a PMI table");
  }
  AddEntry(data);
}

void ModelData_PMITable::AddPlane(const ModelData_PMIPlane& plane) {
  if (plane.IsNull()) {
    throw Base_Exception("an empty PMI plane cannot be added to a PMI table");
  }
  AddEntry(plane);
}

void ModelData_PMITable::AddView(const ModelData_PMISavedView& view) {
  if (view.IsNull()) {
    throw Base_Exception("an empty PMI saved view cannot be added to a PMI table");
  }
  AddEntry(view);
}

std::vector<ModelData_PMITable::Entry> ModelData_PMITable::Entries() const {
  // Feeding comes before the copy, or entries still pending in providers would be missing from the
  // result.
  Feed();
  std::lock_guard<std::recursive_mutex> lock(TableImpl().lazy.Lock());
  return TableImpl().entries;
}

// Keeps the relative order of the kind asked for: from data A, plane P, data B, the data are A, B.
// Each call copies the whole list first, so keep the result rather than call it in a loop.
template <typename T>
std::vector<T> ModelData_PMITable::EntriesOf() const {
  std::vector<T> result;
  for (const Entry& entry : Entries()) {
    if (const T* value = std::get_if<T>(&entry)) {
      result.push_back(*value);
    }
  }
  return result;
}

std::vector<ModelData_PMIData> ModelData_PMITable::Data() const { return EntriesOf<ModelData_PMIData>(); }

std::vector<ModelData_PMIPlane> ModelData_PMITable::Planes() const { return EntriesOf<ModelData_PMIPlane>(); }

std::vector<ModelData_PMISavedView> ModelData_PMITable::Views() const {
  return EntriesOf<ModelData_PMISavedView>();
}

}  // namespace ferrox
