/*
 * Feeds hand-built records to the readers of one-variable maps and functions and to the
 * periodicity driver. A record starts with a type code that selects the class to create, followed
 * by its fields; a combination function holds further functions, which are read by recursion. The
 * context's version decides whether some bytes exist at all, so the tests choose versions on both
 * sides of such a change. End positions are checked because these records are embedded in larger
 * ones.
 */
#include <gtest/gtest.h>

#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_FunctionReaders.h"
#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal {
namespace {

using test::CATTest_Bytes;

// Flag 0x10000 selects the scalable decoder, which the type codes written by Code rely on.
std::shared_ptr<CATRM_CGMParserContext> ContextAt(std::uint16_t version)
{
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->version = version;
    context->flags = 0x10000;
    context->decoder = CATRM_CGMAtomicDecoderFactory::Create(context->flags);
    return context;
}

// A scalable short: inline values up to 63.
std::uint8_t Code(int code)
{
    // Bit 0 marks an inline value and the code sits above bit 1, so code 3 becomes 0x0D. From 64
    // on the shifted code no longer fits in a byte and the cast would cut it.
    return static_cast<std::uint8_t>((code << 2) | 1);
}

TEST(CATRM_MapXReader, Maps)
{
    CATTest_Bytes linear;
    linear.U8(Code(3));
    // The seven doubles differ from one another, so two fields read in the wrong order would show.
    // The 0xEE after them must stay unread.
    for (double value : {1.0, 2.0, 0.001, 3.0, 4.0, 0.5, 7.0}) {
        linear.LEDouble(value);
    }
    linear.U8(0xEE);
    CATBase_ByteReader data(linear.bytes);
    const auto map = CATRM_MapXReader::Read(data, ContextAt(1718));
    const auto* typed = dynamic_cast<const CATSchema_LinearMapX*>(map.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->rangeASecond, 2.0);
    EXPECT_EQ(typed->tolerance, 0.001);
    EXPECT_EQ(typed->rangeBFirst, 3.0);
    EXPECT_EQ(typed->factor, 0.5);
    EXPECT_EQ(typed->offset, 7.0);
    EXPECT_EQ(data.Remaining(), 1u);

    // A code for which there is no map gives null and consumes the code alone; its fields, if
    // present, would still be ahead of the reader.
    const std::vector<unsigned char> four = {Code(4), 0xEE};
    CATBase_ByteReader fourData(four);
    EXPECT_EQ(CATRM_MapXReader::Read(fourData, ContextAt(1718)), nullptr);
    EXPECT_EQ(fourData.Position(), 1u);

    CATTest_Bytes points;
    points.U8(Code(5));
    for (int i = 0; i < 5; ++i) {
        points.LEDouble(i);
    }
    points.U8(0x82); // two points
    // The tables are stored one after the other, not point by point: 1 and 2 belong to the first,
    // 10 and 20 to the second.
    for (double value : {1.0, 2.0, 10.0, 20.0}) {
        points.LEDouble(value);
    }
    CATBase_ByteReader pointData(points.bytes);
    const auto set = CATRM_MapXReader::Read(pointData, ContextAt(1718));
    const auto* pointMap = dynamic_cast<const CATSchema_SetOfPointsMapX*>(set.get());
    ASSERT_NE(pointMap, nullptr);
    EXPECT_EQ(pointMap->tableB, (std::vector<double>{10.0, 20.0}));
    // Index 41 is the count, after one code byte and five doubles of eight bytes. 0xFF makes it
    // 127 points, with 32 bytes left.
    points.bytes[41] = 0xFF; // a count beyond the record
    CATBase_ByteReader badData(points.bytes);
    EXPECT_THROW(CATRM_MapXReader::Read(badData, ContextAt(1718)), CATRM_InvalidSource);
}

TEST(CATRM_MathFunctionReader, Functions)
{
    // A combination of n = 0: one weight, no functions.
    CATTest_Bytes empty;
    // From version 1670 a version byte comes before the code, here 0. The count byte 0x80 means n
    // = 0, and there is one weight more than there are functions.
    empty.U8(0).U8(Code(4)).U8(0x80).LEDouble(2.5);
    CATBase_ByteReader emptyData(empty.bytes);
    auto combination = CATRM_MathFunctionReader::Read(emptyData, ContextAt(1670));
    const auto* typed = dynamic_cast<const CATSchema_CombinationFunctionX*>(combination.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->weights, std::vector<double>{2.5});
    EXPECT_TRUE(typed->functions.empty());
    EXPECT_TRUE(emptyData.AtEnd());

    // Version 1669: no version byte; a nested unknown code is a null entry.
    CATTest_Bytes nested;
    // Two functions take three weights, all stored before the first function. Code 9 is unknown
    // and takes one byte, so the polynomial after it is still found; a null entry keeps its place
    // in the list, in step with the weights.
    nested.U8(Code(4)).U8(0x82).LEDouble(1).LEDouble(2).LEDouble(3);
    nested.U8(Code(9));
    // Degree 0 has one coefficient, 4, followed by the trailing value 5.
    nested.U8(Code(1)).U8(0x80).LEDouble(4).LEDouble(5);
    CATBase_ByteReader nestedData(nested.bytes);
    auto two = CATRM_MathFunctionReader::Read(nestedData, ContextAt(1669));
    const auto* twoTyped = dynamic_cast<const CATSchema_CombinationFunctionX*>(two.get());
    ASSERT_NE(twoTyped, nullptr);
    ASSERT_EQ(twoTyped->functions.size(), 2u);
    EXPECT_EQ(twoTyped->functions[0], nullptr);
    const auto* polynom = dynamic_cast<const CATSchema_PolynomFunctionX*>(twoTyped->functions[1].get());
    ASSERT_NE(polynom, nullptr);
    EXPECT_EQ(polynom->degree, 0u);
    EXPECT_EQ(polynom->coefficients, std::vector<double>{4});
    EXPECT_EQ(polynom->stored, 5);
    EXPECT_TRUE(nestedData.AtEnd());

    // The largest degree stores no coefficient, only the trailing value.
    CATTest_Bytes largest;
    // 0x78 announces four bytes, making the degree 0xFFFFFFFF. One more than that wraps to 0 in 32
    // bits, so no huge array is requested.
    largest.U8(Code(1)).U8(0x78).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).LEDouble(9);
    CATBase_ByteReader largestData(largest.bytes);
    auto big = CATRM_MathFunctionReader::Read(largestData, ContextAt(1669));
    ASSERT_NE(dynamic_cast<const CATSchema_PolynomFunctionX*>(big.get()), nullptr);
    EXPECT_TRUE(static_cast<const CATSchema_PolynomFunctionX&>(*big).coefficients.empty());
    EXPECT_TRUE(largestData.AtEnd());

