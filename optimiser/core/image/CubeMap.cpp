/*
 * Turns a direction into a filtered colour from six-faced cube levels. The direction picks a face
 * and a (u, v) on it, four neighbouring texels are weighted there, and a fractional level of
 * detail mixes the results of two levels. Taps that cross an edge are redirected through the
 * neighbour and rotation tables, either at lookup time on the views or ahead of time when the
 * bordered copies are built. Both routes use the same tables, wrapping and weights, so a change to
 * one has to be made in the other. The bordered copies are snapshots and must be rebuilt after the
 * levels change.
 */
#include "image/CubeMap.h"

#include "image/TexelAccess.h"

#include <algorithm>
#include <cmath>

namespace tsn {
namespace {

// Per face: the neighbours beyond its top, bottom, left and right edges and
// the rotation codes into them.
constexpr int kNeighbours[6][4] = {{3, 2, 4, 5}, {3, 2, 5, 4}, {4, 5, 1, 0}, {5, 4, 1, 0}, {3, 2, 1, 0}, {3, 2, 0, 1}};
// Columns follow the order of kNeighbours, and the codes are those of rotateFaceTexel. Example
// with 4 x 4 faces: the tap at column 1 above face 0 goes to face 3 with code 1; row -1 wraps to
// 3, and (1, 3) turns into column 3, row 2.
constexpr int kRotations[6][4] = {{1, 3, 0, 0}, {3, 1, 0, 0}, {0, 2, 3, 1}, {2, 0, 1, 3}, {0, 0, 0, 0}, {2, 2, 0, 0}};

// Makes coordinates repeat: 1.25 gives 0.25 and -0.25 gives 0.75. NaN and infinities become 0, so
// the later conversions to long stay defined. A tiny negative input can round up to exactly 1.0,
// which the samplers still handle because their first column is then size - 1.
double fraction(double c) {
    if (!std::isfinite(c)) return 0.0;
    return c - std::floor(c);
}

// (b / 255)^2.2 for every byte: the gamma decoding of byte taps, exactly
// as fetching and raising each tap would give, without a power per channel.
const double* byteGammaTable() {
    // Built once, on the first call; later calls only return the pointer, which stays valid
    // because the array is static.
    static const auto table = [] {
        std::array<double, 256> t{};
        for (int b = 0; b < 256; ++b) t[std::size_t(b)] = std::pow(b / 255.0, 2.2);
        return t;
    }();
    return table.data();
}

// A tap: the texel, its red, green and blue raised to 2.2 with gamma.
Color tapTexel(const TextureView& view, std::uint64_t logical, bool gamma) {
    // Only byte formats with data and an index inside the image use the table; everything else
    // goes through fetchTexel and gammaToLinear. Alpha is never raised to the power, and
    // three-channel texels get alpha 1.
    if (gamma && (view.format == RGB8 || view.format == RGBA8) && view.data) {
        const std::uint64_t index = storageIndex(view, logical);
        if (index < view.width * view.height) {
            const std::uint32_t size = bytesPerTexel(view.format);
            const auto* p = static_cast<const std::uint8_t*>(view.data) + index * size;
            const double* table = byteGammaTable();
            return {table[p[0]], table[p[1]], table[p[2]], size == 4 ? p[3] / 255.0 : 1.0};
        }
    }
    Color t = fetchTexel(view, logical);
    if (gamma) gammaToLinear(t.r, t.g, t.b);
    return t;
}

// The taps of a face lie at most one texel beyond its edges, so the
// remainder is taken only for indices further out.
long wrapIndex(long i, long size) {
    if (i >= 0 && i < size) return i;
    if (i == -1) return size - 1;
    if (i == size) return 0;
    // The remainder in C++ takes the sign of the dividend, so negative results are shifted up:
    // with size 4, -5 % 4 is -1, which becomes 3.
    const long r = i % size;
    return r < 0 ? r + size : r;
}

// The tap at a column and row of a view: the same value as tapTexel at
// logical index row * width + column, addressed without dividing the index
// back into its column and row.
Color tapTexelAt(const TextureView& view, std::uint64_t column, std::uint64_t row, bool gamma) {
    if (column < view.width && row < view.height && view.data &&
        (view.format == RGB8 || view.format == RGBA8)) {
        // Rows are stored either in logical order or last row first. In a 4 x 4 view without
        // directRows, column 1 of row 0 is at index 1 + 4 * 3 = 13.
        const std::uint64_t index =
            view.directRows ? row * view.width + column : column + view.width * (view.height - 1 - row);
        const std::uint32_t size = bytesPerTexel(view.format);
        const auto* p = static_cast<const std::uint8_t*>(view.data) + index * size;
        const double* unit = byteUnitValues();
        if (gamma) {
            const double* table = byteGammaTable();
            return {table[p[0]], table[p[1]], table[p[2]], size == 4 ? unit[p[3]] : 1.0};
        }
        return {unit[p[0]], unit[p[1]], unit[p[2]], size == 4 ? unit[p[3]] : 1.0};
    }
    return tapTexel(view, row * view.width + column, gamma);
}

} // namespace

// Expects x and y already wrapped into the face. On a 4 x 4 face, (1, 3) becomes (3, 2) with code
// 1, (2, 0) with code 2 and (0, 1) with code 3. Codes 1 and 3 undo each other on square faces, and
// an unlisted code leaves the texel where it is.
std::pair<long, long> rotateFaceTexel(long x, long y, long width, long height, int rotation) {
    switch (rotation) {
    case 1: return {y, width - 1 - x};
    case 2: return {width - 1 - x, height - 1 - y};
    case 3: return {height - 1 - y, x};
    default: return {x, y};
    }
}

Color sampleCubeFace(const TextureView& face, const TextureView& top, const TextureView& bottom,
                     const TextureView& left, const TextureView& right, double u, double v,
                     const std::array<int, 4>& rotations, bool gamma) {
    const auto width = long(face.width);
    const auto height = long(face.height);
    // Must come before the wrapping, which would otherwise divide by a zero size.
    if (width == 0 || height == 0) return {0, 0, 0, 0};
    // Texel centres lie at half positions, hence the shift by 0.5. For width 4, u = 0 gives x =
    // -0.5, so the taps are columns -1 and 0 with weight 0.5 each; the first index therefore runs
    // from -1 to width - 1.
    const double x = double(width) * fraction(u) - 0.5;
    const double y = double(height) * fraction(v) - 0.5;
    const long x0 = long(std::floor(x));
    const long y0 = long(std::floor(y));
    const double fx = x - double(x0);
    const double fy = y - double(y0);
    const long xs[2] = {x0, x0 + 1};
    const long ys[2] = {y0, y0 + 1};
    // Indexed by row, then column; the four weights add up to 1 apart from rounding.
    const double weights[2][2] = {{(1 - fx) * (1 - fy), fx * (1 - fy)}, {(1 - fx) * fy, fx * fy}};
    double sum[4] = {0, 0, 0, 0};
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
        // Every tap inside the face: the sums in the same order, nothing
        // missing (the scale is exactly 1).
        const auto c0 = std::uint64_t(x0), r0 = std::uint64_t(y0);
        const Color taps[4] = {tapTexelAt(face, c0, r0, gamma), tapTexelAt(face, c0 + 1, r0, gamma),
                               tapTexelAt(face, c0, r0 + 1, gamma), tapTexelAt(face, c0 + 1, r0 + 1, gamma)};
        const double w[4] = {weights[0][0], weights[0][1], weights[1][0], weights[1][1]};
        for (int k = 0; k < 4; ++k) {
            sum[0] += w[k] * taps[k].r;
            sum[1] += w[k] * taps[k].g;
            sum[2] += w[k] * taps[k].b;
            sum[3] += w[k] * taps[k].a;
        }
        return {sum[0], sum[1], sum[2], sum[3]};
    }
    double missing = 0.0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const long tx = xs[i], ty = ys[j];
            const bool outX = tx < 0 || tx >= width;
            const bool outY = ty < 0 || ty >= height;
            const double w = weights[j][i];
            // Three faces meet at a cube corner, so a tap outside in both directions has no texel
            // to read. Its weight is set aside rather than counted as black.
            if (outX && outY) {
                missing += w;
                continue;
            }
            const TextureView* source = &face;
            int rotation = 0;
            if (outY) {
                source = ty < 0 ? &top : &bottom;
                rotation = ty < 0 ? rotations[0] : rotations[1];
            } else if (outX) {
                source = tx < 0 ? &left : &right;
                rotation = tx < 0 ? rotations[2] : rotations[3];
            }
            // Wrapping comes first and uses this face's size, also for a neighbour: column -1
            // becomes the last column, then the rotation turns that position into the neighbour's
            // own layout. Inside taps pass through both steps unchanged.
            const auto [column, row] =
                rotateFaceTexel(wrapIndex(tx, width), wrapIndex(ty, height), width, height, rotation);
            const Color t = tapTexelAt(*source, std::uint64_t(column), std::uint64_t(row), gamma);
            sum[0] += w * t.r;
            sum[1] += w * t.g;
            sum[2] += w * t.b;
            sum[3] += w * t.a;
        }
    }
    // At u = v = 0 each tap weighs 0.25 and one is missing, so the other three are scaled by 1 /
    // 0.75. Without this, cube corners would darken and lose alpha.
    const double scale = missing < 1.0 ? 1.0 / (1.0 - missing) : 0.0;
    return {sum[0] * scale, sum[1] * scale, sum[2] * scale, sum[3] * scale};
}

