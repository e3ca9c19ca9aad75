#pragma once

// The process-wide virtual file system context, created on first use with the
// embedded resources and the standard schemes.

#include <memory>
#include <string>

#include "Base/KRVExport.h"

namespace VFS {
class Context;
class Scheme;
}  // namespace VFS

namespace KRV {

class InitIssueList;

/// The shared context; the first call creates it (thread-safe, once; an
/// exception leaves the call and the next call tries again). The issues
/// recorded at creation are appended to `issues` when it is given.
KW_EXPORT std::shared_ptr<VFS::Context> getVFSContext(InitIssueList* issues = nullptr);

/// Builds a new context: "tracking-pipelines", "tracking-devices", then
/// "file", "data", "http", "https", "local-storage-dir" (documents folder),
/// "cache-dir" (temporary folder) and "capture-dir" (documents + "/records").
std::shared_ptr<VFS::Context> createVFSContext(InitIssueList& issues);

/// Registers with origin System, lifetime Persistent and no replacement.
KW_EXPORT void registerStandardScheme(VFS::Context& context, const std::string& name,
                                      std::shared_ptr<VFS::Scheme> scheme);

}  // namespace KRV
