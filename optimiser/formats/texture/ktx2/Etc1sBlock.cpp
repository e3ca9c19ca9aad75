/*
 * Expands an ETC1S endpoint into the four colours its selectors pick from.
 */
#include "texture/ktx2/Etc1sBlock.h"

namespace tsnx::Ktx2 {

const int kEtc1Modifiers[8][4] = {
    {-8, -2, 2, 8},       {-17, -5, 5, 17},     {-29, -9, 9, 29},     {-42, -13, 13, 42},
    {-60, -18, 18, 60},   {-80, -24, 24, 80},   {-106, -33, 33, 106}, {-183, -47, 47, 183},
};

void etc1sPalette(const Etc1sEndpoint& endpoint, std::uint8_t palette[4][3]) {
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 3; ++c) {
            // Base 31 widens to 255; table 7, selector 3 makes that 438, which the clamp returns
            // to 255.
            const int value = expand5(endpoint.color[c]) + kEtc1Modifiers[endpoint.inten & 7][s];
            palette[s][c] = std::uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
        }
}

} // namespace tsnx::Ktx2
