#pragma once

#include <deque>
#include <vector>

#include "kit/Base/Base_UTF16String.h"
#include "kit/Exchange/Base_ReaderSharedData.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox::internal {

// Files the documents an assembly refers to and that cannot be found or
// read against the instance that refers to them. The conversion opens a
// scope when it enters an instance, records missing paths while it visits
// what the instance places (nested instances open scopes of their own), and
// closes the scope when it leaves the instance: what the scope recorded goes
// to the table under the instance, unless the table already has an entry
// for it (the first filing wins). A path goes only to the innermost
// instance open when it is recorded.
class INVBase_ExternalReferencesRepository {
public:
  explicit INVBase_ExternalReferencesRepository(Base_ReaderSharedData::MissingReferenceTable* table)
      : myTable(table) {}

  void RegisterParentSGEForMissingExtRefs(const ModelData_SceneGraphElement& element);
  // Appends the path, empty or repeated as it is, to the innermost scope;
  // nothing when no scope is open.
  void RecordMissingReference(const Base_UTF16String& path);
  // Closes the innermost scope; nothing when none is open.
  void FlushRecordedMissingExtRefs();

  std::size_t Depth() const noexcept { return myScopes.size(); }

private:
  struct Scope {
    ModelData_SceneGraphElement element;
    std::vector<Base_UTF16String> paths;
  };
  std::deque<Scope> myScopes;
  Base_ReaderSharedData::MissingReferenceTable* myTable;
};

}  // namespace ferrox::internal
