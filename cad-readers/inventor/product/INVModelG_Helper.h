#pragma once

#include "kit/Base/Base_UTF16String.h"
#include "schema/INVSchema_Node.h"

namespace ferrox::internal {

// Where a document an assembly places lies on this machine, and whether it
// is an assembly. Stored paths come from the authoring machine (backslashes,
// drive letters, names whose letter case does not matter there).
class INVModelG_Helper {
public:
  // Whether the node's stored path ends in ".iam", in any letter case.
  static bool IsAssembly(const INVSchema_Node& node);

  // The referenced document's path: the stored path made relative to the
  // folder the referring document was saved in (its directory text), then
  // taken from the folder the referring document lies in now; or, when that
  // does not exist, the file name alone in that folder; or else the first
  // form, which does not exist. Empty when the stored path has no relative
  // path to the stored folder (another drive or share, or one of them not
  // absolute). The paths are worked out lexically: "." and ".." are
  // resolved in the stored texts, runs of "/" and "\" count as one
  // separator, drive letters and "//server/share" are compared without
  // regard to case. A candidate that does not exist as spelled is looked for
  // folder by folder without regard to letter case (the exact spelling
  // first, then the first match in name order).
  static Base_UTF16String GetCurrentPath(const INVSchema_Node& node, const Base_UTF16String& documentPath,
                                         const Base_UTF16String& directory);
};

}  // namespace ferrox::internal