    CATTest_Bytes arctan;
    arctan.U8(Code(7));
    for (int i = 1; i <= 5; ++i) {
        arctan.LEDouble(i);
    }
    CATBase_ByteReader arctanData(arctan.bytes);
    auto function = CATRM_MathFunctionReader::Read(arctanData, ContextAt(1669));
    ASSERT_NE(dynamic_cast<const CATSchema_ArctanCosFunctionX*>(function.get()), nullptr);
    EXPECT_EQ(static_cast<const CATSchema_ArctanCosFunctionX&>(*function).e, 5);
}

TEST(CATRM_MathFunctionReader, NestingIsLimited)
{
    // Builds depth - 1 combinations, each with one function and two weights, around an arctan
    // function. The innermost function counts as a level too, so 64 levels are accepted and 65
    // refused. A level costs just 18 bytes, so without a limit a small record could drive the
    // recursion very deep.
    const auto chain = [](int depth) {
        CATTest_Bytes out;
        for (int i = 1; i < depth; ++i) {
            out.U8(Code(4)).U8(0x81).LEDouble(1).LEDouble(1);
        }
        out.U8(Code(7));
        for (int i = 0; i < 5; ++i) {
            out.LEDouble(0);
        }
        return out.bytes;
    };
    const auto ok = chain(64);
    CATBase_ByteReader okData(ok);
    EXPECT_NE(CATRM_MathFunctionReader::Read(okData, ContextAt(1669)), nullptr);
    const auto deep = chain(65);
    CATBase_ByteReader deepData(deep);
    EXPECT_THROW(CATRM_MathFunctionReader::Read(deepData, ContextAt(1669)), CATRM_InvalidSource);
}

TEST(CATRM_MiscDriver, Periodicity)
{
    const std::vector<unsigned char> bytes = {Code(3)};
    for (std::uint16_t version : {1667, 1668}) {
        CATBase_ByteReader data(bytes);
        CATRM_CGMSourceParser parser(data, ContextAt(version));
        // The value is set beforehand so that an untouched field can be recognised: before version
        // 1668 nothing is read and -9 remains, while from 1668 on the stored 3 replaces it.
        boost::optional<short> periodicity = short(-9);
        CATRM_MiscDriver(parser).PastePeriodicityInfo(periodicity);
        EXPECT_EQ(*periodicity, version == 1667 ? -9 : 3);
        EXPECT_EQ(data.Position(), version == 1667 ? 0u : 1u);
    }
}

} // namespace
} // namespace ferrox::internal
