#pragma once
// Canonical Huffman coding for the BasisLZ streams: code lengths from symbol
// counts (limited in length), the codes Deflate assigns to them, and the
// stored form of a table that readHuffmanTable reads.
#include "texture/ktx2/BitWriter.h"

#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

class HuffmanEncoder {
public:
    // Codes for symbols 0..counts.size() - 1 with no code longer than
    // maxLength. A table with one used symbol gives it a 1-bit code; one with
    // none gives symbol 0 a 1-bit code, so every stored table is valid.
    explicit HuffmanEncoder(const std::vector<std::uint32_t>& counts, unsigned maxLength = 16);
    void put(BitWriter& writer, std::uint32_t symbol) const { writer.put(codes_[symbol], lengths_[symbol]); }
    unsigned length(std::uint32_t symbol) const { return lengths_[symbol]; }
    const std::vector<std::uint8_t>& lengths() const { return lengths_; }
    // Stores the table's code lengths.
    void writeTable(BitWriter& writer) const;

private:
    std::vector<std::uint8_t> lengths_;
    std::vector<std::uint32_t> codes_; // bit-reversed, ready for the LSB-first writer
};

// Code lengths of an optimal prefix code for the counts, none above
// maxLength; 0 for unused symbols.
std::vector<std::uint8_t> huffmanCodeLengths(const std::vector<std::uint32_t>& counts, unsigned maxLength);

} // namespace tsnx::Ktx2
