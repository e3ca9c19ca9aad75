/*
 * Turns an accessor index into a checked span of raw bytes, then converts that span into doubles
 * or 32-bit integers. locateAccessor does all the range checking; the append functions trust the
 * span they get and read without further checks, so a span has to come from there or from a caller
 * that did the same checks. A span points straight into a buffer of the model and holds good just
 * while that buffer's data stays in place. The append functions pick a C++ type from the component
 * type and share appendConverted, which adds to the end of the output and leaves earlier contents
 * alone.
 */
#include "gltf/GltfAccessors.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace tsnx {

const char* const kAccessorRangeError = "Cannot load glTF model: accessor range exceeds its buffer.";
const char* const kAccessorReferenceError = "Cannot load glTF model: accessor refers to a missing buffer view or buffer.";

// The result 0 is the signal for an unsupported type. Callers test for it before they divide by
// the size or multiply with it.
std::size_t gltfComponentSize(std::int32_t componentType) {
    switch (componentType) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5124: case 5125: case 5126: return 4;
    case 5130: return 8;
    default: return 0;
    }
}

std::int32_t gltfTypeComponents(std::int32_t type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

// The number of components comes from the caller and is not compared with the accessor's own type.
// The span is filled in only after the last check, so a failed call leaves it as it was; error is
// written only on failure.
bool locateAccessor(const tinygltf::Model& model, std::int32_t index, std::int32_t components, AccessorSpan& span,
                    std::string& error) {
    if (index < 0 || std::size_t(index) >= model.accessors.size()) {
        error = "Cannot load glTF model: invalid accessor ID.";
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[std::size_t(index)];
    if (accessor.bufferView < 0 || std::size_t(accessor.bufferView) >= model.bufferViews.size()) {
        error = kAccessorReferenceError;
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[std::size_t(accessor.bufferView)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) {
        error = kAccessorReferenceError;
        return false;
    }
    const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
    const std::size_t componentSize = gltfComponentSize(accessor.componentType);
    // This has to come before the division by componentSize below. Refusing components below 1
    // also keeps the cast to size_t from turning a negative number into a huge one.
    if (componentSize == 0 || components <= 0) {
        error = "Cannot load glTF model: accessor has an unknown component type.";
        return false;
    }
    const std::size_t elementSize = componentSize * std::size_t(components);
    // Packed unless the view's stride names a different whole element size.
    std::size_t stride = elementSize;
    // For float VEC3 elements a byteStride of 16 gives 16 / 4 = 4 components, which differs from
    // 3, so the stride becomes 16. A byteStride of 0 (none given) or 12 keeps the packed 12.
    const std::size_t strideComponents = view.byteStride / componentSize;
    if (strideComponents != 0 && strideComponents != std::size_t(components)) stride = strideComponents * componentSize;

    // Each comparison guards the subtraction after it: byteOffset is known to be within data
    // before it is taken from data.size(), and accessor.byteOffset within the view before
    // available is computed. In another order the unsigned differences could wrap and let a bad
    // range through.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        accessor.byteOffset > view.byteLength) {
        error = kAccessorRangeError;
        return false;
    }
    const std::size_t available = view.byteLength - accessor.byteOffset;
    // The last element needs only its own bytes, not a full stride: three float VEC3 elements at
    // stride 16 need 2 * 16 + 12 = 44 bytes, not 48. The overflow checks stop a huge count from
    // wrapping to a small end. An accessor with count 0 skips this, since count - 1 would wrap,
    // and yields an empty span.
    if (accessor.count > 0) {
        std::size_t last = 0;
        if (__builtin_mul_overflow(accessor.count - 1, stride, &last) ||
            __builtin_add_overflow(last, elementSize, &last) || last > available) {
            error = kAccessorRangeError;
            return false;
        }
    }
    span.first = data.data() + view.byteOffset + accessor.byteOffset;
    span.stride = stride;
    span.count = accessor.count;
    span.components = components;
    span.componentType = accessor.componentType;
    span.normalized = accessor.normalized;
    return true;
}

// Both push_back calls may move the model's arrays, so references to its buffers or bufferViews
// taken before this call must not be used after it.
int addDecodedBuffer(tinygltf::Model& model, std::vector<unsigned char>&& data) {
    tinygltf::Buffer buffer;
    buffer.data = std::move(data);
    model.buffers.push_back(std::move(buffer));
    tinygltf::BufferView view;
    view.buffer = int(model.buffers.size() - 1);
    view.byteOffset = 0;
    // The length is read from the stored buffer because data has been moved from by now.
    view.byteLength = model.buffers.back().data.size();
    model.bufferViews.push_back(view);
    return int(model.bufferViews.size() - 1);
}

namespace {

// Goes through memcpy because the bytes need not be aligned for T. T must have the size of the
// span's component type, and element and component must be within the span.
template <typename T>
T loadComponent(const AccessorSpan& span, std::size_t element, std::int32_t component) {
    T value;
    std::memcpy(&value, span.first + element * span.stride + std::size_t(component) * sizeof(T), sizeof(T));
    return value;
}

// Random-access iterator over tightly packed components of type T that
// yields op(component). Appending through it lets the vector allocate once
// and write each value once, without a zero fill before the conversion.
template <typename T, typename Op>
class PackedComponents {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = decltype(std::declval<Op>()(T{}));
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    PackedComponents(const std::uint8_t* at, Op op) : at_(at), op_(op) {}

    // The value is computed anew at each dereference and returned by value; there is no stored
    // element to refer to.
    value_type operator*() const {
        T value;
        std::memcpy(&value, at_, sizeof value);
        return op_(value);
    }
    value_type operator[](difference_type n) const { return *(*this + n); }
    PackedComponents& operator++() {
        at_ += sizeof(T);
        return *this;
    }
    PackedComponents operator++(int) {
        PackedComponents before = *this;
        ++*this;
        return before;
    }
    PackedComponents& operator--() {
        at_ -= sizeof(T);
        return *this;
    }
    PackedComponents operator--(int) {
        PackedComponents before = *this;
        --*this;
        return before;
    }
    PackedComponents& operator+=(difference_type n) {
        // The position is kept in bytes, so steps are scaled: n = 3 over 16-bit components moves 6
        // bytes.
        at_ += n * difference_type(sizeof(T));
        return *this;
    }
    PackedComponents& operator-=(difference_type n) { return *this += -n; }
    friend PackedComponents operator+(PackedComponents i, difference_type n) { return i += n; }
    friend PackedComponents operator+(difference_type n, PackedComponents i) { return i += n; }
    friend PackedComponents operator-(PackedComponents i, difference_type n) { return i -= n; }
    // Counts components, not bytes. The vector's insert uses this distance to find how much room
    // it needs.
    friend difference_type operator-(const PackedComponents& a, const PackedComponents& b) {
        return (a.at_ - b.at_) / difference_type(sizeof(T));
    }
    friend bool operator==(const PackedComponents& a, const PackedComponents& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const PackedComponents& a, const PackedComponents& b) { return a.at_ <=> b.at_; }

private:
    const std::uint8_t* at_;
    Op op_;
};

// The componentSize passed is that of the type being read. When this holds, the elements can be
// walked as one run of components without looking at the stride.
bool isPacked(const AccessorSpan& span, std::size_t componentSize) {
    return span.stride == componentSize * std::size_t(span.components);
}

// Appends op(component) for every component of every element, in order.
template <typename T, typename Value, typename Op>
void appendConverted(const AccessorSpan& span, Op op, std::vector<Value>& out) {
    const std::size_t total = span.count * std::size_t(span.components);
    // Random-access iterators let insert work out the final size before it writes, so it grows the
    // vector at most once.
    if (isPacked(span, sizeof(T))) {
        const PackedComponents<T, Op> first(span.first, op);
        out.insert(out.end(), first, first + std::ptrdiff_t(total));
        return;
    }
    // Geometric growth, as the insertion above: meshes append one primitive
    // after another, and an exact reserve for each would copy them all again.
    if (out.capacity() - out.size() < total) out.reserve(std::max(out.size() + total, 2 * out.capacity()));
    for (std::size_t e = 0; e < span.count; ++e)
        for (std::int32_t c = 0; c < span.components; ++c) out.push_back(op(loadComponent<T>(span, e, c)));
}

template <typename T>
void appendScaled(const AccessorSpan& span, double factor, std::vector<double>& out) {
    // A factor of 1.0 gives plain conversion; 32-bit integers and floats fit a double exactly, so
    // nothing is lost.
    appendConverted<T>(span, [factor](T v) { return double(v) * factor; }, out);
}

// glTF's signed normalisation: max(c / largest, -1).
template <typename T>
void appendSignedNormalized(const AccessorSpan& span, double largest, std::vector<double>& out) {
    appendConverted<T>(span, [largest](T v) { return std::max(double(v) / largest, -1.0); }, out);
}

template <typename T>
T largestComponent(const AccessorSpan& span) {
    // Starting from 0 is right only for unsigned types, the ones appendIndicesOf is used with. An
    // empty span also gives 0, which is why the caller tests count first.
    T largest = 0;
    if (isPacked(span, sizeof(T))) {
        const std::size_t total = span.count * std::size_t(span.components);
        for (std::size_t i = 0; i < total; ++i) {
            T value;
            std::memcpy(&value, span.first + i * sizeof(T), sizeof value);
            largest = std::max(largest, value);
        }
        return largest;
    }
    for (std::size_t e = 0; e < span.count; ++e)
        for (std::int32_t c = 0; c < span.components; ++c) largest = std::max(largest, loadComponent<T>(span, e, c));
    return largest;
}

template <typename T>
bool appendIndicesOf(const AccessorSpan& span, std::uint32_t base, std::size_t limit, std::vector<std::uint32_t>& out) {
    // The largest index is found first, so that a list with an index past
    // the limit appends nothing instead of being appended and taken back out.
    if (span.count > 0 && std::size_t(largestComponent<T>(span)) >= limit) return false;
    appendConverted<T>(span, [base](T v) { return std::uint32_t(base + v); }, out);
    return true;
}

template <typename T>
void appendWidened(const AccessorSpan& span, std::vector<std::uint32_t>& out) {
    // Signed types are sign-extended.
    appendConverted<T>(span, [](T v) { return std::uint32_t(std::int32_t(v)); }, out);
}

} // namespace

// The span's own normalized flag is not consulted here; the caller decides through normalise.
void appendAccessorValues(const AccessorSpan& span, bool normalise, tsn::DoubleVector& out) {
    std::vector<double>& values = out.vec();
    switch (span.componentType) {
    case 5120:
        if (normalise) appendSignedNormalized<std::int8_t>(span, 127.0, values);
        else appendScaled<std::int8_t>(span, 1.0, values);
        break;
    // The factor is 1 / 255, so 51 becomes 0.2 and 255 becomes 1; the 16-bit case below uses 1 /
    // 65535 in the same way.
    case 5121: appendScaled<std::uint8_t>(span, normalise ? 0.00392156862745098 : 1.0, values); break;
    case 5122:
        if (normalise) appendSignedNormalized<std::int16_t>(span, 32767.0, values);
        else appendScaled<std::int16_t>(span, 1.0, values);
        break;
    case 5123: appendScaled<std::uint16_t>(span, normalise ? 0.000015259021896696422 : 1.0, values); break;
    case 5124: appendScaled<std::int32_t>(span, 1.0, values); break;
    case 5125: appendScaled<std::uint32_t>(span, 1.0, values); break;
    case 5126: appendScaled<float>(span, 1.0, values); break;
    case 5130: appendScaled<double>(span, 1.0, values); break;
    // locateAccessor refuses every other component type.
    default: values.resize(values.size() + span.count * std::size_t(span.components), 0.0); break;
    }
}

// Only unsigned types are dispatched, as largestComponent requires.
bool appendAccessorIndices(const AccessorSpan& span, std::uint32_t base, std::size_t limit, tsn::UIntVector& out) {
    switch (span.componentType) {
    case 5121: return appendIndicesOf<std::uint8_t>(span, base, limit, out.vec());
    case 5123: return appendIndicesOf<std::uint16_t>(span, base, limit, out.vec());
    case 5125: return appendIndicesOf<std::uint32_t>(span, base, limit, out.vec());
    default: return false;
    }
}

// A signed byte of -1 becomes 4294967295, while an unsigned short of 65535 stays 65535. The
// default case still adds count * components zeros, so the output keeps one entry per component
// whatever the type.
void appendAccessorUnsigned(const AccessorSpan& span, tsn::UIntVector& out) {
    std::vector<std::uint32_t>& values = out.vec();
    switch (span.componentType) {
    case 5120: appendWidened<std::int8_t>(span, values); break;
    case 5121: appendWidened<std::uint8_t>(span, values); break;
    case 5122: appendWidened<std::int16_t>(span, values); break;
    case 5123: appendWidened<std::uint16_t>(span, values); break;
    case 5124: appendWidened<std::int32_t>(span, values); break;
    case 5125: appendWidened<std::uint32_t>(span, values); break;
    default: values.resize(values.size() + span.count * std::size_t(span.components), 0); break;
    }
}

} // namespace tsnx
