// Sparse accessors and accessors without a buffer view made dense after
// parsing: the base data (the accessor's own elements, or zeros without a
// buffer view) with the sparse values, if any, substituted at their
// indices, in a buffer of its own. Every range and index is checked as the
// reader checks plain accessors; the zeros an accessor without a buffer
// view asks for are bounded per document.
#include "gltf/GltfAccessors.h"
#include "gltf/GltfImport.h"
#include "settings/Logging.h"

#include <cstring>
#include <set>

namespace tsnx {
namespace {

// The bytes of one view, or null when the view, its buffer or its range is
// not there; size receives the view's length.
const unsigned char* viewBytes(const tinygltf::Model& model, int index, std::size_t& size) {
    if (index < 0 || std::size_t(index) >= model.bufferViews.size()) return nullptr;
    const tinygltf::BufferView& view = model.bufferViews[std::size_t(index)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) return nullptr;
    const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) return nullptr;
    size = view.byteLength;
    return data.data() + view.byteOffset;
}

// The byteOffset .. byteOffset + count x elementSize range inside a view.
const unsigned char* sparseRange(const tinygltf::Model& model, int view, int byteOffset, std::size_t count,
                                 std::size_t elementSize) {
    std::size_t size = 0, bytes = 0;
    const unsigned char* first = viewBytes(model, view, size);
    if (!first || byteOffset < 0 || std::size_t(byteOffset) > size ||
        __builtin_mul_overflow(count, elementSize, &bytes) || bytes > size - std::size_t(byteOffset))
        return nullptr;
    return first + byteOffset;
}

std::uint32_t sparseIndex(const unsigned char* at, std::size_t size) {
    if (size == 1) return *at;
    if (size == 2) {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

class SparseResolver {
public:
    explicit SparseResolver(tinygltf::Model& model) : model_(model) {}

    // False, with the error logged, when the accessor cannot be made dense.
    bool resolve(std::size_t index) {
        tinygltf::Accessor& accessor = model_.accessors[index];
        const std::int32_t components = gltfTypeComponents(accessor.type);
        const std::size_t componentSize = gltfComponentSize(accessor.componentType);
        if (components == 0 || componentSize == 0) return fail(index, "unknown type or component type");
        const std::size_t elementSize = componentSize * std::size_t(components);
        std::size_t total = 0;
        if (__builtin_mul_overflow(accessor.count, elementSize, &total)) return fail(index, "count too large");

        // Base data, packed.
        std::vector<unsigned char> dense;
        if (accessor.bufferView >= 0) {
            AccessorSpan span;
            std::string error;
            if (!locateAccessor(model_, int(index), components, span, error)) return fail(index, "its base data: " + error);
            dense.resize(total);
            for (std::size_t e = 0; e < span.count; ++e)
                std::memcpy(dense.data() + e * elementSize, span.first + e * span.stride, elementSize);
        } else {
            if (total > zeroBudget_) return fail(index, "it asks for more zero-initialised data than the reader allows");
            zeroBudget_ -= total;
            dense.resize(total, 0);
        }

        if (accessor.sparse.isSparse && !substitute(index, dense, elementSize)) return false;

        accessor.bufferView = addDecodedBuffer(model_, std::move(dense));
        accessor.byteOffset = 0;
        accessor.sparse.isSparse = false;
        return true;
    }

private:
    // The sparse values written over the base data at their indices.
    bool substitute(std::size_t index, std::vector<unsigned char>& dense, std::size_t elementSize) {
        const tinygltf::Accessor& accessor = model_.accessors[index];
        const auto& sparse = accessor.sparse;
        if (sparse.count < 1 || std::size_t(sparse.count) > accessor.count)
            return fail(index, "its sparse count must be at least 1 and at most the accessor's count");
        const std::size_t count = std::size_t(sparse.count);
        const int indexType = sparse.indices.componentType;
        if (indexType != 5121 && indexType != 5123 && indexType != 5125)
            return fail(index, "its sparse indices must be unsigned bytes, shorts or ints");
        const std::size_t indexSize = gltfComponentSize(indexType);
        const unsigned char* indices = sparseRange(model_, sparse.indices.bufferView, sparse.indices.byteOffset, count, indexSize);
        const unsigned char* values = sparseRange(model_, sparse.values.bufferView, sparse.values.byteOffset, count, elementSize);
        if (!indices || !values) return fail(index, "its sparse indices or values exceed their buffer view or buffer");
        std::uint64_t previous = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t at = sparseIndex(indices + k * indexSize, indexSize);
            if (at >= accessor.count || (k > 0 && at <= previous))
                return fail(index, "its sparse indices must increase strictly and stay below the count");
            previous = at;
            std::memcpy(dense.data() + std::size_t(at) * elementSize, values + k * elementSize, elementSize);
        }
        return true;
    }

    bool fail(std::size_t index, const std::string& why) {
        logError(1) << "Cannot load glTF model: " << (model_.accessors[index].sparse.isSparse ? "sparse " : "")
                    << "accessor " << index << " cannot be read: " << why << "." << std::endl;
        return false;
    }

    tinygltf::Model& model_;
    std::size_t zeroBudget_ = kMaxSparseZeroBytes;
};

} // namespace

// Morph targets are not converted, so their (often sparse) accessors are
// left alone.
std::set<std::size_t> gltfReadAccessors(const tinygltf::Model& model) {
    std::set<std::size_t> used;
    const auto add = [&](int index) {
        if (index >= 0 && std::size_t(index) < model.accessors.size()) used.insert(std::size_t(index));
    };
    for (const tinygltf::Mesh& mesh : model.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives) {
            add(p.indices);
            for (const auto& attribute : p.attributes) add(attribute.second);
        }
    for (const tinygltf::Skin& skin : model.skins) add(skin.inverseBindMatrices);
    for (const tinygltf::Animation& animation : model.animations)
        for (const tinygltf::AnimationSampler& sampler : animation.samplers) {
            add(sampler.input);
            add(sampler.output);
        }
    return used;
}

bool makeAccessorsDense(tinygltf::Model& model) {
    SparseResolver resolver(model);
    for (std::size_t index : gltfReadAccessors(model)) {
        const tinygltf::Accessor& accessor = model.accessors[index];
        if ((accessor.sparse.isSparse || accessor.bufferView < 0) && !resolver.resolve(index)) return false;
    }
    return true;
}

} // namespace tsnx
