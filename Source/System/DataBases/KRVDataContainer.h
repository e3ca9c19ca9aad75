#pragma once

// DataContainer<T>: an ordered list of T held by value, as a data object. Its
// XML form is one child per element, named by T's registered type name;
// reading skips children of other names with a warning. Binary serialisation
// and clone are not offered (the data-object defaults apply).

#include <cstdint>
#include <string>
#include <vector>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace DataContainerDetail {
KW_EXPORT void logUnexpectedTag(const std::string& name);
}

template <typename T>
class DataContainer : public DataBase {
 public:
  using value_type = T;
  using Elements = std::vector<T>;

  DataContainer() = default;
  ~DataContainer() override = default;

  uint64_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }
  Elements& elements() { return elements_; }
  const Elements& elements() const { return elements_; }
  T& operator[](std::size_t i) { return elements_[i]; }
  const T& operator[](std::size_t i) const { return elements_[i]; }
  void push_back(const T& element) { elements_.push_back(element); }
  void clear() { elements_.clear(); }
  typename Elements::iterator begin() { return elements_.begin(); }
  typename Elements::iterator end() { return elements_.end(); }
  typename Elements::const_iterator begin() const { return elements_.begin(); }
  typename Elements::const_iterator end() const { return elements_.end(); }

  /// The registered name of T, looked up once per instance and process.
  static const std::string& elementTypeName() {
    static const std::string name = TypeFactory::getType(typeid(T)).getName();
    return name;
  }

  void write(XMLSupport& xml) const override {
    for (const T& element : elements_) {
      xml.addChild(elementTypeName());
      element.write(xml);
      xml.leaveElement();
    }
  }

  void read(XMLSupport& xml) override {
    elements_.clear();
    if (!xml.hasChildren()) return;
    std::string name;
    while (xml.nextElement(name)) {
      T temporary;
      if (name == elementTypeName()) {
        temporary.read(xml);
        elements_.push_back(temporary);
      } else {
        DataContainerDetail::logUnexpectedTag(name);
      }
    }
    xml.leaveElement();
  }

 protected:
  Elements elements_;
};

}  // namespace KRV
