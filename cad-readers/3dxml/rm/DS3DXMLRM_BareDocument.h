#pragma once

#include <string>

namespace ferrox::internal {

// A 3DXML file is a ZIP archive of XML documents and representations; a
// converter may write the archive's main XML document on its own. The
// refusal of such a file says that it is a bare XML document and names the
// representation files it refers to, which it does not carry.
class DS3DXMLRM_BareDocument {
public:
  // True when the bytes read as the start of an XML document (after an
  // optional UTF-8 byte-order mark and white space).
  static bool IsXml(const std::string& bytes);
  // The refusal's sentence for a bare XML document with these bytes.
  static std::string Refusal(const std::string& bytes);
};

}  // namespace ferrox::internal
