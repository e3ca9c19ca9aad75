/*
 * Computes the sizes and ranges of serialised models so that a result which does not fit 64 bits
 * ends in outOfBounds. hashedBytes and checkRange build on multiply and add and so never go on
 * with a wrapped number.
 */
#include "ARE/KRVSerializedModelBounds.h"

#include "Base/KRVException.h"

namespace KRV::SerializedModelBounds {

void outOfBounds() { throw CommandInternalProblem("Out of bounds access."); }

uint64_t multiply(uint64_t a, uint64_t b) {
  uint64_t result;
  // The builtin returns true on overflow. Without the check, 2^62 * 4 would wrap to 0 and pass as
  // an empty array.
  if (__builtin_mul_overflow(a, b, &result)) outOfBounds();
  return result;
}

uint64_t add(uint64_t a, uint64_t b) {
  uint64_t result;
  if (__builtin_add_overflow(a, b, &result)) outOfBounds();
  return result;
}

// Counts in 4-byte elements, a texel being one element. Three vertices, three normals and three
// triangle indices give (6 * 3 + 3) * 4 = 84 bytes.
uint64_t hashedBytes(const SerializedModelDescription& d) {
  uint64_t elements = multiply(add(d.normalCount, d.vertexCount), 3);
  elements = add(add(elements, d.lineIndexCount), d.triangleIndexCount);
  if (d.uvCount > 0) {
    elements = add(elements, add(multiply(d.uvCount, 2), multiply(d.textureWidth, d.textureHeight)));
  }
  return multiply(elements, 4);
}

void checkRange(uint64_t offset, uint64_t length, size_t size) {
  if (add(offset, length) > size) outOfBounds();
}

}  // namespace KRV::SerializedModelBounds