namespace {

// The face a direction points into and its face coordinates (u, v).
void faceCoordinates(const double direction[3], int& face, double& u, double& v) {
    const double x = direction[0], y = direction[1], z = direction[2];
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    double a, b;
    // The component with the largest magnitude picks the face. The comparisons are strict, so ties
    // between x and y go to a y face when z is smaller, and any tie with z for the largest goes to
    // a z face. A zero vector also ends there with NaN coordinates, which fraction later turns
    // into 0.
    if (ax > ay && ax > az) {
        face = x > 0 ? 1 : 0;
        a = y / ax;
        b = z / x;
    } else if (ay > az) {
        face = y >= 0 ? 2 : 3;
        // Dividing by the signed component mirrors this coordinate between the +y and -y faces,
        // while dividing by the magnitude keeps the other one's direction. The x and z branches
        // use the same device.
        a = -z / y;
        b = -x / ay;
    } else {
        face = z > 0 ? 4 : 5;
        a = y / az;
        b = -x / z;
    }
    // Moves [-1, 1] to [0, 1]. Direction (2, 0, 1) selects face 1 with a = 0 and b = 0.5, giving u
    // = 0.75 and v = 0.5.
    u = b * 0.5 + 0.5;
    v = a * 0.5 + 0.5;
}

// sampleCubeFace on a bordered level: the same weights, taps, missing
// corner weight and scale, with every tap read from the face's own array.
bool sampleBorderedFace(const CubeBorderedLevel& level, int face, double u, double v, bool gamma, Color& out) {
    const auto size = long(level.size);
    const double x = double(size) * fraction(u) - 0.5;
    const double y = double(size) * fraction(v) - 0.5;
    const long x0 = long(std::floor(x));
    const long y0 = long(std::floor(y));
    // Keeps both taps of each axis within -1 to size, the range the border covers. On false, out
    // is untouched and the caller samples the views instead.
    if (x0 < -1 || y0 < -1 || x0 >= size || y0 >= size) return false;
    const double fx = x - double(x0);
    const double fy = y - double(y0);
    const long xs[2] = {x0, x0 + 1};
    const long ys[2] = {y0, y0 + 1};
    const double weights[2][2] = {{(1 - fx) * (1 - fy), fx * (1 - fy)}, {(1 - fx) * fy, fx * fy}};
    const std::uint8_t* bytes = level.faces[std::size_t(face)].data();
    const std::size_t stride = std::size_t(size) + 2;
    const std::uint32_t channels = level.channels;
    const double* table = byteGammaTable();
    const double* unit = byteUnitValues();
    double sum[4] = {0, 0, 0, 0};
    double missing = 0.0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const long tx = xs[i], ty = ys[j];
            const bool outX = tx < 0 || tx >= size;
            const bool outY = ty < 0 || ty >= size;
            const double w = weights[j][i];
            // The corner entries are only zero filler, so reading them would darken the result.
            if (outX && outY) {
                missing += w;
                continue;
            }
            // The + 1 makes room for the border. With size 4 the stride is 6, so the tap at column
            // -1, row 2 is entry 3 * 6 + 0 = 18, or byte 54 with three channels.
            const std::uint8_t* p = bytes + (std::size_t(ty + 1) * stride + std::size_t(tx + 1)) * channels;
            const double a = channels == 4 ? unit[p[3]] : 1.0;
            const Color t = gamma ? Color{table[p[0]], table[p[1]], table[p[2]], a}
                                  : Color{unit[p[0]], unit[p[1]], unit[p[2]], a};
            sum[0] += w * t.r;
            sum[1] += w * t.g;
            sum[2] += w * t.b;
            sum[3] += w * t.a;
        }
    }
    const double scale = missing < 1.0 ? 1.0 / (1.0 - missing) : 0.0;
    out = {sum[0] * scale, sum[1] * scale, sum[2] * scale, sum[3] * scale};
    return true;
}

