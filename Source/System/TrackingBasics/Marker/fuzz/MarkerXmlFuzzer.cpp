// Marker and adapter XML inside a data-set document, read from memory through
// the XML cursor: worlds, tracked objects, markers and adapters are created by
// their element names. Parse errors are the cursor's exceptions; everything
// else must read without crashing, and what was read must write back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  KRV::XMLSupport xml;
  try {
    xml.parse(in);
  } catch (const std::exception&) {
    return 0;
  }
  KRV::DataSet set;
  try {
    set.read(xml);
  } catch (const KRV::Exception&) {
    return 0;
  }
  std::ostringstream out;
  KRV::XMLSupport writer;
  writer.openWriteStream(&out);
  writer.addChild("DataSet");
  set.write(writer);
  writer.close();
  return 0;
}
