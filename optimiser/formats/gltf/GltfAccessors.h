#pragma once
// Bounded reading of glTF accessors. Every index an accessor names and its
// whole byte range (offset, stride, count, element size) are checked against
// the document before a byte is read.
#include "base/ArrayHandles.h"
#include "gltf/TinyGltf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsnx {

// Where the elements of one accessor lie.
struct AccessorSpan {
    const std::uint8_t* first = nullptr;
    std::size_t stride = 0; // bytes from one element to the next
    std::size_t count = 0;
    std::int32_t components = 0;
    std::int32_t componentType = 0;
    bool normalized = false; // the accessor's own normalized flag
};

// Bytes of one component of a glTF component type; 0 for unknown types.
std::size_t gltfComponentSize(std::int32_t componentType);
// Appends data as a new buffer with one view over it; the view's index.
int addDecodedBuffer(tinygltf::Model& model, std::vector<unsigned char>&& data);
// Components per element of a glTF accessor type; 0 for unknown types.
std::int32_t gltfTypeComponents(std::int32_t type);

// Locates accessor index with components per element. False with an error
// text when the accessor, its buffer view or buffer is missing, its
// component type is unknown, or its elements reach past the view or buffer.
bool locateAccessor(const tinygltf::Model& model, std::int32_t index, std::int32_t components, AccessorSpan& span,
                    std::string& error);

// Appends count x components doubles. With normalise, integer components
// become the fractions glTF defines: unsigned bytes and shorts divided by
// 255 and 65535, signed bytes and shorts by 127 and 32767 and clamped at -1
// (so both -128 and -127 give -1). Without it, and for 32-bit integers,
// every integer is its value; floats and doubles are always taken as they
// are.
void appendAccessorValues(const AccessorSpan& span, bool normalise, tsn::DoubleVector& out);

// Appends base + each index of an unsigned (5121, 5123, 5125) scalar
// accessor. False, with nothing appended, for another component type or
// when some index is not below limit.
bool appendAccessorIndices(const AccessorSpan& span, std::uint32_t base, std::size_t limit, tsn::UIntVector& out);

// Appends every component as unsigned 32-bit value (signed types are
// sign-extended, other types read as zeros), for joint data.
void appendAccessorUnsigned(const AccessorSpan& span, tsn::UIntVector& out);

// The error every range or reference failure of an accessor reports.
extern const char* const kAccessorRangeError;
extern const char* const kAccessorReferenceError;

} // namespace tsnx
