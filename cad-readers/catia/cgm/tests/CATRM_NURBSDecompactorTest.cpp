/*
 * Checks how a grid of poles is unpacked from a block that holds nU + nV - 1 plain points of 24
 * bytes, then a bit stream padded to 8-byte words. Most tests encode a grid with the test encoder
 * and pass the bytes through Decode, comparing points, sizes or exact bit patterns. The others
 * drive the lower steps directly: splitting and composing doubles, building a reference from three
 * neighbours, and reading one coded value against it. Blocks too short for their grid must throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_NURBSDecompactor.h"
#include "testsupport/CATTest_Bytes.h"
#include "testsupport/CATTest_PoleEncoder.h"

namespace ferrox::internal {
namespace {

using test::CATTest_PoleEncoder;
using D = CATRM_NURBSDecompactor;
using Grid = std::vector<std::vector<CATTest_PoleEncoder::Point>>;

// Copies the raw pattern, so a comparison also tells -0.0 from 0.0, which == on doubles would not.
std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// When consumed is given, it receives the reader's position after the poles, which shows whether
// the trailing word was taken too.
ferrox::Base_Array2D<CATSchema_MathPoint> Decode(const std::vector<unsigned char>& block, std::uint64_t nU,
                                                 std::uint64_t nV, std::size_t* consumed = nullptr)
{
    CATBase_ByteReader reader(block);
    ferrox::Base_Array2D<CATSchema_MathPoint> poles;
    D::ReadCompactPoles(reader, poles, nU, nV);
    if (consumed != nullptr) {
        *consumed = reader.Position();
    }
    return poles;
}

// The sine and cosine terms keep the grid from being planar, so the reference rarely equals the
// pole and real differences get coded.
Grid Curved(std::size_t nU, std::size_t nV)
{
    Grid grid(nU, std::vector<CATTest_PoleEncoder::Point>(nV));
    for (std::size_t i = 0; i < nU; ++i) {
        for (std::size_t j = 0; j < nV; ++j) {
            const double u = double(i) / double(nU);
            const double v = double(j) / double(nV);
            grid[i][j] = {100.0 * u + 3.0 * std::sin(5 * v), -40.0 * v + 2.0 * std::cos(4 * u),
                          10.0 * std::sin(3 * u) * std::cos(2 * v) - 0.25};
        }
    }
    return grid;
}

TEST(CATRM_NURBSDecompactor, SmallGrids)
{
    // 1 x 1: one plain point and one word.
    std::size_t consumed = 0;
    const auto one = CATTest_PoleEncoder::Encode({{{1.5, 2.5, 3.5}}});
    EXPECT_EQ(one.size(), 32u);
    const auto poles = Decode(one, 1, 1, &consumed);
    EXPECT_EQ(consumed, 32u);
    EXPECT_EQ(poles(0, 0), (CATSchema_MathPoint{1.5, 2.5, 3.5}));
    // A row and a column: only plain points, and still the one word.
    const Grid row = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    EXPECT_EQ(Decode(CATTest_PoleEncoder::Encode(row), 1, 3, &consumed)(0, 2), (CATSchema_MathPoint{7, 8, 9}));
    EXPECT_EQ(consumed, 3 * 24 + 8u);
    const Grid column = {{{1, 2, 3}}, {{4, 5, 6}}};
    EXPECT_EQ(Decode(CATTest_PoleEncoder::Encode(column), 2, 1)(1, 0), (CATSchema_MathPoint{4, 5, 6}));
    // A grid without rows needs no bytes, not even the closing word.
    EXPECT_EQ(Decode({}, 0, 5).Rows(), 0u);
}

TEST(CATRM_NURBSDecompactor, APlanarGridCosts76BitsAnInteriorPole)
{
    Grid grid(4, std::vector<CATTest_PoleEncoder::Point>(5));
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 5; ++j) {
            grid[i][j] = {double(i), double(j), 0.0};
        }
    }
    const auto block = CATTest_PoleEncoder::Encode(grid);
    const std::size_t interior = 3 * 4;
    // In each interior pole x and y match their reference and cost a 6-bit code each, while z has
    // reference 0 and takes 64 plain bits: 6 + 6 + 64 = 76. Twelve poles make 912 bits, rounded up
    // to 15 words.
    EXPECT_EQ(block.size(), (4 + 5 - 1) * 24 + (interior * 76 + 63) / 64 * 8);
    const auto poles = Decode(block, 4, 5);
    EXPECT_EQ(poles(3, 4), (CATSchema_MathPoint{3, 4, 0}));
}

TEST(CATRM_NURBSDecompactor, ARoundTripBitForBit)
{
    const Grid grid = Curved(50, 40);
    const auto poles = Decode(CATTest_PoleEncoder::Encode(grid), 50, 40);
    for (std::size_t i = 0; i < 50; ++i) {
        for (std::size_t j = 0; j < 40; ++j) {
            EXPECT_EQ(Bits(poles(i, j).x), Bits(grid[i][j][0]));
            EXPECT_EQ(Bits(poles(i, j).y), Bits(grid[i][j][1]));
            EXPECT_EQ(Bits(poles(i, j).z), Bits(grid[i][j][2]));
        }
    }
    // Exponents 64 or more apart: the alignment is taken modulo 64.
    const Grid far = {{{1e30, 1, 1}, {1e-30, 2, 2}}, {{3e-12, 3, 3}, {5e25, 4, 4}}};
    // The binary exponents of x are 99, -100 and -39 in the three plain points, so the gaps from
    // the largest are 199 and 138, or 7 and 10 modulo 64.
    const auto farPoles = Decode(CATTest_PoleEncoder::Encode(far), 2, 2);
    EXPECT_EQ(Bits(farPoles(1, 1).x), Bits(5e25));
}

TEST(CATRM_NURBSDecompactor, Codes)
{
    D::DecomposedDouble reference;
    D::DecomposeDouble(3.0, reference);
    // A reference carries two extra low bits in its mantissa, which composing drops again. The
    // differences below therefore count in last places of the double, not in units of the shifted
    // mantissa.
    D::DecomposedDouble aligned(reference.sign, reference.exponent, reference.mantissa << 2);
    std::uint64_t referencePattern = 0;
    D::ComposeDouble(aligned, referencePattern);
    EXPECT_EQ(referencePattern, Bits(3.0));
    const struct
    {
        // A 6-bit length n comes first: 0 repeats the reference and 63 announces 64 plain bits.
        // Otherwise a sign bit (1 subtracts) and the n - 1 bits below an implied leading one
        // follow, so 3, 0, 2 gives 4 + 2 = +6.
        std::vector<std::pair<std::uint64_t, unsigned>> fields;
        std::uint64_t pattern;
    } cases[] = {
        {{{0, 6}}, Bits(3.0)},
        {{{1, 6}, {1, 1}}, Bits(3.0) - 1},
        {{{1, 6}, {0, 1}}, Bits(3.0) + 1},
        {{{3, 6}, {0, 1}, {2, 2}}, Bits(3.0) + 6},
        {{{63, 6}, {Bits(-7.25), 64}}, Bits(-7.25)},
    };
    for (const auto& c : cases) {
        CATTest_PoleEncoder::Bits writer;
        // 60 bits first, so that fields straddle two words.
        writer.Write(0, 60);
        for (const auto& [value, count] : c.fields) {
            writer.Write(value, count);
        }
        const auto words = writer.Finish();
        CATBase_ByteReader data(words);
        D::BitReader bits(data);
        bits.Read(60);
        std::uint64_t pattern = 0;
        D::ReadDoubleWithRef(bits, aligned, pattern);
        EXPECT_EQ(pattern, c.pattern);
    }
    // A reference below one: 64 plain bits, no code.
    D::DecomposedDouble small;
    D::DecomposeDouble(0.5, small);
    CATTest_PoleEncoder::Bits writer;
    writer.Write(Bits(9.0), 64);
    const auto words = writer.Finish();
    CATBase_ByteReader data(words);
    D::BitReader bits(data);
    double value = 0;
    D::ReadDoubleWithRef(bits, small, value);
    EXPECT_EQ(value, 9.0);
}

TEST(CATRM_NURBSDecompactor, NegativeIntermediate)
{
    D::DecomposedDouble a, b, c, reference;
    D::DecomposeDouble(3.0, a);
    D::DecomposeDouble(1.0, b);
    D::DecomposeDouble(1.0, c);
    // The first argument is the one subtracted, so 3.0 must go there to make the result negative.
    D::CreateRefCoord(a, b, c, reference);
    // b + c - a = -1: the sign flips and the magnitude is one less than |R|.
    EXPECT_EQ(reference.sign, 1u);
    double predicted = 0;
    D::ComposeDouble(reference, predicted);
    EXPECT_LT(predicted, -0.99);
    EXPECT_GT(predicted, -1.01);
}

TEST(CATRM_NURBSDecompactor, ShortBlocksAreRefusedBeforeTheGridIsSized)
{
    const std::vector<unsigned char> tiny(64, 0);
    // Unsigned sums and products wrap on the huge counts: 3 + (2^64 - 1) - 1 is 1, which would
    // pass for a single point of 24 bytes. The 2 x 3 and 1 x 4 grids need four plain points, 96
    // bytes against 64.
    for (auto [nU, nV] : {std::pair<std::uint64_t, std::uint64_t>{100000, 100000}, {2, 3}, {1, 4},
                          {std::uint64_t(-1), std::uint64_t(-1)}, {3, std::uint64_t(-1)}}) {
        EXPECT_THROW(Decode(tiny, nU, nV), CATRM_InvalidSource) << nU << " x " << nV;
    }
    // A block that holds enough for the check but ends before the grid is done.
    auto block = CATTest_PoleEncoder::Encode(Curved(6, 6));
    // Keeps the 11 plain points and 192 bits, but the 25 interior poles need at least 3 * 6 bits
    // each, 450 in all.
    block.resize(11 * 24 + 8 * 3);
    EXPECT_THROW(Decode(block, 6, 6), CATRM_InvalidSource);
}

} // namespace
} // namespace ferrox::internal
