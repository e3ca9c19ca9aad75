#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrox::internal::test {

// A growing byte buffer with the writers' primitive encodings.
class CATTest_Bytes
{
public:
    std::vector<unsigned char> bytes;

    std::size_t Size() const { return bytes.size(); }
    CATTest_Bytes& U8(std::uint8_t value);
    CATTest_Bytes& Zeros(std::size_t count);
    CATTest_Bytes& Raw(std::string_view text);
    CATTest_Bytes& Raw(const std::vector<unsigned char>& data);
    CATTest_Bytes& LE16(std::uint16_t value);
    CATTest_Bytes& LE32(std::uint32_t value);
    CATTest_Bytes& LE64(std::uint64_t value);
    CATTest_Bytes& LEDouble(double value);
    CATTest_Bytes& BE16(std::uint16_t value);
    CATTest_Bytes& BE32(std::uint32_t value);
    // Overwrites four big-endian bytes at an offset already written.
    void PutBE32(std::size_t offset, std::uint32_t value);
    // A 32-bit byte count, the big-endian UTF-16 units of the (ASCII or
    // UTF-8) text and a terminating unit, as the storage tree names objects.
    CATTest_Bytes& WideString(std::string_view text);
};

} // namespace ferrox::internal::test
