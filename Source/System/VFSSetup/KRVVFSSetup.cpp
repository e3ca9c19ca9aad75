/*
 * Assembles the virtual file system context and keeps one instance for the process. getVFSContext
 * runs makeHolder on first use, which calls createVFSContext; that registers the embedded
 * resources before the standard schemes. Callers then share the same context, so a scheme
 * registered on it later is visible to the others.
 */
#include "VFSSetup/KRVVFSSetup.h"

#include "VFSSetup/KRVEmbeddedResources.h"
#include "Base/KRVInitIssueList.h"
#include "PlatformUtils/KRVPlatformUtils.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSHTTPScheme.h"

namespace KRV {

namespace {

// Keeps the context and its creation issues together, so that one static initialisation covers
// both.
struct ContextHolder {
  std::shared_ptr<VFS::Context> context;
  InitIssueList issues;
};

ContextHolder makeHolder() {
  ContextHolder holder;
  holder.context = createVFSContext(holder.issues);
  return holder;
}

}  // namespace

void registerStandardScheme(VFS::Context& context, const std::string& name, std::shared_ptr<VFS::Scheme> scheme) {
  context.registerScheme(name, std::move(scheme),
                         {VFS::SchemeOrigin::System, VFS::SchemeLifetime::Persistent, std::string()});
}

std::shared_ptr<VFS::Context> createVFSContext(InitIssueList&) {
  auto context = std::make_shared<VFS::Context>();
  registerPipelineResources(*context);
  registerDeviceResources(*context);
  const std::string documents = PlatformUtils::getDocumentsDirectory();
  registerStandardScheme(*context, "file", std::make_shared<VFS::FileScheme>());
  registerStandardScheme(*context, "data", std::make_shared<VFS::DataScheme>());
  registerStandardScheme(*context, "http", std::make_shared<VFS::HTTPScheme>());
  // A second HTTPScheme object, so the two names share no scheme instance.
  registerStandardScheme(*context, "https", std::make_shared<VFS::HTTPScheme>());
  registerStandardScheme(*context, "local-storage-dir", std::make_shared<VFS::FileScheme>(documents));
  registerStandardScheme(*context, "cache-dir", std::make_shared<VFS::FileScheme>(PlatformUtils::getTempDirectory()));
  // Plain concatenation: documents "/d" gives "/d/records".
  registerStandardScheme(*context, "capture-dir", std::make_shared<VFS::FileScheme>(documents + "/records"));
  return context;
}

std::shared_ptr<VFS::Context> getVFSContext(InitIssueList* issues) {
  // A throwing initialiser leaves the static unset, so the next call retries.
  static const ContextHolder holder = makeHolder();
  if (issues) issues->append(holder.issues);
  // Returns a copy of the pointer; the static holder keeps its own reference, so the context
  // outlives callers that drop theirs.
  return holder.context;
}

}  // namespace KRV
