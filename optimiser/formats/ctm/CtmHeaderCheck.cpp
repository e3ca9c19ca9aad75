// OpenCTM readers allocate every array from the counts in the file header
// before reading it. The check walks the header and the block structure of
// the three methods and refuses files whose counts or block sizes cannot be
// backed by the bytes of the file (RAW) or exceed a fixed cap (MG1, MG2,
// whose LZMA blocks hold far more values than bytes).
#include "ctm/CtmFormat.h"

#include <cstring>

namespace tsnx {
namespace {

constexpr const char* kTooSmall = "file too small for its counts";
constexpr const char* kAboveMaximum = "counts above the supported maximum";
constexpr const char* kDamagedBlock = "damaged compressed block";
constexpr const char* kBadGrid = "MG2 grid divisions out of range";

class Cursor {
public:
    Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint64_t left() const { return size_ - at_; }
    bool u32(std::uint32_t& v) {
        if (left() < 4) return false;
        v = std::uint32_t(data_[at_]) | std::uint32_t(data_[at_ + 1]) << 8 | std::uint32_t(data_[at_ + 2]) << 16 |
            std::uint32_t(data_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    bool tag(const char* expected) {
        if (left() < 4 || std::memcmp(data_ + at_, expected, 4) != 0) return false;
        at_ += 4;
        return true;
    }
    bool skip(std::uint64_t n) {
        if (left() < n) return false;
        at_ += std::size_t(n);
        return true;
    }
    // A length-prefixed string.
    bool string() {
        std::uint32_t n;
        return u32(n) && skip(n);
    }
    // A packed block: stored size, five LZMA property bytes, the data.
    bool packed() {
        std::uint32_t n;
        return u32(n) && skip(5) && skip(n);
    }
    // Whether the packed block at the cursor lies inside the file.
    bool packedFits() const { return left() >= 9 && left() - 9 >= storedSize(); }
    // Whether it shows what every LZMA block shows (a block that does not
    // cannot be decoded): a literal/position byte below 9 * 5 * 5, and at
    // least the five bytes that start the range decoder, the first of them
    // zero. Only after packedFits.
    bool lzmaShaped() const { return data_[at_ + 4] < 225 && storedSize() >= 5 && data_[at_ + 9] == 0; }

private:
    std::uint32_t storedSize() const {
        std::uint32_t n = 0;
        for (int k = 3; k >= 0; --k) n = n << 8 | data_[at_ + std::size_t(k)];
        return n;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Header {
    std::uint32_t method = 0, vertices = 0, triangles = 0, uvMaps = 0, attribMaps = 0, flags = 0;
    bool normals() const { return flags & 1; }
};

// The compressed bodies: every string and packed block must lie inside the
// file and look like LZMA data. In an MG2 file a tag that is not where it is
// expected is left to the library. The library's MG1 decoder loses a block
// of memory when it fails, so an MG1 file must show every tag in place.
const char* compressedBodyRefusal(Cursor& c, const Header& h, bool mg2) {
    const char* const misplaced = mg2 ? nullptr : kDamagedBlock;
    auto block = [&c]() -> const char* {
        if (!c.packedFits()) return kTooSmall;
        if (!c.lzmaShaped()) return kDamagedBlock;
        c.packed();
        return nullptr;
    };
    if (mg2) {
        if (!c.tag("MG2H")) return nullptr;
        // Precisions and bounds (eight floats), then the grid's divisions
        // per axis: the decoder divides cell numbers by them and by their
        // 32-bit products, so none may be zero and their product must fit
        // in 32 bits.
        std::uint32_t divisions[3];
        if (!c.skip(32) || !c.u32(divisions[0]) || !c.u32(divisions[1]) || !c.u32(divisions[2])) return kTooSmall;
        std::uint64_t cells = 1;
        for (std::uint32_t d : divisions) {
            if (d == 0) return kBadGrid;
            cells *= d;
            if (cells > 0xFFFFFFFFull) return kBadGrid;
        }
        const char* order[] = {"VERT", "GIDX", "INDX"};
        for (const char* t : order) {
            if (!c.tag(t)) return nullptr;
            if (const char* refusal = block()) return refusal;
        }
    } else {
        const char* order[] = {"INDX", "VERT"};
        for (const char* t : order) {
            if (!c.tag(t)) return misplaced;
            if (const char* refusal = block()) return refusal;
        }
    }
    if (h.normals()) {
        if (!c.tag("NORM")) return misplaced;
        if (const char* refusal = block()) return refusal;
    }
    for (std::uint32_t i = 0; i < h.uvMaps; ++i) {
        if (!c.tag("TEXC")) return misplaced;
        if (!c.string() || !c.string() || (mg2 && !c.skip(4))) return kTooSmall;
        if (const char* refusal = block()) return refusal;
    }
    for (std::uint32_t i = 0; i < h.attribMaps; ++i) {
        if (!c.tag("ATTR")) return misplaced;
        if (!c.string() || (mg2 && !c.skip(4))) return kTooSmall;
        if (const char* refusal = block()) return refusal;
    }
    return nullptr;
}

// The raw body: arrays of the announced sizes and the strings of the maps
// must lie inside the file.
bool rawBodyFits(Cursor& c, const Header& h) {
    const std::uint64_t v = h.vertices;
    if (!c.tag("INDX")) return true;
    if (!c.skip(12 * std::uint64_t(h.triangles))) return false;
    if (!c.tag("VERT")) return true;
    if (!c.skip(12 * v)) return false;
    if (h.normals()) {
        if (!c.tag("NORM")) return true;
        if (!c.skip(12 * v)) return false;
    }
    for (std::uint32_t i = 0; i < h.uvMaps; ++i) {
        if (!c.tag("TEXC")) return true;
        if (!c.string() || !c.string() || !c.skip(8 * v)) return false;
    }
    for (std::uint32_t i = 0; i < h.attribMaps; ++i) {
        if (!c.tag("ATTR")) return true;
        if (!c.string() || !c.skip(16 * v)) return false;
    }
    return true;
}

} // namespace

std::uint64_t ctmHeaderValueCount(const std::uint8_t* data, std::size_t size) {
    Cursor c(data, size);
    Header h;
    std::uint32_t version;
    if (!c.tag("OCTM") || !c.u32(version) || !c.u32(h.method) || !c.u32(h.vertices) || !c.u32(h.triangles) ||
        !c.u32(h.uvMaps) || !c.u32(h.attribMaps) || !c.u32(h.flags)) {
        return 0;
    }
    using Wide = unsigned __int128;
    const std::uint64_t v = h.vertices;
    const Wide total = Wide(3) * h.triangles + Wide(3) * v + (h.normals() ? Wide(3) * v : 0) +
                       Wide(2) * v * h.uvMaps + Wide(4) * v * h.attribMaps;
    return total > Wide(~std::uint64_t(0)) ? ~std::uint64_t(0) : std::uint64_t(total);
}

std::string checkCTMHeader(const std::uint8_t* data, std::size_t size) {
    Cursor c(data, size);
    Header h;
    std::uint32_t version;
    // Another file is the library's to refuse; a cut header is refused here,
    // as the library would allocate from the counts it read in part.
    if (!c.tag("OCTM")) return {};
    if (!c.u32(version) || !c.u32(h.method) || !c.u32(h.vertices) || !c.u32(h.triangles) || !c.u32(h.uvMaps) ||
        !c.u32(h.attribMaps) || !c.u32(h.flags) || !c.string()) {
        return kTooSmall;
    }
    const std::uint64_t v = h.vertices, t = h.triangles;
    // Every map takes at least its tag and two lengths.
    if (std::uint64_t(h.uvMaps) + h.attribMaps > c.left() / 12) return kTooSmall;
    char method[4];
    std::memcpy(method, &h.method, 4);
    if (std::memcmp(method, "RAW", 4) == 0) {
        using Wide = unsigned __int128; // no product of 32-bit counts overflows it
        const Wide needed = Wide(12) * t + Wide(12) * v + (h.normals() ? Wide(12) * v : 0) +
                            Wide(8) * v * h.uvMaps + Wide(16) * v * h.attribMaps;
        if (needed > c.left() || !rawBodyFits(c, h)) return kTooSmall;
        return {};
    }
    const bool mg1 = std::memcmp(method, "MG1", 4) == 0, mg2 = std::memcmp(method, "MG2", 4) == 0;
    if (!mg1 && !mg2) return {};
    if (v > kMaxCompressedCtmCount || t > kMaxCompressedCtmCount) return kAboveMaximum;
    // The library allocates every map before it reads one.
    if (ctmHeaderValueCount(data, size) > kMaxCompressedCtmValues) return kAboveMaximum;
    if (const char* refusal = compressedBodyRefusal(c, h, mg2)) return refusal;
    return {};
}

} // namespace tsnx
