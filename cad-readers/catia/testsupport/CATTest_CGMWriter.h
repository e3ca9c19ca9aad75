#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal::test {

// Writes CGM geometry streams: the header of any format version, compact or
// full object headers with ids as differences or plain, linked ids relative
// or plain, stored or fixed counts, as the stream's flags say.
class CATTest_CGMWriter
{
public:
    struct Object
    {
        std::int16_t type = 0;
        std::uint64_t id = 0;
        std::vector<std::uint64_t> links;
        bool storeCount = true;            // false: a fixed count the flags let go unstored
        std::vector<unsigned char> body;   // the record after the links
    };

    // The name of the streams written today.
    static constexpr const char* CurrentName = "2022Fall@0123456789AB";
    static constexpr std::uint64_t CurrentFlags = 0x0FC175B5;

    std::string name = CurrentName;
    std::uint16_t version = 1718;
    std::uint64_t flags = CurrentFlags;
    std::uint16_t legacyFormat = 0;
    std::vector<Object> objects;
    std::array<double, 6> headerValues = {0.001, 1e6, 0.001, 1e7, 0.0087266463, 0.0001};
    // Overrides of the header's object count and of the container body's
    // length, for bad-input tests.
    std::int64_t objectCountOverride = -1;
    std::int64_t bodyLengthOverride = -1;

    std::vector<unsigned char> Write() const;

    // The compact forms.
    static void U32(CATTest_Bytes& out, std::uint32_t value);
    static void U64(CATTest_Bytes& out, std::uint64_t value);
    static void ScalableInt(CATTest_Bytes& out, std::int64_t value);
    // The index of a type code in the compact headers' table (1 for type 9).
    static std::uint8_t TypeIndex(std::int16_t type);

    // A solid as parts hold one: body, lump, volume, shell, faces on planes,
    // loops of p-lines and edges, edges with their line, vertices and points
    // on the edge curve, vertices on macro points on cartesian points; about
    // sixty objects, ids rising from 1, with one object of type 9 (no reader).
    // The solid is a cube of the given edge length from the given corner,
    // the unit cube at the origin by default.
    static CATTest_CGMWriter Solid(const std::array<double, 3>& corner = {0.0, 0.0, 0.0}, double size = 1.0);

private:
    void Signed(CATTest_Bytes& out, std::int64_t value) const;
};

} // namespace ferrox::internal::test
