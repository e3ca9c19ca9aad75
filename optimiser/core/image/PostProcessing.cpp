/*
 * Edits the pixels of a texture in place, guided texel by texel by a coverage map or mask.
 * dilateTexture turns the coverage into a mask of its own and hands it to dilateFormat, which
 * works on stored channel values; the other operations go through fetchTexel and storeTexel.
 * repairNormalTexels alone also writes to the coverage map, so operations run after it see the
 * repaired texels as covered. The blur and the convolution read from a copy of the target, which
 * keeps results already written out of later sums. Input that fails the size, format or data
 * checks is left unchanged without any report.
 */
#include "image/PostProcessing.h"

#include "base/ParallelWork.h"

#include "image/TexelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tsn {
namespace {

// Also demands pixel data on both sides, so callers that pass this test need no null check of
// their own.
bool sameSize(const TextureView& a, const TextureView& b) {
    return a.width == b.width && a.height == b.height && a.data && b.data;
}
bool isCoverageFor(const TextureView& target, const TextureView& coverage) {
    return sameSize(target, coverage) && coverage.format == R8;
}

const std::uint8_t* bytesOf(const TextureView& view) { return static_cast<const std::uint8_t*>(view.data); }

template <typename T>
T storeChannel(double value) {
    if constexpr (std::is_same_v<T, float>) {
        return float(value);
    } else {
        // Means of stored bytes stay in 0..255; truncated toward zero.
        return T(std::clamp(value, 0.0, 255.0));
    }
}

// The mask is in the target's storage order: 0 is covered, 255 empty, and p + 1 marks a texel
// filled in pass p. With at most 32 passes the marks can't reach 255.
template <typename T, int Channels>
void dilateFormat(const TextureView& target, std::vector<std::uint8_t>& mask, int passes) {
    T* pixels = static_cast<T*>(target.data);
    const auto width = std::int64_t(target.width);
    const auto height = std::int64_t(target.height);
    const std::size_t count = std::size_t(width * height);

    // Taken before any pass runs, so it holds covered texels only and no padding.
    double mean[Channels] = {};
    std::uint64_t covered = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] != 0) continue;
        for (int c = 0; c < Channels; ++c) mean[c] += double(pixels[i * Channels + std::size_t(c)]);
        ++covered;
    }
    // Without a covered texel the sums are 0 and dividing by 1 keeps them so, where 0 / 0 would
    // give NaN.
    for (double& m : mean) m /= covered ? double(covered) : 1.0;

    static constexpr int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // Pass p fills every empty texel with a neighbour filled before it (mask
    // at most p), from those neighbours only, so the texels of a pass may run
    // in any order. After the first pass only the empty neighbours of the
    // texels the previous pass filled can qualify: an empty texel next to an
    // older fill would have been filled already. So each pass visits that
    // frontier instead of the whole image, and a pass that fills nothing ends
    // the dilation (every later pass would fill nothing either).
    std::vector<std::uint64_t> frontier;
    // The first pass has no earlier fills to follow, so it has to look at every empty texel.
    for (std::size_t i = 0; i < count; ++i)
        if (mask[i] == 255) frontier.push_back(i);
    std::vector<std::uint8_t> filled;
    std::vector<std::uint8_t> queued(count, 0);
    std::vector<std::uint64_t> next;
    for (int p = 0; p < passes && !frontier.empty(); ++p) {
        const auto size = std::int64_t(frontier.size());
        // One byte per frontier entry, so each thread writes only to the entries it handles.
        filled.assign(frontier.size(), 0);
        // Small frontiers run on few threads: waking the pool for every pass
        // cost more than the work.
#pragma omp parallel for schedule(dynamic, 256) num_threads(parallelThreads(std::uint64_t(size), 4096))
        for (std::int64_t k = 0; k < size; ++k) {
            const std::size_t i = std::size_t(frontier[std::size_t(k)]);
            const std::int64_t x = std::int64_t(i) % width, y = std::int64_t(i) / width;
            double sum[Channels] = {};
            int n = 0;
            for (const auto& o : offsets) {
                const std::int64_t nx = x + o[0], ny = y + o[1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const std::size_t j = std::size_t(ny * width + nx);
                // In pass 0 only covered texels (mask 0) count, in pass 1 also those marked 1. An
                // empty neighbour is skipped before its pixels are read, because another thread
                // may be writing them in this very pass.
                if (mask[j] > p) continue;
                for (int c = 0; c < Channels; ++c) sum[c] += double(pixels[j * Channels + std::size_t(c)]);
                ++n;
            }
            // Stays empty for now; it returns to the frontier once one of its neighbours has been
            // filled.
            if (n == 0) continue;
            const double scale = 1.0 / double(n);
            // Byte formats drop the fraction: two neighbours of 10 and 21 average to 15.5 and
            // store 15.
            for (int c = 0; c < Channels; ++c) pixels[i * Channels + std::size_t(c)] = storeChannel<T>(sum[c] * scale);
            filled[std::size_t(k)] = 1;
        }
        // The pass's fills are marked after it, so that no thread reads a mark
        // another one writes (texels filled in this pass read as empty, which
        // excludes them as the mark p + 1 would).
        for (std::size_t k = 0; k < frontier.size(); ++k)
            if (filled[k]) mask[std::size_t(frontier[k])] = std::uint8_t(p + 1);
        next.clear();
        for (std::size_t k = 0; k < frontier.size(); ++k) {
            if (!filled[k]) continue;
            const std::int64_t x = std::int64_t(frontier[k]) % width, y = std::int64_t(frontier[k]) / width;
            for (const auto& o : offsets) {
                const std::int64_t nx = x + o[0], ny = y + o[1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const std::size_t j = std::size_t(ny * width + nx);
                // Runs after the marks are set, so texels filled in this pass are left out. The
                // queued flag keeps a texel reached from several fills from entering twice, which
                // would let two threads write the same pixels.
                if (mask[j] != 255 || queued[j]) continue;
                queued[j] = 1;
                next.push_back(j);
            }
        }
        // Clears just the flags that were set, which is cheaper than wiping an array as large as
        // the image in every pass.
        for (std::uint64_t j : next) queued[std::size_t(j)] = 0;
        frontier.swap(next);
    }

    // Whatever the passes didn't reach gets the mean. Alpha is then overwritten as opaque; texels
    // filled by the passes keep their averaged alpha.
    for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] != 255) continue;
        for (int c = 0; c < Channels; ++c) pixels[i * Channels + std::size_t(c)] = storeChannel<T>(mean[c]);
        if constexpr (Channels == 4) pixels[i * 4 + 3] = std::is_same_v<T, float> ? T(1.0f) : T(255);
    }
}

