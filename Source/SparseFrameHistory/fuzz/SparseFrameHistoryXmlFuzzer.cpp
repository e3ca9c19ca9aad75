// The frame history's XML record inside a data-set document, read from
// memory with "working-dir:" at a scratch folder and remote image references
// off: unusable elements are skipped, never a crash, a hang or a large
// allocation; what was read must write back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "Base/KRVException.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "TestSupport/KRVFuzzScratch.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  static const bool scheme = [] {
    static const KRV::Testing::FuzzScratch scratch("sfh_xml_fuzz_");
    const std::filesystem::path& dir = scratch.folder();
    auto context = KRV::getVFSContext();
    context->registerScheme("working-dir",
                            std::make_shared<VFS::RelativeURLScheme>(context, "file:" + dir.string() + "/"),
                            VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
    return true;
  }();
  (void)scheme;
  if (size > (1u << 16)) return 0;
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
