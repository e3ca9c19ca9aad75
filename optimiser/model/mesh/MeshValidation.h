#pragma once
// Checks of a mesh's attribute arrays. Each returns success or code 4 with a
// message naming the attribute and the first problem; the checks only read.
#include "base/ArrayHandles.h"
#include "base/Status.h"
#include "mesh/Mesh.h"

#include <string>

namespace tsnx {

// Fails for the first index x with x * n not below m.
tsn::Status checkIndexBounds(const tsn::UIntVector& indices, std::uint32_t n, std::uint64_t m, const std::string& name);
tsn::Status checkFinite(const tsn::DoubleVector& values, const std::string& name);
// Three components per element, each element of length 1 within 0.00674.
tsn::Status checkUnitVectors(const tsn::DoubleVector& values, const std::string& name);
tsn::Status checkAttribute(const tsn::UIntVector& indices, const tsn::DoubleVector& values, const std::string& name,
                           std::uint32_t n, bool skipValues, bool unitLength);
// Every index in bounds and every array of the right length; with
// skipValues false also finite values and unit normals and tangent frames.
tsn::Status validateAttributeSizes(const Mesh& mesh, bool skipValues);

} // namespace tsnx