bool isCovered(const TextureView& mask, std::int64_t x, std::int64_t y) {
    const double r = fetchTexel(mask, std::uint64_t(y) * mask.width + std::uint64_t(x)).r;
    return !(r == 0.0); // NaN counts as covered
}

double channel(const Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : k == 2 ? c.b : c.a; }
// The conditional yields a reference to the chosen member, so the assignment writes into c. As in
// channel, an index above 2 means alpha.
void setChannel(Color& c, int k, double v) { (k == 0 ? c.r : k == 1 ? c.g : k == 2 ? c.b : c.a) = v; }

} // namespace

// Coverage rows are direct while the target's may run bottom-up, so the mask is flipped to match
// the stored pixels that dilateFormat indexes: with 4 rows, coverage row 0 then becomes mask row
// 3.
void dilateTexture(const TextureView& target, const TextureView& coverage, std::uint8_t bits, double padding) {
    if (target.width == 0 || target.height == 0 || !isCoverageFor(target, coverage)) return;
    const std::uint64_t width = target.width, height = target.height;
    std::vector<std::uint8_t> mask(width * height);
    const std::uint8_t* cov = bytesOf(coverage);
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint64_t row = target.directRows ? r : height - 1 - r;
        for (std::uint64_t x = 0; x < width; ++x) {
            // A texel counts as covered if it shares any bit with bits: coverage 1 with bits 2 is
            // empty, coverage 3 is covered.
            mask[row * width + x] = (cov[r * width + x] & bits) ? 0 : 255;
        }
    }
    const double rounded = std::floor(padding + 0.5);
    // A padding of 2.4 gives 2 passes, 2.5 gives 3 and 100 gives 32. Comparing before the cast
    // keeps huge values and NaN out of the integer conversion.
    const int passes = rounded >= 32.0 ? 32 : rounded > 0.0 ? int(rounded) : 0; // NaN gives 0
    switch (target.format) {
    case R8: dilateFormat<std::uint8_t, 1>(target, mask, passes); break;
    case R32F: dilateFormat<float, 1>(target, mask, passes); break;
    case RGB8: dilateFormat<std::uint8_t, 3>(target, mask, passes); break;
    case RGBA8: dilateFormat<std::uint8_t, 4>(target, mask, passes); break;
    case RGB32F: dilateFormat<float, 3>(target, mask, passes); break;
    case RGBA32F: dilateFormat<float, 4>(target, mask, passes); break;
    default: break;
    }
}

