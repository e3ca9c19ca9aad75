#pragma once
// The colour value that passes in and out of texture views: four doubles.
// Byte channels are normalised to [0, 1]; float channels pass unchanged.

namespace tsn {

struct Color {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
    friend bool operator==(const Color&, const Color&) = default;
};

// Each channel clamped to [0, 1].
Color clampColor(const Color& color);
// Each of the three raised to the power 2.2, in place.
void gammaToLinear(double& r, double& g, double& b);

} // namespace tsn
