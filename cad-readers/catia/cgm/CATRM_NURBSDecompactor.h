#pragma once

#include <cstdint>

#include "base/CATBase_ByteReader.h"
#include "kit/Base/Base_Array2D.h"
#include "schema/CATSchema_Values.h"

namespace ferrox::internal {

// Decodes the compacted poles of a NURBS surface: the first row and column
// as plain doubles, every other pole predicted from its three decoded
// neighbours (b + c - a in integer arithmetic on the doubles taken apart),
// each coordinate stored as its bit pattern's difference from the
// prediction's in a variable number of bits.
class CATRM_NURBSDecompactor
{
public:
    struct DecomposedDouble
    {
        DecomposedDouble() = default;
        DecomposedDouble(std::uint32_t s, std::int32_t e, std::uint64_t m) : sign(s), exponent(e), mantissa(m) {}
        std::uint32_t sign = 0;
        std::int32_t exponent = 0;
        std::uint64_t mantissa = 0;
    };
    struct DecomposedPoint
    {
        DecomposedDouble x, y, z;
    };

    // The 64-bit words of the coded part, read from the most significant bit
    // down; a read beyond the block raises CATRM_InvalidSource.
    class BitReader
    {
    public:
        explicit BitReader(CATBase_ByteReader& data) : myData(data) {}
        void Load();
        std::uint64_t Read(unsigned bits);

    private:
        CATBase_ByteReader& myData;
        std::uint64_t myWord = 0;
        unsigned myUsed = 64;
    };

    // Resizes the grid to nU by nV and fills it. The block must hold the plain
    // points and at least 18 bits per interior pole; that is checked before
    // the grid is sized.
    static void ReadCompactPoles(CATBase_ByteReader& block, ferrox::Base_Array2D<CATSchema_MathPoint>& poles,
                                 std::uint64_t nU, std::uint64_t nV);

    static void DecomposeDouble(double value, DecomposedDouble& result);
    static void DecomposePoint(const CATSchema_MathPoint& point, DecomposedPoint& result);
    static void ComposeDouble(const DecomposedDouble& value, std::uint64_t& pattern);
    static void ComposeDouble(const DecomposedDouble& value, double& result);
    static void ComposePoint(const DecomposedPoint& value, CATSchema_MathPoint& result);
    static void CreateRefCoord(const DecomposedDouble& a, const DecomposedDouble& b, const DecomposedDouble& c,
                               DecomposedDouble& reference);
    static void CreateRefPoint(const DecomposedPoint& a, const DecomposedPoint& b, const DecomposedPoint& c,
                               DecomposedPoint& reference);
    static void ReadDoubleWithRef(BitReader& bits, const DecomposedDouble& reference, std::uint64_t& pattern);
    static void ReadDoubleWithRef(BitReader& bits, const DecomposedDouble& reference, double& result);
    static void ReadPointWithRef(BitReader& bits, const DecomposedPoint& reference, CATSchema_MathPoint& result);
};

} // namespace ferrox::internal