// Works in two sweeps, since the mean must be complete before the first texel is stored. Unlike
// dilateTexture it stores the averaged alpha instead of an opaque one.
void fillUncoveredWithMean(const TextureView& target, const TextureView& coverage, std::uint8_t bits) {
    if (target.width == 0 || target.height == 0 || !isCoverageFor(target, coverage)) return;
    const std::uint64_t count = target.width * target.height;
    const std::uint8_t* cov = bytesOf(coverage);
    Color mean;
    std::uint64_t covered = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!(cov[i] & bits)) continue;
        const Color c = fetchTexel(target, i);
        mean.r += c.r;
        mean.g += c.g;
        mean.b += c.b;
        mean.a += c.a;
        ++covered;
    }
    if (covered > 0) {
        const double n = double(covered);
        mean = {mean.r / n, mean.g / n, mean.b / n, mean.a / n};
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!(cov[i] & bits)) storeTexel(mean, i, target, false);
    }
}

// In a 4 x 3 image, index 3 is (3, 0); the step (1, 1) clamps x to 3, moves y to 1 and gives 7. At
// a border the result can be the texel itself. The early return avoids a division by zero.
std::uint64_t clampedNeighbourIndex(std::uint64_t index, std::int32_t dx, std::int32_t dy, std::uint64_t width,
                                    std::uint64_t height) {
    if (width == 0 || height == 0) return 0;
    auto x = std::int64_t(index % width) + dx;
    auto y = std::int64_t(index / width) + dy;
    x = std::max<std::int64_t>(std::min<std::int64_t>(x, std::int64_t(width) - 1), 0);
    y = std::max<std::int64_t>(std::min<std::int64_t>(y, std::int64_t(height) - 1), 0);
    return std::uint64_t(y) * width + std::uint64_t(x);
}

