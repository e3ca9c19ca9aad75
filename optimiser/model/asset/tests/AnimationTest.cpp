/*
 * Builds small animations in memory and checks time ranges, linear and slerp sampling, and the
 * removal of keys that interpolation can restore. The helpers make an animation with one sampler
 * and one channel, because the path named by the channel decides how a sampler is treated. Key
 * data sits in buffers held by shared pointers, so the reduction tests compare pointers to see
 * whether a sampler was rewritten, and sample the reduced curve at the old key times to measure
 * the error.
 */
#include "asset/Animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tsnx {
namespace {

std::shared_ptr<BufferDataT<float>> floats(std::int32_t type, std::vector<float> values) {
    auto buffer = std::make_shared<BufferDataT<float>>(type);
    buffer->values = std::move(values);
    return buffer;
}

// Key data given as doubles, stored as floats as the readers store them.
std::shared_ptr<BufferDataT<float>> doubles(std::int32_t type, const std::vector<double>& values) {
    // The doubles are narrowed to float here, so a value such as 0.1 does not come back exactly
    // and checks on stored keys need a small margin.
    auto buffer = std::make_shared<BufferDataT<float>>(type);
    buffer->values.assign(values.begin(), values.end());
    return buffer;
}

// One channel on path, one sampler with the given times and values.
Animation single(const std::string& path, std::vector<double> times, std::vector<double> values,
                 std::int32_t valueType) {
    Animation a;
    Animation::Sampler s;
    s.input = doubles(BufferData::Scalar, std::move(times));
    s.output = doubles(valueType, std::move(values));
    a.samplers.push_back(s);
    // The last 0 is the index of the sampler pushed above; a sampler without such a channel has no
    // path and is left out of the reduction.
    a.channels.push_back({{1, path}, 0});
    return a;
}

Animation translations(std::vector<double> times, const std::vector<double>& x) {
    std::vector<double> values;
    for (double v : x) values.insert(values.end(), {v, 0, 0});
    return single("translation", std::move(times), std::move(values), BufferData::Vec3);
}

std::vector<double> keyTimes(const Animation::Sampler& s) {
    std::vector<double> out;
    for (std::uint64_t k = 0; k < s.keyCount(); ++k) out.push_back(s.keyTime(k));
    return out;
}

TEST(Animation, EmptyTimeRangeAndPathKind) {
    Animation a;
    // A sampler with no channel still leaves the animation empty, and the time range comes back
    // inverted, with lo above hi, which is how a caller can tell that there are no keys.
    a.samplers.emplace_back();
    EXPECT_TRUE(a.empty());
    double lo, hi;
    a.getTimeRange(lo, hi);
    EXPECT_EQ(lo, std::numeric_limits<double>::max());
    EXPECT_EQ(hi, -std::numeric_limits<double>::max());

    Animation b;
    // The two ranges overlap, 0.5 to 2 and 1 to 3, so the result has to take its start from one
    // sampler and its end from the other. The sampler added after the loop has no input and must
    // not disturb that.
    for (auto times : {std::vector<float>{0.5f, 2}, std::vector<float>{1, 3}}) {
        Animation::Sampler s;
        s.input = floats(BufferData::Scalar, times);
        b.samplers.push_back(s);
    }
    b.samplers.emplace_back();
    // Sampler 1 is the target of three channels. The weights channel is passed over and the first
    // remaining one, scale, wins over rotation; sampler 2 has no channel and yields NoPath.
    b.channels = {{{1, "weights"}, 1}, {{1, "translation"}, 0}, {{2, "scale"}, 1}, {{3, "rotation"}, 1}};
    b.getTimeRange(lo, hi);
    EXPECT_EQ(lo, 0.5);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(b.samplerPathKind(0), Animation::TranslationPath);
    EXPECT_EQ(b.samplerPathKind(1), Animation::ScalePath);
    EXPECT_EQ(b.samplerPathKind(2), Animation::NoPath);
    EXPECT_EQ(b.samplers[2].keyTime(7), 0);
}

TEST(Animation, LinearSamplingClampsAtBothEnds) {
    const Animation a = translations({0, 1, 2}, {0, 10, 30});
    const Animation::Sampler& s = a.samplers[0];
    // Time 1.5 lies halfway between the keys 10 and 30 and gives 20. Times -1 and 5 lie outside
    // the keys and give the first and last value, with no extrapolation.
    for (auto [t, x] : {std::pair{0.5, 5.0}, {1.5, 20.0}, {1.0, 10.0}, {-1.0, 0.0}, {5.0, 30.0}}) {
        EXPECT_DOUBLE_EQ(s.sampleLinear(t).x(), x) << t;
    }
    // With two keys at time 1, the interval found ends at the earlier one: keys 0 and 1 with
    // fraction 1. A sample there gives 10, not 20, and the zero-length interval between the equal
    // keys is not divided by.
    const Animation repeated = translations({0, 1, 1, 2}, {0, 10, 20, 30});
    const Animation::Interval i = repeated.samplers[0].findInterval(1);
    EXPECT_EQ(i.first, 0u);
    EXPECT_EQ(i.second, 1u);
    EXPECT_EQ(i.fraction, 1);
}

TEST(Animation, SlerpTakesTheShorterArc) {
    const double h = std::sqrt(0.5);
    // Stored quaternions are in x, y, z, w order, so the second key (0, 0, h, h) is a quarter turn
    // about z. Halfway is an eighth of a turn, whose z component is the sine of half that angle,
    // pi/8.
    const Animation a = single("rotation", {0, 1}, {0, 0, 0, 1, 0, 0, h, h}, BufferData::Vec4);
    const Eigen::Quaterniond half = a.samplers[0].sampleSlerp(0.5);
    EXPECT_NEAR(Eigen::AngleAxisd(half).angle(), M_PI / 4, 1e-7); // keys stored as floats
    EXPECT_NEAR(half.z(), std::sin(M_PI / 8), 1e-7);

    // This Eigen constructor takes w first, unlike the stored order. Both quaternions mean the
    // same rotation, so the shorter arc has length zero and each fraction must give q, in the sign
    // of the first argument, since the comparison of coefficients tells q from its negative.
    const Eigen::Quaterniond q(0.8, 0.6, 0, 0);
    const Eigen::Quaterniond minusQ(-0.8, -0.6, 0, 0);
    const Eigen::Quaterniond r = slerpQuaternion(q, minusQ, 0.3);
    EXPECT_TRUE(r.coeffs().isApprox(q.coeffs(), 1e-15));
}

TEST(Animation, ReductionKeepsTheKeysThatShapeTheCurve) {
    struct Case {
        const char* what;
        std::vector<double> times, x, kept;
    };
    // In the bend, key 1 stays because the line from key 0 to key 2 gives 1 there, not 1.5. Key 2
    // stays because the line from key 1 to key 3 gives 2.25, not 2, while key 3 lies on the line
    // from key 2 to key 4 and goes.
    const Case cases[] = {
        {"a straight line", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 3}},
        {"a bend at key 1", {0, 1, 2, 3, 4}, {0, 1.5, 2, 3, 4}, {0, 1, 2, 4}},
        {"a key next to the next key", {0, 1, 1.0000001, 2}, {0, 1, 1, 2}, {0, 2}},
    };
    for (const Case& c : cases) {
        Animation a = translations(c.times, c.x);
        a.removeRedundantKeyframes();
        const std::vector<double> kept = keyTimes(a.samplers[0]);
        ASSERT_EQ(kept.size(), c.kept.size()) << c.what;
        for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], c.kept[i], 1e-6) << c.what;
        EXPECT_EQ(a.samplers[0].input->glComponentType(), 5126) << c.what;
    }
}

