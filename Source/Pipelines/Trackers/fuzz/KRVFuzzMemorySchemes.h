#pragma once

// Fuzz-target support for the tracker loaders: every scheme of the VFS
// context except `kept` is replaced, once per process, by one empty
// in-memory scheme, so that a fuzzed configuration reads no file of the
// machine and its recording URIs write nowhere.

#include <memory>
#include <string>

#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV::Testing {

inline void replaceSchemesWithMemory(const std::string& kept = std::string()) {
  static const bool done = [&kept] {
    auto memory = std::make_shared<VFS::MemScheme>();
    const std::shared_ptr<VFS::Context> context = KRV::getVFSContext();
    for (const std::string& name : context->getSchemeNames())
      if (name != kept) context->registerScheme(name, memory, context->getSchemeInfo(name));
    return true;
  }();
  (void)done;
}

}  // namespace KRV::Testing
