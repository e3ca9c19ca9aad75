// Reads arbitrary text as the XML record of a DOT template container, which
// covers the templates' own XML reader.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  if (size > (1u << 20)) return 0;
  try {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    KRV::XMLSupport xml;
    xml.parse(in);
    KRV::DOTTemplateContainer container;
    container.read(xml);
  } catch (const std::exception&) {
  }
  return 0;
}
