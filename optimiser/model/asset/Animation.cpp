/*
 * Reads keys from an animation's buffers and blends them for a given time. Both sampling methods
 * go through findInterval, which turns a time into two key indices and a fraction; equal indices
 * mean that one key is used unblended. The range and path queries start from the channels, which
 * refer to samplers by index.
 */
#include "asset/Animation.h"

#include <cmath>
#include <limits>

namespace tsnx {

double Animation::Sampler::keyTime(std::uint64_t key) const {
    if (!input) return 0;
    double element[16];
    input->getElement(key, element);
    return element[0];
}

Eigen::Vector3d Animation::Sampler::keyValue(std::uint64_t key) const {
    double element[16] = {};
    output->getElement(key, element);
    return {element[0], element[1], element[2]};
}

Eigen::Quaterniond Animation::Sampler::keyRotation(std::uint64_t key) const {
    double element[16] = {};
    output->getElement(key, element);
    // Eigen's constructor takes w first, while the element holds x, y, z, w.
    return Eigen::Quaterniond(element[3], element[0], element[1], element[2]);
}

Animation::Interval Animation::Sampler::findInterval(double time) const {
    const std::uint64_t n = keyCount();
    if (n == 0) return {};
    // Finds the first key at or after time; times outside the keys hold the nearest end key. For
    // keys at 0, 1 and 3, time 2 stops at k = 2 with u = (2 - 1) / (3 - 1) = 0.5.
    std::uint64_t k = 0;
    while (k < n && !(keyTime(k) >= time)) ++k;
    if (k == n) return {n - 1, n - 1, 0};
    if (k == 0) return {0, 0, 0};
    const double t0 = keyTime(k - 1);
    double u = (time - t0) / (keyTime(k) - t0);
    if (std::isnan(u)) u = 0;
    u = std::fmin(1.0, std::fmax(0.0, u));
    return {k - 1, k, u};
}

Eigen::Vector3d Animation::Sampler::sampleLinear(double time) const {
    const Interval i = findInterval(time);
    if (i.first == i.second) return keyValue(i.first);
    return (1 - i.fraction) * keyValue(i.first) + i.fraction * keyValue(i.second);
}

Eigen::Quaterniond slerpQuaternion(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b, double u) {
    constexpr double kOne = 1.0 - std::numeric_limits<double>::epsilon();
    const double d = a.coeffs().dot(b.coeffs());
    const double absD = std::fabs(d);
    double w0, w1;
    // For nearly equal rotations sin(theta) approaches 0 and the division below would break down,
    // so plain linear weights are used.
    if (absD >= kOne) {
        w0 = 1 - u;
        w1 = u;
    } else {
        const double theta = std::acos(absD);
        const double sinTheta = std::sin(theta);
        w0 = std::sin((1 - u) * theta) / sinTheta;
        w1 = std::sin(u * theta) / sinTheta;
    }
    // q and -q are the same rotation, so flipping b's weight on a negative dot product takes the
    // shorter arc.
    if (d < 0) w1 = -w1;
    Eigen::Quaterniond result;
    result.coeffs() = w0 * a.coeffs() + w1 * b.coeffs();
    return result;
}

Eigen::Quaterniond Animation::Sampler::sampleSlerp(double time) const {
    const Interval i = findInterval(time);
    if (i.first == i.second) return keyRotation(i.first);
    return slerpQuaternion(keyRotation(i.first), keyRotation(i.second), i.fraction);
}

void Animation::getTimeRange(double& min, double& max) const {
    // Starting with the limits swapped lets the first key replace both.
    min = std::numeric_limits<double>::max();
    max = -std::numeric_limits<double>::max();
    for (const Channel& channel : channels) {
        const Sampler& sampler = samplers[std::size_t(channel.sampler)];
        const std::uint64_t n = sampler.keyCount();
        for (std::uint64_t k = 0; k < n; ++k) {
            const double t = sampler.keyTime(k);
            if (t < min) min = t;
            if (t > max) max = t;
        }
    }
}

Animation::PathKind Animation::samplerPathKind(std::int32_t sampler) const {
    for (const Channel& channel : channels) {
        // A channel with some other path does not end the search; a later channel of the same
        // sampler can still decide.
        if (channel.sampler != sampler) continue;
        if (channel.target.path == "translation") return TranslationPath;
        if (channel.target.path == "rotation") return RotationPath;
        if (channel.target.path == "scale") return ScalePath;
    }
    return NoPath;
}

} // namespace tsnx
