#pragma once
// Typed element buffers in the manner of glTF accessors: a flat array of
// scalars of one component type grouped into elements of one element type.
// Skins and animation samplers keep their data in them; buffers are held by
// shared pointers to the base.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tsnx {

class BufferData {
public:
    enum ElementType : std::int32_t { Scalar = 0, Vec2 = 1, Vec3 = 2, Vec4 = 3, Mat2 = 4, Mat3 = 5, Mat4 = 6 };

    virtual ~BufferData() = default;

    virtual std::uint64_t elementCount() const = 0;
    virtual std::int64_t componentCount() const = 0;
    virtual std::uint64_t byteSize() const = 0;
    virtual const void* data() const = 0;
    virtual std::int32_t glComponentType() const = 0;
    virtual std::int32_t elementType() const = 0;
    virtual const char* elementTypeName() const = 0;
    // The element's scalars converted to double; index below elementCount.
    virtual void getElement(std::uint64_t index, double* out) const = 0;
    // Per-component minimum and maximum; both untouched for an empty buffer.
    virtual void minMax(double* minimum, double* maximum) const = 0;

    // Component count of an element type (1 for unknown codes) and its name
    // ("SCALAR" for 0 and unknown codes).
    static std::int32_t componentCount(std::int32_t elementType);
    static const char* elementTypeName(std::int32_t elementType);
};

template <typename T>
struct GlComponentType;
template <> struct GlComponentType<float> { static constexpr std::int32_t value = 5126; };
template <> struct GlComponentType<std::uint32_t> { static constexpr std::int32_t value = 5125; };
template <> struct GlComponentType<std::uint16_t> { static constexpr std::int32_t value = 5123; };
template <> struct GlComponentType<std::uint8_t> { static constexpr std::int32_t value = 5121; };
template <> struct GlComponentType<std::int16_t> { static constexpr std::int32_t value = 5122; };
template <> struct GlComponentType<std::int8_t> { static constexpr std::int32_t value = 5120; };

template <typename T>
class BufferDataT : public BufferData {
public:
    explicit BufferDataT(std::int32_t elementType, const T* first = nullptr, std::uint64_t count = 0)
        : type(elementType), numComponents(BufferData::componentCount(elementType)) {
        if (first && count > 0) values.assign(first, first + count * std::uint64_t(numComponents));
    }

    std::uint64_t elementCount() const override { return values.size() / std::uint64_t(numComponents); }
    std::int64_t componentCount() const override { return numComponents; }
    std::uint64_t byteSize() const override { return values.size() * sizeof(T); }
    const void* data() const override { return values.empty() ? nullptr : values.data(); }
    std::int32_t glComponentType() const override { return GlComponentType<T>::value; }
    std::int32_t elementType() const override { return type; }
    const char* elementTypeName() const override { return BufferData::elementTypeName(type); }
    void getElement(std::uint64_t index, double* out) const override {
        for (std::int32_t c = 0; c < numComponents; ++c) out[c] = double(values[index * std::uint64_t(numComponents) + std::uint64_t(c)]);
    }
    void minMax(double* minimum, double* maximum) const override {
        const std::uint64_t elements = elementCount();
        if (elements == 0) return;
        getElement(0, minimum);
        getElement(0, maximum);
        for (std::uint64_t e = 1; e < elements; ++e) {
            for (std::int32_t c = 0; c < numComponents; ++c) {
                const double v = double(values[e * std::uint64_t(numComponents) + std::uint64_t(c)]);
                if (v < minimum[c]) minimum[c] = v;
                if (v > maximum[c]) maximum[c] = v;
            }
        }
    }

    using BufferData::componentCount;
    using BufferData::elementTypeName;

    std::vector<T> values;
    std::int32_t type;
    std::int32_t numComponents;
};

// A buffer of the scalar type of a glTF component code (5120, 5121, 5122,
// 5123, 5125, 5126) holding count elements copied from first (tightly
// packed); empty for any other code.
std::shared_ptr<BufferData> makeBufferData(std::int32_t elementType, std::int32_t glComponentType, std::uint64_t count,
                                           const void* first);

} // namespace tsnx
