/*
 * Keeps rows of named values that are either added directly or supplied by providers on demand.
 * Handles share one Impl, and its lazy content owns both the pending providers and the lock that
 * guards the rows. Reading goes through Feed first, so Properties sees what the providers had to
 * add.
 */
#include "kit/ModelData/ModelData_PropertyTable.h"

#include <mutex>

namespace ferrox {

ModelData_PropertyTable::Provider::~Provider() = default;

int ModelData_PropertyTable::Impl::TypeId() const noexcept { return ModelData_TI_PropertyTable; }

const Base_UTF16String& ModelData_PropertyTable::VolumePropertyName() {
  static const Base_UTF16String name("Volume");
  return name;
}

const Base_UTF16String& ModelData_PropertyTable::SurfaceAreaPropertyName() {
  static const Base_UTF16String name("Surface Area");
  return name;
}

ModelData_PropertyTable ModelData_PropertyTable::Create() {
  ModelData_PropertyTable table;
  table.myObject = new Impl();
  // The raw pointer was stored directly, so this handle's reference has to be counted by hand.
  table.Increment();
  return table;
}

ModelData_PropertyTable::ModelData_PropertyTable(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_TI_PropertyTable, ModelData_TI_PropertyTable) {}

void ModelData_PropertyTable::AddProvider(const boost::intrusive_ptr<Provider>& provider) {
  TableImpl().lazy.AddProvider(provider);
}

void ModelData_PropertyTable::Feed() const {
  // Feed is const but a provider needs a table it can change; this second handle refers to the
  // same Impl, so the rows land in this table.
  ModelData_PropertyTable self(*this);
  TableImpl().lazy.FeedPending([&self](const Provider& provider) { provider.Feed(self); });
}

void ModelData_PropertyTable::Add(const Base_UTF16String& name, double value) {
  // The lock is recursive, so a provider that is being fed under it can call Add on the same
  // thread.
  std::lock_guard<std::recursive_mutex> lock(TableImpl().lazy.Lock());
  TableImpl().properties.push_back({name, value});
}

void ModelData_PropertyTable::Add(const Base_UTF16String& name, int value) {
  std::lock_guard<std::recursive_mutex> lock(TableImpl().lazy.Lock());
  TableImpl().properties.push_back({name, value});
}

void ModelData_PropertyTable::Add(const Base_UTF16String& name, const Base_UTF16String& value) {
  std::lock_guard<std::recursive_mutex> lock(TableImpl().lazy.Lock());
  TableImpl().properties.push_back({name, value});
}

std::vector<ModelData_PropertyTable::Property> ModelData_PropertyTable::Properties() const {
  Feed();
  std::lock_guard<std::recursive_mutex> lock(TableImpl().lazy.Lock());
  // The copy is made while the lock is held, so later additions do not disturb the caller's list.
  return TableImpl().properties;
}

}  // namespace ferrox
