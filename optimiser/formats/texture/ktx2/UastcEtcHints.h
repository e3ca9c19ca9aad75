#pragma once
// Transcode hints of UASTC blocks, chosen by simulating the ETC1
// transcoder: for decoded texels the flip, colour mode, intensity tables and
// bias of least error, and the EAC alpha parameters; for solid colours the
// ETC1 colour, table and selector.
#include "texture/ktx2/UastcBlock.h"

#include <cstdint>

namespace tsnx::Ktx2 {

UastcEtcHints uastcEtcHints(const std::uint8_t rgba[16][4]);
UastcSolidHints uastcSolidHints(const std::uint8_t rgba[4]);

} // namespace tsnx::Ktx2
