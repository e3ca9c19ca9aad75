#pragma once

// Fuzz-target support for the model tracker's inputs: every scheme of the
// SDK's file system is served by one in-memory scheme, so URIs in fuzz input
// reach neither files nor the network, and a refusal is told apart from a
// crash.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "DataBases/KRVJsonUtils.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV::Testing {

/// Once per process: every scheme is replaced by one in-memory scheme that
/// holds what `fill` adds to it, and that also answers as "mem". Returns
/// that scheme.
inline VFS::MemScheme& keepInMemory(const std::function<void(VFS::MemScheme&)>& fill = {}) {
  static const std::shared_ptr<VFS::MemScheme> memory = [&] {
    auto scheme = std::make_shared<VFS::MemScheme>();
    if (fill) fill(*scheme);
    const std::shared_ptr<VFS::Context> context = getVFSContext();
    for (const std::string& name : context->getSchemeNames())
      context->registerScheme(name, scheme, context->getSchemeInfo(name));
    context->registerScheme("mem", scheme, VFS::SchemeInfo());
    return scheme;
  }();
  return *memory;
}

/// Refused input: a standard exception or the JSON readers' own failures.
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

}  // namespace KRV::Testing
