#pragma once

// Options of model loading: Assimp generates missing normals, or turns
// normals that point into the object outwards.

#include <cstdint>

namespace ARE {

enum class LoadFlags : uint32_t { None = 0, GenerateNormals = 1, FixInfacingNormals = 2 };

constexpr LoadFlags operator|(LoadFlags a, LoadFlags b) {
  return static_cast<LoadFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr LoadFlags operator&(LoadFlags a, LoadFlags b) {
  return static_cast<LoadFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr LoadFlags operator^(LoadFlags a, LoadFlags b) {
  return static_cast<LoadFlags>(static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b));
}
constexpr LoadFlags& operator|=(LoadFlags& a, LoadFlags b) { return a = a | b; }
constexpr LoadFlags& operator&=(LoadFlags& a, LoadFlags b) { return a = a & b; }
constexpr LoadFlags& operator^=(LoadFlags& a, LoadFlags b) { return a = a ^ b; }
constexpr bool hasFlag(LoadFlags flags, LoadFlags flag) { return (flags & flag) == flag; }

}  // namespace ARE