void repairNormalTexels(const TextureView& target, const TextureView& coverage) {
    if (target.width == 0 || target.height == 0 || !isCoverageFor(target, coverage)) return;
    const std::uint64_t width = coverage.width, height = coverage.height;
    auto* cov = static_cast<std::uint8_t*>(coverage.data);
    static constexpr std::int32_t direct[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static constexpr std::int32_t diagonal[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // The scan order is part of the result: a repaired texel is marked 255 and serves as a valid
    // neighbour for those after it. In a row with coverage 2, 1, 1 the second texel is repaired
    // from the first and the third from the second, so the loop can't be run in parallel as it
    // stands.
    for (std::uint64_t i = 0; i < width * height; ++i) {
        if (cov[i] != 1) continue;
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (const auto* set : {direct, diagonal}) {
            for (int k = 0; k < 4; ++k) {
                const std::uint64_t j = clampedNeighbourIndex(i, set[k][0], set[k][1], width, height);
                // Skips the texel itself, which clamping returns at the borders and whose coverage
                // is still 1. Diagonals clamped onto a direct neighbour add nothing either, as
                // that neighbour has already failed this test.
                if (cov[j] < 2) continue;
                const Color c = fetchTexel(target, j);
                sum[0] += c.r;
                sum[1] += c.g;
                sum[2] += c.b;
                ++count;
            }
            // Diagonals are consulted only when no direct neighbour was valid; the two sets are
            // never mixed.
            if (count > 0) break;
        }
        Color repaired{0.5, 0.5, 1.0, 0.0};
        if (count > 0) {
            double n[3];
            // Maps the mean colour from [0, 1] to a vector in [-1, 1]. Neighbours (1, 0.5, 0.5)
            // and (0.5, 0.5, 1) average to (0.75, 0.5, 0.75), hence (0.5, 0, 0.5), which
            // normalises to about (0.707, 0, 0.707) and is stored as (0.854, 0.5, 0.854).
            for (int k = 0; k < 3; ++k) n[k] = 2.0 * (sum[k] / count) - 1.0;
            const double l2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // Opposite normals can cancel out; the zero vector is then kept and stored as (0.5,
            // 0.5, 0.5) instead of dividing by zero.
            if (l2 > 0.0) {
                const double l = std::sqrt(l2);
                for (double& v : n) v /= l;
            }
            repaired = {(n[0] + 1) / 2, (n[1] + 1) / 2, (n[2] + 1) / 2, 0.0};
        }
        storeTexel(repaired, i, target, false);
        cov[i] = 255;
    }
}

// An odd size gives the kernel a centre tap. Width 1.5 gives 3, width 2 gives 4 and so 5, and
// widths up to 0.5 give 1. The cap is tested before the cast, so infinity is handled too.
std::uint64_t gaussianKernelSize(double width) {
    if (!(width > 0.0)) return 1;
    const double n = std::ceil(2.0 * width);
    if (n >= 1025.0) return 1025;
    const auto size = std::uint64_t(n);
    return size % 2 == 0 ? size + 1 : size;
}

std::vector<double> gaussianKernel1D(double width) {
    const std::uint64_t n = gaussianKernelSize(width);
    // Also covers zero, negative and NaN widths, for which the sigma below would be unusable.
    if (n == 1) return {1.0};
    const double sigma = width / 2.0;
    const double centre = double(n / 2);
    std::vector<double> kernel(n);
    double sum = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const double d = double(i) - centre;
        // The constant factor cancels in the division by the sum. For width 2 (sigma 1, five taps)
        // the weights come out near 0.054, 0.244, 0.403, 0.244 and 0.054.
        kernel[i] = std::exp(-d * d / (2 * sigma * sigma)) / (2.5066282746310002 * sigma);
        sum += kernel[i];
    }
    for (double& w : kernel) w /= sum;
    return kernel;
}

// Uses the same size and sigma as gaussianKernel1D, but stores n * n weights, over a million at
// the size cap. The weights are symmetric, so swapping rows and columns changes nothing.
Kernel2D gaussianKernel2D(double width) {
    const std::uint64_t n = gaussianKernelSize(width);
    Kernel2D kernel;
    kernel.rows = n;
    kernel.columns = n;
    if (n == 1) {
        kernel.weights = {1.0};
        return kernel;
    }
    const double sigma = width / 2.0;
    const double centre = double(n / 2);
    kernel.weights.resize(n * n);
    double sum = 0.0;
    for (std::uint64_t k = 0; k < n; ++k) {
        for (std::uint64_t j = 0; j < n; ++j) {
            const double dj = double(j) - centre, dk = double(k) - centre;
            const double w = std::exp(-(dj * dj + dk * dk) / (2 * sigma * sigma)) / (2.5066282746310002 * sigma);
            kernel.weights[j + k * n] = w;
            sum += w;
        }
    }
    for (double& w : kernel.weights) w /= sum;
    return kernel;
}

void maskedBlurPass(const TextureView& target, const TextureView& mask, const std::vector<double>& kernel,
                    bool vertical) {
    if (target.width == 0 || target.height == 0 || kernel.empty() || !sameSize(target, mask) ||
        bytesPerTexel(target.format) == 0) {
        return;
    }
    const auto width = std::int64_t(target.width);
    const auto height = std::int64_t(target.height);
    std::vector<std::uint8_t> copy(std::size_t(width * height) * bytesPerTexel(target.format));
    std::memcpy(copy.data(), target.data, copy.size());
    // Same view, other pixels: reads go to the copy and writes to target, so a texel blurred
    // earlier doesn't feed into its neighbours.
    TextureView source = target;
    source.data = copy.data();

    const auto n = std::int64_t(kernel.size());
    const std::int64_t r = n / 2;
    std::vector<Color> window(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(n), 0);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            // An uncovered texel keeps its stored value as it is.
            if (!isCovered(mask, x, y)) continue;
            // The window is reused from texel to texel and may hold old colours; only entries
            // flagged here are valid.
            std::fill(flags.begin(), flags.end(), 0);
            const Color centre = fetchTexel(source, std::uint64_t(y * width + x));
            window[std::size_t(r)] = centre;
            flags[std::size_t(r)] = 1;
            // Running sums for a least-squares line through the run, with the window position k as
            // abscissa: the count, the sums of k and k squared and, per channel, the sums of v and
            // k * v. They start with the centre texel at k = r.
            double count = 1, sk = double(r), sk2 = double(r) * double(r);
            double sv[4], skv[4];
            for (int c = 0; c < 4; ++c) {
                sv[c] = channel(centre, c);
                skv[c] = double(r) * sv[c];
            }
            for (const int step : {1, -1}) {
                for (std::int64_t s = step; r + s < n && r + s >= 0; s += step) {
                    const std::int64_t px = vertical ? x : x + s;
                    const std::int64_t py = vertical ? y + s : y;
                    // Stops at the first gap or image border, so covered texels beyond a gap never
                    // bleed in, even when they lie within the kernel's reach.
                    if (px < 0 || py < 0 || px >= width || py >= height || !isCovered(mask, px, py)) break;
                    const std::int64_t k = r + s;
                    const Color v = fetchTexel(source, std::uint64_t(py * width + px));
                    window[std::size_t(k)] = v;
                    flags[std::size_t(k)] = 1;
                    count += 1;
                    sk += double(k);
                    sk2 += double(k) * double(k);
                    for (int c = 0; c < 4; ++c) {
                        sv[c] += channel(v, c);
                        skv[c] += double(k) * channel(v, c);
                    }
                }
            }
            double d = sk2 - sk * sk / count;
            // A run of one texel has no spread. With d set to 1 the slope becomes 0 and the
            // intercept the texel's value, so the line is flat.
            if (d == 0.0) d = 1.0;
            Color result;
            for (int c = 0; c < 4; ++c) {
                // Five taps with 0.2, 0.4 and 0.6 at k = 1 to 3 give count 3, sk 6, sk2 14 and d
                // 2, hence slope 0.2 and intercept 0. The missing ends at k = 0 and 4 are then
                // taken as 0 and 0.8.
                const double slope = (skv[c] - sv[c] * sk / count) / d;
                const double intercept = (sv[c] - sk * slope) / count;
                double sum = 0.0;
                for (std::int64_t k = 0; k < n; ++k) {
                    // Only extrapolated values are clamped; a stored value above 1 in a float
                    // texture enters as it is.
                    const double v = flags[std::size_t(k)] ? channel(window[std::size_t(k)], c)
                                                           : std::min(std::max(slope * double(k) + intercept, 0.0), 1.0);
                    sum += kernel[std::size_t(k)] * v;
                }
                setChannel(result, c, sum);
            }
            storeTexel(result, std::uint64_t(y * width + x), target, false);
        }
    }
}

