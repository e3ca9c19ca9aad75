/*
 * Compresses a grid of 3D poles without loss. Each coordinate off the first row and column is
 * predicted from three neighbours as the fourth corner of a parallelogram, and only the distance
 * between the two doubles' bit patterns is stored. The prediction uses integer arithmetic on split
 * doubles, so a reader repeating the same steps gets the same bits. Encode splits, predicts and
 * codes axis by axis, and one bit writer collects the fields that follow the plain values.
 */
#include "testsupport/CATTest_PoleEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal::test {

namespace {

// The mantissa has its leading one at bit 61 when it comes from Apart but at bit 63 when it comes
// from Predict, which is the form Compose needs.
struct Parts
{
    std::uint32_t sign = 0;
    std::int32_t exponent = 0;
    std::uint64_t mantissa = 0;
};

std::uint64_t Pattern(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

Parts Apart(double value)
{
    const std::uint64_t bits = Pattern(value);
    const auto stored = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    return {static_cast<std::uint32_t>(bits >> 63), stored - 1023,
            stored == 0 ? 0 : (std::uint64_t(1) << 61) | ((bits & ((std::uint64_t(1) << 52) - 1)) << 9)};
}

// Computes b + c - a. For a = 1, b = 2, c = 3 the common exponent is 1 and the aligned sum 2^62,
// with one leading zero, so the exponent is 1 - 1 + 2 = 2 and the result 4.
Parts Predict(const Parts& a, const Parts& b, const Parts& c)
{
    const std::int32_t top = std::max({a.exponent, b.exponent, c.exponent});
    const std::uint64_t ma = a.mantissa >> ((top - a.exponent) & 63);
    const std::uint64_t mb = b.mantissa >> ((top - b.exponent) & 63);
    const std::uint64_t mc = c.mantissa >> ((top - c.exponent) & 63);
    std::uint32_t sign = c.sign;
    std::int64_t r;
    if (b.sign == c.sign) {
        r = static_cast<std::int64_t>(a.sign == c.sign ? mc + mb - ma : mc + mb + ma);
    } else if (a.sign == b.sign) {
        r = static_cast<std::int64_t>(mc - mb + ma);
    } else {
        r = static_cast<std::int64_t>(mb - mc + ma);
        sign = b.sign;
    }
    if (r < 0) {
        sign ^= 1;
        r = ~r;
    }
    const auto m = static_cast<std::uint64_t>(r);
    if (std::bit_width(m) <= 11) {
        return {sign, -1023, 0};
    }
    const int shift = std::countl_zero(m);
    if (top - shift + 2 <= -1023) {
        return {sign, -1023, 0};
    }
    return {sign, top - shift + 2, m << shift};
}

std::uint64_t Compose(const Parts& p)
{
    return (std::uint64_t(p.sign) << 63) + (static_cast<std::uint64_t>(p.exponent + 1023) << 52) +
           ((p.mantissa >> 11) & ((std::uint64_t(1) << 52) - 1));
}

void Code(CATTest_PoleEncoder::Bits& bits, const Parts& reference, double value)
{
    const std::uint64_t pattern = Pattern(value);
    // A prediction below 1 in magnitude, zero included, is not used: the value follows whole,
    // without a length field.
    if (reference.exponent < 0) {
        bits.Write(pattern, 64);
        return;
    }
    const std::uint64_t predicted = Compose(reference);
    const auto difference = static_cast<std::int64_t>(pattern - predicted);
    if (difference == 0) {
        bits.Write(0, 6);
        return;
    }
    const std::uint64_t magnitude =
        difference < 0 ? 0 - static_cast<std::uint64_t>(difference) : static_cast<std::uint64_t>(difference);
    // A difference of 5 has k = 3: six bits 000011, sign bit 0, then 5 - 4 = 1 in two bits, the
    // leading one being implied by k.
    const unsigned k = static_cast<unsigned>(std::bit_width(magnitude));
    if (k > 62) {
        bits.Write(63, 6);
        bits.Write(pattern, 64);
        return;
    }
    bits.Write(k, 6);
    bits.Write(difference < 0 ? 1 : 0, 1);
    if (k > 1) {
        bits.Write(magnitude - (std::uint64_t(1) << (k - 1)), k - 1);
    }
}

} // namespace

void CATTest_PoleEncoder::Bits::Write(std::uint64_t value, unsigned count)
{
    while (count > 0) {
        if (myUsed == 64) {
            myWords.push_back(0);
            myUsed = 0;
        }
        const unsigned room = 64 - myUsed;
        const unsigned take = std::min(room, count);
        // Takes the highest bits still unwritten, so a field may straddle two words; a full 64
        // bits is handled apart because shifting by 64 is undefined.
        const std::uint64_t part = take == 64 ? value : (value >> (count - take)) & ((std::uint64_t(1) << take) - 1);
        myWords.back() |= take == 64 ? part : part << (room - take);
        myUsed += take;
        count -= take;
    }
}

std::vector<unsigned char> CATTest_PoleEncoder::Bits::Finish()
{
    if (myWords.empty()) {
        myWords.push_back(0);
    }
    CATTest_Bytes out;
    for (std::uint64_t word : myWords) {
        out.LE64(word);
    }
    return out.bytes;
}

// Rows must be non-empty and at least as long as the first, whose length sets nV.
std::vector<unsigned char> CATTest_PoleEncoder::Encode(const std::vector<std::vector<Point>>& poles)
{
    CATTest_Bytes out;
    const std::size_t nU = poles.size();
    const std::size_t nV = nU == 0 ? 0 : poles[0].size();
    for (std::size_t j = 0; j < nV; ++j) {
        for (double value : poles[0][j]) {
            out.LEDouble(value);
        }
    }
    for (std::size_t i = 1; i < nU; ++i) {
        for (double value : poles[i][0]) {
            out.LEDouble(value);
        }
    }
    Bits bits;
    for (std::size_t i = 1; i < nU; ++i) {
        for (std::size_t j = 1; j < nV; ++j) {
            for (int axis = 0; axis < 3; ++axis) {
                const Parts reference = Predict(Apart(poles[i - 1][j - 1][axis]), Apart(poles[i - 1][j][axis]),
                                                Apart(poles[i][j - 1][axis]));
                Code(bits, reference, poles[i][j][axis]);
            }
        }
    }
    out.Raw(bits.Finish());
    return out.bytes;
}

} // namespace ferrox::internal::test
