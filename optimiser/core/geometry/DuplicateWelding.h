#pragma once
// Merging of exactly coincident attribute values: every value whose squared
// distance to a lower-numbered value is below 2^-1022 is merged into the
// lowest such value, the survivors keep their order and the index list is
// rewritten to the survivors. Index values must be below the value count.
#include "base/ArrayHandles.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Two components per value (texture coordinates). With groups (one per
// triangle), only values used last by triangles of one group merge.
void weldDuplicates2D(std::vector<double>& values, std::vector<std::uint32_t>& indices,
                      const std::vector<std::int32_t>* groups);
void weldDuplicates2D(DoubleVector& values, UIntVector& indices);
// Three components per value (positions, normals).
void weldDuplicates3D(std::vector<double>& values, std::vector<std::uint32_t>& indices,
                      const std::vector<std::int32_t>* groups);
void weldDuplicates3D(DoubleVector& values, UIntVector& indices);
// Two parallel arrays of three components per entry sharing one index list
// (tangents with bitangents); an entry merges only when both parts coincide.
// The frame (1, 0, 0)/(0, 1, 0) merges without searches.
void weldDuplicatePairs(std::vector<double>& first, std::vector<double>& second, std::vector<std::uint32_t>& indices);
void weldDuplicatePairs(DoubleVector& first, DoubleVector& second, UIntVector& indices);

// Weld of values with any element width (positions with colours, joints,
// weights and so on): the general form behind the mesh clean-up, with the
// same rules over all numbers of an element.
void weldDuplicateElements(std::vector<double>& values, std::size_t width, std::vector<std::uint32_t>& indices);

} // namespace tsn
