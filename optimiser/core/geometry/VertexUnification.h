#pragma once
// Unification of per-attribute corner indices into one index over the
// distinct tuples of attribute indices. Attribute j has an index buffer (one
// entry per corner), a value array and a component count; tuples are ordered
// lexicographically in attribute order.
#include "base/ArrayHandles.h"
#include "base/Status.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Code 1 (no message) when an index buffer or value array is missing, an
// index is not below its attribute's element count or the buffers differ in
// length; success otherwise (also for no attributes).
Status validateIndexedAttributes(const std::vector<const UIntVector*>& indexBuffers,
                                 const std::vector<const DoubleVector*>& values, const UIntVector& componentCounts);

// Rewrites every value array to one element per distinct tuple, in tuple
// order, and fills the unified index (one entry per corner).
// Attributes that are already unified (all read equal index arrays that use
// every element of every value array) keep their values, and the unified
// index is their index array. With alreadyUnified given, that case sets it
// to true and leaves unifiedIndex untouched, so a caller that keeps its
// arrays copies nothing; otherwise it is set to false.
Status unifyVertices(const std::vector<const UIntVector*>& indexBuffers, const std::vector<DoubleVector*>& values,
                     const UIntVector& componentCounts, UIntVector& unifiedIndex, bool* alreadyUnified = nullptr);

// The number of distinct tuples; nothing is changed.
Status countUnifiedVertices(const std::vector<const UIntVector*>& indexBuffers,
                            const std::vector<const DoubleVector*>& values, const UIntVector& componentCounts,
                            std::uint64_t& count);

} // namespace tsn
