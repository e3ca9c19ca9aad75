#pragma once

// Helpers of the frame history tests: an item's XML element parsed back, and
// the binary element kinds of a record.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestXml.h"

namespace KRV::SFHTesting {

/// Binary elements built byte by byte, independent of the stream's writer.
class Bytes {
 public:
  Bytes& i32(int32_t v) { return tag(5).raw(&v, 4); }
  Bytes& i16(uint16_t v) { return tag(4).raw(&v, 2); }
  Bytes& boolean(bool v) {
    const uint8_t b = v ? 1 : 0;
    return tag(2).raw(&b, 1);
  }
  Bytes& dbl(double v) { return tag(7).raw(&v, 8); }
  Bytes& doubles(std::vector<double> v) {
    const int32_t length = static_cast<int32_t>(v.size() * 8);
    return tag(15).raw(&length, 4).raw(v.data(), v.size() * 8);
  }
  Bytes& text(const std::string& v) {
    const auto length = static_cast<int32_t>(v.size());
    return tag(9).raw(&length, 4).raw(v.data(), v.size());
  }
  /// Bytes as they are, such as an item's own record.
  Bytes& record(const std::string& bytes) { return raw(bytes.data(), bytes.size()); }
  std::string str() const { return data_; }

 private:
  Bytes& tag(uint16_t t) { return raw(&t, 2); }
  Bytes& raw(const void* p, std::size_t n) {
    data_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string data_;
};

/// The document an object writes into the element `name`, parsed and
/// entered: the cursor stands on that element.
class WrittenElement {
 public:
  WrittenElement(const Base& object, const std::string& name) : text(Testing::writeElement(object, name)) {
    std::istringstream in(text);
    xml.parse(in);
    entered = xml.enterChild(name);
  }
  std::string attribute(const std::string& key) {
    std::string value = "<absent>";
    xml.getAttribute(key, value);
    return value;
  }
  /// The names of the element's children and, for `key`, the attribute
  /// `attribute` of the child named so.
  std::vector<std::string> children() {
    std::vector<std::string> names;
    if (!xml.hasChildren()) return names;
    std::string name;
    while (xml.nextElement(name)) names.push_back(name);
    xml.leaveElement();
    return names;
  }
  std::string childAttribute(const std::string& child, const std::string& key) {
    std::string value = "<absent>";
    if (!xml.hasChildren()) return value;
    std::string name;
    while (xml.nextElement(name))
      if (name == child) xml.getAttribute(key, value);
    xml.leaveElement();
    return value;
  }

  std::string text;
  XMLSupport xml;
  bool entered = false;
};

}  // namespace KRV::SFHTesting
