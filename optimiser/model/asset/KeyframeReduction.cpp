// Removal of the keys of linear samplers that the kept keys reproduce.
//
// A key is dropped only when it, and every key dropped since the last kept
// key, lies within the tolerance of the straight (or spherical) segment from
// the last kept key to the key after it. Judging each key only against its
// unreduced neighbours would let a slowly bending curve (a parabola, a
// densely sampled circle) collapse into one segment far outside the
// tolerance.
#include "asset/Animation.h"

#include <cmath>
#include <vector>

namespace tsnx {
namespace {

struct SegmentTest {
    const Animation::Sampler& sampler;
    Animation::PathKind kind;
    const Animation::KeyframeTolerances& tolerances;

    // Key j lies within tolerance of the segment from time t0 to time t2.
    bool fits(std::uint64_t j, double t0, double t2) const {
        const double u = (sampler.keyTime(j) - t0) / (t2 - t0);
        if (kind == Animation::RotationPath) {
            const Eigen::Quaterniond p = slerpQuaternion(sampler.sampleSlerp(t0), sampler.sampleSlerp(t2), u);
            const Eigen::Vector4d v = sampler.keyRotation(j).coeffs();
            const double lengths = std::fmin(v.squaredNorm(), p.coeffs().squaredNorm());
            const double tol = tolerances.rotation;
            return lengths * tol * tol >= (p.coeffs() - v).squaredNorm();
        }
        const double tol = kind == Animation::TranslationPath ? tolerances.translation : tolerances.scale;
        const Eigen::Vector3d a = sampler.sampleLinear(t0);
        const Eigen::Vector3d p = a + u * (sampler.sampleLinear(t2) - a);
        const Eigen::Vector3d v = sampler.keyValue(j);
        for (int i = 0; i < 3; ++i) {
            if (!(std::fabs(v[i] - p[i]) < tol)) return false;
        }
        return true;
    }
};

void reduceSampler(Animation::Sampler& sampler, Animation::PathKind kind, const Animation::KeyframeTolerances& tol) {
    const std::uint64_t n = sampler.keyCount();
    std::vector<bool> retained(n, false);
    retained[0] = retained[n - 1] = true;
    std::uint64_t retainedCount = 2;
    std::uint64_t lastRetained = 0;
    const SegmentTest test{sampler, kind, tol};
    for (std::uint64_t c = 1; c + 1 < n; ++c) {
        const double t1 = sampler.keyTime(c);
        const double t2 = sampler.keyTime(c + 1);
        if (tol.time > std::fabs(t1 - t2)) continue; // nearly coincides with the next key
        const double t0 = sampler.keyTime(lastRetained);
        bool drop = true;
        for (std::uint64_t j = lastRetained + 1; j <= c && drop; ++j) drop = test.fits(j, t0, t2);
        if (!drop) {
            retained[c] = true;
            ++retainedCount;
            lastRetained = c;
        }
    }
    if (retainedCount == n) return;

    const bool rotation = kind == Animation::RotationPath;
    auto input = std::make_shared<BufferDataT<float>>(BufferData::Scalar);
    auto output = std::make_shared<BufferDataT<float>>(rotation ? BufferData::Vec4 : BufferData::Vec3);
    input->values.reserve(retainedCount);
    output->values.reserve(retainedCount * (rotation ? 4 : 3));
    for (std::uint64_t k = 0; k < n; ++k) {
        if (!retained[k]) continue;
        input->values.push_back(float(sampler.keyTime(k)));
        if (rotation) {
            const Eigen::Quaterniond q = sampler.keyRotation(k);
            for (double c : {q.x(), q.y(), q.z(), q.w()}) output->values.push_back(float(c));
        } else {
            const Eigen::Vector3d v = sampler.keyValue(k);
            for (int i = 0; i < 3; ++i) output->values.push_back(float(v[i]));
        }
    }
    sampler.input = std::move(input);
    sampler.output = std::move(output);
}

} // namespace

void Animation::removeRedundantKeyframes(const KeyframeTolerances& tolerances) {
    for (std::size_t s = 0; s < samplers.size(); ++s) {
        Sampler& sampler = samplers[s];
        if (!sampler.input || !sampler.output || sampler.interpolation != "LINEAR" || sampler.keyCount() < 3) continue;
        // A linear sampler holds one value per key; one that holds another
        // number (a damaged file's accessors) is left as it is.
        if (sampler.output->elementCount() != sampler.keyCount()) continue;
        const PathKind kind = samplerPathKind(std::int32_t(s));
        if (kind == NoPath) continue;
        reduceSampler(sampler, kind, tolerances);
    }
}

} // namespace tsnx
