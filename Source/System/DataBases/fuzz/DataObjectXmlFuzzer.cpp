// Reads arbitrary XML text as a data set: every registered data object may be
// created by an element name and read from its element.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCodec.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    std::cout.setstate(std::ios::failbit);
    return true;
  }();
  (void)quiet;
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  try {
    KRV::XMLSupport xml;
    xml.parse(text);
    KRV::DataSet set;
    if (xml.enterChild("DataSet")) set.read(xml);
  } catch (const std::exception&) {
  }
  return 0;
}
