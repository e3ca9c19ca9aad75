#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"

namespace ferrox {

// What a reader gathers beside the model for the whole read: the documents
// a read refers to and could not find or read, by the scene-graph element
// (an instance) that refers to them, in the order they were met. An element
// has at most one entry.
struct Base_ReaderSharedData {
  using MissingReferenceTable =
      std::unordered_map<ModelData_SceneGraphElement, std::vector<Base_UTF16String>, Base_HandleHash>;

  MissingReferenceTable MissingReferences;
};

}  // namespace ferrox
