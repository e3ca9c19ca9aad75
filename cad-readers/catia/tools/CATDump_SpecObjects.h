#pragma once

#include <nlohmann/json.hpp>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

// The JSON of a container's specification objects, in list order: record
// kind, tags, names, owner link, attributes with their values and links,
// the literal's name and value, the relation links and the properties.
// Values: numbers, booleans, strings (bytes that are not UTF-8 read as
// Latin-1), arrays for lists, {"link", "tag"} for external links,
// {"color", "packed"} for visual properties, {"object"} for object links,
// null for an empty value.
nlohmann::ordered_json CATDump_SpecObjects(const CATSchema_SpecObjectList& objects);
// A text as a JSON string; bytes that are not UTF-8 are read as Latin-1.
nlohmann::ordered_json CATDump_Text(const std::string& text);

} // namespace ferrox::internal
