#pragma once
// A punctual light with the defaults of glTF's punctual-light extension.
#include <array>
#include <cstdint>
#include <string>

namespace tsnx {

struct Light {
    enum Type : std::int32_t { Directional = 0, Point = 1, Spot = 2 };

    std::int32_t type = Directional;
    std::string name;
    std::array<double, 3> color{1, 1, 1}; // linear RGB
    double intensity = 1;
    double range = 0; // 0: unlimited
    double innerConeAngle = 0;
    double outerConeAngle = 0.7853981633974483; // pi / 4
};

} // namespace tsnx
