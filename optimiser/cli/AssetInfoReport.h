#pragma once
// The asset information report: a JSON object of statistics about one
// asset (bounds, area, vertex, triangle and quad counts, scene contents,
// animation and extension names, which vertex attributes and texture maps
// occur, texel count). Key names and order are fixed, "hasDisplacmentMap"
// included; names are JSON-escaped and non-finite reals are written as null.

#include <ostream>

namespace tsnx {

class Asset;

// Writes the report line by line, flushing each line. Reports no failure:
// values it cannot measure stay 0.
void printAssetInfo(const Asset& asset, std::ostream& out);

} // namespace tsnx
