#pragma once

#include <memory>

#include "INVRM_AssemblyParser.h"
#include "base/INVBase_BaseModel.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// Parses an Inventor document by its extension: "ipt" (in any letter case)
// with the part parser, "iam" with the assembly parser. Any other extension
// throws INVRM_InvalidSource "Unsupported file type '.<ext>': Inventor
// documents are .ipt or .iam". referencesRead goes to the assembly parser.
class INVRM_Parser {
public:
  static std::unique_ptr<INVBase_BaseModel> Parse(const Base_UTF16String& path, const Base_ProgressStatus& status,
                                                  const INVRM_AssemblyParser::ReferencesRead& referencesRead = {});
};

}  // namespace ferrox::internal
