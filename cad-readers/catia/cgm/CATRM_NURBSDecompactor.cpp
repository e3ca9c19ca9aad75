/*
 * Rebuilds a grid of surface poles from a block that holds plain points followed by a bit stream.
 * ReadCompactPoles sizes the grid, reads the first row and first column, then walks the interior
 * row by row. For an interior pole, three decoded neighbours, kept taken apart into sign, exponent
 * and mantissa, give a reference point, and the bit reader supplies the correction to its bit
 * pattern. A decoded pole is taken apart in turn and feeds later predictions, so one wrong bit
 * spreads to the poles after it and the integer steps have to be reproduced exactly.
 */
#include "cgm/CATRM_NURBSDecompactor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view thePolesWhat = "compacted poles";
constexpr std::uint64_t theFraction = (std::uint64_t(1) << 52) - 1;
constexpr std::int32_t theZeroExponent = -1023;

double PlainDouble(CATBase_ByteReader& data)
{
    return data.LEDouble(thePolesWhat);
}

CATSchema_MathPoint PlainPoint(CATBase_ByteReader& data)
{
    CATSchema_MathPoint point;
    point.x = PlainDouble(data);
    point.y = PlainDouble(data);
    point.z = PlainDouble(data);
    return point;
}

} // namespace

void CATRM_NURBSDecompactor::BitReader::Load()
{
    myWord = myData.LE64(thePolesWhat);
    myUsed = 0;
}

// Takes 1 to 64 bits; 0 would make a shift by 64, which is undefined. With 60 bits used and 6
// requested, the last 4 bits of this word become the high part and the top 2 of the next word the
// low part.
std::uint64_t CATRM_NURBSDecompactor::BitReader::Read(unsigned bits)
{
    if (myUsed == 64) {
        Load();
    }
    const unsigned available = 64 - myUsed;
    if (bits <= available) {
        const std::uint64_t value = (myWord << myUsed) >> (64 - bits);
        myUsed += bits;
        return value;
    }
    // The rest of this word is the high part; the top of the next the low.
    const std::uint64_t high = (myWord << myUsed) >> (64 - available);
    Load();
    const unsigned low = bits - available;
    myUsed = low;
    return (high << low) | (myWord >> (64 - low));
}

// Puts the leading one of a normal number at bit 61 and its fraction in bits 9 to 60, which leaves
// two bits above for the sums of CreateRefCoord. 1.0 gives exponent 0 and mantissa 2^61. Zeros and
// subnormals both get mantissa 0.
void CATRM_NURBSDecompactor::DecomposeDouble(double value, DecomposedDouble& result)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto stored = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    result.sign = static_cast<std::uint32_t>(bits >> 63);
    result.exponent = stored - 1023;
    result.mantissa = stored == 0 ? 0 : (std::uint64_t(1) << 61) | ((bits & theFraction) << 9);
}

void CATRM_NURBSDecompactor::DecomposePoint(const CATSchema_MathPoint& point, DecomposedPoint& result)
{
    DecomposeDouble(point.x, result.x);
    DecomposeDouble(point.y, result.y);
    DecomposeDouble(point.z, result.z);
}

// Expects the leading one at bit 63, where CreateRefCoord leaves it, not at bit 61 as
// DecomposeDouble does, so the fraction is taken from bits 11 to 62.
void CATRM_NURBSDecompactor::ComposeDouble(const DecomposedDouble& value, std::uint64_t& pattern)
{
    pattern = (std::uint64_t(value.sign) << 63) + (static_cast<std::uint64_t>(value.exponent + 1023) << 52) +
              ((value.mantissa >> 11) & theFraction);
}

void CATRM_NURBSDecompactor::ComposeDouble(const DecomposedDouble& value, double& result)
{
    std::uint64_t pattern = 0;
    ComposeDouble(value, pattern);
    std::memcpy(&result, &pattern, sizeof result);
}

void CATRM_NURBSDecompactor::ComposePoint(const DecomposedPoint& value, CATSchema_MathPoint& result)
{
    ComposeDouble(value.x, result.x);
    ComposeDouble(value.y, result.y);
    ComposeDouble(value.z, result.z);
}

