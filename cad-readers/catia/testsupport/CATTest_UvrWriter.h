#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ferrox::internal::test {

// Writes the values of tessellation payloads: encoded integers, bit-packed
// words, big-endian packed bytes, graphic-primitive headers and the
// compressed position and normal arrays.
class CATTest_UvrWriter
{
public:
    std::vector<std::uint8_t> out;

    CATTest_UvrWriter& Byte(std::uint8_t value);
    CATTest_UvrWriter& U32(std::uint32_t value);
    CATTest_UvrWriter& Float(float value);
    // One byte up to 254, otherwise 0xFF and the 32-bit value.
    CATTest_UvrWriter& EncodedInt(std::uint32_t value);
    // Fields of the given widths, packed least significant first into
    // 32-bit words.
    CATTest_UvrWriter& Bits(const std::vector<std::pair<std::uint32_t, unsigned>>& fields);
    CATTest_UvrWriter& PackedBytes(std::uint32_t value, unsigned count);
    CATTest_UvrWriter& GraphicPrimitive(std::uint16_t length);

    // Positions with their codes: 0 all three coordinates, 1 a repeat, 2 z,
    // 3 y and z (the coordinates a code does not store must equal the
    // previous position's).
    CATTest_UvrWriter& Positions(const std::vector<std::array<float, 3>>& points, const std::vector<int>& codes);
    // Unit normals: an axis with codes 6 to 11, any other with the code of
    // its largest component and the two others as 16-bit fractions.
    CATTest_UvrWriter& Normals(const std::vector<std::array<float, 3>>& normals);

    // A tessellation container as the CAD system writes it: the storages
    // "Describe" (whose "MainDataStream" starts with the version; a
    // shorter stream when `describe` is given), "Header" and "SceneGraph",
    // each with a "MainDataStream", "SurfacicReps" beside the payload, and
    // a root stream "MAIN"; layout 2 or 3.
    static std::vector<std::uint8_t> TessellationContainer(const std::vector<std::uint8_t>& payload,
                                                           std::uint32_t version = 1101910, int layout = 2);

    // Points with the code mix of real payloads (about 45 % code 2, 43 %
    // code 1, 7 % code 3 and 5 % code 0), millimetre-sized, and unit normals
    // with a few axes among them.
    static void RealMix(std::size_t count, unsigned seed, std::vector<std::array<float, 3>>& points,
                        std::vector<int>& codes, std::vector<std::array<float, 3>>& normals);
};

} // namespace ferrox::internal::test
