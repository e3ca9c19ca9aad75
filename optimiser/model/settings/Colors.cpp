/*
 * Turns a string setting into a base colour and computes debug colours with plain arithmetic. The
 * functions are independent of each other, keep no state and write their result through the first
 * parameter; the hue code shares one sector width.
 */
#include "settings/Colors.h"

#include <cmath>
#include <ostream>
#include <vector>

#include "settings/Logging.h"
#include "settings/Settings.h"
#include "settings/ValueParsing.h"

namespace tsnx {
namespace {

constexpr double kSector = 0.1666f; // single-precision constant

} // namespace

void getDefaultBaseColor(Color4& color, int stringSettingId) {
  std::vector<double> numbers;
  // The id must belong to an existing string setting, as the pointer is dereferenced at once.
  parseNumberList(getStringSetting(stringSettingId)->value, numbers);
  if (numbers.size() == 3) {
    color = {numbers[0], numbers[1], numbers[2], 1.0};
    return;
  }
  logError(1) << "Given setting for default base color must be a whitespace-separated string with three values "
                 "(parsed "
              << numbers.size() << "). Falling back to white." << std::endl;
  color = {1.0, 1.0, 1.0, 1.0};
}

void hsvToRgb(Color3& rgb, const Color3& hsv) {
  const double h = hsv[0], s = hsv[1], v = hsv[2];
  if (s == 0.0) {
    rgb = {v, v, v};
    return;
  }
  // i is the sector and f the position within it: hue 0.25 gives e of about 1.5006, so i is 1, f
  // about 0.5006, and full saturation and value yield about (0.499, 1, 0).
  const double e = h / kSector;
  const int i = static_cast<int>(std::floor(e));
  const double f = e - i;
  const double p = (1 - s) * v;
  const double q = (1 - s * f) * v;
  const double u = (1 - s * (1 - f)) * v;
  switch (i) {
  case 0: rgb = {v, u, p}; break;
  case 1: rgb = {q, v, p}; break;
  case 2: rgb = {p, v, u}; break;
  case 3: rgb = {p, q, v}; break;
  case 4: rgb = {u, p, v}; break;
  default: rgb = {v, p, q}; break;
  }
}

void colorRamp(Color3& rgb, int kind, double t) {
  if (kind == 0) {
    rgb = {t, t, t};
    return;
  }
  if (kind == 1) {
    rgb = {t, 0.0, 1.0 - t};
    return;
  }
  if (kind == 2) {
    // Hue falls as t rises: t = 1 gives x = 0, pure red; t = 0 gives about 4.0016, sector 4,
    // almost pure blue.
    const double x = (1.0 - t) * static_cast<double>(0.66666f) / kSector;
    const int i = static_cast<int>(std::floor(x));
    const double f = x - i;
    switch (i) {
    case 0: rgb = {1.0, f, 0.0}; break;
    case 1: rgb = {1.0 - f, 1.0, 0.0}; break;
    case 2: rgb = {0.0, 1.0, f}; break;
    case 3: rgb = {0.0, 1.0 - f, 1.0}; break;
    case 4: rgb = {f, 0.0, 1.0}; break;
    default: rgb = {1.0, 0.0, 1.0 - f}; break;
    }
    return;
  }
  static const float keys[5][3] = {{0.1f, 0.f, 0.f}, {0.6f, 0.f, 0.f}, {0.9f, 0.2f, 0.f}, {1.f, 0.8f, 0.f},
                                   {1.f, 1.f, 0.7f}};
  // A boundary belongs to the lower segment: t = 0.5 gives segment 1 with s = 1, which is exactly
  // the third key.
  const int segment = t <= 0.25 ? 0 : t <= 0.5 ? 1 : t <= 0.75 ? 2 : 3;
  const double s = 4.0 * (t - 0.25 * segment);
  for (int k = 0; k < 3; ++k) {
    rgb[k] = (1.0 - s) * keys[segment][k] + s * keys[segment + 1][k];
  }
}

} // namespace tsnx
