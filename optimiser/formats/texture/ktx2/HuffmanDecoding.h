#pragma once
// Canonical Huffman decoding of the BasisLZ streams (Deflate's code
// assignment, codes stored first bit first in the LSB-first bit stream), and
// the reading of a stored table: its code lengths, themselves coded with a
// small code-length code, zero runs and repeats.
#include "texture/ktx2/BitReader.h"

#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

constexpr unsigned kMaxHuffmanCodeLength = 16;
constexpr unsigned kMaxHuffmanSymbols = 16383; // 14-bit symbol count

class HuffmanDecoder {
public:
    // Builds the decoding table; false when the lengths oversubscribe the
    // code space or one is above 16. Lengths of 0 are unused symbols; a table
    // without any used symbol builds, and every decode from it fails.
    bool build(const std::vector<std::uint8_t>& lengths);
    // The next symbol, or -1 for a bit pattern that no code starts with.
    int decode(BitReader& reader) const {
        if (maxLength_ == 0) return -1;
        const std::uint32_t entry = table_[reader.peek(maxLength_)];
        if (entry == 0) return -1;
        reader.skip(entry & 31);
        return int(entry >> 5);
    }
    std::size_t symbolCount() const { return symbols_; }

private:
    unsigned maxLength_ = 0;
    std::size_t symbols_ = 0;
    std::vector<std::uint32_t> table_; // symbol << 5 | length, 0 where no code fits
};

// Deflate's canonical code of every symbol with a non-zero length, bit
// reversed for the LSB-first stream. The lengths must not oversubscribe the
// code space.
std::vector<std::uint32_t> canonicalReversedCodes(const std::vector<std::uint8_t>& lengths);

// Reads one stored table into decoder; false for a malformed table.
bool readHuffmanTable(BitReader& reader, HuffmanDecoder& decoder);

// The order in which code-length code sizes are stored.
extern const std::uint8_t kCodeLengthCodeOrder[21];

} // namespace tsnx::Ktx2
