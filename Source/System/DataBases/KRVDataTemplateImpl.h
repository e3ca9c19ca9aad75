/*
 * Ties one value to named access and to XML. The default constructor registers a getter and setter
 * in the base's attributes, while write and read convert the value with DataTText's format and
 * parse, which must exist for T.
 */
#pragma once

// Member definitions of DataT<T>, for the translation units that instantiate
// it: the scalar instances and data objects holding other values.

#include "DataBases/KRVDataTemplate.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

template <typename T>
DataT<T>::DataT() {
  // Both lambdas capture this, so they are valid for this object only. Setting by name goes
  // through setValue and so renews the time stamp.
  attributes.addFunctionAttribute<T>(
      "value", [this] { return getValue(); }, [this](T v) { setValue(v); }, "");
}

template <typename T>
DataT<T>::DataT(const T& initial) : value(initial) {}

template <typename T>
DataT<T>::DataT(const DataT& other) : DataBase(), value(other.value) {
  DataBase::operator=(other);
}

template <typename T>
DataT<T>& DataT<T>::operator=(const DataT& other) {
  if (this != &other) {
    DataBase::operator=(other);
    value = other.value;
  }
  return *this;
}

template <typename T>
DataT<T>::~DataT() = default;

template <typename T>
void DataT<T>::setValue(T newValue) {
  value = newValue;
  updateTimestamp();
}

template <typename T>
void DataT<T>::write(XMLSupport& xml) const {
  xml.setAttribute("value", DataTText::format<T>(value));
}

template <typename T>
void DataT<T>::read(XMLSupport& xml) {
  std::string text;
  if (!xml.getAttribute("value", text)) {
    if (xml.getAttribute("val", text)) {
      KRV_LOG(LOG_WARNING, "Source/System/DataBases/KRVDataTemplate", "The \"val\" attribute of DataT<ConatinerDataT> is deprecated. Use \"value\" instead.\n");
    } else {
      // With neither attribute present, empty text makes parse keep the current value, whatever
      // the failed lookups left in the string.
      text.clear();
    }
  }
  DataTText::parse<T>(text, value);
}

template <typename T>
DataBase* DataT<T>::clone() const {
  return new DataT<T>(value);
}

}  // namespace KRV
