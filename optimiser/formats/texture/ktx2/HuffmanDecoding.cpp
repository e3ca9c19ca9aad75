/*
 * Turns stored code lengths into a flat table that decodes a symbol with a single lookup.
 * readHuffmanTable first reads the small code-length code, builds a temporary decoder from it and
 * uses that to expand the real lengths for the caller's decoder. build checks the lengths before
 * asking canonicalReversedCodes for codes, since that function does not detect oversubscription.
 * HuffmanEncoder takes its codes from the same function, so both directions agree.
 */
#include "texture/ktx2/HuffmanDecoding.h"

namespace tsnx::Ktx2 {

const std::uint8_t kCodeLengthCodeOrder[21] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 16};

namespace {

std::uint32_t reverseBits(std::uint32_t code, unsigned length) {
    std::uint32_t out = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1);
    return out;
}

} // namespace

std::vector<std::uint32_t> canonicalReversedCodes(const std::vector<std::uint8_t>& lengths) {
    unsigned count[kMaxHuffmanCodeLength + 1] = {};
    for (std::uint8_t length : lengths) ++count[length <= kMaxHuffmanCodeLength ? length : 0];
    // Unused symbols take no code space; counting them would shift the first code of every length.
    count[0] = 0;
    std::uint32_t next[kMaxHuffmanCodeLength + 1] = {};
    std::uint32_t code = 0;
    for (unsigned bits = 1; bits <= kMaxHuffmanCodeLength; ++bits) {
        // Lengths {2, 1, 2} give next[1] = 0 and next[2] = (0 + 1) << 1 = 2, so the symbols get
        // 10, 0 and 11, stored reversed as 01, 0 and 11.
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length && length <= kMaxHuffmanCodeLength) codes[symbol] = reverseBits(next[length]++, length);
    }
    return codes;
}

bool HuffmanDecoder::build(const std::vector<std::uint8_t>& lengths) {
    unsigned count[kMaxHuffmanCodeLength + 1] = {};
    unsigned maxLength = 0;
    for (std::uint8_t length : lengths) {
        if (length > kMaxHuffmanCodeLength) return false;
        ++count[length];
        if (length > maxLength) maxLength = length;
    }
    count[0] = 0;
    // Kraft inequality: an oversubscribed set of lengths has no prefix code.
    std::uint64_t used = 0;
    for (unsigned bits = 1; bits <= kMaxHuffmanCodeLength; ++bits)
        used += std::uint64_t(count[bits]) << (kMaxHuffmanCodeLength - bits);
    // Three 1-bit codes would use 3 * 32768 = 98304 of 65536 and fail here. Members are still
    // untouched at this point, so a failed build keeps the previous table.
    if (used > (std::uint64_t(1) << kMaxHuffmanCodeLength)) return false;

    maxLength_ = maxLength;
    symbols_ = lengths.size();
    table_.assign(maxLength ? std::size_t(1) << maxLength : 0, 0);
    const std::vector<std::uint32_t> codes = canonicalReversedCodes(lengths);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (!length) continue;
        // The length is 1 to 16, so it fits the low 5 bits and keeps the entry non-zero even for
        // symbol 0.
        const std::uint32_t entry = std::uint32_t(symbol) << 5 | length;
        // The bits above a short code belong to whatever follows it, so every index ending in the
        // code gets the entry. With 3-bit indices, the reversed 2-bit code 01 fills 1 and 5.
        for (std::uint32_t index = codes[symbol]; index < table_.size(); index += 1u << length) table_[index] = entry;
    }
    return true;
}

bool readHuffmanTable(BitReader& reader, HuffmanDecoder& decoder) {
    const std::uint32_t total = reader.get(14);
    const std::uint32_t codeLengthCodes = reader.get(5);
    if (total < 1 || codeLengthCodes < 1 || codeLengthCodes > 21) return false;
    std::vector<std::uint8_t> codeLengthSizes(21, 0);
    for (std::uint32_t i = 0; i < codeLengthCodes; ++i) codeLengthSizes[kCodeLengthCodeOrder[i]] = std::uint8_t(reader.get(3));
    HuffmanDecoder codeLengthDecoder;
    if (!codeLengthDecoder.build(codeLengthSizes)) return false;

    std::vector<std::uint8_t> lengths(total, 0);
    for (std::uint32_t at = 0; at < total;) {
        const int symbol = codeLengthDecoder.decode(reader);
        if (symbol < 0 || reader.overrun()) return false;
        if (symbol <= 16) {
            lengths[at++] = std::uint8_t(symbol);
            continue;
        }
        std::uint32_t run = 0;
        std::uint8_t value = 0;
        if (symbol == 17) {
            run = reader.get(3) + 3;
        } else if (symbol == 18) {
            run = reader.get(7) + 11;
        } else {
            // A repeat copies the previous length, so it needs one, and zero runs have their own
            // symbols.
            if (at == 0 || lengths[at - 1] == 0) return false;
            value = lengths[at - 1];
            run = symbol == 19 ? reader.get(2) + 3 : reader.get(7) + 7;
        }
        // at is below total here, so the subtraction cannot wrap and the fill stays inside
        // lengths.
        if (run > total - at) return false;
        for (std::uint32_t i = 0; i < run; ++i) lengths[at++] = value;
    }
    return !reader.overrun() && decoder.build(lengths);
}

} // namespace tsnx::Ktx2
