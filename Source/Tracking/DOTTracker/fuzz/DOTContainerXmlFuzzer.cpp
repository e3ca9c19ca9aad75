// Reads arbitrary text as the XML record of a DOT template container, which
// covers the templates' own XML reader.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "FileIO/KRVXMLSupport.h"

namespace {
bool quiet() {
  static std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  KRV::Log::the().setLogLevel(KRV::LOG_NONE);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = quiet();
  (void)ready;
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
