#pragma once

// A data object holding an ordered list of polymorphic objects of type T
// (primitives, homogeneous points), with an XML form of one child element per
// entry named by the entry's registered type.
//
// Entries are held by shared ownership: copies of a container share their
// entries safely, and an entry is destroyed when the last container (or other
// holder) releases it.

#include <memory>
#include <type_traits>
#include <vector>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

template <typename T>
class DataContainerPtr : public DataBase {
 public:
  using Entry = std::shared_ptr<T>;

  DataContainerPtr() = default;
  DataContainerPtr(const DataContainerPtr& other) : DataBase() { *this = other; }
  DataContainerPtr& operator=(const DataContainerPtr& other) {
    if (this == &other) return *this;
    DataBase::operator=(other);
    data = other.data;
    return *this;
  }
  ~DataContainerPtr() override = default;

  std::vector<Entry>& getData() { return data; }
  const std::vector<Entry>& getData() const { return data; }
  void push_back(Entry entry) { data.push_back(std::move(entry)); }
  /// Takes ownership of a raw pointer.
  void push_back(T* entry) { data.emplace_back(entry); }
  int size() const { return static_cast<int>(data.size()); }

  void write(XMLSupport& xml) const override {
    Base::write(xml);
    for (const Entry& entry : data) {
      if (!entry) continue;
      xml.addChild(entry->getType().getName());
      entry->write(xml);
      xml.leaveElement();
    }
  }

  /// Replaces the entries by the elements read; names that cannot be created
  /// or do not name a T are skipped.
  void read(XMLSupport& xml) override {
    data.clear();
    if (!xml.hasChildren()) return;
    std::string name;
    while (xml.nextElement(name)) {
      std::unique_ptr<Base> created;
      try {
        created = TypeFactory::create(entryCategory(), name);
      } catch (const std::exception&) {
        continue;
      }
      T* object = dynamic_cast<T*>(created.get());
      if (!object) continue;
      created.release();
      Entry entry(object);
      entry->read(xml);
      data.push_back(std::move(entry));
    }
    xml.leaveElement();
  }

 protected:
  /// Registry category the entries are created from: data objects are
  /// registered as "DataBase", plain serialisable objects (the homogeneous
  /// points) as "Undefined".
  static const char* entryCategory() { return std::is_base_of_v<DataBase, T> ? "DataBase" : "Undefined"; }

  std::vector<Entry> data;
};

}  // namespace KRV
