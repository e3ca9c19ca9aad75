// Line-model cache files are outside input: any bytes, served by an in-memory
// scheme as a plain and as a ".binz" file, load into the cache or are refused
// with the cache's errors, leaving the cache as it was. What loads writes back
// to the same number of entries.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "TestSupport/KRVFuzzOffline.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace {

using KRV::EdgeAndDepthTracking::CorrespondencyCache;

std::shared_ptr<VFS::MemScheme> memory() {
  static const std::shared_ptr<VFS::MemScheme> scheme = [] {
    KRV::Testing::keepOffline();
    auto created = std::make_shared<VFS::MemScheme>();
    KRV::getVFSContext()->registerScheme(
        "fuzz-cache", created, VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    KRV::Log::the().setLogLevel(KRV::LOG_ERROR);
    return created;
  }();
  return scheme;
}

void load(const std::string& uri) {
  CorrespondencyCache cache;
  cache.insert({});
  try {
    cache.readFile(uri, {1, 2, 3});
  } catch (const KRV::InternalError&) {
    if (cache.size() != 1) __builtin_trap();
    return;
  } catch (const KRV::IssueException&) {
    if (cache.size() != 1) __builtin_trap();
    return;
  }
  KRV::BinarySerializerOutputStream out;
  out << cache.getEntries();
  KRV::BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  std::list<KRV::EdgeAndDepthTracking::CorrespondencyCacheEntry> again;
  in >> again;
  if (again.size() != cache.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  memory()->addString("input.bin", bytes);
  memory()->addString("input.binz", bytes);
  load("fuzz-cache:input.bin");
  load("fuzz-cache:input.binz");
  return 0;
}
