#pragma once

#include <functional>
#include <memory>

#include "base/INVBase_AssemblyModel.h"
#include "base/INVBase_BaseModel.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "schema/INVSchema_UFRxAssembly.h"

namespace ferrox::internal {

// Parses an assembly document: the release check, the placements of
// "AmRxSegment" and the document references of "UFRxDoc", made into an
// assembly model whose root holds one instance per kept reference (a
// reference with neither node nor name is dropped). A parse whose status is
// cancelled gives no model.
//
// Given referencesRead, the parser reads the document references first and
// calls it with a root made of them, unplaced, before it reads the
// placements, so that the caller can start on the documents they name
// meanwhile (it must not throw). The references' log lines are kept and
// their failure held until the placements are read: what is logged and
// thrown, and in which order, is what the parse without it gives.
class INVRM_AssemblyParser {
public:
  using ReferencesRead = std::function<void(const INVSchema_UFRxAssembly&)>;

  static std::unique_ptr<INVBase_BaseModel> Parse(const Base_UTF16String& path, const Base_ProgressStatus& status,
                                                  const ReferencesRead& referencesRead = {});
  // The body without the progress scopes.
  static std::unique_ptr<INVBase_AssemblyModel> ParseBody(const Base_UTF16String& path,
                                                          const Base_ProgressStatus& status,
                                                          const ReferencesRead& referencesRead = {});
};

}  // namespace ferrox::internal
