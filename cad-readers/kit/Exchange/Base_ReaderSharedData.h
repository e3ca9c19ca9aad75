#pragma once

#include <unordered_map>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox {

// What a reader's implementation keeps for the whole read and hands to its
// conversion: the record of missing external references, the stored paths
// of the documents that could not be found or read, listed in the order
// they were met, by the scene-graph element (an instance) that refers to
// them. The record starts empty at each ReadFile and outlives the transfer;
// the public reader gives it (Base_Reader::MissingReferences).
class FERROX_EXPORT Base_ReaderSharedData {
public:
  using MissingReferenceTable =
      std::unordered_map<ModelData_SceneGraphElement, std::vector<Base_UTF16String>, Base_HandleHash>;

  MissingReferenceTable& MissingReferences() noexcept { return myMissingReferences; }
  const MissingReferenceTable& MissingReferences() const noexcept { return myMissingReferences; }

private:
  MissingReferenceTable myMissingReferences;
};

}  // namespace ferrox
