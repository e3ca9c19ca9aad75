// One skin as a UsdSkelSkeleton (joints, bind and rest transforms) and its
// joint motion as a UsdSkelAnimation with one sample per key time.
#include "asset/Asset.h"
#include "asset/NodeQueries.h"
#include "usd/UsdExportRecords.h"

#include <Eigen/Geometry>
#include <Imath/half.h>

namespace tsnx {

using namespace usdkit;

namespace {

// Copies the storage in order, without a transpose: Eigen's column-major data for column vectors
// is the row-major data of the same transform for row vectors. The translation, in Eigen's last
// column, sits at elements 12 to 14 and so lands in the last row.
GfMatrix4d toGf(const Eigen::Matrix4d& m) {
    GfMatrix4d g;
    for (int k = 0; k < 16; ++k) g.m[static_cast<std::size_t>(k)] = m.data()[k];
    return g;
}

struct Rest {
    Eigen::Vector3d translation;
    Eigen::Quaterniond rotation;
    Eigen::Vector3d scale;
};

// A node in matrix form is split into rotation and scaling by polar decomposition. Only the
// diagonal of the scaling part is kept, so shear does not survive in the result.
Rest restOf(const Node& node) {
    if (node.transformMode != Instance::MatrixForm) return {node.translation, node.rotation, node.scale};
    Eigen::Matrix3d rotation, scaling;
    Eigen::Affine3d(node.matrix).computeRotationScaling(&rotation, &scaling);
    return {node.matrix.block<3, 1>(0, 3), Eigen::Quaterniond(rotation),
            Eigen::Vector3d(scaling(0, 0), scaling(1, 1), scaling(2, 2))};
}

// Rounds to the nearest half-precision value but returns it as a float: 0.1 becomes
// 0.0999755859375. Magnitudes of 65520 and above become infinite.
float toHalf(double v) { return static_cast<float>(Imath::half(static_cast<float>(v))); }

} // namespace

// Returns the animated joints in the order in which their values stand in each written array. The
// caller has to write its joint list in that same order, or motion would go to the wrong joints.
std::vector<std::int32_t> writeUsdSkelAnimation(const Asset& asset, const Skin& skin, const UsdSkelAnimation& animation,
                                                const UsdAnimationState& state) {
    std::vector<std::int32_t> animated;
    // Key times are merged over all joints, since one sample holds the values of every animated
    // joint. If one joint has translation keys at 0 and 1 and another at 0.5, samples are written
    // at 0, 0.5 and 1, and both joints are evaluated at each.
    std::set<double> times[3]; // translation, rotation, scale
    bool met[3] = {false, false, false};
    const char* paths[3] = {"translation", "rotation", "scale"};
    const Animation* anim = state.animation;
    auto channelsOf = [&](std::int32_t joint) -> const std::vector<std::size_t>& {
        // The lambda returns a reference, so the empty result needs an object that outlives the
        // call.
        static const std::vector<std::size_t> none;
        auto it = state.channelsByNode.find(joint);
        return it == state.channelsByNode.end() ? none : it->second;
    };
    auto samplerOf = [&](std::size_t c) -> const Animation::Sampler* {
        if (!anim || c >= anim->channels.size()) return nullptr;
        std::int32_t s = anim->channels[c].sampler;
        return s >= 0 && static_cast<std::size_t>(s) < anim->samplers.size() ? &anim->samplers[static_cast<std::size_t>(s)] : nullptr;
    };
    for (std::int32_t joint : skin.joints) {
        for (std::size_t c : channelsOf(joint)) {
            for (int p = 0; p < 3; ++p) {
                // Reading anim here relies on writeUsdScene filling channelsByNode only together
                // with the animation: without an animation there are no channels to loop over.
                if (anim->channels[c].target.path != paths[p]) continue;
                met[p] = true;
                if (const auto* sampler = samplerOf(c))
                    for (std::uint64_t k = 0; k < sampler->keyCount(); ++k) times[p].insert(sampler->keyTime(k));
            }
            if ((met[0] || met[1] || met[2]) && std::find(animated.begin(), animated.end(), joint) == animated.end())
                animated.push_back(joint);
        }
    }
    const NodeIdMap nodes = asset.nodesById();
    auto restOfJoint = [&](std::int32_t joint) {
        auto it = nodes.find(static_cast<std::uint32_t>(joint));
        return it == nodes.end() ? Rest{Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity(), Eigen::Vector3d::Ones()}
                                 : restOf(*it->second);
    };
    UsdAttribute attributes[3] = {animation.CreateTranslationsAttr(), animation.CreateRotationsAttr(),
                                  animation.CreateScalesAttr()};
    for (int p = 0; p < 3; ++p) {
        // Writes one whole array for property p: at time t, or, with defaults set, neutral values
        // at the default time code.
        auto build = [&](double t, bool defaults) {
            VtArray<GfVec3f> vectors;
            VtArray<GfQuatf> quats;
            for (std::int32_t joint : animated) {
                bool any = false;
                if (!defaults)
                    for (std::size_t c : channelsOf(joint)) {
                        if (anim->channels[c].target.path != paths[p]) continue;
                        const auto* sampler = samplerOf(c);
                        // A channel without a usable sampler or output leaves any false, so the
                        // joint falls through to its rest value below.
                        if (!sampler || !sampler->output) continue;
                        any = true;
                        if (p == 1) {
                            Eigen::Quaterniond q = sampler->sampleSlerp(t);
                            quats.emplace_back(q.w(), q.x(), q.y(), q.z());
                        } else {
                            Eigen::Vector3d v = sampler->sampleLinear(t);
                            vectors.push_back(p == 2 ? GfVec3f(toHalf(v.x()), toHalf(v.y()), toHalf(v.z()))
                                                     : GfVec3f(v.x(), v.y(), v.z()));
                        }
                    }
                if (any) continue;
                // A joint with no curve for this property still needs an entry, or the values
                // after it would shift to other joints. A joint animated only in rotation thus
                // repeats its node's own translation in each translation sample.
                Rest rest = defaults ? Rest{Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity(), Eigen::Vector3d::Ones()}
                                     : restOfJoint(joint);
                if (p == 0) vectors.emplace_back(rest.translation.x(), rest.translation.y(), rest.translation.z());
                else if (p == 1) quats.emplace_back(rest.rotation.w(), rest.rotation.x(), rest.rotation.y(), rest.rotation.z());
                else vectors.emplace_back(toHalf(rest.scale.x()), toHalf(rest.scale.y()), toHalf(rest.scale.z()));
            }
            // A key at time 0.5 with 24 frames per second is written at time code 12.
            UsdTimeCode time = defaults ? UsdTimeCode::Default() : UsdTimeCode(t * state.framesPerSecond);
            if (p == 1) attributes[p].Set(quats, time);
            else attributes[p].Set(vectors, time);
        };
        // A property that no channel targets gets a single default value per joint: zero
        // translation, identity rotation or unit scale.
        if (!met[p]) build(0, true);
        else
            for (double t : times[p]) build(t, false);
    }
    return animated;
}

// Needs a valid index of an existing skin, and the joints' paths already in context.nodePaths,
// from which the joint tokens are cut.
void writeUsdSkeleton(const Asset& asset, std::int32_t skinIndex, const UsdStageRefPtr& stage, const std::string& animationPath,
                      const std::string& skeletonPath, const std::string& jointReferencePath, const UsdExportContext& context,
                      const UsdAnimationState& state) {
    const Skin& skin = *asset.skins[static_cast<std::size_t>(skinIndex)];
    UsdSkelAnimation animation = UsdSkelAnimation::Define(stage, SdfPath(animationPath));
    // Joint tokens keep the last two elements of the reference path and what lies below.
    std::size_t cut = 0;
    // For "/root/Armature/Hips" the last slash is at 14 and the one before it at 5, so cut is 6
    // and a joint at "/root/Armature/Hips/Spine" becomes "Armature/Hips/Spine". For "/Hips" only
    // the leading slash is dropped.
    std::size_t p = jointReferencePath.rfind('/');
    if (p != std::string::npos && p > 0) {
        std::size_t q = jointReferencePath.rfind('/', p - 1);
        cut = q == std::string::npos ? 0 : q + 1;
    } else if (p == 0) {
        cut = 1;
    }
    auto token = [&](std::int32_t joint) {
        auto it = context.nodePaths.find(static_cast<std::uint32_t>(joint));
        std::string path = it == context.nodePaths.end() ? "" : it->second;
        // The length test keeps substr from throwing on a path shorter than cut, which is used
        // whole. A joint without a path gets an empty token.
        return TfToken(path.size() >= cut ? path.substr(cut) : path);
    };
    std::vector<std::int32_t> animated = writeUsdSkelAnimation(asset, skin, animation, state);
    VtArray<TfToken> animatedTokens;
    // Made with the same token function as the skeleton's joints below, because USD matches an
    // animation to a skeleton by these names. The animation's list may be shorter and in another
    // order.
    for (std::int32_t joint : animated) animatedTokens.push_back(token(joint));
    animation.CreateJointsAttr().Set(animatedTokens);
    UsdSkelSkeleton skeleton = UsdSkelSkeleton::Define(stage, SdfPath(skeletonPath));
    // One bind transform per joint, as readers require: a joint without an
    // inverse bind matrix of 4 x 4 values (missing, short or malformed buffer)
    // is bound at the identity.
    VtArray<GfMatrix4d> bind, rest;
    const bool matrices = skin.inverseBindMatrices && skin.inverseBindMatrices->componentCount() == 16;
    for (std::size_t i = 0; i < skin.joints.size(); ++i) {
        GfMatrix4d m;
        if (matrices && i < skin.inverseBindMatrices->elementCount()) {
            skin.inverseBindMatrices->getElement(i, m.m.data());
            // USD stores the joint's bind pose itself, while the skin holds its inverse: an
            // inverse bind matrix that moves by -2 gives a bind transform that moves by +2.
            m = m.GetInverse();
        }
        bind.push_back(m);
    }
    skeleton.CreateBindTransformsAttr().Set(bind);
    const NodeIdMap nodes = asset.nodesById();
    VtArray<TfToken> tokens;
    // Rest transforms and tokens follow the order of skin.joints, as the bind transforms do, so
    // entry i of all three arrays describes the same joint. Rest transforms are local to the
    // parent node, and a joint without a node keeps the default matrix.
    for (std::int32_t joint : skin.joints) {
        auto it = nodes.find(static_cast<std::uint32_t>(joint));
        rest.push_back(it == nodes.end() ? GfMatrix4d() : toGf(it->second->getLocalTransform()));
        tokens.push_back(token(joint));
    }
    skeleton.CreateRestTransformsAttr().Set(rest);
    skeleton.CreateJointsAttr().Set(tokens);
}

} // namespace tsnx