// The level must exist in cube.levels, because it is indexed here without a check; both callers
// make sure of that first.
Color sampleLevelFace(const CubeMap& cube, std::size_t level, int face, double u, double v, bool gamma) {
    if (level < cube.bordered.size()) {
        Color c;
        if (sampleBorderedFace(cube.bordered[level], face, u, v, gamma, c)) return c;
    }
    const auto& faces = cube.levels[level];
    const int* n = kNeighbours[face];
    const std::array<int, 4> rotations = {kRotations[face][0], kRotations[face][1], kRotations[face][2],
                                          kRotations[face][3]};
    return sampleCubeFace(faces[std::size_t(face)], faces[std::size_t(n[0])], faces[std::size_t(n[1])],
                          faces[std::size_t(n[2])], faces[std::size_t(n[3])], u, v, rotations, gamma);
}

} // namespace

void addCubeBorders(CubeMap& cube) {
    // All or nothing: the old borders go first and the new ones are gathered in a local list, so
    // each early return leaves bordered empty and lookups on the views.
    cube.bordered.clear();
    std::vector<CubeBorderedLevel> levels;
    for (const auto& faces : cube.levels) {
        const TextureView& first = faces[0];
        const std::uint64_t size = first.width;
        const bool bytes = first.format == RGB8 || first.format == RGBA8;
        for (const TextureView& f : faces) {
            if (!bytes || f.format != first.format || f.width != size || f.height != size || size == 0 || !f.data)
                return;
        }
        CubeBorderedLevel level;
        level.size = size;
        level.channels = bytesPerTexel(first.format);
        const auto s = long(size);
        const std::size_t stride = std::size_t(size) + 2;
        for (int face = 0; face < 6; ++face) {
            std::vector<std::uint8_t>& out = level.faces[std::size_t(face)];
            out.assign(stride * stride * level.channels, 0);
            for (long ty = -1; ty <= s; ++ty) {
                for (long tx = -1; tx <= s; ++tx) {
                    const bool outX = tx < 0 || tx >= s;
                    const bool outY = ty < 0 || ty >= s;
                    if (outX && outY) continue;
                    // The source face and texel as sampleCubeFace picks them.
                    int source = face;
                    int rotation = 0;
                    if (outY) {
                        source = kNeighbours[face][ty < 0 ? 0 : 1];
                        rotation = kRotations[face][ty < 0 ? 0 : 1];
                    } else if (outX) {
                        source = kNeighbours[face][tx < 0 ? 2 : 3];
                        rotation = kRotations[face][tx < 0 ? 2 : 3];
                    }
                    const auto [column, row] = rotateFaceTexel(wrapIndex(tx, s), wrapIndex(ty, s), s, s, rotation);
                    const TextureView& view = faces[std::size_t(source)];
                    // storageIndex resolves the view's row order here, so the copy is always in
                    // logical order and the lookup needs no flip.
                    const std::uint64_t index =
                        storageIndex(view, std::uint64_t(row) * view.width + std::uint64_t(column));
                    if (index >= view.width * view.height) return;
                    const auto* p = static_cast<const std::uint8_t*>(view.data) + index * level.channels;
                    std::uint8_t* q = out.data() + (std::size_t(ty + 1) * stride + std::size_t(tx + 1)) * level.channels;
                    for (std::uint32_t c = 0; c < level.channels; ++c) q[c] = p[c];
                }
            }
        }
        levels.push_back(std::move(level));
    }
    cube.bordered = std::move(levels);
}

