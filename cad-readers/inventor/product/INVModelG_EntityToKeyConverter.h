#pragma once

#include <cstdint>
#include <string_view>

#include "schema/INVSchema_Entity.h"

namespace ferrox::internal {

// The identity key of an assembly record, under which the conversion keeps
// the element it made for it: equal keys share one element.
// - a node: its stored path with its name, so every reference to one
//   document under one name shares one element;
// - an assembly: its folder with its number of instances;
// - an instance: its name with the record's address, so each is its own;
// - any other record: 0.
struct INVModelG_EntityToKeyConverter {
  std::uint64_t operator()(const INVSchema_Entity& entity) const;

  // seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2)
  static std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) noexcept {
    return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2));
  }
  // The bytes, as signed chars, combined from a seed of 0.
  static std::uint64_t Hash(std::string_view bytes) noexcept {
    std::uint64_t seed = 0;
    for (char c : bytes) seed = Combine(seed, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(c))));
    return seed;
  }
};

}  // namespace ferrox::internal
