// The scene, node tree, lights, skins and animations of a glTF export.
#include "gltf/GltfExport.h"
#include "settings/Logging.h"

namespace tsnx {
namespace {

// Builds the glTF JSON for an asset's node tree, lights, skins and animations. Nodes come first:
// writeNode notes in state.nodeIndices which array position each node id got, and the skin and
// animation writers look up joints and targets there, leaving out what they cannot find. Nodes
// first carry the asset's own skin numbers, which writeGltfSkins replaces once it knows which
// skins were kept. Lights are written in asset order without gaps, so the light numbers in the
// nodes need no such step.
std::int32_t writeNode(const Node& node, GltfExportState& state) {
    picojson::object out;
    if (!node.name.empty()) out["name"] = picojson::value(node.name);
    // glTF allows a node either a matrix or separate translation, rotation and scale, not both.
    // Values equal to the format's defaults are left out, so an unmoved node writes no transform
    // at all.
    if (node.transformMode == Instance::MatrixForm) {
        if (!isIdentityMatrix(node.matrix, 0)) out["matrix"] = jsonArray(node.matrix.data(), 16, "node matrix");
    } else {
        if (node.translation != Eigen::Vector3d::Zero()) out["translation"] = jsonArray(node.translation.data(), 3, "node translation");
        const Eigen::Quaterniond& q = node.rotation;
        // The test is exact and takes only one of the two forms of "no rotation": (0, 0, 0, -1)
        // turns nothing either but is still written.
        if (!(q.x() == 0 && q.y() == 0 && q.z() == 0 && q.w() == 1)) {
            // glTF stores x, y, z, w, while Eigen's four-number constructor takes w first, so the
            // components are named one by one.
            const double r[4] = {q.x(), q.y(), q.z(), q.w()};
            out["rotation"] = jsonArray(r, 4, "node rotation");
        }
        if (node.scale != Eigen::Vector3d::Ones()) out["scale"] = jsonArray(node.scale.data(), 3, "node scale");
    }
    if (node.meshIndex >= 0) {
        out["mesh"] = picojson::value(double(node.meshIndex));
        // glTF permits a skin only on a node that has a mesh, hence the nesting.
        if (node.skinIndex >= 0) out["skin"] = picojson::value(double(node.skinIndex));
    }
    if (node.lightIndex >= 0) {
        picojson::object light;
        light["light"] = picojson::value(double(node.lightIndex));
        picojson::object ext;
        ext["KHR_lights_punctual"] = picojson::value(std::move(light));
        out["extensions"] = picojson::value(std::move(ext));
    }
    picojson::array& nodes = state.array("nodes");
    nodes.push_back(picojson::value(std::move(out)));
    // The node is pushed before its children are visited, so a parent's index is below those of
    // its descendants: a root with two leaves in an empty array gives 0, 1 and 2.
    const std::int32_t index = std::int32_t(nodes.size() - 1);
    state.nodeIndices[node.id] = index;
    picojson::array children;
    for (const Node& child : node.children) children.push_back(picojson::value(double(writeNode(child, state))));
    // The recursive calls pushed onto the same array and may have moved its elements, so the node
    // is fetched again by index; a reference to it taken before the loop could dangle.
    if (!children.empty()) state.array("nodes")[std::size_t(index)].get<picojson::object>()["children"] = picojson::value(std::move(children));
    return index;
}

} // namespace

// Without keepRoot the root's children become the scene's roots. The root's own name, transform
// and mesh are then not written and its id gets no entry in nodeIndices, so a skin or animation
// channel that names it counts as naming an unwritten node.
void writeGltfScene(const Asset& asset, bool keepRoot, GltfExportState& state) {
    picojson::array roots;
    if (keepRoot) {
        roots.push_back(picojson::value(double(writeNode(asset.root, state))));
    } else {
        for (const Node& child : asset.root.children) roots.push_back(picojson::value(double(writeNode(child, state))));
    }
    picojson::object scene;
    scene["nodes"] = picojson::value(std::move(roots));
    state.array("scenes").push_back(picojson::value(std::move(scene)));
}

void writeGltfLights(const Asset& asset, GltfExportState& state) {
    // Returning here also keeps the extension out of the document, since its light list may not be
    // empty.
    if (asset.lights.empty()) return;
    picojson::array lights;
    for (const Light& light : asset.lights) {
        picojson::object out;
        out["type"] = picojson::value(std::string(light.type == Light::Point ? "point" : light.type == Light::Spot ? "spot" : "directional"));
        if (!light.name.empty()) out["name"] = picojson::value(light.name);
        out["color"] = jsonArray(light.color.data(), 3, "light color");
        out["intensity"] = jsonNumber(light.intensity, "light intensity");
        // A range of 0 means no limit: glTF accepts only values above 0 and reads a missing range
        // as infinite. Range has no meaning for directional lights.
        if (light.range > 0 && light.type != Light::Directional) out["range"] = jsonNumber(light.range, "light range");
        if (light.type == Light::Spot) {
            picojson::object spot;
            spot["innerConeAngle"] = jsonNumber(light.innerConeAngle, "light cone angle");
            spot["outerConeAngle"] = jsonNumber(light.outerConeAngle, "light cone angle");
            out["spot"] = picojson::value(std::move(spot));
        }
        lights.push_back(picojson::value(std::move(out)));
    }
    picojson::object ext;
    ext["lights"] = picojson::value(std::move(lights));
    // Other extensions already in the document are kept. A missing key becomes a null value
    // through operator[], fails the object test and is replaced by an empty object.
    picojson::object& extensions = state.document["extensions"].is<picojson::object>()
                                       ? state.document["extensions"].get<picojson::object>()
                                       : (state.document["extensions"] = picojson::value(picojson::object())).get<picojson::object>();
    extensions["KHR_lights_punctual"] = picojson::value(std::move(ext));
}

// A skin names its joints by node: one with a joint that was not written
// (or with none) is left out with a warning, and the nodes that named it
// lose their skin, so that no skin without joints is written.
void writeGltfSkins(const Asset& asset, GltfExportState& state) {
    if (asset.skins.empty()) return;
    picojson::array skins;
    // Output index of each asset skin, -1 while it is not written. With three skins of which the
    // second is dropped it ends as 0, -1, 1. The values are doubles because picojson stores
    // numbers so.
    std::vector<double> written(asset.skins.size(), -1.0);
    for (std::size_t s = 0; s < asset.skins.size(); ++s) {
        const auto& skin = asset.skins[s];
        picojson::object out;
        if (!skin->name.empty()) out["name"] = picojson::value(skin->name);
        picojson::array joints;
        bool complete = !skin->joints.empty();
        for (std::int32_t joint : skin->joints) {
            const auto found = state.nodeIndices.find(joint);
            if (found == state.nodeIndices.end()) complete = false;
            else joints.push_back(picojson::value(double(found->second)));
        }
        if (!complete) {
            logWarning(1) << "Skin " << s << (skin->name.empty() ? "" : " \"" + skin->name + "\"")
                          << " has joints that are not written nodes; it is left out and its meshes are not skinned."
                          << std::endl;
            continue;
        }
        out["joints"] = picojson::value(std::move(joints));
        // The skeleton is optional, so one that was not written costs the skin only this property.
        if (skin->skeleton >= 0) {
            const auto found = state.nodeIndices.find(skin->skeleton);
            if (found != state.nodeIndices.end()) out["skeleton"] = picojson::value(double(found->second));
        }
        // The matrices pair with the joints by position, so they are used only when there is
        // exactly one for each joint.
        if (skin->inverseBindMatrices && skin->inverseBindMatrices->byteSize() > 0 &&
            skin->inverseBindMatrices->elementCount() == skin->joints.size())
            out["inverseBindMatrices"] = picojson::value(double(state.bufferAccessor(skin->inverseBindMatrices, false)));
        written[s] = double(skins.size());
        skins.push_back(picojson::value(std::move(out)));
    }
    // Runs after the loop above because a node's new number depends on which earlier skins were
    // dropped. It reads asset numbers and leaves output numbers, so a second pass over the same
    // nodes would map them wrongly.
    for (picojson::value& node : state.array("nodes")) {
        picojson::object& object = node.get<picojson::object>();
        const auto skin = object.find("skin");
        if (skin == object.end()) continue;
        const std::size_t index = std::size_t(skin->second.get<double>());
        if (index < written.size() && written[index] >= 0) skin->second = picojson::value(written[index]);
        else object.erase(skin);
    }
    if (!skins.empty()) state.document["skins"] = picojson::value(std::move(skins));
}

// Works in two steps for each animation: samplers first, to learn their new numbers, then the
// channels that refer to them. An animation left without channels is not written.
void writeGltfAnimations(const Asset& asset, GltfExportState& state) {
    picojson::array animations;
    for (const Animation& animation : asset.animations) {
        if (animation.channels.empty()) continue;
        // Samplers with data, renumbered in order; channels of the others are left out.
        std::vector<std::int32_t> newIndex(animation.samplers.size(), -1);
        picojson::array samplers;
        for (std::size_t s = 0; s < animation.samplers.size(); ++s) {
            const Animation::Sampler& sampler = animation.samplers[s];
            if (!sampler.input || !sampler.output || sampler.input->byteSize() == 0 || sampler.output->byteSize() == 0) {
                logWarning(1) << "Animation sampler without data left out." << std::endl;
                continue;
            }
            picojson::object out;
            out["input"] = picojson::value(double(state.bufferAccessor(sampler.input, true)));
            out["output"] = picojson::value(double(state.bufferAccessor(sampler.output, false)));
            out["interpolation"] = picojson::value(sampler.interpolation);
            // Taken before the push, so it is the position the sampler is about to get. If the
            // middle one of three has no data, newIndex becomes 0, -1, 1.
            newIndex[s] = std::int32_t(samplers.size());
            samplers.push_back(picojson::value(std::move(out)));
        }
        picojson::array channels;
        for (const Animation::Channel& channel : animation.channels) {
            // Covers both a sampler number out of range and a sampler dropped above; the range
            // tests must come first, as they guard the lookup.
            if (channel.sampler < 0 || std::size_t(channel.sampler) >= newIndex.size() || newIndex[std::size_t(channel.sampler)] < 0)
                continue;
            const auto node = state.nodeIndices.find(std::int32_t(channel.target.node));
            if (node == state.nodeIndices.end()) {
                logWarning(1) << "Animation channel targets a node that is not written; it is left out." << std::endl;
                continue;
            }
            picojson::object target;
            target["node"] = picojson::value(double(node->second));
            target["path"] = picojson::value(channel.target.path);
            picojson::object out;
            out["sampler"] = picojson::value(double(newIndex[std::size_t(channel.sampler)]));
            out["target"] = picojson::value(std::move(target));
            channels.push_back(picojson::value(std::move(out)));
        }
        // A kept channel always has a written sampler, so past this point both arrays are
        // non-empty, as glTF requires.
        if (channels.empty()) continue;
        picojson::object out;
        if (!animation.name.empty()) out["name"] = picojson::value(animation.name);
        out["channels"] = picojson::value(std::move(channels));
        // Samplers whose channels were all dropped stay in the list; taking them out would shift
        // the numbers already stored in the channels.
        out["samplers"] = picojson::value(std::move(samplers));
        animations.push_back(picojson::value(std::move(out)));
    }
    if (!animations.empty()) state.document["animations"] = picojson::value(std::move(animations));
}

} // namespace tsnx