// Every original key lies within the tolerance of the reduced curve.
void expectWithinTolerance(const Animation& original, const Animation& reduced, double tolerance) {
    const Animation::Sampler& before = original.samplers[0];
    for (std::uint64_t k = 0; k < before.keyCount(); ++k) {
        const Eigen::Vector3d curve = reduced.samplers[0].sampleLinear(before.keyTime(k));
        // The bound applies to each component separately, not to the length of the difference, and
        // the extra one percent leaves room for float rounding.
        EXPECT_LT((curve - before.keyValue(k)).cwiseAbs().maxCoeff(), tolerance * 1.01) << "key " << k;
    }
}

TEST(Animation, ReductionStaysWithinToleranceOnBendingCurves) {
    std::vector<double> times, parabola;
    for (int t = 0; t <= 10; ++t) {
        times.push_back(t);
        // A chord over n steps misses this curve by up to 0.0000005 * (n/2)^2. Over two steps that
        // is 5e-7, within 1e-6, but over all ten it is 1.25e-5, so comparing a key with its direct
        // neighbours alone would let the error add up.
        parabola.push_back(0.0000005 * t * t);
    }
    Animation a = translations(times, parabola);
    // The copy shares its buffers with a, so it keeps the old keys only because the reduction
    // installs new buffers and does not write into the old ones.
    const Animation original = a;
    a.removeRedundantKeyframes();
    EXPECT_GT(a.samplers[0].keyCount(), 2u);
    expectWithinTolerance(original, a, 1e-6);

    // A densely sampled circle does not collapse into a line.
    std::vector<double> circleTimes, circle;
    for (int k = 0; k <= 1000; ++k) {
        // Key 1000 repeats key 0, so a line between the ends is a single point. Each key is only
        // about 2e-5 off the chord of its neighbours, far below the tolerance of 1e-3, so a purely
        // local test would drop them all.
        const double phi = 2 * M_PI * k / 1000;
        circleTimes.push_back(k * 0.01);
        circle.insert(circle.end(), {std::cos(phi), std::sin(phi), 0});
    }
    Animation ring = single("translation", circleTimes, circle, BufferData::Vec3);
    const Animation ringOriginal = ring;
    Animation::KeyframeTolerances loose{1e-6, 1e-3, 1e-5, 1e-6};
    ring.removeRedundantKeyframes(loose);
    EXPECT_LT(ring.samplers[0].keyCount(), 1001u);
    const Animation::Sampler& before = ringOriginal.samplers[0];
    for (std::uint64_t k = 0; k < before.keyCount(); ++k) {
        const Eigen::Vector3d curve = ring.samplers[0].sampleLinear(before.keyTime(k));
        // float storage of the reduced keys adds a few 1e-7.
        EXPECT_LT((curve - before.keyValue(k)).cwiseAbs().maxCoeff(), 1.001e-3) << k;
    }
}

