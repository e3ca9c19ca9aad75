#pragma once

// A warning for model sets whose size suggests a wrong unit: the zoom box of
// the tracked models is expected to lie between 10 mm and 10 m on its axes.

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

/// Adds issue 302 when the smallest extent of the enabled, tracked and zoomed
/// models exceeds 10000 mm or the largest is below 10 mm; `toMillimetres`
/// converts model units. An empty box adds nothing. Never throws.
KW_EXPORT void checkBoundingBoxPlausibility(const ModelMap& models, InitIssueList& issues, double toMillimetres);

}  // namespace KRV
