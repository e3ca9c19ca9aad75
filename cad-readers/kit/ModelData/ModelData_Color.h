#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cmath>

namespace ferrox {

// A colour of four floats: red, green, blue and alpha, as given (a reader
// may pass values outside 0 to 1; the writers clamp them). Two colours are
// equal when their bits are, with -0 taken as 0 and every NaN as one NaN, so
// that a NaN colour equals itself and hash maps keyed by colours stay small.
class ModelData_Color {
public:
  ModelData_Color() noexcept = default;
  ModelData_Color(float red, float green, float blue, float alpha = 1.0f) noexcept
      : myValues{red, green, blue, alpha} {}

  float R() const noexcept { return myValues[0]; }
  float G() const noexcept { return myValues[1]; }
  float B() const noexcept { return myValues[2]; }
  float A() const noexcept { return myValues[3]; }
  float operator[](std::size_t index) const noexcept { return myValues[index & 3]; }
  // Index 0 red, 1 green, 2 blue, 3 alpha; other indexes are ignored.
  void SetValue(std::size_t index, float value) noexcept {
    if (index < 4) {
      myValues[index] = value;
    }
  }

  // The bits equality and hashing compare.
  static std::uint32_t KeyBits(float value) noexcept {
    if (std::isnan(value)) {
      return 0x7FC00000u;
    }
    if (value == 0.0f) {
      return 0;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
  }

  friend bool operator==(const ModelData_Color& a, const ModelData_Color& b) noexcept {
    for (std::size_t i = 0; i < 4; ++i) {
      if (KeyBits(a.myValues[i]) != KeyBits(b.myValues[i])) {
        return false;
      }
    }
    return true;
  }

  std::size_t Hash() const noexcept {
    std::uint64_t hash = 1469598103934665603ull;
    for (float value : myValues) {
      hash = (hash ^ KeyBits(value)) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
  }

private:
  float myValues[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace ferrox
