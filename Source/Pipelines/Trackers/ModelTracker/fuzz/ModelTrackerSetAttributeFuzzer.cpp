// Attribute writes arrive as two texts from the host: any name and value
// must be stored or refused with an exception, a refusal must leave the
// configuration as it was, and what was stored must still read and write.
// The input is the name, a line break and the value. Every scheme of the
// file system is replaced by one empty in-memory scheme, so no value reaches
// files or the network.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <json/value.h>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace {

void keepInMemory() {
  static const bool done = [] {
    auto memory = std::make_shared<VFS::MemScheme>();
    const std::shared_ptr<VFS::Context> context = KRV::getVFSContext();
    for (const std::string& name : context->getSchemeNames())
      context->registerScheme(name, memory, context->getSchemeInfo(name));
    return true;
  }();
  (void)done;
}

// Refused input: a standard exception or the JSON readers' own failures.
template <typename F>
bool refused(F&& call) {
  try {
    call();
  } catch (const std::exception&) {
    return true;
  } catch (const JsonUtils::JsonParsingException&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  keepInMemory();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string name = input.substr(0, split);
  const std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);

  KRV::ModelTrackerConfig config;
  const Json::Value before = config.toJson();
  if (refused([&] { KRV::ModelTrackerHelper::setAttribute(config, nullptr, false, name, value); })) {
    if (config.toJson() != before || config.trackingCameras != KRV::ModelTrackerConfig().trackingCameras)
      std::abort();
    return 0;
  }

  // A stored value is written, and reads back unless the name is write-only.
  if (refused([&] { config.toJson(); })) std::abort();
  try {
    KRV::ModelTrackerHelper::getAttribute(config, nullptr, false, name);
  } catch (const KRV::AttributeNotSupportedException&) {
  } catch (...) {
    std::abort();
  }
  return 0;
}
