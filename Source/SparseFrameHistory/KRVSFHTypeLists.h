#pragma once

// The ';'-separated class lists that choose the items the stored forms
// write, as pruned sets of type ids.

#include <cstdint>
#include <set>
#include <string>

namespace KRV::SFHTypeLists {

/// Splits at every ';' (empty tokens kept), resolves each name to the id of
/// its container-item form (or internal-item form for relation features; 0
/// for unknown names) and removes the ids that lie below another id.
std::set<int32_t> resolve(const std::string& list, bool relationFeatures);

}  // namespace KRV::SFHTypeLists
