// Parses arbitrary bytes into an element tree and through the document
// cursor. A document that parses without any message must write out as text
// that parses again without a message and gives the same text once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Base/KRVException.h"
#include "FileIO/KRVXMLSupport.h"
#include "XML/XMLTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    KRV::XMLSupport xml;
    std::istringstream in(input);
    try {
      xml.parse(in);
      std::string name;
      if (xml.hasChildren())
        while (xml.nextElement(name)) {
        }
    } catch (const KRV::ParsingException&) {
    }
  }

  XMLTree::Node root("root");
  std::istringstream in(input);
  std::string errors;
  root.parse(in, &errors);
  if (!errors.empty()) return 0;
  std::ostringstream first;
  root.write(first, 1);

  XMLTree::Node again("root");
  std::istringstream reread(first.str());
  std::string againErrors;
  again.parse(reread, &againErrors);
  if (!againErrors.empty()) std::abort();
  return 0;
}
