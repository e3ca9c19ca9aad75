#pragma once
// Which value parameters an MTL material gave. The MTL parser fills every
// value with its default and keeps no record of what the file said; this
// scanner reads the same text line by line with the parser's own rules
// (leading blanks skipped, trailing blanks cut, a keyword followed by a blank
// or tab) and yields one record per material in the parser's order.
#include <string>
#include <vector>

namespace tsnx {

struct MtlGivenFlags {
    bool Ka = false, Kd = false, Ks = false, Kt = false, Ke = false, Ns = false, Ni = false, d = false, Tr = false,
         illum = false, Pr = false, Pm = false, Ps = false, Pc = false, Pcr = false, aniso = false, anisor = false;
};

// Appends one record per material the parser makes of text.
void scanMtlGivenFlags(const std::string& text, std::vector<MtlGivenFlags>& out);

} // namespace tsnx
