#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// One occurrence an assembly's "UFRxDoc" entry names: the node id (key into
// NodePaths, 0 for none), the placement id (key into the placement segment's
// table, 0 for none), the occurrence name and the name of the node it
// places (UTF-8).
struct INVRM_UFRxDocReference {
  std::uint32_t NodeId = 0;
  std::uint32_t PlacementId = 0;
  std::string Name;
  std::string NodeName;
};

// What an assembly's "UFRxDoc" entry holds for the reader: the occurrences
// in stream order, the folder the assembly was saved in, and the stored
// path of each referenced document by node id (the first path of an id
// wins).
struct INVRM_UFRxDoc {
  INVRM_UFRxDoc() { NodePaths.max_load_factor(1.0f); }

  std::vector<INVRM_UFRxDocReference> References;
  Base_UTF16String Directory;
  std::unordered_map<std::uint32_t, std::string> NodePaths;
};

}  // namespace ferrox::internal
