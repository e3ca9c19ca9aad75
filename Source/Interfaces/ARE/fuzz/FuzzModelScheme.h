#pragma once

// An in-memory scheme "kwfuzz" of the SDK context for the model-file fuzz
// targets, with the network kept out of reach.

#include <memory>
#include <string>

#include "ARE/ARELog.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVFuzzOffline.h"
#include "VFS/VFSMemScheme.h"

namespace KRV::Testing {

inline VFS::MemScheme& fuzzModelScheme() {
  static std::shared_ptr<VFS::MemScheme> scheme = [] {
    keepOffline();
    ARE::setLogFunction(nullptr, nullptr);
    Log::the().setLogLevel(LOG_ERROR);
    auto mem = std::make_shared<VFS::MemScheme>();
    getVFSContext()->registerScheme("kwfuzz", mem, {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    return mem;
  }();
  return *scheme;
}

}  // namespace KRV::Testing
