#pragma once
// One row of an RGBA8 mip level halved from two rows of the level above,
// with the vector instructions the processor has. Every way gives the bytes
// of the plain bilinear blend of each 2 x 2 block.
#include <cstdint>

namespace tsn {

// The ways a row can be halved, slowest first.
enum class RowHalving { Portable, Sse2, Avx2 };

// True when this build and processor can halve rows that way.
bool rowHalvingSupported(RowHalving way);
// The fastest supported way; the one halveRGBA8Row uses.
RowHalving fastestRowHalving();

// out receives width RGBA8 texels. Texel x, channel c is
// trunc(255 x ((a00 / 2 + a10 / 2) / 2 + (a01 / 2 + a11 / 2) / 2)) in double
// precision, a = b / 255 for the bytes b of texels 2x and 2x + 1 of row0
// (a00, a10) and of row1 (a01, a11). row0 and row1 hold 2 x width texels.
void halveRGBA8Row(const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out, std::int64_t width);
// The same with the given way; a way the processor lacks halves portably.
void halveRGBA8Row(RowHalving way, const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out,
                   std::int64_t width);

} // namespace tsn
