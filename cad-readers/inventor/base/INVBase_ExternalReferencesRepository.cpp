/*
 * Keeps open scopes as a stack at the back of a deque; each register call needs its flush, or
 * later paths land under the wrong instance.
 */
#include "INVBase_ExternalReferencesRepository.h"

namespace ferrox::internal {

void INVBase_ExternalReferencesRepository::RegisterParentSGEForMissingExtRefs(
    const ModelData_SceneGraphElement& element) {
  myScopes.push_back({element, {}});
}

void INVBase_ExternalReferencesRepository::RecordMissingReference(const Base_UTF16String& path) {
  if (!myScopes.empty()) myScopes.back().paths.push_back(path);
}

void INVBase_ExternalReferencesRepository::FlushRecordedMissingExtRefs() {
  if (myScopes.empty()) return;
  Scope& top = myScopes.back();
  // A scope without paths leaves no entry, and with a null table its paths are dropped; it closes
  // either way.
  if (!top.paths.empty() && myTable) myTable->emplace(top.element, top.paths);
  myScopes.pop_back();
}

}  // namespace ferrox::internal
