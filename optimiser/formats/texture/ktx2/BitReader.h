#pragma once
// Reads bit fields least significant bit first from a byte buffer, as the
// BasisLZ streams store them. Reads past the end yield zero bits and mark the
// reader as overrun, so a decoder checks overrun() once per unit of work
// instead of before every field.
#include <cstddef>
#include <cstdint>

namespace tsnx::Ktx2 {

class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next n bits (n <= 25) without consuming them.
    std::uint32_t peek(unsigned n) const {
        const std::size_t byte = bit_ >> 3;
        const unsigned shift = unsigned(bit_ & 7);
        std::uint64_t window = 0;
        for (unsigned i = 0; i < 4 && byte + i < size_; ++i) window |= std::uint64_t(data_[byte + i]) << (8 * i);
        return std::uint32_t((window >> shift) & ((std::uint64_t(1) << n) - 1));
    }
    void skip(unsigned n) { bit_ += n; }
    std::uint32_t get(unsigned n) {
        const std::uint32_t value = peek(n);
        skip(n);
        return value;
    }
    bool overrun() const { return bit_ > size_ * 8; }
    std::size_t bitPosition() const { return bit_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bit_ = 0;
};

} // namespace tsnx::Ktx2
