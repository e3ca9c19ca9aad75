#pragma once
// Shared pieces of the binary crate encoding: the value type codes, the value
// rep bits, the LZ4 container (a chunk-count byte before LZ4 blocks) and the
// 32-bit integer coding the structural sections use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace usdkit::crate {

enum Type : std::uint8_t {
    Invalid = 0, Bool, UChar, Int, UInt, Int64, UInt64, Half, Float, Double, String, Token, AssetPath,
    Matrix2d, Matrix3d, Matrix4d, Quatd, Quatf, Quath, Vec2d, Vec2f, Vec2h, Vec2i, Vec3d, Vec3f, Vec3h, Vec3i,
    Vec4d, Vec4f, Vec4h, Vec4i, Dictionary, TokenListOp, StringListOp, PathListOp, ReferenceListOp, IntListOp,
    Int64ListOp, UIntListOp, UInt64ListOp, PathVector, TokenVector, Specifier, Permission, Variability,
    VariantSelectionMap, TimeSamples, Payload, DoubleVector, LayerOffsetVector, StringVector, ValueBlock, Value,
    UnregisteredValue, UnregisteredValueListOp, PayloadListOp, TimeCode, TypeCount
};

inline constexpr std::uint64_t kArrayBit = 1ull << 63;
inline constexpr std::uint64_t kInlinedBit = 1ull << 62;
inline constexpr std::uint64_t kCompressedBit = 1ull << 61;
inline constexpr std::uint64_t kArrayEditBit = 1ull << 60;
inline constexpr std::uint64_t kPayloadMask = (1ull << 48) - 1;

inline std::uint64_t makeRep(Type type, bool array, bool inlined, std::uint64_t payload) {
    return (array ? kArrayBit : 0) | (inlined ? kInlinedBit : 0) | (std::uint64_t(type) << 48) | (payload & kPayloadMask);
}
inline Type repType(std::uint64_t rep) { return static_cast<Type>((rep >> 48) & 0xFF); }

// List-op header bits.
enum ListOpBits : std::uint8_t {
    IsExplicit = 1, HasExplicit = 2, HasAdded = 4, HasDeleted = 8, HasOrdered = 16, HasPrepended = 32, HasAppended = 64
};

// Largest block a chunk may decompress to.
inline constexpr std::size_t kMaxChunk = 0x7E000000;

// Decompresses an LZ4 container of `size` bytes into out, which receives at
// most `limit` bytes. False with a reason on malformed input.
bool decompressContainer(const char* data, std::size_t size, std::size_t limit, std::string& out, std::string& error);
// Appends the LZ4 container of the bytes.
void compressContainer(const char* data, std::size_t size, std::string& out);

// Size bound of n integer-coded 32-bit values.
inline std::size_t encodedIntsBound(std::size_t n) { return 4 + (2 * n + 7) / 8 + 4 * n; }
// Decodes exactly n values; false when the bytes do not hold them.
bool decodeInts(const std::string& encoded, std::size_t n, std::vector<std::int32_t>& out);
void encodeInts(const std::vector<std::int32_t>& values, std::string& out);

} // namespace usdkit::crate

namespace usdkit::crate {
float halfToFloat(std::uint16_t h);
std::uint16_t floatToHalf(float f);

// The numeric layout of a value type: components, their storage and whether
// quaternions keep the real part last.
struct NumericLayout {
    int width = 0;      // components; 0 for types that are not numeric
    int bytes = 0;      // bytes per component
    char storage = 0;   // 'b' bool, 'c' uchar, 'i' int32, 'u' uint32, 'l' int64, 'L' uint64, 'h' half, 'f' float, 'd' double
    bool integral = false;
    bool quaternion = false;
};
NumericLayout numericLayout(Type type);
// The text type name of a value type ("float3", "matrix4d"), or "".
const char* typeNameOf(Type type);
// The value type of a text type name, roles included ("point3f" is Vec3f);
// Invalid when unknown. The "[]" suffix is not part of the name.
Type typeOfName(const std::string& name);
} // namespace usdkit::crate

namespace usdkit::crate {
// Whether a token can be one element of a path: a prim name, a variant
// selection "{set=selection}" (the selection may be empty), or, for
// properties, colon-separated identifiers.
bool validPathElement(const std::string& element, bool property);
} // namespace usdkit::crate
