#pragma once
// Colour helpers: the default base colour of materials from its setting, HSV
// to RGB and the colour ramps of debug renderings. Colours are doubles, 0 to 1.

#include <array>

namespace tsnx {

using Color3 = std::array<double, 3>;
using Color4 = std::array<double, 4>;

// The three numbers of the string setting with alpha 1; anything else logs an
// error and gives white.
void getDefaultBaseColor(Color4& color, int stringSettingId);

// Hue as a fraction of the circle; sectors of 0.1666 (not exactly 1/6).
void hsvToRgb(Color3& rgb, const Color3& hsv);

// 0 grey, 1 blue to red, 2 hue ramp blue to red, anything else a heat ramp.
void colorRamp(Color3& rgb, int kind, double t);

} // namespace tsnx
