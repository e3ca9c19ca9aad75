#pragma once

#include <vector>

namespace ferrox::internal::test {

// The annotated plate: a part file holding the 100 x 60 x 10 box body, a
// drafting standard and two annotation views with their part-side twins.
//
// The standards container gives "drafting:ISO" its symbol sizes (filled
// arrows 3.5 long, 30 degrees open; closed arrows 3, 60; double arrows 6,
// 30; circle 2, filled circle 1, cross 2, white square 2, triangle 2, wave
// arrow 4), the text leader gap 1.5 and vertical space 0.5 (not ANSI), text
// leaders ending in filled arrows and tolerance leaders in closed ones, the
// dimension text gap 0.5, frame gap 1, reversed extension 2 and reverse
// limit 4, linear and diameter leader lengths 8 and 6 (one-sided "Yes") and
// the offsets 5 (linear) and 3 (radial). The drawing's "DrwStandard" names
// "ISO".
//
// View 1 (display ratio 1.5 from its twin, origin (0, 0, 10), axes x and y)
// lists, in order:
// - the linear dimension from P1 (0, 0) to P2 (100, 0), its extension lines
//   from (0, -20) and (100, -20) with gaps 1 and overruns 2, placement 1,
//   the regular layout, filled arrows (3) at both ends, the value 100 with
//   precision 0.1 after the prefix "<DIAMETER>", the tolerance +-0.1 (kind
//   1), font size 3.5, millimetres;
// - the angular dimension (kind 4) of 30 degrees about the vertex (20, 40):
//   P1 (50, 40), P2 30 from the vertex at 30 degrees, its extension lines
//   from 10 from the vertex, shown in degrees;
// - the diameter dimension (kind 9, full line) from (70, 30) to (90, 30),
//   the value 20;
// - the text "NOTE 1" / "SEE SPEC" (two lines, font size 3.5) at (10, 45)
//   with one leader to (50, 30) of symbol -1;
// - the feature control frame of flatness (2) and position (10) with the
//   cells "0.05", "0.1", "A", "B", "2X" above it, and one leader at anchor 3
//   to (80, 55) of symbol -1 whose tail is 5.0 long;
// - the drawing datum feature "A" (character height 2, version 62190) at
//   (-20, 10), anchored at its centre, with a leader to (0, 10);
// - the datum target among the part's specification objects, at (110, 30), whose label (font size 1)
//   splits into "A1" and the diameter sign before "6";
// - a roughness symbol.
// View 2 (no twin, ratio 1, origin (0, 0, 20)) lists the linear dimension
// again and a text "B".
//
// The part container's twins name the dimensions "Linear Size.1", "Angular
// Size.1" and "Diameter Size.1", the text "Text.1", the tolerance (a
// "CATTPSFlatness") "Flatness.1", the datum feature "Datum Feature.1" and the
// target "Datum Target.1" through their keys; every plane offset is 0. The
// capture "Top view" (the points (0, 0, 100) and (0, 0, 0), the direction
// (0, 1, 0)) lists the text and the tolerance.
class CATTest_PmiPlate
{
public:
    static std::vector<unsigned char> Part();
    static std::vector<unsigned char> Standards();
};

} // namespace ferrox::internal::test
