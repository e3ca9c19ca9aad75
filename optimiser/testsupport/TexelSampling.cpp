/*
 * Finds which UV triangle covers each texel, computes barycentric weights, and reads or blends the
 * texels of 8-bit images. A typical path goes from texelCoverage to uvWeights for the triangle
 * found, while sampleBilinear blends four readTexel calls. Stored row order is handled in
 * texelByteOffset alone, so the other functions work in logical coordinates. No state is kept
 * between calls.
 */
#include "testsupport/TexelSampling.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tsntest {

std::vector<std::uint32_t> texelCoverage(const std::vector<double>& uvs, const std::vector<std::uint32_t>& uvIndices,
                                         std::uint64_t width, std::uint64_t height) {
    std::vector<std::uint32_t> cover(std::size_t(width * height), kUncovered);
    const std::size_t triangles = uvIndices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const double* p[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = uvIndices[3 * t + std::size_t(k)];
            // Both values of the pair must exist: six values allow index 2, which reads entries 4
            // and 5, but not index 3. A pointer left unset here is never read, since the throw
            // follows.
            if (2 * i + 1 >= uvs.size()) inside = false;
            else p[k] = &uvs[2 * i];
        }
        if (!inside) throw std::out_of_range("UV index beyond the UV array");
        const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
        // Along the line of a flat triangle all three edge values would be zero, so it would claim
        // texels that it does not cover.
        if (!(std::fabs(area) > 0.0)) continue;
        // Texel centres x with (x + 0.5) / width inside the triangle's box.
        const double lo[2] = {std::min({p[0][0], p[1][0], p[2][0]}), std::min({p[0][1], p[1][1], p[2][1]})};
        const double hi[2] = {std::max({p[0][0], p[1][0], p[2][0]}), std::max({p[0][1], p[1][1], p[2][1]})};
        // Rounds inwards to texel centres: for 10 texels and a box from 0.3 to 0.7, the range is 3
        // to 6, with centres 0.35 and 0.65. The clamps make the range empty for a box outside the
        // image, because first then exceeds last; UVs are not wrapped.
        const auto first = [](double c, std::uint64_t n) {
            return std::int64_t(std::clamp(std::ceil(c * double(n) - 0.5), 0.0, double(n)));
        };
        const auto last = [](double c, std::uint64_t n) {
            return std::int64_t(std::clamp(std::floor(c * double(n) - 0.5), -1.0, double(n) - 1.0));
        };
        for (std::int64_t y = first(lo[1], height); y <= last(hi[1], height); ++y) {
            const double v = (double(y) + 0.5) / double(height);
            for (std::int64_t x = first(lo[0], width); x <= last(hi[0], width); ++x) {
                const double u = (double(x) + 0.5) / double(width);
                double e[3];
                for (int k = 0; k < 3; ++k) {
                    const double* a = p[k];
                    const double* b = p[(k + 1) % 3];
                    // Multiplying by the sign of the area makes inside values positive for either
                    // winding.
                    e[k] = ((b[0] - a[0]) * (v - a[1]) - (b[1] - a[1]) * (u - a[0])) * (area > 0 ? 1.0 : -1.0);
                }
                // Centres exactly on an edge count as inside, so a shared edge leaves no gap and
                // goes to the later triangle.
                if (e[0] >= 0 && e[1] >= 0 && e[2] >= 0) cover[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint32_t(t);
            }
        }
    }
    return cover;
}

// t must be a real triangle with area, since den is twice its signed area; triangles reported by
// texelCoverage qualify. For corners (0, 0), (1, 0), (0, 1) and point (0.25, 0.5), the weights are
// 0.25, 0.25 and 0.5. A point outside gets a negative weight.
void uvWeights(const std::vector<double>& uvs, const std::vector<std::uint32_t>& uvIndices, std::uint32_t t, double u,
               double v, double weights[3]) {
    const double* a = &uvs[2 * std::size_t(uvIndices[3 * std::size_t(t)])];
    const double* b = &uvs[2 * std::size_t(uvIndices[3 * std::size_t(t) + 1])];
    const double* c = &uvs[2 * std::size_t(uvIndices[3 * std::size_t(t) + 2])];
    const double den = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    weights[0] = ((b[1] - c[1]) * (u - c[0]) + (c[0] - b[0]) * (v - c[1])) / den;
    weights[1] = ((c[1] - a[1]) * (u - c[0]) + (a[0] - c[0]) * (v - c[1])) / den;
    weights[2] = 1.0 - weights[0] - weights[1];
}

std::size_t texelByteOffset(const tsn::TextureView& view, std::uint64_t x, std::uint64_t y) {
    if (x >= view.width || y >= view.height) throw std::out_of_range("texel outside the image");
    // Without directRows, logical row 0 is the last one stored: with height 4, width 8 and 4 bytes
    // per texel, texel (2, 0) starts at (3 * 8 + 2) * 4 = 104.
    const std::uint64_t row = view.directRows ? y : view.height - 1 - y;
    return std::size_t((row * view.width + x) * tsn::bytesPerTexel(view.format));
}

// Entries of out beyond the format's channel count are left untouched.
void readTexel(const tsn::TextureView& view, std::uint64_t x, std::uint64_t y, double out[4]) {
    if (tsn::isFloatFormat(view.format) || tsn::channelCount(view.format) == 0)
        throw std::invalid_argument("not an 8-bit image");
    const auto* bytes = static_cast<const std::uint8_t*>(view.data) + texelByteOffset(view, x, y);
    for (std::uint32_t k = 0; k < tsn::channelCount(view.format); ++k) out[k] = double(bytes[k]);
}

void sampleBilinear(const tsn::TextureView& view, double u, double v, double out[4]) {
    const std::uint32_t channels = tsn::channelCount(view.format);
    // Subtracting a half puts whole numbers on texel centres. With width 4, u = 0.5 gives 1.5, an
    // even blend of texels 1 and 2; u = 0 gives -0.5, which blends texels 3 and 0 across the edge.
    const double x = u * double(view.width) - 0.5, y = v * double(view.height) - 0.5;
    const double xf = std::floor(x), yf = std::floor(y), fx = x - xf, fy = y - yf;
    const auto wrap = [](double i, std::uint64_t n) {
        // fmod keeps the sign, so -1 with n = 4 stays -1 and needs n added to become 3 before the
        // unsigned cast.
        const double m = std::fmod(i, double(n));
        return std::uint64_t(m < 0 ? m + double(n) : m);
    };
    for (std::uint32_t k = 0; k < channels; ++k) out[k] = 0.0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            double texel[4];
            readTexel(view, wrap(xf + dx, view.width), wrap(yf + dy, view.height), texel);
            for (std::uint32_t k = 0; k < channels; ++k) out[k] += weight * texel[k];
        }
}

double psnrFromMeanSquaredError(double mse) { return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12)); }

} // namespace tsntest
