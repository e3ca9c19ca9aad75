/*
 * Hands out models by URI, loading one only when its resolved address is not yet stored. One lock
 * covers lookup, load and insertion, so two threads that ask for the same file cannot both load
 * it, but a slow load holds up the other callers.
 */
#include "TrackingFramework/Base/KRVModelCache.h"

#include "ARE/KRVModelLoading.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSResource.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {

namespace {

// Scheme, authority and path of the resolved URI; "file:/a" and "file:///a"
// give the same key.
std::string cacheKeyOf(const std::string& uri) {
  const VFS::URI parsed(uri);
  const std::shared_ptr<VFS::Resource> resource = getVFSContext()->getResource(parsed);
  const VFS::URI& resolved = resource->hasResolvedURI() ? resource->getResolvedURI() : parsed;
  return resolved.getScheme() + "://" + resolved.getAuthority().toString() + resolved.getPath();
}

}  // namespace

ARE::Model ModelCache::get(const std::string& uri, InitIssueList& issues) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = cacheKeyOf(uri);
  auto found = models_.find(key);
  // A hit leaves issues untouched, so what a load reports reaches only the caller that caused it.
  if (found != models_.end()) return found->second;
  ARE::Model model = loadModelFromURI(uri, true, issues);
  return models_.emplace(key, std::move(model)).first->second;
}

ModelReloader ModelCache::loader() {
  // The function captures this, so it must not outlive the cache.
  return [this](const std::string& uri, InitIssueList& issues) { return get(uri, issues); };
}

}  // namespace KRV
