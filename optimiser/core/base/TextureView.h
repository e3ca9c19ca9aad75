#pragma once
// The pixel record shared by the optimiser's texture images and the geometry
// core: a non-owning description of a pixel buffer with its sampling state and
// UV transform. The texture image of the model copies it whole into the
// core's texture bindings.
#include <cstdint>

namespace tsn {

// Pixel format codes, shared with tsnx::TextureImage.
enum PixelFormat : std::int32_t {
    R8 = 0,
    R32F = 1,
    RGB8 = 2,
    RGBA8 = 3,
    RGB32F = 4,
    RGBA32F = 5,
};

enum WrapMode : std::int32_t { WrapRepeat = 0, WrapClamp = 1, WrapMirror = 2 };

enum FilterMode : std::int32_t {
    FilterNearest = 0,
    FilterLinear = 1,
    FilterNearestMipmapNearest = 2,
    FilterLinearMipmapNearest = 3,
    FilterNearestMipmapLinear = 4,
    FilterLinearMipmapLinear = 5,
};

struct TextureView {
    std::uint64_t width = 0;   // texels per row
    std::uint64_t height = 0;  // rows
    std::int32_t format = RGBA8;
    // Row order of the storage: nonzero means row y is stored y-th; 0 means
    // the rows are stored bottom-up (row 0 is the last stored row). A record
    // made by default has 1; every created or decoded image has 0.
    std::int32_t directRows = 1;
    // Pixel bytes, width x height texels without gaps; not owned by the view.
    void* data = nullptr;
    std::int32_t wrapS = WrapRepeat;
    std::int32_t wrapT = WrapRepeat;
    std::int32_t minFilter = FilterLinear;
    std::int32_t magFilter = FilterLinear;
    // 2x2 matrix stored column by column: m00, m10, m01, m11.
    double uvMatrix[4] = {1.0, 0.0, 0.0, 1.0};
    // Translation (m02, m12).
    double uvOffset[2] = {0.0, 0.0};
};

// Channels per texel: 1, 1, 3, 4, 3, 4 for formats 0 to 5; 0 otherwise.
inline std::uint32_t channelCount(std::int32_t format) {
    static constexpr std::uint32_t counts[] = {1, 1, 3, 4, 3, 4};
    return format >= 0 && format <= 5 ? counts[format] : 0;
}

// Bytes per texel: 1, 4, 3, 4, 12, 16 for formats 0 to 5; 0 otherwise.
inline std::uint32_t bytesPerTexel(std::int32_t format) {
    static constexpr std::uint32_t bytes[] = {1, 4, 3, 4, 12, 16};
    return format >= 0 && format <= 5 ? bytes[format] : 0;
}

inline bool isFloatFormat(std::int32_t format) {
    return format == R32F || format == RGB32F || format == RGBA32F;
}

} // namespace tsn
