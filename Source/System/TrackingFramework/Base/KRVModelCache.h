#pragma once

// The models that trackers load from URIs, shared among them: each model file
// is loaded once and every caller gets a node that shares its geometry.

#include <map>
#include <mutex>
#include <string>

#include "ARE/AREModel.h"
#include "ARE/KRVModelProperties.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"

namespace KRV {

class KW_EXPORT ModelCache {
 public:
  ModelCache() = default;
  ModelCache(const ModelCache&) = delete;
  ModelCache& operator=(const ModelCache&) = delete;

  /// A copy of the node cached for the URI, loaded (with normals) first when
  /// absent. The key is the canonical text of the resolved URI (scheme,
  /// authority and path), so URIs that resolve alike share one load while
  /// equal paths on other hosts or schemes do not. The lock is held while
  /// loading; a failing load stores nothing and its exception passes.
  ARE::Model get(const std::string& uri, InitIssueList& issues);

  /// A loader over this cache for applyModelPropertiesUpdate.
  ModelReloader loader();

 private:
  std::mutex mutex_;
  std::map<std::string, ARE::Model> models_;
};

}  // namespace KRV
