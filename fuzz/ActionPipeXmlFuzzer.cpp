// Action pipes are read from expanded template XML: any document must be read
// or refused with an exception, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setLogLevel(-1);
    return true;
  }();
  (void)quiet;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    KRV::XMLSupport xml;
    xml.parse(in);
    KRV::ActionPipe pipe;
    pipe.read(xml);
    std::ostringstream out;
    pipe.writeDataFlowGraph(out);
    pipe.writeControlFlowGraph(out);
  } catch (const std::exception&) {
  }
  return 0;
}
