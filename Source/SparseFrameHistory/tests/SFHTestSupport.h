#pragma once

// Helpers of the frame history tests: an item's XML element parsed back, and
// the binary element kinds of a record.

#include <sstream>
#include <string>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestXml.h"

namespace KRV::SFHTesting {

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
