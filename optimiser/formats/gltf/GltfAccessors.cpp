#include "gltf/GltfAccessors.h"

#include <cstring>
#include <limits>

namespace tsnx {

const char* const kAccessorRangeError = "Cannot load glTF model: accessor range exceeds its buffer.";
const char* const kAccessorReferenceError = "Cannot load glTF model: accessor refers to a missing buffer view or buffer.";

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
    if (componentSize == 0 || components <= 0) {
        error = "Cannot load glTF model: accessor has an unknown component type.";
        return false;
    }
    const std::size_t elementSize = componentSize * std::size_t(components);
    // Packed unless the view's stride names a different whole element size.
    std::size_t stride = elementSize;
    const std::size_t strideComponents = view.byteStride / componentSize;
    if (strideComponents != 0 && strideComponents != std::size_t(components)) stride = strideComponents * componentSize;

    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        accessor.byteOffset > view.byteLength) {
        error = kAccessorRangeError;
        return false;
    }
    const std::size_t available = view.byteLength - accessor.byteOffset;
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
    return true;
}

namespace {

template <typename T>
T loadComponent(const AccessorSpan& span, std::size_t element, std::int32_t component) {
    T value;
    std::memcpy(&value, span.first + element * span.stride + std::size_t(component) * sizeof(T), sizeof(T));
    return value;
}

template <typename T>
void appendAs(const AccessorSpan& span, double factor, double* out) {
    for (std::size_t e = 0; e < span.count; ++e)
        for (std::int32_t c = 0; c < span.components; ++c) *out++ = double(loadComponent<T>(span, e, c)) * factor;
}

} // namespace

void appendAccessorValues(const AccessorSpan& span, bool normalise, tsn::DoubleVector& out) {
    const std::size_t start = out.size();
    out.resize(start + span.count * std::size_t(span.components), 0.0);
    double* target = out.data() + start;
    switch (span.componentType) {
    case 5121: appendAs<std::uint8_t>(span, normalise ? 0.00392156862745098 : 1.0, target); break;
    case 5123: appendAs<std::uint16_t>(span, normalise ? 0.000015259021896696422 : 1.0, target); break;
    case 5126: appendAs<float>(span, 1.0, target); break;
    case 5130: appendAs<double>(span, 1.0, target); break;
    default: break; // other component types read as zeros
    }
}

std::uint32_t accessorUnsigned(const AccessorSpan& span, std::size_t element, std::int32_t component) {
    switch (span.componentType) {
    case 5120: return std::uint32_t(std::int32_t(loadComponent<std::int8_t>(span, element, component)));
    case 5121: return loadComponent<std::uint8_t>(span, element, component);
    case 5122: return std::uint32_t(std::int32_t(loadComponent<std::int16_t>(span, element, component)));
    case 5123: return loadComponent<std::uint16_t>(span, element, component);
    case 5124: return std::uint32_t(loadComponent<std::int32_t>(span, element, component));
    case 5125: return loadComponent<std::uint32_t>(span, element, component);
    default: return 0;
    }
}

} // namespace tsnx
