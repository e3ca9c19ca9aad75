#pragma once

#include <nlohmann/json.hpp>

#include "model/CATBase_Models.h"

namespace ferrox::internal {

// The drafting standards by name, each a tree of {"key", "data",
// "children"} in order.
nlohmann::ordered_json CATDump_Standards(const CATRM_PMIStorage& storage);
// The PMI storage: the standard name, the views and captures by tag, the
// entities by tag with their class, and the runs of every drawing object's
// "RTFString" text.
nlohmann::ordered_json CATDump_Pmi(const CATBase_Model& model);

} // namespace ferrox::internal