TEST(Animation, ReductionOfRotationsAndUntouchedSamplers) {
    std::vector<double> times, values;
    for (int k = 0; k <= 8; ++k) {
        // Each key turns 0.1 radians further about the same axis, a constant speed that one slerp
        // from key 0 to key 8 reproduces, so only the two ends remain.
        const Eigen::Quaterniond q(Eigen::AngleAxisd(0.1 * k, Eigen::Vector3d::UnitZ()));
        times.push_back(k);
        values.insert(values.end(), {q.x(), q.y(), q.z(), q.w()});
    }
    Animation spin = single("rotation", times, values, BufferData::Vec4);
    spin.removeRedundantKeyframes();
    EXPECT_EQ(keyTimes(spin.samplers[0]), (std::vector<double>{0, 8}));
    EXPECT_EQ(spin.samplers[0].output->elementType(), BufferData::Vec4);

    // The first three animations are straight lines, yet each is exempt for its own reason: STEP
    // interpolation, only two keys, or a weights path.
    Animation step = translations({0, 1, 2}, {0, 1, 2});
    step.samplers[0].interpolation = "STEP";
    Animation two = translations({0, 1}, {0, 1});
    Animation weights = translations({0, 1, 2}, {0, 1, 2});
    weights.channels[0].target.path = "weights";
    // Fewer values than keys, as a damaged file's accessors give them: left
    // as they are, never read past their end.
    Animation shortOutput = single("translation", {0, 1, 2}, {0, 0, 0, 1, 0, 0}, BufferData::Vec3);
    Animation noValues = single("rotation", {0, 1, 2}, {}, BufferData::Vec4);
    for (Animation* a : {&step, &two, &weights, &shortOutput, &noValues}) {
        // Holding this pointer keeps the old buffer alive, so a replacement could not reuse its
        // address and pass for the same buffer.
        const auto input = a->samplers[0].input;
        a->removeRedundantKeyframes();
        EXPECT_EQ(a->samplers[0].input, input);
    }
}

TEST(Animation, ReductionReplacesOnlyTheReducedSamplersBuffers) {
    Animation a = translations({0, 1, 2}, {0, 1, 2});
    auto shared = a.samplers[0].input;
    // The second sampler shares both buffers but has no channel, so it is not reduced and must
    // still see all three keys.
    Animation::Sampler other;
    other.input = shared;
    other.output = a.samplers[0].output;
    a.samplers.push_back(other);
    a.removeRedundantKeyframes();
    EXPECT_NE(a.samplers[0].input, shared);
    EXPECT_EQ(a.samplers[1].input, shared);
    EXPECT_EQ(shared->elementCount(), 3u);

    // Integer outputs are read as plain numbers and written as floats.
    Animation ints;
    Animation::Sampler s;
    s.input = floats(BufferData::Scalar, {0, 1, 2});
    auto out = std::make_shared<BufferDataT<std::uint8_t>>(BufferData::Vec3);
    // The middle key is halfway between 0 and 200 and goes, so key 1 is afterwards the former key
    // 2. Its value stays 200, which shows that bytes are not scaled to the range 0 to 1.
    out->values = {0, 0, 0, 100, 0, 0, 200, 0, 0};
    s.output = out;
    ints.samplers.push_back(s);
    ints.channels.push_back({{0, "scale"}, 0});
    ints.removeRedundantKeyframes();
    ASSERT_EQ(ints.samplers[0].keyCount(), 2u);
    EXPECT_EQ(ints.samplers[0].output->glComponentType(), 5126);
    EXPECT_EQ(ints.samplers[0].keyValue(1).x(), 200);
}

} // namespace
} // namespace tsnx