// Works out b + c - a with the signs handled by cases, since the mantissas are unsigned. For a =
// 1, b = 2, c = 3 the top exponent is 1 and the aligned sum is 2^61 + 1.5 * 2^61 - 2^60 = 2^62;
// its one leading zero gives exponent 1 - 1 + 2 = 2, which is 4.
void CATRM_NURBSDecompactor::CreateRefCoord(const DecomposedDouble& a, const DecomposedDouble& b,
                                            const DecomposedDouble& c, DecomposedDouble& reference)
{
    const std::int32_t top = std::max({a.exponent, b.exponent, c.exponent});
    // Alignment: the shift count is taken modulo 64, as the files' writer
    // does, so that it is defined for exponents 64 or more apart.
    const auto align = [top](const DecomposedDouble& v) { return v.mantissa >> ((top - v.exponent) & 63); };
    // The sums in unsigned arithmetic, read as signed: defined wrap-around.
    const std::uint64_t ma = align(a);
    const std::uint64_t mb = align(b);
    const std::uint64_t mc = align(c);
    const std::uint32_t s = c.sign;
    std::uint32_t sign = s;
    std::int64_t r = 0;
    if (b.sign == s) {
        r = static_cast<std::int64_t>(a.sign == s ? mc + mb - ma : mc + mb + ma);
    } else if (a.sign == b.sign) {
        r = static_cast<std::int64_t>(mc - mb + ma);
    } else {
        r = static_cast<std::int64_t>(mb - mc + ma);
        sign = b.sign;
    }
    // The complement is -r - 1, so -5 becomes 4, and it has no overflow at the smallest integer. A
    // plain negation could change the low bits of the reference and with them the decoded pole.
    if (r < 0) {
        sign ^= 1;
        r = ~r;
    }
    const auto magnitude = static_cast<std::uint64_t>(r);
    // A magnitude under 2^11 counts as zero; its exponent is negative, so ReadDoubleWithRef then
    // takes 64 plain bits.
    if (magnitude == 0 || std::bit_width(magnitude) <= 11) {
        reference = DecomposedDouble(sign, theZeroExponent, 0);
        return;
    }
    const int shift = std::countl_zero(magnitude);
    const std::int32_t exponent = top - shift + 2;
    if (exponent <= theZeroExponent) {
        reference = DecomposedDouble(sign, theZeroExponent, 0);
        return;
    }
    reference = DecomposedDouble(sign, exponent, magnitude << shift);
}

void CATRM_NURBSDecompactor::CreateRefPoint(const DecomposedPoint& a, const DecomposedPoint& b,
                                            const DecomposedPoint& c, DecomposedPoint& reference)
{
    CreateRefCoord(a.x, b.x, c.x, reference.x);
    CreateRefCoord(a.y, b.y, c.y, reference.y);
    CreateRefCoord(a.z, b.z, c.z, reference.z);
}

void CATRM_NURBSDecompactor::ReadDoubleWithRef(BitReader& bits, const DecomposedDouble& reference,
                                               std::uint64_t& pattern)
{
    // A reference below 1 in magnitude, zero included, is not used: the coordinate follows as its
    // full 64 bits, without a code.
    if (reference.exponent < 0) {
        pattern = bits.Read(64);
        return;
    }
    // Code 0 means the reference itself, 63 a full pattern, and 1 to 62 the bit length of the
    // difference, whose leading one is implied. Code 3, sign 0 and low bits 01 add 4 + 1 = 5 to
    // the pattern.
    const auto code = static_cast<unsigned>(bits.Read(6));
    if (code == 63) {
        pattern = bits.Read(64);
        return;
    }
    ComposeDouble(reference, pattern);
    if (code == 0) {
        return;
    }
    const bool negative = bits.Read(1) != 0;
    const std::uint64_t below = code > 1 ? bits.Read(code - 1) : 0;
    const std::uint64_t difference = (std::uint64_t(1) << (code - 1)) + below;
    pattern = negative ? pattern - difference : pattern + difference;
}

