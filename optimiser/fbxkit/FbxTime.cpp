/*
 * Converts between frame numbers and integer ticks through one frame rate shared by the whole
 * process. Only ticks are stored, so changing the rate leaves existing times alone but changes the
 * frame number they report. Set the rate before converting.
 */
#include "fbxkit/FbxTime.h"

#include <cmath>

namespace fbxkit {
namespace {

// Set by the importer on the calling thread before any frame conversion.
double defaultFrameRate = 30.0;

std::int64_t clampToTicks(double ticks) {
    // Negated tests also catch NaN, which lands here. The upper clamp stops one below the maximum,
    // so no frame number can produce kInfinite.
    if (!(ticks > -9.2e18)) return -std::numeric_limits<std::int64_t>::max();
    if (!(ticks < 9.2e18)) return std::numeric_limits<std::int64_t>::max() - 1;
    return std::int64_t(std::llround(ticks));
}

} // namespace

void FbxTime::SetFrame(std::int64_t frame) {
    ticks_ = clampToTicks(double(frame) * double(kTicksPerSecond) / defaultFrameRate);
}

std::int64_t FbxTime::GetFrameCount() const {
    // A tick short of a frame still counts as that frame (frame times are
    // rounded to whole ticks).
    const double frames = double(ticks_) * defaultFrameRate / double(kTicksPerSecond);
    const double rounded = std::round(frames);
    // At 24000/1001 fps, frame 1 is 1926347673.25 ticks, stored as 1926347673; that reads back
    // just under 1, and a plain floor would give 0.
    const double f = std::fabs(frames - rounded) < 1e-6 ? rounded : std::floor(frames);
    if (!(f > -9.2e18) || !(f < 9.2e18)) return f > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return std::int64_t(f);
}

double FbxTime::GetDefaultFrameRate() { return defaultFrameRate; }

void FbxTime::SetDefaultFrameRate(double framesPerSecond) {
    // SetFrame divides by this rate, so it must stay finite and positive.
    defaultFrameRate = std::isfinite(framesPerSecond) && framesPerSecond > 0 && framesPerSecond < 1e6 ? framesPerSecond
                                                                                                   : 30.0;
}

double FbxTime::frameRateOfMode(std::int64_t mode, double customRate) {
    switch (mode) {
    case 1: return 120;
    case 2: return 100;
    case 3: return 60;
    case 4: return 50;
    case 5: return 48;
    case 6: case 7: return 30;
    case 8: case 9: return 30000.0 / 1001.0;
    case 10: return 25;
    case 11: return 24;
    case 12: return 1000;
    case 13: return 24000.0 / 1001.0;
    // Unlike SetDefaultFrameRate, this sets no upper limit.
    case 14: return customRate > 0 && std::isfinite(customRate) ? customRate : 30;
    case 15: return 96;
    case 16: return 72;
    case 17: return 60000.0 / 1001.0;
    default: return 30;
    }
}

} // namespace fbxkit