Color sampleCubeLevel(const CubeMap& cube, const double direction[3], std::size_t level, bool gamma) {
    if (level >= cube.levels.size()) return {0, 0, 0, 0};
    int face;
    double u, v;
    faceCoordinates(direction, face, u, v);
    return sampleLevelFace(cube, level, face, u, v, gamma);
}

Color sampleCubeMap(const CubeMap& cube, const double direction[3], double lod, bool gamma) {
    if (cube.levels.empty()) return {0, 0, 0, 0};
    const double last = double(cube.levels.size() - 1);
    // NaN is replaced before clamping, since std::clamp would pass it on and its conversion to an
    // index would be undefined. Infinite values clamp to the first or last level.
    const double clamped = std::isnan(lod) ? 0.0 : std::clamp(lod, 0.0, last);
    const double r = std::round(clamped);
    const double d = std::fabs(clamped - r);
    const auto first = std::size_t(r);
    // Close enough to a whole level, the second lookup is skipped.
    if (d < 0.001) return sampleCubeLevel(cube, direction, first, gamma);
    // The nearest level is first and the other lies on the far side of lod, so d is at most 0.5. A
    // lod of 1.3 mixes 0.7 of level 1 with 0.3 of level 2; 1.7 mixes 0.7 of level 2 with 0.3 of
    // level 1.
    const double second = std::clamp(clamped > r ? r + 1.0 : r - 1.0, 0.0, last);
    if (second == r) return sampleCubeLevel(cube, direction, first, gamma);
    // Both levels are read at the same face coordinates.
    int face;
    double u, v;
    faceCoordinates(direction, face, u, v);
    const Color c0 = sampleLevelFace(cube, first, face, u, v, gamma);
    const Color c1 = sampleLevelFace(cube, std::size_t(second), face, u, v, gamma);
    return {(1 - d) * c0.r + d * c1.r, (1 - d) * c0.g + d * c1.g, (1 - d) * c0.b + d * c1.b,
            (1 - d) * c0.a + d * c1.a};
}

} // namespace tsn