// The second pass takes its copy after the first has finished, so it blurs the horizontal result.
// Near the edges of the mask the line fits and their clamping make this differ from a single 2-D
// convolution.
void maskedGaussianBlur(const TextureView& target, const TextureView& mask, const std::vector<double>& kernel) {
    maskedBlurPass(target, mask, kernel, false);
    maskedBlurPass(target, mask, kernel, true);
}

void maskedConvolve(const TextureView& target, const TextureView& mask, const Kernel2D& kernel) {
    // A weight count that doesn't match rows * columns is refused, since the loops below index by
    // these two.
    if (target.width == 0 || target.height == 0 || !sameSize(target, mask) || bytesPerTexel(target.format) == 0 ||
        kernel.weights.size() != kernel.rows * kernel.columns) {
        return;
    }
    const auto width = std::int64_t(target.width);
    const auto height = std::int64_t(target.height);
    std::vector<std::uint8_t> copy(std::size_t(width * height) * bytesPerTexel(target.format));
    std::memcpy(copy.data(), target.data, copy.size());
    TextureView source = target;
    source.data = copy.data();
    const auto rows = std::int64_t(kernel.rows), columns = std::int64_t(kernel.columns);
    // The remainder keeps the sign of v, hence the second step: with size 8, -1 becomes 7 and 9
    // becomes 1. It also holds for kernels larger than the image.
    const auto wrap = [](std::int64_t v, std::int64_t size) { return ((v % size) + size) % size; };
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            if (!isCovered(mask, x, y)) continue; // stays as stored
            const Color centre = fetchTexel(source, std::uint64_t(y * width + x));
            Color sum;
            for (std::int64_t j = 0; j < rows; ++j) {
                const std::int64_t py = wrap(y - rows / 2 + j, height);
                for (std::int64_t k = 0; k < columns; ++k) {
                    const std::int64_t px = wrap(x - columns / 2 + k, width);
                    // Putting the centre in place of an uncovered tap keeps that tap's weight in
                    // the sum. Nothing is normalised here, so weights that don't add up to 1
                    // brighten or darken the result.
                    const Color v = isCovered(mask, px, py) ? fetchTexel(source, std::uint64_t(py * width + px)) : centre;
                    // j runs down the image and k across it. The kernel isn't mirrored: in a 3 x 3
                    // kernel, element (0, 0) weighs the texel at (x - 1, y - 1).
                    const double w = kernel.weights[std::size_t(j + k * rows)];
                    sum.r += w * v.r;
                    sum.g += w * v.g;
                    sum.b += w * v.b;
                    sum.a += w * v.a;
                }
            }
            storeTexel(sum, std::uint64_t(y * width + x), target, false);
        }
    }
}

} // namespace tsn
