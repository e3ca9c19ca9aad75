#pragma once

// Test support: the XML text an object writes into one named element, and
// reading an object back from the element of that name in a document.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Base/KRVBase.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV::Testing {

inline std::string writeElement(const Base& object, const std::string& name) {
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  xml.addChild(name);
  object.write(xml);
  xml.leaveElement();
  xml.close();
  return text.str();
}

/// Parses `document` and lets `object` read from its first element `name`
/// (the document element included); a test failure when there is none.
inline void readElement(Base& object, const std::string& document, const std::string& name) {
  XMLSupport xml;
  std::istringstream in(document);
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild(name)) << document;
  object.read(xml);
}

}  // namespace KRV::Testing
