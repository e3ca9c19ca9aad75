#pragma once
// Times in ticks of 1/46186158000 s. Frames convert with the default frame
// rate, which an import sets from the file's "TimeMode" (and
// "CustomFrameRate"); it is 30 frames per second when the file names none.
#include <cstdint>
#include <limits>

namespace fbxkit {

class FbxTime {
public:
    static constexpr std::int64_t kTicksPerSecond = 46186158000ll;
    // The infinite time: the largest int64. Evaluations at it give the
    // default values, without animation.
    static constexpr std::int64_t kInfinite = std::numeric_limits<std::int64_t>::max();

    FbxTime() = default;
    explicit FbxTime(std::int64_t ticks) : ticks_(ticks) {}

    void SetFrame(std::int64_t frame);
    // Whole frames, rounded down (toward minus infinity).
    std::int64_t GetFrameCount() const;
    double GetSecondDouble() const { return double(ticks_) / double(kTicksPerSecond); }
    std::int64_t Get() const { return ticks_; }
    bool isInfinite() const { return ticks_ == kInfinite; }

    // The default frame rate (frames per second, above 0).
    static double GetDefaultFrameRate();
    static void SetDefaultFrameRate(double framesPerSecond);
    // The frame rate of a "TimeMode" value (custom: customRate when above 0);
    // 30 for unknown modes.
    static double frameRateOfMode(std::int64_t mode, double customRate);

private:
    std::int64_t ticks_ = 0;
};

} // namespace fbxkit
