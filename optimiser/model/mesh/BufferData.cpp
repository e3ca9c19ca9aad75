/*
 * Maps element type codes to component counts and names, and turns a glTF component code into a
 * buffer of the matching C++ scalar type. Codes outside the tables fall back to one component and
 * SCALAR, while an unknown component code yields a null pointer that callers must check.
 */
#include "mesh/BufferData.h"

namespace tsnx {

std::int32_t BufferData::componentCount(std::int32_t elementType) {
    static constexpr std::int32_t counts[] = {1, 2, 3, 4, 4, 9, 16};
    return elementType >= 0 && elementType <= 6 ? counts[elementType] : 1;
}

const char* BufferData::elementTypeName(std::int32_t elementType) {
    static const char* const names[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
    return elementType >= 1 && elementType <= 6 ? names[elementType] : "SCALAR";
}

namespace {

template <typename T>
std::shared_ptr<BufferData> make(std::int32_t elementType, std::uint64_t count, const void* first) {
    // With a null source the count is forced to 0, giving an empty buffer that still knows its
    // types.
    return std::make_shared<BufferDataT<T>>(elementType, static_cast<const T*>(first), first ? count : 0);
}

} // namespace

std::shared_ptr<BufferData> makeBufferData(std::int32_t elementType, std::int32_t glComponentType, std::uint64_t count,
                                           const void* first) {
    switch (glComponentType) {
    case 5126: return make<float>(elementType, count, first);
    case 5125: return make<std::uint32_t>(elementType, count, first);
    case 5123: return make<std::uint16_t>(elementType, count, first);
    case 5121: return make<std::uint8_t>(elementType, count, first);
    case 5122: return make<std::int16_t>(elementType, count, first);
    case 5120: return make<std::int8_t>(elementType, count, first);
    default: return nullptr;
    }
}

} // namespace tsnx
