// What the USD export refuses before it writes anything: a node tree deeper
// than its walks may recurse, and numbers that no reader could use (NaN and
// the infinities) in what it writes.
#include "asset/Asset.h"
#include "gltf/NonFiniteNumber.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "usd/UsdExportRecords.h"
#include "usd/UsdFormat.h"

#include <set>
#include <utility>
#include <vector>

namespace tsnx {
namespace {

void requireFiniteElements(const BufferData* buffer, const char* member) {
    if (!buffer) return;
    const std::int64_t components = buffer->componentCount();
    if (components <= 0 || components > 16) return;
    double element[16];
    for (std::uint64_t i = 0; i < buffer->elementCount(); ++i) {
        buffer->getElement(i, element);
        requireFinite(element, static_cast<std::size_t>(components), member);
    }
}

// The transform in the form the export writes it: the matrix, or the
// translation, rotation and scale.
void requireFiniteTransform(const Node& node) {
    if (node.transformMode == Instance::MatrixForm) {
        requireFinite(node.matrix.data(), 16, "node matrix");
        return;
    }
    requireFinite(node.translation.data(), 3, "node translation");
    requireFinite(node.rotation.coeffs().data(), 4, "node rotation");
    requireFinite(node.scale.data(), 3, "node scale");
}

} // namespace

bool usdNodeTreeFits(const Node& root) {
    std::vector<std::pair<const Node*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        if (level > kMaxUsdHierarchyLevels) return false;
        for (const Node& child : node->children) pending.emplace_back(&child, level + 1);
    }
    return true;
}

void requireFiniteUsdNumbers(const Asset& asset) {
    std::vector<const Node*> pending{&asset.root};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        requireFiniteTransform(*node);
        for (const Node& child : node->children) pending.push_back(&child);
    }
    // The scene export writes the first animation with channels, and of it
    // the samplers its channels name (their key times give the stage's range).
    for (const Animation& animation : asset.animations) {
        if (animation.empty()) continue;
        std::set<std::int32_t> samplers;
        for (const Animation::Channel& channel : animation.channels)
            if (channel.sampler >= 0 && static_cast<std::size_t>(channel.sampler) < animation.samplers.size())
                samplers.insert(channel.sampler);
        for (std::int32_t s : samplers) {
            const Animation::Sampler& sampler = animation.samplers[static_cast<std::size_t>(s)];
            requireFiniteElements(sampler.input.get(), "animation key time");
            requireFiniteElements(sampler.output.get(), "animation key value");
        }
        break;
    }
    for (const auto& material : asset.materials) {
        if (!material) continue;
        for (const auto& [slot, value] : material->values) requireFinite(value.data(), value.size(), "material value");
        requireFinite(material->alphaCutoff, "alpha cutoff");
        for (const auto& [slot, instance] : material->textures) {
            if (!instance) continue;
            const TextureTransform& t = instance->transform;
            requireFinite(t.offset, 2, "texture transform");
            requireFinite(t.rotation, "texture transform");
            requireFinite(t.scale, 2, "texture transform");
        }
    }
    for (const auto& mesh : asset.meshes) {
        if (!mesh) continue;
        if (mesh->positions) requireFinite(mesh->positions->data(), mesh->positions->size(), "mesh position");
        // Only UV set 0 is written.
        if (const tsn::DoubleVector* uvs = mesh->numUVSets() > 0 ? mesh->getUVSet(0) : nullptr)
            requireFinite(uvs->data(), uvs->size(), "mesh UV");
    }
}

} // namespace tsnx
