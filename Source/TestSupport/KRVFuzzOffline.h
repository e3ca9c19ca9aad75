#pragma once

// Fuzz-target support: inputs may name http(s) URLs, and a fuzz target must
// never reach the network. Replaces the SDK context's http and https schemes
// by a file scheme rooted at a folder that does not exist, so every such read
// fails at once.

#include <memory>

#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV::Testing {

inline void keepOffline() {
  const std::shared_ptr<VFS::Context> context = getVFSContext();
  for (const char* scheme : {"http", "https"})
    context->registerScheme(scheme, std::make_shared<VFS::FileScheme>("/nonexistent/kw-fuzz-offline"),
                            context->getSchemeInfo(scheme));
}

}  // namespace KRV::Testing
