// glTF animations and the accessor buffers of animations and skins.
#include "gltf/GltfAccessors.h"
#include "gltf/GltfImport.h"
#include "settings/Logging.h"

#include <set>
#include <vector>

namespace tsnx {
namespace {

// Unknown types fall back to Scalar, so the component count taken from the result is that of a
// real element type.
std::int32_t elementTypeOf(int type) {
    switch (type) {
    case TINYGLTF_TYPE_VEC2: return BufferData::Vec2;
    case TINYGLTF_TYPE_VEC3: return BufferData::Vec3;
    case TINYGLTF_TYPE_VEC4: return BufferData::Vec4;
    case TINYGLTF_TYPE_MAT2: return BufferData::Mat2;
    case TINYGLTF_TYPE_MAT3: return BufferData::Mat3;
    case TINYGLTF_TYPE_MAT4: return BufferData::Mat4;
    default: return BufferData::Scalar;
    }
}

} // namespace

// Does its own checks instead of calling locateAccessor: a bad reference here costs one buffer and
// a warning, not the whole load. Callers must expect a null result.
std::shared_ptr<BufferData> makeAnimationBuffer(const tinygltf::Model& model, int index) {
    if (index < 0 || std::size_t(index) >= model.accessors.size()) {
        logWarning(1) << "glTF animation data names no accessor; it is left out." << std::endl;
        return nullptr;
    }
    const tinygltf::Accessor& accessor = model.accessors[std::size_t(index)];
    if (accessor.bufferView < 0 || std::size_t(accessor.bufferView) >= model.bufferViews.size()) {
        logWarning(1) << "glTF animation data names no buffer view; it is left out." << std::endl;
        return nullptr;
    }
    const tinygltf::BufferView& view = model.bufferViews[std::size_t(accessor.bufferView)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) {
        logWarning(1) << "glTF animation data lies outside its buffer; it is left out." << std::endl;
        return nullptr;
    }
    const std::int32_t elementType = elementTypeOf(accessor.type);
    const std::int32_t components = BufferData::componentCount(elementType);
    // Signed 32-bit integers and doubles are turned down along with unknown types; this return
    // gives no warning.
    if (gltfComponentSize(accessor.componentType) == 0 || accessor.componentType == 5124 || accessor.componentType == 5130)
        return nullptr;
    // Animation data is tightly packed: the view's stride is not used.
    const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
    const std::size_t elementSize = gltfComponentSize(accessor.componentType) * std::size_t(components);
    std::size_t bytes = 0;
    // Each offset is compared before it is subtracted, so no difference can wrap. Ten float VEC4
    // keys need 10 * 16 = 160 bytes after the accessor's offset; a product too large for size_t
    // counts as out of range.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        accessor.byteOffset > view.byteLength ||
        __builtin_mul_overflow(accessor.count, elementSize, &bytes) || bytes > view.byteLength - accessor.byteOffset) {
        logWarning(1) << "glTF animation data lies outside its buffer; it is left out." << std::endl;
        return nullptr;
    }
    const std::uint8_t* first = data.data() + view.byteOffset + accessor.byteOffset;
    // The range 5120 to 5123 covers the signed and unsigned 8-bit and 16-bit types, the ones
    // appendAccessorValues can normalise.
    if (accessor.normalized && accessor.componentType >= 5120 && accessor.componentType <= 5123) {
        // Quantized rotations and weights (normalised bytes and shorts) are
        // kept as the floats they stand for.
        AccessorSpan span;
        // The span can be built by hand because the range was checked above for packed elements. A
        // stride equal to elementSize keeps the read within that range.
        span.first = first;
        span.stride = elementSize;
        span.count = accessor.count;
        span.components = components;
        span.componentType = accessor.componentType;
        tsn::DoubleVector values;
        appendAccessorValues(span, true, values);
        // The values are narrowed to match component type 5126 passed below. A 16-bit 16384
        // arrives as 16384 / 32767, about 0.50002. The vector ends with this block, so
        // makeBufferData must have taken the values by the time it returns.
        std::vector<float> floats(values.vec().begin(), values.vec().end());
        return makeBufferData(elementType, 5126, accessor.count, floats.data());
    }
    return makeBufferData(elementType, accessor.componentType, accessor.count, first);
}

void importGltfAnimations(const tinygltf::Model& model, const std::map<int, std::int32_t>& nodeMap, Asset& asset) {
    // Joints of all skins together, as glTF node indices. They are compared with channel targets
    // before those are mapped through nodeMap.
    std::set<int> joints;
    for (const tinygltf::Skin& skin : model.skins) joints.insert(skin.joints.begin(), skin.joints.end());
    std::map<int, std::shared_ptr<BufferData>> cache;
    // Shared by all animations, so samplers that name the same accessor get the same BufferData.
    // Null results are stored too, so a bad accessor is tried and reported once.
    const auto cached = [&](int accessor) {
        const auto found = cache.find(accessor);
        if (found != cache.end()) return found->second;
        return cache[accessor] = makeAnimationBuffer(model, accessor);
    };

    for (const tinygltf::Animation& source : model.animations) {
        bool onlyWeights = true;
        for (const tinygltf::AnimationChannel& channel : source.channels) {
            // This runs for every channel, including those of animations that are skipped below.
            if (joints.count(channel.target_node)) asset.hasSkinnedAnimations = true;
            if (channel.target_path != "weights") onlyWeights = false;
        }
        // The name is recorded before the skip, so animationNames can be longer than animations
        // and the two must not be matched by position.
        asset.animationNames.push_back(source.name);
        if (source.channels.empty() || onlyWeights) continue;

        Animation animation;
        animation.name = source.name;
        std::map<int, std::int32_t> newIndex; // glTF sampler -> new index, by first use
        for (const tinygltf::AnimationChannel& channel : source.channels) {
            if (channel.target_path == "weights") continue;
            const auto node = nodeMap.find(channel.target_node);
            if (node == nodeMap.end()) {
                logWarning(1) << "glTF animation channel targets a node outside the scene; it is left out." << std::endl;
                continue;
            }
            if (channel.sampler < 0 || std::size_t(channel.sampler) >= source.samplers.size()) {
                logWarning(1) << "glTF animation channel names no sampler; it is left out." << std::endl;
                continue;
            }
            // The size is read before the insertion, so a new sampler gets the next free number
            // and a known one keeps its own. Channels using samplers 4, 2, 4 get 0, 1, 0; samplers
            // no kept channel uses are dropped.
            const auto inserted = newIndex.emplace(channel.sampler, std::int32_t(newIndex.size()));
            Animation::Channel converted;
            converted.target.node = node->second;
            converted.target.path = channel.target_path;
            converted.sampler = inserted.first->second;
            animation.channels.push_back(converted);
        }
        // Sized up front because the map is walked in glTF order, not in order of the new indices:
        // in the example above sampler 2 comes first but belongs at position 1.
        animation.samplers.resize(newIndex.size());
        for (const auto& [gltfIndex, index] : newIndex) {
            const tinygltf::AnimationSampler& s = source.samplers[std::size_t(gltfIndex)];
            Animation::Sampler& target = animation.samplers[std::size_t(index)];
            // LINEAR is glTF's default when a sampler names no interpolation.
            target.interpolation = s.interpolation.empty() ? "LINEAR" : s.interpolation;
            // Either buffer may be null when its accessor was refused; the sampler is kept so that
            // the channels' indices stay right.
            target.input = cached(s.input);
            target.output = cached(s.output);
        }
        asset.animations.push_back(std::move(animation));
    }
}

} // namespace tsnx