void CATRM_NURBSDecompactor::ReadDoubleWithRef(BitReader& bits, const DecomposedDouble& reference, double& result)
{
    std::uint64_t pattern = 0;
    ReadDoubleWithRef(bits, reference, pattern);
    std::memcpy(&result, &pattern, sizeof result);
}

void CATRM_NURBSDecompactor::ReadPointWithRef(BitReader& bits, const DecomposedPoint& reference,
                                              CATSchema_MathPoint& result)
{
    ReadDoubleWithRef(bits, reference.x, result.x);
    ReadDoubleWithRef(bits, reference.y, result.y);
    ReadDoubleWithRef(bits, reference.z, result.z);
}

void CATRM_NURBSDecompactor::ReadCompactPoles(CATBase_ByteReader& block, ferrox::Base_Array2D<CATSchema_MathPoint>& poles,
                                              std::uint64_t nU, std::uint64_t nV)
{
    if (nU == 0 || nV == 0) {
        poles.Resize(0, 0);
        return;
    }
    // Checked before anything is sized: the plain points, and 18 bits (three
    // codes) per interior pole at least.
    const std::uint64_t plainBytes = block.Remaining();
    const std::uint64_t plain = nV - 1 + nU; // no overflow: both below 2^64 and at least 1
    // A sum that wrapped around would be less than nV, so the first test refuses it; the second
    // allows 24 bytes for each plain point.
    if (plain < nV || plain > plainBytes / 24) {
        block.Invalid(thePolesWhat, "a grid of " + std::to_string(nU) + " x " + std::to_string(nV) +
                                        " exceeds the block's " + std::to_string(plainBytes) + " bytes");
    }
    const std::uint64_t codedBits = (plainBytes - plain * 24) * 8;
    const std::uint64_t interiorU = nU - 1;
    const std::uint64_t interiorV = nV - 1;
    // Divides instead of multiplying so that huge sizes cannot overflow. A 3 x 3 grid has 5 plain
    // points (120 bytes) and 4 interior poles; 129 bytes leave 72 bits, and 72 / 18 / 2 = 2 just
    // admits the 2 interior columns.
    if (interiorU != 0 && interiorV > codedBits / 18 / interiorU) {
        block.Invalid(thePolesWhat, "a grid of " + std::to_string(nU) + " x " + std::to_string(nV) +
                                        " exceeds the block's " + std::to_string(plainBytes) + " bytes");
    }
    poles.Resize(static_cast<std::size_t>(nU), static_cast<std::size_t>(nV));
    std::vector<DecomposedPoint> decomposed(static_cast<std::size_t>(nU * nV));
    const auto at = [nV](std::uint64_t i, std::uint64_t j) { return static_cast<std::size_t>(i * nV + j); };
    for (std::uint64_t j = 0; j < nV; ++j) {
        poles(0, j) = PlainPoint(block);
        DecomposePoint(poles(0, j), decomposed[at(0, j)]);
    }
    for (std::uint64_t i = 1; i < nU; ++i) {
        poles(i, 0) = PlainPoint(block);
        DecomposePoint(poles(i, 0), decomposed[at(i, 0)]);
    }
    BitReader bits(block);
    if (interiorU == 0 || interiorV == 0) {
        // The first word is read even when no pole is coded, when it is there.
        if (block.Remaining() >= 8) {
            bits.Load();
        }
        return;
    }
    bits.Load();
    DecomposedPoint reference;
    for (std::uint64_t i = 1; i < nU; ++i) {
        for (std::uint64_t j = 1; j < nV; ++j) {
            CreateRefPoint(decomposed[at(i - 1, j - 1)], decomposed[at(i - 1, j)], decomposed[at(i, j - 1)], reference);
            ReadPointWithRef(bits, reference, poles(i, j));
            DecomposePoint(poles(i, j), decomposed[at(i, j)]);
        }
    }
}

} // namespace ferrox::internal
