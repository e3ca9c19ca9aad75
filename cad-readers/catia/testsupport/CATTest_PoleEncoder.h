#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ferrox::internal::test {

// Writes compacted pole blocks: the first row and column plain, every other
// coordinate coded against the prediction from its three neighbours, as the
// CAD system's writer codes them.
class CATTest_PoleEncoder
{
public:
    using Point = std::array<double, 3>;
    // poles[i][j], i the U index.
    static std::vector<unsigned char> Encode(const std::vector<std::vector<Point>>& poles);

    // The bit writer: fields from the most significant bit down, 64-bit
    // little-endian words.
    class Bits
    {
    public:
        void Write(std::uint64_t value, unsigned count);
        std::vector<unsigned char> Finish();

    private:
        std::vector<std::uint64_t> myWords;
        unsigned myUsed = 64;
    };
};

} // namespace ferrox::internal::test
