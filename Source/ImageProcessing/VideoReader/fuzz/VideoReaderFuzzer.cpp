// Video files are outside input: any bytes, served by an in-memory scheme so
// that nothing reaches files or the network, must open and decode a few
// frames or be refused with the reader's errors.
#include <cstdint>
#include <memory>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVFuzzOffline.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VideoReader/KRVVideoReader.h"

namespace {

std::shared_ptr<VFS::MemScheme> memory() {
  static const std::shared_ptr<VFS::MemScheme> scheme = [] {
    KRV::Testing::keepOffline();
    auto created = std::make_shared<VFS::MemScheme>();
    KRV::getVFSContext()->registerScheme(
        "fuzz-video", created, VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    KRV::Log::the().setLogLevel(KRV::LOG_ERROR);
    return created;
  }();
  return scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memory()->addString("input", std::string(reinterpret_cast<const char*>(data), size));
  try {
    KRV::VideoReader reader("fuzz-video:input");
    for (int i = 0; i < 3; ++i) reader.readImage();
  } catch (const KRV::IssueException&) {
  } catch (const KRV::InternalError&) {
  }
  return 0;
}
