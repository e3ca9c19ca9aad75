// Node transforms as xform ops: the static local transform in the node's own
// form, or per property the time samples of an animation channel.
#include "asset/Node.h"
#include "usd/UsdExportRecords.h"

#include <Eigen/Geometry>
#include <cmath>

namespace tsnx {

using namespace usdkit;

namespace {

// Writes node placement as USD xform ops, either once as a static value or as time samples.
// writeNodeTransform handles a whole node: separate translate, orient and scale ops, or a single
// matrix op for MatrixForm nodes. The three single-op writers can also be called directly, and
// then take their part out of the matrix for such nodes. writeAnimatedXformOp instead reads one
// channel of the animation state and adds the op for the property it targets.
void rotationScaling(const Node& node, Eigen::Matrix3d& rotation, Eigen::Matrix3d& scaling) {
    Eigen::Affine3d affine(node.matrix);
    affine.computeRotationScaling(&rotation, &scaling);
}

// GfQuatf takes the real part first, while Eigen stores it last, so the parts are passed by name
// and not copied from coeffs().
GfQuatf toQuat(const Eigen::Quaterniond& q) {
    return GfQuatf(static_cast<float>(q.w()), static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()));
}

} // namespace

void writeTranslateOp(const Node& node, const UsdGeomXformable& xformable) {
    const Eigen::Vector3d& t = node.translation;
    if (std::fabs(t.x()) <= 1e-12 && std::fabs(t.y()) <= 1e-12 && std::fabs(t.z()) <= 1e-12) return;
    // Elements 12 to 14 of the column-major matrix are its fourth column, the translation.
    GfVec3d value = node.transformMode == Instance::MatrixForm
                        ? GfVec3d(node.matrix.data()[12], node.matrix.data()[13], node.matrix.data()[14])
                        : GfVec3d(t.x(), t.y(), t.z());
    xformable.AddTranslateOp().Set(value);
}

void writeOrientOp(const Node& node, const UsdGeomXformable& xformable) {
    const Eigen::Quaterniond& q = node.rotation;
    // An exact test: the quaternion with w = -1, the same rotation, still gets an op.
    if (q.x() == 0 && q.y() == 0 && q.z() == 0 && q.w() == 1) return;
    if (node.transformMode == Instance::MatrixForm) {
        Eigen::Matrix3d rotation, scaling;
        rotationScaling(node, rotation, scaling);
        xformable.AddOrientOp().Set(toQuat(Eigen::Quaterniond(rotation)));
    } else {
        xformable.AddOrientOp().Set(toQuat(q));
    }
}

void writeScaleOp(const Node& node, const UsdGeomXformable& xformable) {
    bool identity = true;
    for (int k = 0; k < 3; ++k) {
        double s = node.scale[k];
        // A scale of 0 is kept: the difference is 1 and the tolerance 0. NaN fails the comparison
        // too and is written.
        if (!(std::fabs(s - 1) <= 1e-12 * std::min(std::fabs(s), 1.0))) identity = false;
    }
    if (identity) return;
    // writeNodeTransform never gets here with a MatrixForm node, so this branch serves direct
    // calls.
    if (node.transformMode == Instance::MatrixForm) {
        Eigen::Matrix3d rotation, scaling;
        rotationScaling(node, rotation, scaling);
        xformable.AddScaleOp().Set(GfVec3f(scaling(0, 0), scaling(1, 1), scaling(2, 2)));
    } else {
        xformable.AddScaleOp().Set(GfVec3f(node.scale.x(), node.scale.y(), node.scale.z()));
    }
}

void writeNodeTransform(const Node& node, const UsdGeomXformable& xformable) {
    if (node.transformMode != Instance::MatrixForm) {
        // The order matters: USD applies the last op to the points first, so this gives scale,
        // then rotation, then translation.
        writeTranslateOp(node, xformable);
        writeOrientOp(node, xformable);
        writeScaleOp(node, xformable);
        return;
    }
    // Column-major storage for column vectors is row-major storage of the
    // same transform for row vectors: copied in storage order.
    const Eigen::Matrix4d local = node.getLocalTransform();
    GfMatrix4d m;
    for (int k = 0; k < 16; ++k) m.m[static_cast<std::size_t>(k)] = local.data()[k];
    xformable.AddTransformOp().Set(m);
}

void writeAnimatedXformOp(const UsdAnimationState& state, std::size_t channelIndex, const UsdGeomXformable& xformable) {
    if (!state.animation || channelIndex >= state.animation->channels.size()) return;
    const auto& channel = state.animation->channels[channelIndex];
    if (channel.sampler < 0 || static_cast<std::size_t>(channel.sampler) >= state.animation->samplers.size()) return;
    const auto& sampler = state.animation->samplers[static_cast<std::size_t>(channel.sampler)];
    // Keys without a matching output value are dropped.
    std::uint64_t n = sampler.keyCount();
    if (sampler.output) n = std::min<std::uint64_t>(n, sampler.output->elementCount());
    else n = 0;
    // Must precede both the op creation, so that no empty op is left behind, and the n - 1 below,
    // which would wrap around at zero.
    if (n == 0) return;
    const std::string& path = channel.target.path;
    UsdGeomXformOp op;
    if (path == "translation") op = xformable.AddTranslateOp();
    else if (path == "rotation") op = xformable.AddOrientOp();
    else if (path == "scale") op = xformable.AddScaleOp();
    else return;
    auto set = [&](std::uint64_t key, double seconds) {
        // Samples are placed in time codes, not seconds: 2.5 s at 24 frames per second is 60.
        UsdTimeCode time(seconds * state.framesPerSecond);
        if (path == "translation") {
            Eigen::Vector3d v = sampler.keyValue(key);
            op.Set(GfVec3d(v.x(), v.y(), v.z()), time);
        } else if (path == "rotation") {
            op.Set(toQuat(sampler.keyRotation(key)), time);
        } else {
            Eigen::Vector3d v = sampler.keyValue(key);
            op.Set(GfVec3f(v.x(), v.y(), v.z()), time);
        }
    };
    const double t0 = sampler.keyTime(0), tn = sampler.keyTime(n - 1);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Repeats the first value at the start of the animation if this channel begins later. With
        // startTime 0, a first key at 0.5 s and 24 frames per second, codes 0 and 12 hold the same
        // value.
        if (i == 0 && !(state.startTime == t0)) set(0, state.startTime);
        set(i, sampler.keyTime(i));
    }
    // Likewise holds the last value up to the common end time.
    if (!(state.endTime == tn)) set(n - 1, state.endTime);
}

} // namespace tsnx
