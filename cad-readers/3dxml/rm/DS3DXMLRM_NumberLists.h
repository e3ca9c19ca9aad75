#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <boost/utility/string_view.hpp>

#include "cgr/CATCGRSchema_Entities.h"

namespace ferrox::internal {

// The number lists of tessellated XML: index lists, groups of them, and
// coordinate triples. Items are separated by any run of spaces, commas and
// full stops; the numbers of one triple by spaces (line breaks are taken
// too, as the number readers take them). A list ends at the first item that
// is not a number and keeps what it read before; a trailing incomplete
// triple is dropped. Each number reads exactly as DS3DXMLRM_XmlAtomicParser
// reads it; plain decimal text takes a fast path that gives the same values.

// Appends the integers of the view.
void ReadIndexList(boost::string_view view, std::vector<std::int32_t>& target);

// Cuts the text at every separator; each piece that is not empty becomes one
// group (possibly empty, when it held only spaces), read with ReadIndexList.
void ReadIndexGroups(boost::string_view text, char separator, std::vector<std::vector<std::int32_t>>& target);

// Appends the coordinate triples of the view.
void ReadPointList(boost::string_view view, std::deque<CATCGRSchema_Point>& target);

}  // namespace ferrox::internal
