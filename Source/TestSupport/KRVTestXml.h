#pragma once

// Test support: the XML text a data object writes into one named element.

#include <sstream>
#include <string>

#include "KRVDataBase.h"
#include "KRVXMLSupport.h"

namespace KRV::Testing {

inline std::string writeElement(const DataBase& object, const std::string& name) {
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  xml.addChild(name);
  object.write(xml);
  xml.leaveElement();
  xml.close();
  return text.str();
}

}  // namespace KRV::Testing
