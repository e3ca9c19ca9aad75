#pragma once

// Size arithmetic of serialised models in checked 64-bit: counts come from
// the host, so a product or sum that wraps around is an out-of-bounds access,
// never a smaller number that would pass the bound check.

#include <cstddef>
#include <cstdint>

#include "ARE/KRVSerializedModel.h"

namespace KRV::SerializedModelBounds {

/// a * b, throwing CommandInternalProblem "Out of bounds access." on overflow.
uint64_t multiply(uint64_t a, uint64_t b);
/// a + b, likewise.
uint64_t add(uint64_t a, uint64_t b);
/// The bytes the hash covers: 4 x ((normals + vertices) x 3 + lines +
/// triangles + (uvCount > 0 ? uvCount x 2 + width x height : 0)).
uint64_t hashedBytes(const SerializedModelDescription& description);
/// Throws unless offset + length <= size.
void checkRange(uint64_t offset, uint64_t length, size_t size);
/// Throws CommandInternalProblem "Out of bounds access.".
[[noreturn]] void outOfBounds();

}  // namespace KRV::SerializedModelBounds
